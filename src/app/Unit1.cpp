// Window code: belongs to the UI library (vantrel_ui).
#include "app/Unit1.h"

#include "app/MessageBoxes.h"
#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "input/Keyboard.h"
#include "input/Paste.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "link/NetworkLink.h"
#include "link/Reconnect.h"
#include "link/SerialLink.h"
#include "screen/Drain.h"
#include "screen/FontMenu.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/TextPixels.h"
#include "screen/Zoom.h"
#include "services/CommandTable.h"
#include "services/Commands.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"
#include "services/ScreenPicture.h"
#include "services/SelectCopy.h"
#include "services/SelectCopyView.h"
#include "services/XmodemTransfer.h"
#include "vt/Unit2.h"
#include "vt/VtFilter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

// Builds the main terminal window, paints its frame and screen, and takes it down again. The
// constructor first creates the controls, then runs the start-up sequence, which starts the
// session, wires the menu, places everything from the cell size and starts three of the timers
// last. The screen panel is a child widget that forwards mouse events to the window and paints the
// layers, reading the indicator and cursor fields the window keeps. Closing stops the timers
// before the link, the log and the fonts are shut down. Form1 points to the window from the start
// of its constructor until its destructor.
TForm1* Form1 = nullptr;

void CreateForm1() { Form1 = new TForm1; }

namespace {

struct LabelSpec {
  int left, width;
  bool visible, coloured;
  // Null means the label gets no tooltip here.
  const char* hint;
};
// Before the start-up shift of LabelShift pixels.
const LabelSpec LabelSpecs[8] = {
    {0, TForm1::Label1NarrowWidth, true, false, TForm1::Label1Hint},
    {196, 35, false, false, "time since last character received from serial port"},
    {245, 35, false, false, "time since last keypress"},
    {294, 35, true, true, "%age of serial ring buffer in use"},
    {336, 70, false, true, "online/offline status"},
    {413, 70, false, true, "logging to file status"},
    {490, 70, false, true, "number of characters queued in paste buffer"},
    {574, 49, true, false, nullptr},
};

const QColor InactiveCaption(191, 205, 219);
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Aqua(0x00, 0xFF, 0xFF);

// The indicator picture with black (its transparent colour) cleared.
QImage LoadIndicator() {
  QImage img(QStringLiteral(":/resources/inactive.png"));
  // If the picture can't be loaded, an all-black square stands in. The loop below clears every
  // pixel of it, so nothing shows but Image3 still has a size to place.
  if (img.isNull()) {
    img = QImage(164, 164, QImage::Format_RGB32);
    img.fill(Qt::black);
  }
  // Unpremultiplied 32-bit pixels let the loop compare plain colours. The test ignores alpha:
  // 0xFF000000 becomes 0, fully transparent, while 0xFF010101 stays as it is.
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0) line[x] = 0;
  }
  // Premultiplied alpha is the form QPainter blends fastest, and the picture is drawn at each
  // repaint while it shows.
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QRect Zoomed(const QRect& r) {
  const int z = ScreenZoom;
  return QRect(r.x() * z, r.y() * z, r.width() * z, r.height() * z);
}

// ---------------------------------------------------------------- Panel1

TPanel1::TPanel1(TForm1* form) : QWidget(form), form_(form) {
  setObjectName("Panel1");
  // A promise to Qt that each repaint covers the whole exposed area; paintEvent keeps it by
  // filling the panel before drawing the layers.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);  // composed characters count as typed
  setFocusPolicy(Qt::StrongFocus);
  // Moves are reported with no button held too.
  setMouseTracking(true);
}

void TPanel1::mousePressEvent(QMouseEvent* event) {
  form_->Panel1MouseDown(event);
  QWidget::mousePressEvent(event);  // the right button still opens the menu
}

void TPanel1::mouseReleaseEvent(QMouseEvent* event) {
  form_->Panel1MouseUp(event);
  QWidget::mouseReleaseEvent(event);
}

// Not handed to the base class, which would ignore the event and let it travel on to the parent
// window.
void TPanel1::mouseMoveEvent(QMouseEvent* event) { form_->Panel1MouseMove(event); }

