#include "screen/TextPixels.h"

#include "screen/CellCanvas.h"
#include "screen/Fonts.h"
#include "screen/PixelHooks.h"

#include <QGuiApplication>
#include <QScreen>

QImage TextLayer;

namespace pixels {

void ResizeTextLayer() {
  TextLayer = QImage(ScreenCols * CellWidth, ScreenRows * CellHeight, QImage::Format_RGB32);
  // Point sizes turn into the pixel sizes the cell was measured with: those
  // of the screen's fonts.
  if (!QCoreApplication::testAttribute(Qt::AA_Use96Dpi) &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      TextLayer.setDotsPerMeterX(qRound(qRound(screen->logicalDotsPerInchX()) / 0.0254));
      TextLayer.setDotsPerMeterY(qRound(qRound(screen->logicalDotsPerInchY()) / 0.0254));
    }
  }
  TextLayer.fill(qRgb(0, 0, 0));
  CanvasReset();
  MarkScreenChanged();
}

void ResetTextPixels() { TextLayer = QImage(); }  // made by start-up (ResizeTextLayer)

}  // namespace pixels
