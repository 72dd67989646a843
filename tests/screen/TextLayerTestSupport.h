// Shared by the text layer and scrolling tests: the start-up state, the
// screen read back as text and as pixel colours, and the message recorder.
#pragma once
#include "app/Messages.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Scroll.h"
#include "screen/TextPixels.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace screentest {

inline std::vector<std::pair<QString, int>> Messages;
inline void RecordMessage(const QString& text, int kind) { Messages.emplace_back(text, kind); }

inline void StartUp() {
  StartSession();
  Messages.clear();
  Window.ShowMessage = RecordMessage;
}

// Row r (1-based) of ScreenChars.
inline std::string Row(int r) { return std::string(reinterpret_cast<const char*>(ScreenChars) + (r - 1) * 80, 80); }
inline char Char(int col, int row) { return char(ScreenChars[(row - 1) * 80 + (col - 1)]); }

inline QRgb Rgb(int paletteIndex) { return PaletteRgb(paletteIndex); }

// The colours found in a cell: every pixel lies between fill and text
// (antialiased edges are mixtures), and both occur. For a glyph with ink and
// background, e.g. 'H'.
struct CellColours {
  bool onlyBetween = true;
  bool hasText = false, hasFill = false;
};
inline CellColours ColoursOf(int col, int row, QRgb text, QRgb fill) {
  FlushTextLayer();
  CellColours c;
  auto between = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  for (int y = (row - 1) * CellHeight; y < row * CellHeight; ++y)
    for (int x = (col - 1) * CellWidth; x < col * CellWidth; ++x) {
      const QRgb p = TextLayer.pixel(x, y);
      c.hasText |= (p & 0xFFFFFF) == (text & 0xFFFFFF);
      c.hasFill |= (p & 0xFFFFFF) == (fill & 0xFFFFFF);
      c.onlyBetween &= between(qRed(p), qRed(text), qRed(fill)) && between(qGreen(p), qGreen(text), qGreen(fill)) &&
                       between(qBlue(p), qBlue(text), qBlue(fill));
    }
  return c;
}
inline bool DrawnIn(int col, int row, QRgb text, QRgb fill) {
  const CellColours c = ColoursOf(col, row, text, fill);
  return c.onlyBetween && c.hasText && c.hasFill;
}

// The one colour of a cell, or -1 when its pixels differ.
inline int64_t SolidColour(int col, int row) {
  FlushTextLayer();
  const QRgb first = TextLayer.pixel((col - 1) * CellWidth, (row - 1) * CellHeight) & 0xFFFFFF;
  for (int y = (row - 1) * CellHeight; y < row * CellHeight; ++y)
    for (int x = (col - 1) * CellWidth; x < col * CellWidth; ++x)
      if ((TextLayer.pixel(x, y) & 0xFFFFFF) != first) return -1;
  return first;
}
inline int64_t Solid(int paletteIndex) { return Rgb(paletteIndex) & 0xFFFFFF; }

inline QImage Picture() {
  FlushTextLayer();
  return TextLayer.copy();
}

}  // namespace screentest
