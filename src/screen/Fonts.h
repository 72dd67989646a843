// Screen fonts as the core sees them (FontCells.cpp, and the hooks' side in
// PixelHooks.cpp): the font table, the seven built-in bitmap faces' cells,
// the cell size, the character set. The fonts as QFont, their registration
// and the manual font are the pixel library's (screen/FontFaces.h).
#pragma once
#include <QFont>
#include <QString>
#include <cstdint>

struct FontEntry {
  const char* face;
  int pointSize;
  const char* caption;
};
extern const FontEntry FontTable[11];  // entries 1..10; [0] unused

extern int32_t FontIndex;     // 0 manual, 1..10 FontTable entry
extern int ScreenCharset;     // 255 OEM (code page 437), otherwise the font's own set
extern bool ManualCellWidth;  // width set by hand (manual font)
extern int32_t CellWidth, CellHeight;
extern bool FontEntry8Disabled;  // "Terminal" 9 pt too narrow

// Character sets as the font dialog and "FontInfo" number them.
constexpr int AnsiCharset = 0;
constexpr int OemCharset = 255;

// Code page 437 as Unicode. Byte 0 shows blank like the space; 1..31 and
// 127 are the PC's graphic characters, 128..255 its accents and lines.
inline constexpr char16_t Cp437ToUnicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Built-in faces FONT1..FONT7 as resource files, and the cell each one has.
struct BuiltinFace {
  const char* resource;  // ":/resources/..."
  const char* face;      // family name inside the file
  int designPoints;
  int cellWidth, cellHeight, ascent;
};
inline constexpr BuiltinFace BuiltinFaces[7] = {
    {":/resources/font1.bdf", "BigBlue Terminal 437BM", 9, 8, 12, 10},
    {":/resources/font2.bdf", "Bm437 IBM EGA8", 10, 8, 14, 11},
    {":/resources/font3.bdf", "Bm437 IBM EGA9", 10, 9, 14, 11},
    {":/resources/font4.bdf", "Bm437 IBM VGA8", 12, 8, 16, 12},
    {":/resources/font5.bdf", "Bm437 IBM VGA9", 12, 9, 16, 12},
    {":/resources/font6.bdf", "Bm437 IBM ISO8", 12, 8, 16, 12},
    {":/resources/font7.bdf", "Bm437 IBM ISO9", 12, 9, 16, 12},
};
// The program's own "Terminal" cells, for entries 8..10.
struct TerminalCell {
  const char* resource;
  int pixelSize, cellWidth, cellHeight;
};
inline constexpr TerminalCell TerminalCells[3] = {
    {":/resources/terminal-8x12.bdf", 12, 8, 12},
    {":/resources/terminal-12x16.bdf", 16, 12, 16},
    {":/resources/terminal-10x18.bdf", 18, 10, 18},
};

// The character a byte shows as in the current screen font.
char16_t GlyphCodepoint(uint8_t b);

// Registers the built-in faces with the font database once (again after
// UnregisterFonts). Called by whatever needs a QFont of them: choosing a
// font, the atlas's drawText path; a run that draws built-in faces from
// their bitmaps never registers.
void RegisterFonts();
void UnregisterFonts();
// Start-up choice (readSettings: apply the stored "FontIndex"/"FontInfo").
void StartupFontChoice(bool readSettings);
// Its first half, settings aside: entry 8, or entry 1 where "Terminal" 9 pt
// is too narrow (FontEntry8Disabled).
void StartupEntryChoice();
// Bounds of a stored manual font: the largest size the font dialog lists,
// the widest automatic cell at that size, a face name no system has.
constexpr int MaxStoredPointSize = 72, MaxStoredCellWidth = 128, MaxFaceNameLength = 256;
// Sets font and cell size of a built-in entry 1..10 (no rebuild, no save).
void SelectBuiltinFont(int entry);
// The entry and cell of a built-in face 1..7 from its table, no font loaded
// or registered: the atlas draws the entry's glyphs from the face's bitmap,
// and a run that shows no text needs only the cell.
void SelectBuiltinCell(int entry);
// The same for a "Terminal" entry 8..10 from its table.
void SelectTerminalCell(int entry);
// Font and cell of a manual choice after the dialogs (no rebuild, no save):
// width text as entered, forceOem from the question. Returns false when it
// stopped silently (width not a number); a width out of range keeps the
// current font and returns true.
bool SelectManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem);
void SaveFontSettings();

// Splits "FontInfo": fields separated by commas or blanks, a field in double
// quotes may hold both; "" inside quotes is one quote.
QStringList SplitFontInfo(const QString& text);

void ResetFonts();