void TPanel1::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRegion& region = event->region();
  p.setClipRegion(region);
  FlushTextLayer();
  // Only the rectangles asked for are copied, not the whole layer; at a
  // zoom each of the layer's pixels under them becomes a square of them
  // (no smoothing).
  const int z = ScreenZoom;
  if (TextLayer.size() * z != size()) p.fillRect(rect(), Silver);
  const QImage* overlay = GfxVisible ? &GfxOverlayImage() : nullptr;
  for (const QRect& r : region) {
    const QRect from(r.x() / z, r.y() / z, r.right() / z - r.x() / z + 1, r.bottom() / z - r.y() / z + 1);
    const QRect to = Zoomed(from);
    p.drawImage(to, TextLayer, from);
    if (overlay) p.drawImage(to, *overlay, from);
  }
  if (form_->Image3Visible) p.drawImage(Zoomed(form_->Image3Rect), form_->Image3);
  if (CursorLabelVisible) p.fillRect(Zoomed(form_->CursorRect), Qt::red);
  form_->PanelPainted();
}

// ---------------------------------------------------------------- Form1

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  // Set before anything else, so code reached during start-up already finds the window.
  Form1 = this;
  setObjectName("Form1");
  CreateControls();
  FormCreate();
}

TForm1::~TForm1() {
  // Clears the pointer only if it still names this window; another window that has taken it over
  // keeps it.
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateControls() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  // "Courier New" 8 pt: on systems without it the fixed-pitch substitute.
  // 8 pt at 96 dpi is 11 pixels; sizes are device pixels, whatever the dpi.
  QFont labelFont(QStringLiteral("Courier New"));
  labelFont.setStyleHint(QFont::TypeWriter);
  labelFont.setFixedPitch(true);
  labelFont.setPixelSize(11);
  QLabel** labels[8] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8};
  for (int i = 0; i < 8; ++i) {
    const LabelSpec& s = LabelSpecs[i];
    QLabel* l = new TStatusLabel(this);
    l->setTextFormat(Qt::PlainText);  // drawn as the text it is (TStatusLabel)
    l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    l->setFont(labelFont);
    l->setAlignment(Qt::AlignCenter);
    labelPlace_[i] = QRect(s.left, 0, s.width, LabelHeight);
    l->setGeometry(labelPlace_[i]);
    if (s.hint) l->setToolTip(QString::fromLatin1(s.hint));
    l->setMouseTracking(true);  // the pointer's cell follows it over the status row too
    if (s.coloured) SetLabelColour(l, InactiveCaption);
    l->setVisible(s.visible);
    *labels[i] = l;
  }
  Label5->setText(QStringLiteral("  online  "));
  Label6->setText(QStringLiteral("logging"));
  // In the gap before Label8, moved with the row at start-up.
  ModemLamps = new TModemLamps(this);
  ModemLamps->setObjectName("ModemLamps");
  labelPlace_[8] = QRect(561, 1, 11, LabelHeight - 2);
  ModemLamps->setGeometry(labelPlace_[8]);
  ModemLamps->setMouseTracking(true);
  ModemLamps->hide();

  Panel1 = new TPanel1(this);
  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName("Memo1");
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(15);
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(45);
  Timer3 = new QTimer(this);
  Timer3->setObjectName("Timer3");
  Timer3->setInterval(300);
  Timer4 = new QTimer(this);
  Timer4->setObjectName("Timer4");
  Timer4->setInterval(45);
  // Coarse where nothing waits on them, so that the system may merge their
  // wake-ups (Qt takes a coarse timer of 20 ms or less as precise: the
  // housekeeping tick's 15 ms stays exact whatever its type). The drain tick
  // turns precise while the ring holds bytes, the paste tick while pasting.
  for (QTimer* t : {Timer1, Timer2, Timer3, Timer4}) t->setTimerType(Qt::CoarseTimer);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
  connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);
  DrainSoonTimer = new QTimer(this);
  DrainSoonTimer->setObjectName("DrainSoonTimer");
  DrainSoonTimer->setSingleShot(true);
  DrainSoonTimer->setTimerType(Qt::PreciseTimer);
  connect(DrainSoonTimer, &QTimer::timeout, this, &TForm1::DrainSoonTimeout);
  PaintPaceTimer = new QTimer(this);
  PaintPaceTimer->setObjectName("PaintPaceTimer");
  PaintPaceTimer->setSingleShot(true);
  PaintPaceTimer->setTimerType(Qt::PreciseTimer);
  connect(PaintPaceTimer, &QTimer::timeout, this, &TForm1::PaintPaceTimeout);

  Image3 = LoadIndicator();
}

