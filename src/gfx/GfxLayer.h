// Graphics layer: a bitmap the size of the text layer, drawn over it with
// black transparent, and its primitives (GfxLayer.cpp, the pixel library).
// Its state without pixels is the core's (gfx/GfxState.h).
#pragma once
#include "gfx/GfxState.h"

#include <QImage>
#include <cstdint>

extern QImage GfxLayer;

void GfxDrawTo(int x, int y);
void GfxLine(int x1, int y1, int x2, int y2);
void GfxPlot(int x, int y);
void GfxFill(int x, int y);
void GfxArc(int x1, int y1, int x2, int y2, int a1, int a2);
void GfxScroll(int x1, int y1, int x2, int y2, int dx, int dy);

// The layer as a premultiplied ARGB image with black fully transparent,
// for painting over the text layer; rebuilt only after the layer changed.
const QImage& GfxOverlayImage();
// The picture the user sees: text layer with the graphics layer over it.
QImage ComposeScreen();

// The pixel hooks' entries (screen/PixelHooks.h): the core's functions of
// the same names reach these through Pixels.
namespace pixels {
void GfxClearRect(int x1, int y1, int x2, int y2);
void GfxDraw(DleDraw draw, const int32_t* n);
void ResizeGfxLayer();
void ResetGfxPixels();
}  // namespace pixels
