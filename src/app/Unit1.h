// Window code: belongs to the UI library (vantrel_ui).
// The main terminal window: status row, framed 80 x 24 screen, the four
// timers, the context menu and the keyboard preview.
#pragma once
#include "app/StatusRow.h"
#include "services/PopupMenu.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

class QColor;
class QPainter;
class QStyle;
struct CommandOutcome;
class QKeyEvent;
class QMouseEvent;
class QLabel;
class QPlainTextEdit;
class QTimer;
class TForm1;

// Panel1: holds the screen. It paints the text layer, the graphics layer
// over it (black transparent), the inactive indicator and the cursor block,
// and receives the mouse.
class TPanel1 : public QWidget {
  Q_OBJECT
 public:
  explicit TPanel1(TForm1* form);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  TForm1* form_;
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, by their names.
  // The status row, in StatusSlot order (services/Housekeeping.h).
  QLabel* Label1;           // Cursor
  QLabel* Label2;           // RxAge
  QLabel* Label3;           // TxAge
  QLabel* Label4;           // Ring
  QLabel* Label5;           // Online
  QLabel* Label6;           // Logging
  QLabel* Label7;           // Paste
  QLabel* Label8;           // Mouse
  TModemLamps* ModemLamps;  // the modem lines, beside Label8
  TPanel1* Panel1;
  QPlainTextEdit* Memo1;
  QTimer* Timer1;  // housekeeping tick, 15 ms
  QTimer* Timer2;  // drain tick, 45 ms
  QTimer* Timer3;  // paste pacing, 300 ms idle, 15 ms while pasting
  QTimer* Timer4;  // one serial device probe, 45 ms after a device change
  // Single shot: DrainSoon at the next turn of the event loop after bytes
  // arrived (one pending at most).
  QTimer* DrainSoonTimer;
  // Single shot: the screen panel's repaint held back by RepaintPanel.
  QTimer* PaintPaceTimer;
  PopupMenuItems Menu;  // PopupMenu1 and its items
  QImage Image3;        // the inactive indicator, black made transparent
  QRect Image3Rect;     // where it shows
  bool Image3Visible = false;
  QRect CursorRect;          // the cursor block, placed by the housekeeping tick and each drain
  QString ApplicationTitle;  // the application's title (the taskbar shows the caption)

  // Geometry of the status row, before the start-up shift of 2 pixels.
  static constexpr int LabelHeight = 14;
  static constexpr int LabelShift = 2;
  static constexpr int Label1NarrowWidth = 182;  // wider while it shows a file transfer
  static constexpr char Label1Hint[] = "last character sent to screen";
  // The shortest time between two repaints of the screen while output keeps
  // coming (RepaintPanel).
  static constexpr int PaintPaceMs = 10;
  // Places the frame, the screen panel, the status row and the window size
  // from the cell size and the zoom; after a font or zoom change too.
  void LayoutScreen();
  QRect Shape1Rect() const;
  // The status label i (StatusSlot order; 8 the modem lamps) at a place in
  // the screen's own pixels, and where it is in them; the zoom multiplies
  // the place.
  static constexpr int StatusPlaces = 9;
  void PlaceLabel(int i, const QRect& place);
  QRect LabelPlace(int i) const { return labelPlace_[i]; }

 public slots:
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void Timer4Timer();
  void DrainSoonTimeout();
  void PaintPaceTimeout();
  void PopupMenu1Popup();
  void ApplicationEvents1Activate();
  void ApplicationEvents1Deactivate();

 public:
  // Keyboard, seen before any control (key preview): each event is one
  // call into the core (input/Keyboard.h).
  void FormKeyDown(QKeyEvent* event);
  void FormKeyUp(QKeyEvent* event);
  // What a command (a menu item, a hot key) leaves to the window; data is
  // the row's.
  void ApplyCommand(const CommandOutcome& done, int data = 0);
  // Mouse on the screen panel.
  void Panel1MouseDown(QMouseEvent* event);
  void Panel1MouseUp(QMouseEvent* event);
  void Panel1MouseMove(QMouseEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void FormCreate();
  void FormClose();
  void CreateControls();
  void WireMenu();
  // output: moved by the host's output (a drain), not by the blink.
  void UpdateCursorMark(bool output);
  void RepaintPanel(const QRect& r, bool output);

 public:
  void PanelPainted();  // TPanel1's paint: what follows needs a repaint of its own

 private:
  void ApplyDrained(bool screenChanged, const QRect& cursorRect);
  void FitPasteLabel();
  void FitTransferLine(const QString& transfer, const QString& text);
  bool transferShown_ = false;  // Label1 shows a file transfer's line
  bool closed_ = false;
  bool paintedCursor_ = false;
  // What RepaintPanel holds back, whether a repaint it let through is
  // still to come, when output last came and when a repaint for it last
  // went out.
  QRegion paintHeld_;
  bool paintDue_ = false;
  QElapsedTimer outputCame_;
  QElapsedTimer outputAsked_;
  QRect paintedCursorRect_;
  QRect pasteLabelPlace_;  // Label7's own place in the status row
  bool paintedGfx_ = false;
  uint64_t paintedGfxGeneration_ = 0;
  bool labelsSynced_ = false;  // the status labels hold what the last tick gave
  bool shownVisible_[8] = {};
  bool OverCursorMark(const QPointF& p) const;
  QWidget* StatusLabelAt(int i) const;
  QRect labelPlace_[StatusPlaces];  // the labels' and the lamps' places before the zoom
};
// A rectangle, or a window position, in the screen's own pixels at the
// zoom (screen/Zoom.h).
QRect Zoomed(const QRect& r);
extern TForm1* Form1;
void CreateForm1();  // the program makes it once (main.cpp), and deletes it
// Window.RingFilled: starts Form1's DrainSoonTimer unless it is pending.
void ScheduleDrainSoon();
