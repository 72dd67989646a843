// Block moves of the text layer: rows up or down, cells left or right,
// pixels and ScreenChars in step.
#pragma once

void ScrollRows(int col1, int row1, int col2, int row2, int dir);  // +1 up, -1 down
void ShiftCells(int col1, int col2, int row, int dir);             // -1 left, +1 right
// The line step's scroll (LF, wrap, index, next line): the region up by one
// row. When the region is the whole screen, its top row goes to the
// history first.
void LineFeedScroll();
