// The text layer's cell records, kept in the core so that recording a cell
// (CanvasPutGlyph) is no call at all; the pixels they are turned into are
// the pixel library's (CanvasPixels.cpp).
#include "screen/CellCanvas.h"

namespace cellcanvas {
CellRec Want[ScreenRows][ScreenCols];
int RowMap[ScreenRows];
bool RowDirty[ScreenRows];
bool Pending = false;
CellOver Over[ScreenRows][ScreenCols];
bool RowOver[ScreenRows];
bool Recording = false;
uint8_t ExactState[4][256];
uint8_t Below[4][256];
}  // namespace cellcanvas
bool TextPixels = true;

void ResetCellCanvas() { TextPixels = true; }

void DropCellRecords() {
  cellcanvas::Recording = false;
  cellcanvas::Pending = false;
}
