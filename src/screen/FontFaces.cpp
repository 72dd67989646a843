#include "screen/Fonts.h"

#include "screen/PixelHooks.h"

#include "app/Settings.h"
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

void RegisterFonts() {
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
}

void SelectBuiltinFont(int entry) {
  if (entry < 1 || entry > 10) return;
  ScreenFont = BuiltinFont(entry);
  ScreenCharset = OemCharset;
  ManualCellWidth = false;
  FontIndex = entry;
  MeasureCell();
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
