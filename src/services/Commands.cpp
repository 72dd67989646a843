#include "services/Commands.h"

#include "gfx/GfxLayer.h"
#include "link/LinkState.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"

void RebuildScreen() {
  ResizeTextLayer();
  ResizeGfxLayer();
  EraseCells(1, 1, ScreenCols, ScreenRows);
  const bool visible = GfxVisible;
  GfxClearRect(0, 0, GfxWidth, GfxHeight);
  GfxVisible = visible;
  GotoCell(1, 1);
}

void ChooseBuiltinFont(int entry) {
  if (entry < 1 || entry > 10) return;
  SelectBuiltinFont(entry);
  RebuildScreen();
  SaveFontSettings();
}

bool ChooseManualFont(const QFont& font, bool underline, const QString& widthText, bool forceOem) {
  if (!SelectManualFont(font, underline, widthText, forceOem)) return false;
  RebuildScreen();
  SaveFontSettings();
  return true;
}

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

void ConnectCommand(bool fromMenu) {
  if (Links.Connect) Links.Connect(fromMenu);
}

void ResetCommands() {}
