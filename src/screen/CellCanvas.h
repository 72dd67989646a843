// The pixel side of the text layer. Most drawing is kept as a record per
// cell (what the cell's pixels must be) and turned into pixels only when
// someone looks (FlushTextLayer); whatever cannot be recorded exactly is
// drawn at once, after the records before it. Either way the bitmap ends up
// as drawing every operation straight into it would leave it.
//
// Arguments are already ordered and limited by the callers (rows 1..24,
// columns 1..80, dir +1 or -1), except the cell of CanvasGlyph.
#pragma once
#include "screen/TextLayer.h"

#include <QRect>
#include <QRgb>
#include <cstdint>

namespace cellcanvas {
// What a cell's pixels must be. A glyph record (kind = style bits 0..3) is
// only made for a glyph whose cell picture depends on nothing but character,
// colours and style (see AtlasShape); other kinds are private to the canvas.
struct CellRec {
  uint32_t text;
  uint32_t fill;
  uint8_t ch;
  uint8_t kind;
  uint16_t pad;
};
static_assert(sizeof(CellRec) == 12);
// The wanted picture: rows are slots reached through RowMap, so a scroll of
// whole rows is a rotation of the map.
extern CellRec Want[ScreenRows][ScreenCols];
extern int RowMap[ScreenRows];
extern bool RowDirty[ScreenRows];  // changed since the last flush
extern bool Pending;               // something to flush
// Ink drawn over the top rows of a cell after its own picture: the
// underline of the glyph above where the face puts it below its cell. By
// slot, as Want; rows 0: none.
struct CellOver {
  uint32_t ink;
  uint32_t rows;
};
extern CellOver Over[ScreenRows][ScreenCols];
extern bool RowOver[ScreenRows];  // the slot may hold overlays
// Records are kept (false: the naive path, or no usable bitmap; the bitmap
// is then drawn into directly).
extern bool Recording;
// Per style and byte: 0 not yet measured, 1 the glyph is exact, 2 it is not,
// 3 it is exact in its cell and inks the top Below rows of the cell under
// it (recorded as that cell's overlay).
extern uint8_t ExactState[4][256];
extern uint8_t Below[4][256];

// Records an exact glyph (state 1 or 3) in a cell of the screen.
inline void RecordGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill, uint8_t state) {
  const int p = RowMap[row - 1];
  Want[p][col - 1] = CellRec{text, fill, ch, style, 0};
  if (RowOver[p]) Over[p][col - 1].rows = 0;  // drawn over
  RowDirty[p] = true;
  Pending = true;
  if (state == 3 && row < ScreenRows) {
    // The ink under the cell is the cell below's, drawn after its picture.
    const int q = RowMap[row];
    Over[q][col - 1] = CellOver{text, Below[style][ch]};
    RowOver[q] = true;
    RowDirty[q] = true;
  }
}
}  // namespace cellcanvas

// Whether the text layer's pixels are made at all (true after
// ResetCellCanvas). A run that will never look at them (the render tool
// without a picture) turns this off before the screen is built: then no
// font is measured or drawn and every canvas operation returns at once,
// while the cells, cursor and modes go on as always.
extern bool TextPixels;
inline void SetTextPixels(bool on) { TextPixels = on; }

void CanvasGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill);
void CanvasFill(int col1, int row1, int col2, int row2, QRgb colour);
void CanvasScroll(int col1, int row1, int col2, int row2, int dir, QRgb colour);  // +1 up
void CanvasShift(int col1, int col2, int row, int dir, QRgb colour);              // +1 right
void CanvasFlush();
namespace pixels {
// Where the text layer's pixels changed since the last call (the pixel
// library's, for the window after FlushTextLayer): up to max rectangles in
// rects and their number, one per changed span of a row or band of moved
// rows, or -1 when the change is not known cell by cell (the whole layer).
int CanvasTakeDamage(QRect* rects, int max);
}  // namespace pixels
// CanvasGlyph with the common case inline: an exact glyph in a cell of the
// screen while records are kept is only written down.
inline void CanvasPutGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  using namespace cellcanvas;
  style &= 3;
  const uint8_t state = ExactState[style][ch];
  if (Recording && !NaiveDrawing && (state == 1 || state == 3) && unsigned(col - 1) < unsigned(ScreenCols) &&
      unsigned(row - 1) < unsigned(ScreenRows)) {
    RecordGlyph(col, row, ch, style, text, fill, state);
    return;
  }
  CanvasGlyph(col, row, ch, style, text, fill);
}

// CanvasPutGlyph of n bytes along one row (col >= 1, col + n - 1 <=
// ScreenCols, row on the screen), in one pass while the glyphs are exact.
inline void CanvasPutGlyphs(int col, int row, const uint8_t* chars, int n, uint8_t style, QRgb text, QRgb fill) {
  using namespace cellcanvas;
  style &= 3;
  int i = 0;
  if (Recording && !NaiveDrawing) {
    const int p = RowMap[row - 1];
    CellRec* w = Want[p] + (col - 1);
    const uint8_t* exact = ExactState[style];
    while (i < n && exact[chars[i]] == 1) {
      w[i] = CellRec{text, fill, chars[i], style, 0};
      ++i;
    }
    if (i > 0) {
      if (RowOver[p])
        for (int k = 0; k < i; ++k) Over[p][col - 1 + k].rows = 0;
      RowDirty[p] = true;
      Pending = true;
    }
    // Glyphs that ink the cell below (an underline under the cell).
    for (; i < n && exact[chars[i]] == 3; ++i) RecordGlyph(col + i, row, chars[i], style, text, fill, 3);
    if (i < n && exact[chars[i]] == 1) {
      CanvasPutGlyphs(col + i, row, chars + i, n - i, style, text, fill);
      return;
    }
  }
  for (; i < n; ++i) CanvasPutGlyph(col + i, row, chars[i], style, text, fill);
}

// After TextLayer was replaced by a black bitmap of the current cell size:
// the records start again from it and the glyph cache is rebuilt.
void CanvasReset();
// No records kept and none pending (the headless canvas).
void DropCellRecords();
void ResetCellCanvas();
