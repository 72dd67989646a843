// The font state every run has, loaded font or not: the font table, the
// cell size, the character set. The fonts themselves (QFont, registration,
// measuring) are the pixel library's, in FontFaces.cpp.
#include "screen/Fonts.h"

#include <QStringDecoder>
#include <QStringList>

// Keeps the current font choice as plain numbers and turns screen bytes into UTF-16 units for the
// current character set. An entry number indexes FontTable directly, with 0 left for a manually
// chosen font. The selecting functions write entry, cell size and character set together, and
// GlyphCodepoint reads the set at each lookup. SplitFontInfo cuts the stored text of a manual font
// into fields for the start-up choice.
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
int ScreenCharset = OemCharset;
bool ManualCellWidth = false;
int32_t CellWidth = 8, CellHeight = 16;
bool FontEntry8Disabled = false;

namespace {

// Windows-1252 for bytes 0x80..0x9F; the rest of the ANSI set is Latin-1.
constexpr char16_t Ansi80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code page of a Windows character set number, for the sets whose
// bytes are single characters.
const char* CodePageOf(int charset) {
  switch (charset) {
    case 77: return "macintosh";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    default: return nullptr;
  }
}

char16_t CharsetTable[256];
// The set CharsetTable was built for; -1 makes the first lookup outside the OEM set build it.
int CharsetTableFor = -1;

// Starts with each byte as its own code point, so whatever no branch replaces stays Latin-1. With
// set 204, byte 0xC0 becomes U+0410 through windows-1251.
void BuildCharsetTable(int charset) {
  for (int b = 0; b < 256; ++b) CharsetTable[b] = char16_t(b);
  if (charset == AnsiCharset || charset == 1) {
    for (int b = 0x80; b < 0xA0; ++b) CharsetTable[b] = Ansi80[b - 0x80];
  } else if (const char* name = CodePageOf(charset)) {
    // Where Qt has no converter for the set, Latin-1 stands in.
    QStringDecoder decode(name);
    if (decode.isValid()) {
      for (int b = 0x80; b < 0x100; ++b) {
        const char byte = char(b);
        const QString s = decode.decode(QByteArrayView(&byte, 1));
        if (s.size() == 1 && s[0] != QChar::ReplacementCharacter) CharsetTable[b] = s[0].unicode();
      }
    }
  }
  CharsetTableFor = charset;
}

}  // namespace

// The OEM path leaves the cached table alone, so going to OEM and back to the same set needs no
// rebuild.
char16_t GlyphCodepoint(uint8_t b) {
  if (ScreenCharset == OemCharset) return Cp437ToUnicode[b];
  if (CharsetTableFor != ScreenCharset) BuildCharsetTable(ScreenCharset);
  return CharsetTable[b];
}

void SelectBuiltinCell(int entry) {
  if (entry < 1 || entry > 7) return;
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  FontIndex = entry;
  CellWidth = BuiltinFaces[entry - 1].cellWidth;
  CellHeight = BuiltinFaces[entry - 1].cellHeight;
}

// The entry must be 8..10, as it indexes TerminalCells from 8: entry 10 reads element 2.
void SelectTerminalCell(int entry) {
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  FontIndex = entry;
  CellWidth = TerminalCells[entry - 8].cellWidth;
  CellHeight = TerminalCells[entry - 8].cellHeight;
}

// Selects entry 8 first to learn its cell width. Below 8 pixels the entry is barred and 1 takes
// its place; StartupFontChoice reads the flag later to replace a stored 8 as well.
void StartupEntryChoice() {
  FontEntry8Disabled = false;
  SelectBuiltinFont(8);
  if (CellWidth < 8) {
    FontEntry8Disabled = true;
    FontIndex = 1;
  }
  SelectBuiltinFont(FontIndex);
}

// Inside quotes a doubled quote stands for one, so "A ""B""", 0, 12, 9 gives A "B", 0, 12 and 9. A
// missing closing quote takes the rest of the text.
QStringList SplitFontInfo(const QString& text) {
  QStringList fields;
  const int n = int(text.size());
  const auto blank = [&](int i) { return i < n && text[i] <= QChar(' ') && text[i] != QChar(0); };
  int i = 0;
  while (blank(i)) ++i;
  while (i < n) {
    QString field;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      // A blank ends an unquoted field just as a comma does: Foo Bar gives two fields, so a face
      // name with spaces needs its quotes.
      const int start = i;
      while (i < n && text[i] > QChar(' ') && text[i] != ',') ++i;
      field = text.mid(start, i - start);
    }
    fields << field;
    while (blank(i)) ++i;
    if (i < n && text[i] == ',') {
      // A comma as the very last character still opens an empty field: "a," gives two.
      if (i + 1 == n) fields << QString();
      ++i;
      while (blank(i)) ++i;
    }
  }
  return fields;
}

void ResetFonts() {
  FontIndex = 1;
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  CellWidth = 8;
  CellHeight = 16;
  FontEntry8Disabled = false;
}
