// The pixel half of the text layer's cells (CanvasPixels.cpp, the pixel
// library): the records of screen/CellCanvas.h turned into pixels, and what
// cannot be recorded drawn at once. The pixel hooks' entries
// (screen/PixelHooks.h): the core's Canvas functions reach these through
// Pixels.
#pragma once
#include <QRgb>
#include <cstdint>

namespace pixels {
void CanvasGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill);
void CanvasFill(int col1, int row1, int col2, int row2, QRgb colour);
void CanvasScroll(int col1, int row1, int col2, int row2, int dir, QRgb colour);
void CanvasShift(int col1, int col2, int row, int dir, QRgb colour);
void DrawRecords();  // the canvas's flush (CanvasFlush): the records turned into pixels
void CanvasReset();
}  // namespace pixels
