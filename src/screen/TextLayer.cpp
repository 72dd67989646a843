// Placeholder until the text layer lands.
#include "screen/TextLayer.h"

#include "screen/Fonts.h"

#include <cstring>

QImage TextLayer;
uint8_t ScreenChars[ScreenRows * ScreenCols];
int32_t CursorCol = 1, CursorRow = 1;
int32_t MarginTop = 1, MarginBottom = 24;
int32_t CurFg = 7, CurBg = 0;
uint8_t CurStyle = 0;
bool CurDim = false, CurReverse = false;
bool InsertMode = false;
uint8_t LastScreenChar = 0;
bool CursorMoved = false;
bool CursorLabelVisible = true;
bool ScreenChanged = true;
BeepFunction BeepHook = nullptr;

void PutCell(int, int, uint8_t) {}
void GotoCell(int col, int row) {
  if (col != -1) CursorCol = col < 1 ? 1 : col > 80 ? 80 : col;
  if (row != -1) CursorRow = row < 1 ? 1 : row > 24 ? 24 : row;
  CursorMoved = true;
  CursorLabelVisible = true;
}
void EraseCells(int, int, int, int) {}
void PutChar(uint8_t ch) { LastScreenChar = ch; }
void FlushTextLayer() {}
void ResizeTextLayer() { TextLayer = QImage(80 * CellWidth, 24 * CellHeight, QImage::Format_RGB32); TextLayer.fill(Qt::black); }

void ResetTextLayer() {
  std::memset(ScreenChars, ' ', sizeof ScreenChars);
  CursorCol = CursorRow = 1;
  MarginTop = 1;
  MarginBottom = 24;
  CurFg = 7;
  CurBg = 0;
  CurStyle = 0;
  CurDim = CurReverse = InsertMode = false;
  LastScreenChar = 0;
  CursorMoved = false;
  CursorLabelVisible = true;
  ScreenChanged = true;
}
