// The text layer's bitmap (TextPixels.cpp, the pixel library), made in the
// cell size of the screen font; the cells it shows are screen/TextLayer.h's.
#pragma once
#include "screen/TextLayer.h"

#include <QImage>
#include <cstdint>

extern QImage TextLayer;  // 80*CellWidth x 24*CellHeight, opaque

// The pixel hooks' entries (screen/PixelHooks.h): the core's functions of
// the same names reach these through Pixels.
namespace pixels {
void ResizeTextLayer();
void ResetTextPixels();
}  // namespace pixels