// Start-up, in the order the terminal has always done it. Form2 and Form3
// do not exist yet.
void TForm1::FormCreate() {
  // 1. The cursor block is the cell measure: CellWidth x CellHeight (Fonts).
  // 2. Caption and title.
  setWindowTitle(QStringLiteral("Vantrel"));
  ApplicationTitle = QStringLiteral("Vantrel");
  // 3, 4, 6, 8, 21-26. The window-free steps, in their order: palette
  // (defaults, then the file beside the program), command line, built-in
  // fonts, start-up font with the stored font, colour and dim option, both
  // layers cleared, cursor home, graphics hidden, clock stamps.
  StartSession({.paletteFile = PaletteFilePath(QCoreApplication::applicationFilePath()),
                .readSettings = true,
                .arguments = QCoreApplication::arguments().mid(1)});
  // 7. The menu, with the font table's captions.
  Menu = CreatePopupMenu1(this);
  WireMenu();
  // 9, 10, 12-16: frame, panel, both bitmaps, indicator, cursor, Memo1.
  LayoutScreen();
  // 11. The status row moves 2 pixels to the right.
  for (int i = 0; i < StatusPlaces; ++i) PlaceLabel(i, labelPlace_[i].translated(LabelShift, 0));
  Memo1->setToolTip(
      QStringLiteral("Select the text you want to copy using the mouse,\n"
                     "then press control-C to copy it to the clipboard.\n"
                     "When finished, press ENTER to exit this view."));
  // 17. Colours of the fixed-size labels.
  SetLabelColour(Label5, Lime);
  SetLabelColour(Label6, Yellow);
  SetLabelColour(Label7, Aqua);
  // 19, 20. Memo1 hidden, disabled, at the back; the pictures are painted
  // by Panel1 in their stacking order (text, graphics, indicator, cursor).
  InstallSelectCopyView(Memo1, Panel1);
  Memo1->setEnabled(false);
  Memo1->hide();
  Memo1->lower();
  Image3Visible = false;

  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) ApplicationEvents1Activate();
    else ApplicationEvents1Deactivate();
  });
  Panel1->setFocus();
  UpdateCursorMark(false);
  Timer1->start();
  Timer2->start();
  Timer3->start();
  // Timer4 stays off until a serial device needs watching.
}

QRect TForm1::Shape1Rect() const {
  // With 80 x 24 cells of 8 x 16 pixels this is 644 x 388 at y = 16. The panel, 640 x 384 at (2,
  // 18), leaves 2 pixels of frame visible on each side.
  return QRect(0, LabelHeight + 2, ScreenCols * CellWidth + 4, ScreenRows * CellHeight + 4);
}

void TForm1::LayoutScreen() {
  const int w = ScreenCols * CellWidth, h = ScreenRows * CellHeight;
  const QRect shape = Shape1Rect();
  Panel1->setGeometry(Zoomed(QRect(2, LabelHeight + 4, w, h)));
  Image3Rect = QRect(w - Image3.width(), 0, Image3.width(), Image3.height());
  Memo1->move(0, 0);
  CursorRect = QRect((std::clamp(CursorCol, 1, ScreenCols) - 1) * CellWidth,
                     (std::clamp(CursorRow, 1, ScreenRows) - 1) * CellHeight, CellWidth, CellHeight);
  int right = shape.right() + 1;
  for (const LabelSpec& s : LabelSpecs) right = std::max(right, s.left + LabelShift + s.width);
  for (int i = 0; i < StatusPlaces; ++i) PlaceLabel(i, labelPlace_[i]);
  setFixedSize(right * ScreenZoom, (shape.bottom() + 1) * ScreenZoom);
  update();
}

