#include "app/Unit1.h"
#include "link/Unit3.h"
#include "vt/Unit2.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
