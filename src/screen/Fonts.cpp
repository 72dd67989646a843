#include "screen/Fonts.h"

#include "app/Settings.h"
#include "screen/TextLayer.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>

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
int32_t TerminalFontHandles[3] = {-1, -1, -1};
bool OwnTerminalFace = false;
QFont ScreenFont;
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
int CharsetTableFor = -1;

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

// The label's size for its caption: advance of "_" and the line height.
void MeasureCell() {
  const QFontMetrics fm(ScreenFont);
  CellWidth = fm.horizontalAdvance(QChar(GlyphCodepoint('_')));
  CellHeight = fm.height();
}

void ApplyManualFont(const QString& face, int pointSize, int charset) {
  // setFamilies takes the name whole; a comma in it would otherwise start
  // a list of fallback families.
  QFont font;
  font.setFamilies({face});
  font.setPointSize(pointSize);
  ScreenFont = WithScreenFontOptions(font);
  ScreenCharset = charset;
}

// A stored number that is usable as character set, point size or width.
bool ToNumber(const QString& field, int low, int high, int& out) {
  bool ok = false;
  const int v = field.toInt(&ok);
  if (!ok || v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

char16_t GlyphCodepoint(uint8_t b) {
  if (ScreenCharset == OemCharset) return Cp437ToUnicode[b];
  if (CharsetTableFor != ScreenCharset) BuildCharsetTable(ScreenCharset);
  return CharsetTable[b];
}

QFont WithScreenFontOptions(QFont font) {
  // Never take a missing glyph from another font: a cell shows what this
  // font has. The bitmap faces are drawn as bitmaps, pixel for pixel.
  int strategy = QFont::NoFontMerging;
  const QString family = font.family();
  bool bitmap = family == FontTable[8].face;
  for (const BuiltinFace& f : BuiltinFaces) bitmap = bitmap || family == f.face;
  if (bitmap) strategy |= QFont::NoAntialias | QFont::PreferBitmap;
  font.setStyleStrategy(QFont::StyleStrategy(strategy));
  font.setKerning(false);
  return font;
}

QFont BuiltinFont(int entry) {
  if (entry < 1 || entry > 10) entry = 1;
  QFont font{QString(FontTable[entry].face)};
  if (entry >= 8 && OwnTerminalFace) {
    // The program's own "Terminal" has the three cells of the entries as
    // bitmap sizes; asking by pixel size keeps them apart at any DPI.
    font.setPixelSize(TerminalCells[entry - 8].pixelSize);
  } else {
    font.setPointSize(FontTable[entry].pointSize);
  }
  font.setStyleHint(QFont::TypeWriter);
  return WithScreenFontOptions(font);
}

namespace {
bool FontsRegistered = false;  // RegisterFonts has run since the last UnregisterFonts
}  // namespace

void RegisterFonts() {
  // Registering reads the system's font list (fontconfig): only done when a
  // QFont of a built-in face is needed, and once.
  if (FontsRegistered) return;
  FontsRegistered = true;
  for (int n = 0; n < 7; ++n) {
    if (FontHandles[n] >= 0) continue;
    QFile file(BuiltinFaces[n].resource);
    FontHandles[n] = file.open(QIODevice::ReadOnly) ? QFontDatabase::addApplicationFontFromData(file.readAll()) : -1;
  }
  const bool haveOwn =
      std::any_of(std::begin(TerminalFontHandles), std::end(TerminalFontHandles), [](int32_t id) { return id >= 0; });
  // Only a font really named "Terminal" counts; hasFamily would also accept
  // whatever fontconfig substitutes for the name.
  if (!haveOwn && !QFontDatabase::families().contains(FontTable[8].face, Qt::CaseInsensitive)) {
    for (int i = 0; i < 3; ++i) {
      QFile file(TerminalCells[i].resource);
      TerminalFontHandles[i] =
          file.open(QIODevice::ReadOnly) ? QFontDatabase::addApplicationFontFromData(file.readAll()) : -1;
    }
  }
  OwnTerminalFace =
      std::any_of(std::begin(TerminalFontHandles), std::end(TerminalFontHandles), [](int32_t id) { return id >= 0; });
}

void UnregisterFonts() {
  for (int32_t& id : FontHandles) {
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
    id = -1;
  }
  for (int32_t& id : TerminalFontHandles) {
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
    id = -1;
  }
  OwnTerminalFace = false;
  FontsRegistered = false;
}

void SelectBuiltinFont(int entry) {
  if (entry < 1 || entry > 10) return;
  RegisterFonts();
  ScreenFont = BuiltinFont(entry);
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  FontIndex = entry;
  MeasureCell();
}

void SelectBuiltinCell(int entry) {
  if (entry < 1 || entry > 7) return;
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  FontIndex = entry;
  ScreenFont = BuiltinFont(entry);  // named, not loaded: nothing asks the font database
  CellWidth = BuiltinFaces[entry - 1].cellWidth;
  CellHeight = BuiltinFaces[entry - 1].cellHeight;
}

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
      const int start = i;
      while (i < n && text[i] > QChar(' ') && text[i] != ',') ++i;
      field = text.mid(start, i - start);
    }
    fields << field;
    while (blank(i)) ++i;
    if (i < n && text[i] == ',') {
      if (i + 1 == n) fields << QString();
      ++i;
      while (blank(i)) ++i;
    }
  }
  return fields;
}

