// Screen fonts: the font table, the seven built-in bitmap faces, the
// manual font, the cell size, and rebuilding the screen after a choice.
#pragma once
#include <QFont>
#include <QString>
#include <cstdint>

struct FontEntry {
  const char* face;
  int pointSize;
  const char* caption;
};
extern const FontEntry FontTable[11];   // entries 1..10; [0] unused

extern int32_t FontIndex;       // 0 manual, 1..10 FontTable entry
extern int32_t FontHandles[7];  // application font ids of the built-in faces (-1: failed)
extern QFont ScreenFont;        // the font of the cursor label
extern int ScreenCharset;       // 255 OEM (code page 437), otherwise the font's own set
extern bool ManualCellWidth;    // width set by hand (manual font)
extern int32_t CellWidth, CellHeight;
extern bool FontEntry8Disabled; // "Terminal" 9 pt too narrow

// The character a byte shows as in the current screen font.
char16_t GlyphCodepoint(uint8_t b);

void RegisterFonts();
void UnregisterFonts();
// Start-up choice (readSettings: apply the stored "FontIndex"/"FontInfo").
void StartupFontChoice(bool readSettings);
// Sets font and cell size of a built-in entry 1..10 (no rebuild, no save).
void SelectBuiltinFont(int entry);
// Menu choice of a built-in entry: select, rebuild the screen, save.
void ChooseBuiltinFont(int entry);
// Manual choice after the dialogs: width text as entered, forceOem from the
// question. Returns false when it stopped silently (width not a number).
bool ChooseManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem);
// Resize both layers to the cell size, clear them, home the cursor.
void RebuildScreen();
void SaveFontSettings();

void ResetFonts();
