// The graphics layer's state that needs no pixels (GfxState.cpp, core): its
// size, visibility, pen and position, and the core's way to a command. The
// bitmap and the primitives that draw are the pixel library's
// (gfx/GfxLayer.h), reached through GfxDraw.
#pragma once
#include "gfx/DleCommands.h"

#include <QRgb>
#include <cstdint>

extern int32_t GfxWidth, GfxHeight;
extern bool GfxVisible;  // Image2 shown
void SetGfxVisible(bool visible);
inline void HideGfxLayer() { SetGfxVisible(false); }
// The layer's size in pixels has changed: its picture is new.
void SetGfxSize(int32_t width, int32_t height);
// The layer's pixels have changed: the overlay is rebuilt, the screen repainted.
void MarkGfxChanged();

// The pen of GfxCanvas: ink colour (0xFFRRGGBB) and width as the host set
// it (0 and 1 both draw one pixel wide), and the current drawing position.
extern QRgb GfxPenColor;
extern int32_t GfxPenWidth;
extern int32_t GfxPosX, GfxPosY;
// Bumped on every change of the layer's pixels or size.
extern uint64_t GfxGeneration;

// The drawing of a command row (gfx/DleCommands.h) with its numbers, done
// by the pixel library where it is installed (screen/PixelHooks.h, which
// defines it, GfxClearRect and ResizeGfxLayer); the pen and the position
// are RunDleCommand's.
void GfxDraw(DleDraw draw, const int32_t* numbers);
void GfxClearRect(int x1, int y1, int x2, int y2);
void GfxInk(int r, int g, int b, int width);
void GfxMoveTo(int x, int y);

// Pen back to red, width 1 (the reset hot key; the caller clears and hides).
void GfxResetPen();

// Resizes the layer to the text layer's size (contents cleared).
void ResizeGfxLayer();

void ResetGfxLayer();
