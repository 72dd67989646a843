// Window code: belongs to the UI library (vantrel_ui).
// The command trace window: shows the trace model of vt/Trace.h.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  QLabel* Label1;             // status line
  QPlainTextEdit* RichEdit1;  // the trace list
  QMenu* PopupMenu1;          // its context menu
  QAction* Item1;             // "clear command list"
  QAction* Item2;             // "insert blank line"
  QAction* Item3;             // "copy to clipboard"

  // Brings the list up to date with the trace model; cheap when nothing changed.
  void SyncList();
  // How a trace line shows in the list: control bytes become hex
  // text (<0D>) so that a line never splits or ends early.
  static QString DisplayLine(const QByteArray& line);

 public slots:
  void Item1Click();
  void Item2Click();
  void Item3Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Rebuild();
  uint64_t shownGeneration = ~uint64_t(0);
  uint64_t shownFirst = 0;  // model position of the list's first line
  uint64_t shownEnd = 0;    // model position after its last line
  bool centred = false;
};
extern TForm2* Form2;
void CreateForm2();  // the program makes it once (main.cpp), and deletes it

// Popup menu "command window": show the window and bring it to the front.
void Item9Click();
// Housekeeping tick: refresh the status line while the window is visible.
void UpdateTraceStatus();
// Drain tick: bring the list up to date with the trace model.
void SyncTraceWindow();
// The trace list has the keyboard focus (the main window then leaves the
// focus and the wheel alone).
bool TraceListFocused();
