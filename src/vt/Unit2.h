// The command trace window: shows the trace model of vt/Trace.h.
#pragma once
#include <QWidget>

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);
};
extern TForm2* Form2;

// Popup menu "command window": show the window and bring it to the front.
void Item9Click();
// Housekeeping tick: refresh the status line while the window is visible.
void UpdateTraceStatus();
// Drain tick: bring the list up to date with the trace model.
void SyncTraceWindow();
