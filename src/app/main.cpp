#include "app/Settings.h"
#include "app/Unit1.h"
#include "link/Unit3.h"
#include "vt/Unit2.h"

#include <QApplication>

int main(int argc, char** argv) {
  // All sizes are device pixels: the screen is 80 x 24 cells of the font's
  // own pixels, whatever the display's scale.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Osmwick"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
  InitSettingsStore();
  // Form1's creation must not touch the other two windows.
  Form1 = new TForm1;
  Form2 = new TForm2;
  Form3 = new TForm3;
  Form1->show();
  const int rc = app.exec();
  delete Form3;
  delete Form2;
  delete Form1;
  return rc;
}
