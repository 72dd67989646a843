// qt-floor: a program that links QtGui and QtCore, as vantrel-render did
// before its pixels moved into a module, and returns at once: what loading
// Qt's GUI libraries costs a whole process.
#include <QImage>

int main() {
  QImage image(1, 1, QImage::Format_RGB32);
  return image.isNull() ? 1 : 0;
}
