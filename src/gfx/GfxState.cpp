/*
 * Keeps the layer's state in plain globals; a new size goes through MarkGfxChanged, which bumps
 * the generation and marks the screen changed, while visibility, pen and position changes mark
 * nothing.
 */
#include "gfx/GfxState.h"

#include "screen/TextLayer.h"

#include <algorithm>

int32_t GfxWidth = 0, GfxHeight = 0;
bool GfxVisible = false;
QRgb GfxPenColor = qRgb(255, 0, 0);
int32_t GfxPenWidth = 1;
int32_t GfxPosX = 0, GfxPosY = 0;
uint64_t GfxGeneration = 0;

void SetGfxVisible(bool visible) { GfxVisible = visible; }

void SetGfxSize(int32_t width, int32_t height) {
  GfxWidth = width;
  GfxHeight = height;
  MarkGfxChanged();
}

void MarkGfxChanged() {
  ++GfxGeneration;
  MarkScreenChanged();
}

void GfxInk(int r, int g, int b, int width) {
  GfxPenColor = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
  // A negative width keeps the current one: GfxInk(300, -5, 0, -1) sets the colour to (255, 0, 0)
  // only.
  if (width >= 0) GfxPenWidth = width;
}

void GfxMoveTo(int x, int y) {
  GfxPosX = x;
  GfxPosY = y;
}

void GfxResetPen() {
  GfxPenColor = qRgb(255, 0, 0);
  GfxPenWidth = 1;
}

void ResetGfxLayer() {
  GfxVisible = false;
  GfxResetPen();
  GfxPosX = GfxPosY = 0;
}
