// Text layer: the 80 x 24 character screen as bytes (ScreenChars), the
// cursor, the attributes, margins and modes. Its pixels, the bitmap
// TextLayer, are the pixel library's (screen/TextPixels.h).
#pragma once
#include <QRect>

#include <cstdint>

constexpr int ScreenCols = 80;
constexpr int ScreenRows = 24;

// Style bits of CurStyle.
enum : uint8_t { StyleBold = 1, StyleUnderline = 2 };

extern uint8_t ScreenChars[ScreenRows * ScreenCols];
extern int32_t CursorCol;                // 1..81 (81: wrap pending)
extern int32_t CursorRow;                // 1..24
extern int32_t MarginTop, MarginBottom;  // scrolling region
extern int32_t CurFg, CurBg;             // colour numbers 0..7
extern uint8_t CurStyle;                 // StyleBold | StyleUnderline
extern bool CurDim, CurReverse;
extern bool InsertMode;
extern uint8_t LastScreenChar;
extern bool CursorMoved;         // cleared by the housekeeping tick
extern bool CursorLabelVisible;  // the cursor block is shown

// Orders two corner cells (col1 <= col2, row1 <= row2) and limits them to
// the screen, as every block operation on cells does first.
void OrderAndLimitCells(int& col1, int& row1, int& col2, int& row2);

void PutCell(int col, int row, uint8_t ch);
// PutCell of n bytes along one row: col >= 1, col + n - 1 <= ScreenCols,
// row 1..ScreenRows.
void PutCells(int col, int row, const uint8_t* chars, int n);
void GotoCell(int col, int row);  // -1 keeps that coordinate
// The cursor mark's place at the cursor's cell (clamped to the screen), in
// the screen panel's pixels.
QRect CursorMarkRect();
void EraseCells(int col1, int row1, int col2, int row2);
// Character output, PutChar, is in Scroll.h: LF and wrap scroll the region
// and insert mode shifts the row, so it sits above the block moves.

// Makes the TextLayer pixels current. Drawing may be deferred; anything that
// reads TextLayer (painting, the render tool, tests) calls this first.
void FlushTextLayer();
// Draws every character at once with its own drawText call and moves pixels
// on every scroll, as the slow reference for the fast path (same pixels).
// May be switched at any time.
extern bool NaiveDrawing;
// Marks the whole picture as changed since the last paint; the window reads
// and clears it.
extern bool ScreenChanged;

// Only the text layer's own files write its state; the other rooms say
// what happens through these.
inline void MarkScreenChanged() { ScreenChanged = true; }
// What the window is to repaint, now taken (the flag is cleared).
inline bool TakeScreenChanged() {
  const bool changed = ScreenChanged;
  ScreenChanged = false;
  return changed;
}
// The caller repaints at once (the menu's clear commands): nothing is left.
inline void DropScreenChanged() { ScreenChanged = false; }

// The cursor's cell as character output steps it, unclamped (column 81 is
// the pending wrap); GotoCell is the clamped move.
inline void SetCursorCol(int32_t col) { CursorCol = col; }
inline void SetCursorRow(int32_t row) { CursorRow = row; }
// The cursor moved: CursorMoved, and the mark shows at once (the blink holds
// it on through an off phase), unless the host hid the cursor: shown over
// the cell just written it would cover that cell until the next blink change.
void MarkCursorMoved();
// The housekeeping tick's blink: the mark's visibility, and the move seen.
inline void BlinkCursorMark(bool visible) {
  CursorLabelVisible = visible;
  CursorMoved = false;
}
inline void NoteScreenChar(uint8_t ch) { LastScreenChar = ch; }

// Attributes, margins and modes, as the escape sequences and the reset set
// them.
inline void SetForeground(int32_t fg) { CurFg = fg; }
inline void SetBackground(int32_t bg) { CurBg = bg; }
inline void AddStyle(uint8_t style) { CurStyle |= style; }
inline void SetDim(bool dim) { CurDim = dim; }
inline void SetReverse(bool reverse) { CurReverse = reverse; }
// All five at once (the saved cursor's attributes coming back).
void SetAttributes(int32_t fg, int32_t bg, uint8_t style, bool dim, bool reverse);
// The attributes as SGR 0 leaves them: plain, DefaultFg on 0.
void ResetAttributes();
void SetMargins(int32_t top, int32_t bottom);
void ResetMargins();  // the full screen
inline void SetInsertMode(bool on) { InsertMode = on; }
// The terminal reset's part of the text layer: attributes, margins and
// insert mode (the characters, the cursor and the pixels stay).
void ResetTextModes();

// The character half of scrolling and line shifting (Scroll.h moves the
// pixels beside it): cells already ordered and limited.
void ScrollChars(int col1, int row1, int col2, int row2, int dir);
void ShiftChars(int col1, int col2, int row, int dir);

// Resizes the bitmap to the current cell size (black until erased) and
// gives its drawing surface the current screen font: ScreenFont, its
// character set (GlyphCodepoint), ManualCellWidth and the cell size are taken
// here, and drawing keeps using them until the next call. Discards drawing
// still pending for the old bitmap.
void ResizeTextLayer();

void ResetTextLayer();
