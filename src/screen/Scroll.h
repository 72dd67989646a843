// Block moves of the text layer: rows up or down, cells left or right,
// pixels and ScreenChars in step; and the character output built on them.
#pragma once
#include <cstdint>

void ScrollRows(int col1, int row1, int col2, int row2, int dir);  // +1 up, -1 down
void ShiftCells(int col1, int col2, int row, int dir);             // -1 left, +1 right
// The line step's scroll (LF, wrap, index, next line): the region up by one
// row. When the region is the whole screen, its top row goes to the
// history first.
void LineFeedScroll();

// One byte from the host onto the screen: printable bytes at the cursor
// (wrapping, in insert mode shifting the row right), BS, TAB, LF, CR moving
// the cursor, BEL a tone (Window.Beep); other control bytes change nothing
// but LastScreenChar. Plain logging records what reaches the screen here.
void PutChar(uint8_t ch);
// PutChar of each of n >= 1 printable bytes (32 and above), in order, with
// each row's part of them written as one span and the plain log given the
// whole run at once.
void PutChars(const uint8_t* chars, int n);
