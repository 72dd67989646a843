// Placeholder until the screen fonts land.
#include "screen/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>

const FontEntry FontTable[11] = {
    {"", 0, ""},
    {"BigBlue Terminal 437BM", 9, "BigBlue Terminal   8 x 12"},
    {"Bm437 IBM EGA8", 11, "EGA   8 x 14"},
    {"Bm437 IBM EGA9", 11, "EGA   9 x 14"},
    {"Bm437 IBM VGA8", 12, "VGA   8 x 16"},
    {"Bm437 IBM VGA9", 12, "VGA   9 x 16"},
    {"Bm437 IBM ISO8", 12, "ISO    8 x 16"},
    {"Bm437 IBM ISO9", 12, "ISO    9 x 16"},
    {"Terminal", 9, "Terminal   9pt  (640 x 288)"},
    {"Terminal", 12, "Terminal 12pt  (960 x 384)"},
    {"Terminal", 14, "Terminal 14pt  (800 x 432)"},
};

int32_t FontIndex = 1;
int32_t FontHandles[7] = {-1, -1, -1, -1, -1, -1, -1};
QFont ScreenFont;
int ScreenCharset = 255;
bool ManualCellWidth = false;
int32_t CellWidth = 8, CellHeight = 16;
bool FontEntry8Disabled = false;

char16_t GlyphCodepoint(uint8_t b) { return b; }
void RegisterFonts() {}
void UnregisterFonts() {}
void StartupFontChoice(bool) {
  ScreenFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  QFontMetrics fm(ScreenFont);
  CellWidth = fm.horizontalAdvance('_');
  CellHeight = fm.height();
}
void SelectBuiltinFont(int) {}
void ChooseBuiltinFont(int) {}
bool ChooseManualFont(const QFont&, bool, const QString&, bool) { return false; }
void RebuildScreen() {}
void SaveFontSettings() {}
void ResetFonts() { FontIndex = 1; ManualCellWidth = false; ScreenCharset = 255; CellWidth = 8; CellHeight = 16; FontEntry8Disabled = false; }
