// qtcore-floor: a program that links QtCore alone, as vantrel-render does
// without --png, and returns at once: the floor of the tool's start-up.
#include <QByteArray>

int main() {
  const QByteArray bytes(1, 'x');
  return bytes.isEmpty() ? 1 : 0;
}
