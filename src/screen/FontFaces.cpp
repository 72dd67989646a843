#include "screen/FontFaces.h"

#include "app/Settings.h"
#include "screen/PixelHooks.h"
#include "screen/TextLayer.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cstdlib>

int32_t FontHandles[7] = {-1, -1, -1, -1, -1, -1, -1};
int32_t TerminalFontHandles[3] = {-1, -1, -1};
bool OwnTerminalFace = false;
QFont ScreenFont;

namespace {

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

// The entries of the hook table (PixelHooks.h): the core's functions of
// the same names reach these through Pixels.
namespace pixels {

namespace {

bool FontsRegistered = false;  // RegisterFonts has run since the last UnregisterFonts

bool HaveOwnTerminal() {
  return std::any_of(std::begin(TerminalFontHandles), std::end(TerminalFontHandles),
                     [](int32_t id) { return id >= 0; });
}

// Entries 8..10 use the program's own "Terminal" where the system has no
// face of that name (the own one, once registered, counts as the own).
// Reads the system's font list but registers nothing.
bool DecideOwnTerminal() {
  // Only a font really named "Terminal" counts; hasFamily would also accept
  // whatever fontconfig substitutes for the name.
  OwnTerminalFace = HaveOwnTerminal() || !QFontDatabase::families().contains(FontTable[8].face, Qt::CaseInsensitive);
  return OwnTerminalFace;
}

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
  if (!HaveOwnTerminal() && DecideOwnTerminal()) {
    for (int i = 0; i < 3; ++i) {
      QFile file(TerminalCells[i].resource);
      TerminalFontHandles[i] =
          file.open(QIODevice::ReadOnly) ? QFontDatabase::addApplicationFontFromData(file.readAll()) : -1;
    }
  }
  OwnTerminalFace = HaveOwnTerminal();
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
  // A built-in face's cell is its table's, what its font measures; nothing
  // is registered for it: the atlas draws it from its bitmap, and whatever
  // needs the QFont itself registers first. A system "Terminal" is measured.
  const bool own = entry <= 7 || DecideOwnTerminal();
  ScreenFont = BuiltinFont(entry);
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  FontIndex = entry;
  if (entry <= 7) {
    CellWidth = BuiltinFaces[entry - 1].cellWidth;
    CellHeight = BuiltinFaces[entry - 1].cellHeight;
  } else if (own) {
    CellWidth = TerminalCells[entry - 8].cellWidth;
    CellHeight = TerminalCells[entry - 8].cellHeight;
  } else {
    MeasureCell();
  }
}

void StartupFontChoice(bool readSettings) {
  StartupEntryChoice();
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
  RegisterFonts();  // the stored face may be a built-in one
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

void ResetFontFaces() {
  // The registrations are held for the whole run; RegisterFonts keeps them.
  ScreenFont = QFont();
}

}  // namespace pixels
