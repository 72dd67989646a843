// The window's zoom: the screen, its frame and the status row drawn at a
// whole multiple of their pixels (nearest neighbour), for screens whose
// pixels are small. Nothing else changes: the cells, the layers, the
// pictures and the render tool stay at one pixel per pixel; the window
// maps its coordinates back (ZoomedOut) before anything reaches the core.
#pragma once
#include <cstdint>

constexpr int32_t MaxZoom = 3;
extern int32_t ScreenZoom;  // 1..MaxZoom, 1 until chosen ("Zoom" in the settings)

// The menu's "zoom" choice: 1..MaxZoom, stored at once; false for any other.
bool ChooseZoom(int32_t zoom);
// The stored choice at start-up (a value out of range is ignored).
void ReadZoomSetting();
// A window coordinate at the zoom back to the screen's own pixels.
inline double ZoomedOut(double v) { return v / ScreenZoom; }

void ResetZoom();
