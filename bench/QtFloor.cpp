// qt-floor: a program that links QtGui and QtCore, as vantrel-render does,
// and returns at once: what loading the libraries costs a whole process,
// the floor of the render tool's start-up.
#include <QImage>

int main() {
  QImage image(1, 1, QImage::Format_RGB32);
  return image.isNull() ? 1 : 0;
}
