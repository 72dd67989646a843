// Colours: the 16-entry palette (0x00BBGGRR), the palette file, the default
// foreground and the dimmable-text option.
#pragma once
#include <QColor>
#include <QString>
#include <cstdint>

extern const uint32_t DefaultPalette[16];
extern uint32_t Palette16[16];
extern int32_t DefaultFg;  // 1..7
extern int32_t DimOption;  // 0, 1, 2

// 0x00BBGGRR to a Qt colour.
inline QRgb PaletteRgb(int i) {
  uint32_t v = Palette16[i & 15];
  return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// The palette file beside the program: its path with the extension
// replaced by ".PAL" (appended when it has none).
QString PaletteFilePath(const QString& programPath);
// Loads DefaultPalette, then the file if it exists. Returns false after a
// read error (defaults restored, warning queued as PendingMessage).
bool LoadPalette(const QString& path);
// A palette file that is not a regular file or is larger than this is a
// read error.
constexpr qint64 PaletteFileLimit = 64 * 1024;

// Menu "font colour" (1..7) and "dimmable text" (0..2): set and save.
void ChooseFontColour(int colour);
void ChooseDimOption(int option);
// Start-up: apply the stored "DefaultFG" and "DimOption" when valid.
void ReadColourSettings();
// Ctrl+3: entries 0 and 15 turned into their complements.
void InvertPaletteEnds();

void ResetPalette();
