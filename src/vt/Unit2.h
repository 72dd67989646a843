// The command trace window.
#pragma once
#include <QWidget>

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);
};
extern TForm2* Form2;
