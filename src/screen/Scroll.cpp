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
  ScrollChars(col1, row1, col2, row2, dir);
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
  ShiftChars(col1, col2, row, dir);
}

void LineFeedScroll() {
  // ScreenChars starts with row 1, the row about to be lost, so the push must come before the
  // scroll overwrites it. With narrower margins the top row is not kept.
  if (MarginTop == 1 && MarginBottom == ScreenRows) HistoryPush(ScreenChars);
  ScrollRows(1, MarginTop, ScreenCols, MarginBottom, +1);
}

// The row step of LF and wrap: scrolls the region when the cursor passes its
// bottom; below the region it stops at row 24.
static void LineStep() {
  SetCursorRow(CursorRow + 1);
  if (CursorRow == MarginBottom + 1) {
    LineFeedScroll();
    SetCursorRow(MarginBottom);
  }
  if (CursorRow > ScreenRows) SetCursorRow(ScreenRows);
}

static void Wrap() {
  SetCursorCol(1);
  LineStep();
}

static bool ShowChar(uint8_t ch);

void PutChars(const uint8_t* chars, int n) {
  if (InsertMode) {
    // Shifting the row goes cell by cell.
    for (int i = 0; i < n; ++i) ShowChar(chars[i]);
  } else {
    NoteScreenChar(chars[n - 1]);
    for (int i = 0; i < n;) {
      if (CursorCol > ScreenCols) Wrap();
      const int k = std::min(n - i, ScreenCols - CursorCol + 1);
      PutCells(CursorCol, CursorRow, chars + i, k);
      SetCursorCol(CursorCol + k);
      i += k;
    }
    MarkCursorMoved();
  }
  // Every byte of the run is shown, so the plain log takes it whole.
  if (LoggingOn && !ExtendedLog) LogPlainBytes(reinterpret_cast<const char*>(chars), n);
}

void PutChar(uint8_t ch) {
  if (ShowChar(ch) && LoggingOn && !ExtendedLog) LogPlainByte(char(ch));
}

// The screen's part of PutChar; false for the bytes that show nothing and
// are not logged (BEL, the other controls).
static bool ShowChar(uint8_t ch) {
  NoteScreenChar(ch);
  if (ch >= 32) {
    if (CursorCol > ScreenCols) Wrap();
    if (InsertMode && CursorCol < ScreenCols) ShiftCells(CursorCol, ScreenCols, CursorRow, +1);
    PutCell(CursorCol, CursorRow, ch);
    SetCursorCol(CursorCol + 1);
  } else {
    switch (ch) {
      case 7:
        if (Window.Beep) Window.Beep(440, 100);  // BEL: 440 Hz for 100 ms
        return false;
      case 8:
        if (CursorCol != 1) SetCursorCol(CursorCol - 1);
        break;
      case 9:
        if (CursorCol > ScreenCols) Wrap();
        do {
          PutCell(CursorCol, CursorRow, ' ');
          SetCursorCol(CursorCol + 1);
        } while ((CursorCol - 1) % 8 != 0);
        break;
      case 10: LineStep(); break;
      case 13: SetCursorCol(1); break;
      default: return false;
    }
  }
  MarkCursorMoved();
  return true;
}
