// Graphics layer: a bitmap the size of the text layer, drawn over it with
// black transparent, and its primitives.
#pragma once
#include "gfx/DleCommands.h"

#include <QImage>
#include <cstdint>

extern QImage GfxLayer;  // the pixel library's (GfxLayer.cpp); the rest is the core's (GfxState.cpp)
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
// by the pixel library where it is installed (screen/PixelHooks.h); the pen
// and the position are RunDleCommand's.
void GfxDraw(DleDraw draw, const int32_t* numbers);
void GfxClearRect(int x1, int y1, int x2, int y2);
void GfxInk(int r, int g, int b, int width);
void GfxMoveTo(int x, int y);
void GfxDrawTo(int x, int y);
void GfxLine(int x1, int y1, int x2, int y2);
void GfxPlot(int x, int y);
void GfxFill(int x, int y);
void GfxArc(int x1, int y1, int x2, int y2, int a1, int a2);
void GfxScroll(int x1, int y1, int x2, int y2, int dx, int dy);

// Pen back to red, width 1 (the reset hot key; the caller clears and hides).
void GfxResetPen();

// Resizes the layer to the text layer's size (contents cleared).
void ResizeGfxLayer();
// The layer as a premultiplied ARGB image with black fully transparent,
// for painting over the text layer; rebuilt only after the layer changed.
const QImage& GfxOverlayImage();
// The picture the user sees: text layer with the graphics layer over it.
QImage ComposeScreen();

void ResetGfxLayer();
