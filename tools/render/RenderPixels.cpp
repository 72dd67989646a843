/*
 * Installs the pixel hooks before creating the GUI application, then composes the screen on
 * request and encodes it into the caller's byte array, reporting failure for a null picture.
 */
#include "RenderPixels.h"

#include "gfx/GfxLayer.h"
#include "screen/InstallPixels.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

QCoreApplication* RenderPixelsStart(int& argc, char** argv) {
  InstallPixels();
  return new QGuiApplication(argc, argv);
}

bool RenderPixelsPng(QByteArray& png) {
  const QImage picture = ComposeScreen();
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  return !picture.isNull() && picture.save(&buffer, "PNG");
}
