// The pixel side of the text layer. Most drawing is kept as a record per
// cell (what the cell's pixels must be) and turned into pixels only when
// someone looks (FlushTextLayer); whatever cannot be recorded exactly is
// drawn at once, after the records before it. Either way the bitmap ends up
// as drawing every operation straight into it would leave it.
//
// Arguments are already ordered and limited by the callers (rows 1..24,
// columns 1..80, dir +1 or -1), except the cell of CanvasGlyph.
#pragma once
#include <QRgb>
#include <cstdint>

void CanvasGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill);
void CanvasFill(int col1, int row1, int col2, int row2, QRgb colour);
void CanvasScroll(int col1, int row1, int col2, int row2, int dir, QRgb colour);  // +1 up
void CanvasShift(int col1, int col2, int row, int dir, QRgb colour);              // +1 right
void CanvasFlush();
// After TextLayer was replaced by a black bitmap of the current cell size:
// the records start again from it and the glyph cache is rebuilt.
void CanvasReset();
