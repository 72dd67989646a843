#include "services/Commands.h"

#include "gfx/GfxLayer.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"

void ClearGfxCommand() {
  GfxClearRect(0, 0, GfxWidth, GfxHeight);
  GfxVisible = false;
  ScreenChanged = true;
}

void ClearTextCommand() {
  EraseCells(1, 1, ScreenCols, ScreenRows);
  ScreenChanged = true;
}

void ClearRingCommand() {
  RingClear();
  ScreenChanged = true;
}

void ResetCommands() {}
