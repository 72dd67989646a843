/*
 * Writes, erases and moves characters in a byte array, and hands the matching glyphs and fills to
 * the canvas in the current colours and style. Cells are counted from 1, so cell (col, row) is
 * byte (row - 1) * 80 + col - 1. ScrollChars and ShiftChars move the bytes alone; their caller
 * moves the pixels. Changed cells set ScreenChanged, which the window takes to repaint. Attributes
 * are read while drawing, so they must be set before the text they apply to.
 */
#include "screen/TextLayer.h"

#include "screen/CellCanvas.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "vt/EscSet.h"

#include <cstring>

// Zero bytes at program start, not spaces; ResetTextLayer makes it blank.
uint8_t ScreenChars[ScreenRows * ScreenCols];
int32_t CursorCol = 1, CursorRow = 1;
int32_t MarginTop = 1, MarginBottom = ScreenRows;
int32_t CurFg = 7, CurBg = 0;
uint8_t CurStyle = 0;
bool CurDim = false, CurReverse = false;
bool InsertMode = false;
uint8_t LastScreenChar = 0;
bool CursorMoved = false;
bool CursorLabelVisible = true;
bool ScreenChanged = true;
bool NaiveDrawing = false;

static inline int Limit(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void PutCell(int col, int row, uint8_t ch) {
  // Always drawn, also while SkipDrawing is set: a cell record costs about
  // what skipping it would save, and a skipped cell stays wrong on the
  // screen until the host happens to write it again.
  // Adding 8 selects the bright form.
  const int fg = (DimOption == 0 && CurDim) ? CurFg : CurFg + 8;
  // With DimOption 2, background 4 becomes 12, but 0 stays 0.
  const int bg = (DimOption == 2 && CurBg != 0) ? CurBg + 8 : CurBg;
  const QRgb fgRgb = PaletteRgb(fg), bgRgb = PaletteRgb(bg);
  if (CurReverse) CanvasPutGlyph(col, row, ch, CurStyle, bgRgb, fgRgb);
  else CanvasPutGlyph(col, row, ch, CurStyle, fgRgb, bgRgb);
  ScreenChanged = true;
  // Column 81, the pending wrap, would otherwise land in the first cell of the next row, or past
  // the array on the last row.
  if (col >= 1 && col <= ScreenCols && row >= 1 && row <= ScreenRows)
    ScreenChars[(row - 1) * ScreenCols + (col - 1)] = ch;
}

void PutCells(int col, int row, const uint8_t* chars, int n) {
  if (TextPixels) {
    // The colours once for the whole span.
    const int fg = (DimOption == 0 && CurDim) ? CurFg : CurFg + 8;
    const int bg = (DimOption == 2 && CurBg != 0) ? CurBg + 8 : CurBg;
    const QRgb fgRgb = PaletteRgb(fg), bgRgb = PaletteRgb(bg);
    if (CurReverse) CanvasPutGlyphs(col, row, chars, n, CurStyle, bgRgb, fgRgb);
    else CanvasPutGlyphs(col, row, chars, n, CurStyle, fgRgb, bgRgb);
  }
  ScreenChanged = true;
  // No bounds check here, unlike PutCell: a span running past column 80 would overwrite the next
  // row.
  std::memcpy(ScreenChars + (row - 1) * ScreenCols + (col - 1), chars, size_t(n));
}

void OrderAndLimitCells(int& col1, int& row1, int& col2, int& row2) {
  if (col1 > col2) std::swap(col1, col2);
  if (row1 > row2) std::swap(row1, row2);
  // A block wholly off the screen is not dropped but shrinks to the edge: columns 90 to 100 become
  // 80 to 80.
  col1 = Limit(col1, 1, ScreenCols);
  col2 = Limit(col2, 1, ScreenCols);
  row1 = Limit(row1, 1, ScreenRows);
  row2 = Limit(row2, 1, ScreenRows);
}

void GotoCell(int col, int row) {
  // A pending wrap cannot be set here, since 81 becomes 80; but -1 keeps one that is already
  // there.
  if (col != -1) CursorCol = Limit(col, 1, ScreenCols);
  if (row != -1) CursorRow = Limit(row, 1, ScreenRows);
  MarkCursorMoved();
}

void MarkCursorMoved() {
  CursorMoved = true;
  if (CursorEnabled) CursorLabelVisible = true;
}

QRect CursorMarkRect() {
  // While a wrap is pending (column 81) the mark stays on column 80.
  return QRect((Limit(CursorCol, 1, ScreenCols) - 1) * CellWidth, (Limit(CursorRow, 1, ScreenRows) - 1) * CellHeight,
               CellWidth, CellHeight);
}

void EraseCells(int col1, int row1, int col2, int row2) {
  OrderAndLimitCells(col1, row1, col2, row2);
  // The plain background: neither brightened nor reversed.
  CanvasFill(col1, row1, col2, row2, PaletteRgb(CurBg));
  for (int r = row1; r <= row2; ++r) std::memset(ScreenChars + (r - 1) * ScreenCols + (col1 - 1), ' ', col2 - col1 + 1);
  ScreenChanged = true;
}

void FlushTextLayer() { CanvasFlush(); }

void SetAttributes(int32_t fg, int32_t bg, uint8_t style, bool dim, bool reverse) {
  CurFg = fg;
  CurBg = bg;
  CurStyle = style;
  CurDim = dim;
  CurReverse = reverse;
}

void ResetAttributes() {
  CurDim = false;
  CurReverse = false;
  CurStyle = 0;
  // The chosen font colour, whereas ResetTextLayer goes back to 7.
  CurFg = DefaultFg;
  CurBg = 0;
}

void SetMargins(int32_t top, int32_t bottom) {
  MarginTop = top;
  MarginBottom = bottom;
}

void ResetMargins() { SetMargins(1, ScreenRows); }

void ResetTextModes() {
  ResetAttributes();
  ResetMargins();
  InsertMode = false;
}

// A region of one row moves nothing and is just blanked.
void ScrollChars(int col1, int row1, int col2, int row2, int dir) {
  const int c0 = col1 - 1, n = col2 - col1 + 1;
  auto row = [](int r) { return ScreenChars + (r - 1) * ScreenCols; };
  if (n == ScreenCols) {
    // Whole rows are contiguous: one move.
    if (dir > 0) std::memmove(row(row1), row(row1 + 1), size_t(row2 - row1) * ScreenCols);
    else std::memmove(row(row1 + 1), row(row1), size_t(row2 - row1) * ScreenCols);
    std::memset(row(dir > 0 ? row2 : row1), ' ', ScreenCols);
  } else if (dir > 0) {
    // From the top down, so that each row is read before it is overwritten; moving down needs the
    // opposite order.
    for (int r = row1; r < row2; ++r) std::memcpy(row(r) + c0, row(r + 1) + c0, n);
    std::memset(row(row2) + c0, ' ', n);
  } else {
    for (int r = row2; r > row1; --r) std::memcpy(row(r) + c0, row(r - 1) + c0, n);
    std::memset(row(row1) + c0, ' ', n);
  }
  ScreenChanged = true;
}

void ShiftChars(int col1, int col2, int row, int dir) {
  uint8_t* line = ScreenChars + (row - 1) * ScreenCols;
  // One less than the cells in the span, because one falls off the end: columns 5 to 80 move 75
  // cells. With col1 equal to col2 nothing moves and the cell is blanked.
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

void ResetTextLayer() {
  std::memset(ScreenChars, ' ', sizeof ScreenChars);
  CursorCol = CursorRow = 1;
  MarginTop = 1;
  MarginBottom = ScreenRows;
  CurFg = 7;
  CurBg = 0;
  CurStyle = 0;
  CurDim = CurReverse = InsertMode = false;
  LastScreenChar = 0;
  CursorMoved = false;
  CursorLabelVisible = true;
  ScreenChanged = true;
  NaiveDrawing = false;
  CanvasReset();
}
