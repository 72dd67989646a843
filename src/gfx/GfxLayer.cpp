// Placeholder until the graphics layer lands.
#include "gfx/GfxLayer.h"

#include "screen/TextLayer.h"

#include <QPainter>

QImage GfxLayer;
int32_t GfxWidth = 0, GfxHeight = 0;
bool GfxVisible = false;

void GfxClearRect(int, int, int, int) { GfxLayer.fill(Qt::black); }
void GfxInk(int, int, int, int) {}
void GfxMoveTo(int, int) {}
void GfxDrawTo(int, int) {}
void GfxLine(int, int, int, int) {}
void GfxPlot(int, int) {}
void GfxFill(int, int) {}
void GfxArc(int, int, int, int, int, int) {}
void GfxScroll(int, int, int, int, int, int) {}
void ResizeGfxLayer() {
  GfxLayer = QImage(TextLayer.size(), QImage::Format_RGB32);
  GfxLayer.fill(Qt::black);
  GfxWidth = GfxLayer.width();
  GfxHeight = GfxLayer.height();
}
const QImage& GfxOverlayImage() {
  static QImage overlay;
  overlay = GfxLayer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return overlay;
}
QImage ComposeScreen() { FlushTextLayer(); return TextLayer.copy(); }
void ResetGfxLayer() { GfxVisible = false; }
