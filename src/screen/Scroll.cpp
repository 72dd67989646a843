#include "screen/Scroll.h"

#include "app/Messages.h"
#include "app/Window.h"
#include "screen/CellCanvas.h"
#include "screen/History.h"
#include "screen/Palette.h"
#include "screen/TextLayer.h"
#include "services/LogFile.h"

#include <algorithm>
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

// The row step of LF and wrap: scrolls the region when the cursor passes its
// bottom; below the region it stops at row 24.
static void LineStep() {
  ++CursorRow;
  if (CursorRow == MarginBottom + 1) {
    LineFeedScroll();
    CursorRow = MarginBottom;
  }
  if (CursorRow > ScreenRows) CursorRow = ScreenRows;
}

static void Wrap() {
  CursorCol = 1;
  LineStep();
}

void PutChars(const uint8_t* chars, int n) {
  if (InsertMode || (LoggingOn && !ExtendedLog)) {
    // Shifting the row and logging go cell by cell.
    for (int i = 0; i < n; ++i) PutChar(chars[i]);
    return;
  }
  LastScreenChar = chars[n - 1];
  while (n > 0) {
    if (CursorCol > ScreenCols) Wrap();
    const int k = std::min(n, ScreenCols - CursorCol + 1);
    PutCells(CursorCol, CursorRow, chars, k);
    CursorCol += k;
    chars += k;
    n -= k;
  }
  CursorMovedNow();
}

void PutChar(uint8_t ch) {
  LastScreenChar = ch;
  if (ch >= 32) {
    if (CursorCol > ScreenCols) Wrap();
    if (InsertMode && CursorCol < ScreenCols) ShiftCells(CursorCol, ScreenCols, CursorRow, +1);
    PutCell(CursorCol, CursorRow, ch);
    ++CursorCol;
  } else {
    switch (ch) {
      case 7:
        if (Window.Beep) Window.Beep(440, 100);  // BEL: 440 Hz for 100 ms
        return;
      case 8:
        if (CursorCol != 1) --CursorCol;
        break;
      case 9:
        if (CursorCol > ScreenCols) Wrap();
        do {
          PutCell(CursorCol, CursorRow, ' ');
          ++CursorCol;
        } while ((CursorCol - 1) % 8 != 0);
        break;
      case 10: LineStep(); break;
      case 13: CursorCol = 1; break;
      default: return;
    }
  }
  CursorMovedNow();
  if (LoggingOn && !ExtendedLog) LogPlainByte(char(ch));
}
