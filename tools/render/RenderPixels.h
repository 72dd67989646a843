// The render tool's pixel half: what --png needs of QtGui. On Linux it is a
// module of its own (vantrel-render-pixels.so beside the tool), loaded only
// when a picture is asked for, so that the tool without --png starts with
// QtCore alone; elsewhere it is linked into the tool.
#pragma once
#include <QByteArray>

class QCoreApplication;

extern "C" {
// The GUI application (fonts, the offscreen platform) and the pixel hooks
// installed: called instead of making a QCoreApplication.
QCoreApplication* RenderPixelsStart(int& argc, char** argv);
// The composed screen as PNG bytes; false when it cannot be encoded.
bool RenderPixelsPng(QByteArray& png);
}
