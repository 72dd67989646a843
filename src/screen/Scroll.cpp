#include "screen/Scroll.h"

#include "app/Messages.h"
#include "screen/CellCanvas.h"
#include "screen/History.h"
#include "screen/Palette.h"
#include "screen/TextLayer.h"

#include <cstring>
#include <utility>

static inline int Limit(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void ScrollRows(int col1, int row1, int col2, int row2, int dir) {
  if (dir != 1 && dir != -1) {
    ShowMessageNow("invalid screen scroll value (+1,-1 required)", MsgPlain);
    return;
  }
  OrderAndLimitCells(col1, row1, col2, row2);
  CanvasScroll(col1, row1, col2, row2, dir, PaletteRgb(CurBg));
  const int c0 = col1 - 1, n = col2 - col1 + 1;
  auto row = [](int r) { return ScreenChars + (r - 1) * ScreenCols; };
  if (n == ScreenCols) {
    // Whole rows are contiguous: one move.
    if (dir > 0) std::memmove(row(row1), row(row1 + 1), size_t(row2 - row1) * ScreenCols);
    else std::memmove(row(row1 + 1), row(row1), size_t(row2 - row1) * ScreenCols);
    std::memset(row(dir > 0 ? row2 : row1), ' ', ScreenCols);
  } else if (dir > 0) {
    for (int r = row1; r < row2; ++r) std::memcpy(row(r) + c0, row(r + 1) + c0, n);
    std::memset(row(row2) + c0, ' ', n);
  } else {
    for (int r = row2; r > row1; --r) std::memcpy(row(r) + c0, row(r - 1) + c0, n);
    std::memset(row(row1) + c0, ' ', n);
  }
  ScreenChanged = true;
}

void ShiftCells(int col1, int col2, int row, int dir) {
  if (dir != 1 && dir != -1) {
    ShowMessageNow("invalid line scroll value (+1,-1 required)", MsgPlain);
    return;
  }
  if (col1 > col2) std::swap(col1, col2);
  col1 = Limit(col1, 1, ScreenCols);
  col2 = Limit(col2, 1, ScreenCols);
  row = Limit(row, 1, ScreenRows);
  CanvasShift(col1, col2, row, dir, PaletteRgb(CurBg));
  uint8_t* line = ScreenChars + (row - 1) * ScreenCols;
  const int c0 = col1 - 1, n = col2 - col1;
  if (dir < 0) {
    std::memmove(line + c0, line + c0 + 1, n);
    line[col2 - 1] = ' ';
  } else {
    std::memmove(line + c0 + 1, line + c0, n);
    line[c0] = ' ';
  }
  ScreenChanged = true;
}

void LineFeedScroll() {
  if (MarginTop == 1 && MarginBottom == ScreenRows) HistoryPush(ScreenChars);
  ScrollRows(1, MarginTop, ScreenCols, MarginBottom, +1);
}