QWidget* TForm1::StatusLabelAt(int i) const {
  QWidget* const labels[StatusPlaces] = {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, ModemLamps};
  return labels[i];
}

void TForm1::PlaceLabel(int i, const QRect& place) {
  labelPlace_[i] = place;
  QWidget* l = StatusLabelAt(i);
  // A fixed size: a label's new text then asks no layout of the window.
  const QRect to = Zoomed(place);
  if (l->geometry() == to) return;
  l->setFixedSize(to.size());
  l->move(to.topLeft());
}

void TForm1::paintEvent(QPaintEvent*) {
  // Shape1: a 3-pixel frame in the screen's background colour; Panel1
  // covers its innermost pixel.
  QPainter p(this);
  const QRect r = Shape1Rect();
  const QColor c = QColor::fromRgb(PaletteRgb(0));
  p.fillRect(Zoomed(QRect(r.left(), r.top(), r.width(), 3)), c);
  p.fillRect(Zoomed(QRect(r.left(), r.bottom() - 2, r.width(), 3)), c);
  p.fillRect(Zoomed(QRect(r.left(), r.top(), 3, r.height())), c);
  p.fillRect(Zoomed(QRect(r.right() - 2, r.top(), 3, r.height())), c);
}

void TForm1::WireMenu() {
  connect(Menu.PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
  for (const auto& [row, action] : Menu.Actions)
    if (row->run || row->step != WindowStep::None)
      connect(action, &QAction::triggered, this,
              [this, row = row](bool checked) { ApplyCommand(RunCommand(*row, checked), row->data); });
}

void TForm1::ApplyCommand(const CommandOutcome& done, int data) {
  switch (done.step) {
    case WindowStep::None: break;
    case WindowStep::PopupMenu:
      if (!SelectCopyOpen()) Menu.PopupMenu1->popup(QCursor::pos());
      break;
    case WindowStep::FontMenu:
      if (Item4Click(data, this)) {  // the rebuilt screen is marked changed
        LayoutScreen();
        Panel1->update();
      }
      break;
    case WindowStep::SelectCopy: Item8Click(Memo1); break;
    case WindowStep::TraceWindow:
      if (Form2) Item9Click();
      break;
    case WindowStep::PasteFile: {
      const QString path = ChoosePasteFile(this);
      if (!path.isEmpty()) PasteFromFile(path);
      break;
    }
    case WindowStep::SavePicture: SavePictureCommand(); break;
    case WindowStep::CopyPicture: CopyPictureCommand(); break;
    case WindowStep::Relayout: LayoutScreen(); break;
  }
  if (done.repaint) Panel1->update();
  if (done.frameChanged) update();  // the frame is drawn in palette entry 0
  if (!done.message.isEmpty()) ShowMessageNow(done.message, MsgPlain);
}

// The :: picks the free function; without it the name would find this member, which takes no
// argument.
void TForm1::PopupMenu1Popup() { ::PopupMenu1Popup(Menu); }

// ---------------------------------------------------------------- activation

void TForm1::ApplicationEvents1Deactivate() {
  Image3Rect = QRect(ScreenCols * CellWidth - Image3.width(), 0, Image3.width(), Image3.height());
  Image3Visible = true;
  ApplicationActivated(false);
  Panel1->update(Zoomed(Image3Rect));
}

void TForm1::ApplicationEvents1Activate() {
  Image3Visible = false;
  ApplicationActivated(true);
  Panel1->update(Zoomed(Image3Rect));
}

// ---------------------------------------------------------------- shutdown

void TForm1::closeEvent(QCloseEvent* event) {
  // Runs before quit(), while the window and its timers still exist.
  FormClose();
  event->accept();
  QCoreApplication::quit();  // the other windows close with the application
}

void TForm1::FormClose() {
  if (closed_) return;
  closed_ = true;
  for (QTimer* t : {Timer1, Timer2, Timer3, Timer4, DrainSoonTimer, PaintPaceTimer}) t->stop();
  ShutDownLinkAndLog();
  QThread::msleep(200);
  ShutDownFonts();
}