void StartupFontChoice(bool readSettings) {
  FontEntry8Disabled = false;
  SelectBuiltinFont(8);
  if (CellWidth < 8) {
    FontEntry8Disabled = true;
    FontIndex = 1;
  }
  SelectBuiltinFont(FontIndex);
  if (!readSettings || !SettingsKeyExists()) return;
  const std::optional<int> stored = ReadSettingInt("FontIndex");
  if (!stored) return;
  if (*stored >= 1 && *stored <= 10) {
    SelectBuiltinFont(*stored == 8 && FontEntry8Disabled ? 1 : *stored);
    return;
  }
  const std::optional<QString> info = ReadSettingString("FontInfo");
  if (!info) return;
  const QStringList fields = SplitFontInfo(*info);
  if (fields.size() != 4 || fields[0].size() > MaxFaceNameLength) return;
  // Only what the font menu can have written: larger cells are a damaged
  // file, and would build a window of many thousand pixels.
  int charset = 0, pointSize = 0, width = 0;
  if (!ToNumber(fields[1], 0, 255, charset) || !ToNumber(fields[2], 1, MaxStoredPointSize, pointSize) ||
      !ToNumber(fields[3], 1, MaxStoredCellWidth, width))
    return;
  ApplyManualFont(fields[0], pointSize, charset);
  MeasureCell();
  ManualCellWidth = true;
  CellWidth = width;
  FontIndex = 0;
}

bool SelectManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem) {
  bool ok = false;
  const int entered = widthText.trimmed().toInt(&ok);
  if (!ok) return false;
  RegisterFonts();  // the chosen face may be a built-in one
  const long long w0 = std::llabs(static_cast<long long>(entered));
  if (w0 == 0 || (w0 >= 8 && w0 <= 32)) {
    int pointSize = font.pointSize();
    if (pointSize <= 0) pointSize = QFontInfo(font).pointSize();  // asked for in pixels
    if (pointSize <= 0) pointSize = 12;
    ApplyManualFont(font.family(), pointSize, forceOem ? OemCharset : AnsiCharset);
    MeasureCell();
    int w = int(w0);
    if (w == 0) {
      // The widest of the printable ASCII characters; the at sign is left
      // out, it is far wider than the rest in many faces.
      const QFontMetrics fm(ScreenFont);
      for (int c = 32; c <= 126; ++c)
        if (c != 64) w = std::max(w, fm.horizontalAdvance(QChar(GlyphCodepoint(uint8_t(c)))));
    }
    ManualCellWidth = true;
    if (underline) CellHeight += 1;
    CellWidth = std::max(w, 8);
    FontIndex = 0;
  }
  return true;
}

void SaveFontSettings() {
  if (FontIndex >= 1 && FontIndex <= 10) {
    WriteSettingInt("FontIndex", FontIndex);
    DeleteSetting("FontInfo");
  } else {
    // A quote inside the face name is doubled, as the reader expects.
    const QString face = ScreenFont.family().replace('"', "\"\"");
    WriteSettingInt("FontIndex", 0);
    WriteSettingString(
        "FontInfo",
        QString("\"%1\", %2, %3, %4").arg(face).arg(ScreenCharset).arg(ScreenFont.pointSize()).arg(CellWidth));
  }
  DeleteSetting("FontSize");
}

void ResetFonts() {
  // The registrations are held for the whole run; RegisterFonts keeps them.
  FontIndex = 1;
  ScreenFont = QFont();
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  CellWidth = 8;
  CellHeight = 16;
  FontEntry8Disabled = false;
}
