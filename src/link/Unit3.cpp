// Window code: belongs to the UI library (vantrel_ui).
#include "link/Unit3.h"

#include "app/Messages.h"
#include "link/ConnectCommand.h"
#include "link/LineSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <iterator>

// Builds and runs the connect dialog, with its serial and network sides, and the smaller line
// settings and text input boxes. RunConnectDialog hands over to ShowConnectDialog, which fills
// both sides from the stored entries, runs the form modally, and writes the choice back only after
// it was accepted. Which side is in use is held in the panels themselves: a hidden Panel1 means
// network, and the default button, the first focus and the result code all follow from that.
// LineGroup supplies the line settings rows to both sides and to the separate settings box.
// CreateForm3 has to run before RunConnectDialog can show anything.
TForm3* Form3 = nullptr;

void CreateForm3() { Form3 = new TForm3; }

// Kept as text because the entries are shown, compared and joined into the serial entry as
// strings. ComboBox2 is filled in this order, so DefaultBaudIndex is an index into this table and
// must follow any insertion.
const char* const TForm3::BaudRates[15] = {"300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400", "19200",
                                           "38400", "57600", "76800", "115200", "230400", "460800", "921600"};

namespace {

const QColor Lime(0x00, 0xFF, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Grey(0x80, 0x80, 0x80);

constexpr int SideWidth = 195;
constexpr int SideHeight = 145;
// Below the buttons, each side's line settings.
constexpr int LineGroupTop = 140;

QLabel* RowLabel(QWidget* parent, const QString& text, int top) {
  QLabel* l = new QLabel(text, parent);
  l->setGeometry(16, top, 56, 21);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return l;
}

// The combo is not editable, so currentText gives one of the items, or an empty string when
// nothing is selected.
QComboBox* RowCombo(QWidget* parent, const QString& name, const QStringList& items, int left, int top, int width) {
  QComboBox* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  c->setEditable(false);
  c->setGeometry(left, top, width, 21);
  return c;
}

QLabel* HeaderLabel(QWidget* parent, const char* name, const char* text, int left, int width, const QColor& colour) {
  QLabel* l = new QLabel(QString::fromLatin1(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(left, 0, width, 16);
  l->setAlignment(Qt::AlignCenter);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, colour);
  p.setColor(QPalette::WindowText, Qt::black);
  l->setPalette(p);
  // A label does not paint its palette's Window colour unless it fills its own background; without
  // this the two headers would lose their colours.
  l->setAutoFillBackground(true);
  return l;
}

QPushButton* DialogButton(QWidget* parent, const char* name, const char* text, int left) {
  QPushButton* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(left, 104, 75, 25);
  // Enter clicks the focused button, as on Windows; elsewhere (in a list)
  // it is the OK button's of the side shown (ShowSideDefault).
  b->setAutoDefault(true);
  b->setDefault(false);
  return b;
}

QFrame* SidePanel(QWidget* parent, const char* name, int left) {
  QFrame* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setFrameShape(QFrame::NoFrame);
  f->setGeometry(left, 0, SideWidth, SideHeight);
  return f;
}

// VCL key press codes for the keys the dialog acts on.
int KeyChar(const QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return 27;
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return 13;
  // Keys that produce no text, such as the arrows, and those that produce several characters give
  // 0, which no key handler here acts on.
  const QString t = e->text();
  return t.size() == 1 ? t[0].unicode() : 0;
}

}  // namespace

// Gives 0 for cancelled or no form, 1 for a serial entry and 2 for a network entry.
int RunConnectDialog(QString& serialEntry, QString& networkEntry, bool networkSide) {
  return Form3 ? Form3->ShowConnectDialog(serialEntry, networkEntry, networkSide) : 0;
}

// Stacks the rows 24 pixels apart from top and leaves the first free y in bottom, which the
// callers size their window from. From top 140 the five serial rows end at 260 and the three
// network rows at 212. The widgets belong to parent; the group only points at them.
void LineGroup::Build(QWidget* parent, int top, bool serial, const char* prefix) {
  const QString p = QString::fromLatin1(prefix);
  int y = top;
  RowLabel(parent, QStringLiteral("line ends"), y);
  lineEnds = RowCombo(parent, p + "LineEnds", {"as they come", "LF also returns", "CR also feeds"}, 72, y, 107);
  y += 24;
  RowLabel(parent, QStringLiteral("Enter"), y);
  enter = RowCombo(parent, p + "Enter", {"CR", "LF", "CR LF"}, 72, y, 107);
  y += 24;
  echo = new QCheckBox(QStringLiteral("local echo"), parent);
  echo->setObjectName(p + "Echo");
  echo->setGeometry(72, y, 107, 21);
  y += 24;
  if (serial) {
    RowLabel(parent, QStringLiteral("framing"), y);
    dataBits = RowCombo(parent, p + "DataBits", {"5", "6", "7", "8"}, 72, y, 33);
    parity = RowCombo(parent, p + "Parity", {"N", "E", "O", "M", "S"}, 107, y, 38);
    stopBits = RowCombo(parent, p + "StopBits", {"1", "2"}, 147, y, 32);
    parity->setToolTip(QStringLiteral("parity: none, even, odd, mark, space"));
    dataBits->setToolTip(QStringLiteral("data bits"));
    stopBits->setToolTip(QStringLiteral("stop bits"));
    y += 24;
    RowLabel(parent, QStringLiteral("flow"), y);
    flow = RowCombo(parent, p + "Flow", {"none", "RTS/CTS", "XON/XOFF"}, 72, y, 107);
    y += 24;
  }
  bottom = y;
  // Must come after the rows are built, as Set writes to the widgets.
  Set(LineSettings{});
}

// The list positions are the enum values of rxEnds, enter and flow, so the item order in Build and
// the order of those enums must change together.
void LineGroup::Set(const LineSettings& s) {
  lineEnds->setCurrentIndex(int(s.rxEnds));
  enter->setCurrentIndex(int(s.enter));
  echo->setChecked(s.localEcho);
  // dataBits stands for all four serial fields: Build creates them together, so a group without it
  // has no parity, stop bits or flow list to touch either.
  if (!dataBits) return;
  // The list starts at 5 bits: 7 selects index 2, and a value out of range such as 9 is clamped to
  // 8, index 3.
  dataBits->setCurrentIndex(std::clamp(s.framing.dataBits, 5, 8) - 5);
  // The letters are in the order of the parity list. An unknown letter gives -1 from indexOf,
  // which max turns into 0, no parity.
  parity->setCurrentIndex(std::max<int>(0, int(QStringLiteral("NEOMS").indexOf(QChar(s.framing.parity)))));
  stopBits->setCurrentIndex(s.framing.stopBits == 2 ? 1 : 0);
  flow->setCurrentIndex(int(s.flow));
}

// Starts from base so that whatever the group does not show passes through unchanged; a network
// group thus hands back the framing and flow control it was given. A list with nothing selected
// has index -1 and counts as its first item.
LineSettings LineGroup::Get(const LineSettings& base) const {
  LineSettings s = base;
  s.rxEnds = RxLineEnds(std::max(0, lineEnds->currentIndex()));
  s.enter = EnterSends(std::max(0, enter->currentIndex()));
  s.localEcho = echo->isChecked();
  if (!dataBits) return s;
  s.framing.dataBits = 5 + std::max(0, dataBits->currentIndex());
  // The reverse of the lookup in Set: index 1 gives 'E', index 4 gives 'S'.
  s.framing.parity = "NEOMS"[std::max(0, parity->currentIndex())];
  s.framing.stopBits = stopBits->currentIndex() == 1 ? 2 : 1;
  s.flow = FlowControl(std::max(0, flow->currentIndex()));
  return s;
}

// Both settings and baud are left as they were when the box is cancelled. Without serial there is
// no baud list and baud is not touched at all.
bool RunLineSettingsDialog(LineSettings& settings, QString& baud, bool serial) {
  QDialog box(QApplication::activeWindow());
  box.setObjectName("LineSettingsBox");
  box.setWindowTitle(QStringLiteral("line settings"));
  box.setModal(true);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  box.setFont(font);
  QComboBox* bauds = nullptr;
  int top = 8;
  if (serial) {
    RowLabel(&box, QStringLiteral("baud"), top);
    QStringList rates;
    for (const char* r : TForm3::BaudRates) rates << QString::fromLatin1(r);
    // A rate outside the table, say 250000, is put in front. Otherwise setCurrentText would find
    // no match in a list that cannot be edited, and OK would return 300 in its place.
    if (!rates.contains(baud)) rates.prepend(baud);
    bauds = RowCombo(&box, QStringLiteral("LineBaud"), rates, 72, top, 107);
    bauds->setCurrentText(baud);
    top += 24;
  }
  LineGroup group;
  group.Build(&box, top, serial, "Line");
  group.Set(settings);
  QPushButton* ok = DialogButton(&box, "LineOk", "OK", 16);
  QPushButton* cancel = DialogButton(&box, "LineCancel", "Cancel", 104);
  // DialogButton places its buttons at the fixed height of the connect dialog, so they are moved
  // below the last row here.
  ok->move(16, group.bottom + 8);
  cancel->move(104, group.bottom + 8);
  QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
  // Below the rows come an 8 pixel gap, the 25 pixel buttons and a 12 pixel margin: a serial box
  // has its rows end at 152 and is 197 high.
  box.setFixedSize(SideWidth, group.bottom + 8 + 25 + 12);
  ok->setFocus();
  if (box.exec() != QDialog::Accepted) return false;
  settings = group.Get(settings);
  if (bauds) baud = bauds->currentText();
  return true;
}

// An accepted empty text still returns true and empties text; only the result tells it from a
// cancel.
bool RunInputBox(const QString& caption, const QString& prompt, QString& text) {
  bool ok = false;
  const QString edited =
      QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, text, &ok);
  if (ok) text = edited;
  return ok;
}

// The hook runs before the list opens, so items it replaces are already the new ones when the
// popup is laid out.
void TDropDownCombo::showPopup() {
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  if (!Form3) Form3 = this;
  setObjectName("Form3");
  setWindowTitle("CONNECT . . .");
  setModal(true);
  // MS Sans Serif 8 pt is 11 pixels at 96 dpi; sizes are device pixels.
  QFont formFont(QStringLiteral("MS Sans Serif"));
  formFont.setStyleHint(QFont::SansSerif);
  formFont.setPixelSize(11);
  setFont(formFont);

  Panel1 = SidePanel(this, "Panel1", 0);
  Label1 = HeaderLabel(Panel1, "Label1", "serial", 0, 97, Lime);
  Label2 = HeaderLabel(Panel1, "Label2", "network", 97, 98, Grey);
  ComboBox1 = new TDropDownCombo(Panel1);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(16, 32, 163, 21);
  ComboBox1->setEditable(false);
  ComboBox1->OnDropDown = [this] { ComboBox1DropDown(); };
  ComboBox2 = new QComboBox(Panel1);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->setGeometry(16, 64, 163, 21);
  ComboBox2->setEditable(false);
  for (const char* rate : BaudRates) ComboBox2->addItem(QString::fromLatin1(rate));
  ComboBox2->setCurrentIndex(DefaultBaudIndex);
  Button1 = DialogButton(Panel1, "Button1", "OK", 16);
  Button2 = DialogButton(Panel1, "Button2", "Cancel", 104);

  // 208 plus the side's width of 195 gives the 403 pixels the form is first sized to.
  Panel2 = SidePanel(this, "Panel2", 208);
  Label3 = HeaderLabel(Panel2, "Label3", "serial", 0, 97, Grey);
  Label4 = HeaderLabel(Panel2, "Label4", "network", 97, 98, Yellow);
  Label5 = new QLabel(QStringLiteral("enter <host>:<port>"), Panel2);
  Label5->setObjectName("Label5");
  Label5->setGeometry(19, 30, 158, 25);
  Label5->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Edit1 = new QLineEdit(Panel2);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(16, 64, 163, 21);
  Button3 = DialogButton(Panel2, "Button3", "OK", 16);
  Button4 = DialogButton(Panel2, "Button4", "Cancel", 104);
  SerialLine.Build(Panel1, LineGroupTop, true, "Serial");
  NetworkLine.Build(Panel2, LineGroupTop, false, "Network");
  // SidePanel makes a side 145 high, but the line settings only begin at 140, so each panel grows
  // to its own rows: 268 for serial, 220 for network.
  Panel1->resize(SideWidth, SerialLine.bottom + 8);
  Panel2->resize(SideWidth, NetworkLine.bottom + 8);
  Panel2->hide();

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button4, &QPushButton::clicked, this, &QDialog::reject);

  // Serial side before network side; on each, OK, Cancel, then the fields.
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, ComboBox1);
  setTabOrder(ComboBox1, ComboBox2);
  QWidget* chain[] = {ComboBox2,
                      SerialLine.lineEnds,
                      SerialLine.enter,
                      SerialLine.echo,
                      SerialLine.dataBits,
                      SerialLine.parity,
                      SerialLine.stopBits,
                      SerialLine.flow,
                      Button3,
                      Button4,
                      Edit1,
                      NetworkLine.lineEnds,
                      NetworkLine.enter,
                      NetworkLine.echo};
  // Each pair begins with the widget the previous pair ended on, which is what makes the separate
  // calls one continuous order.
  for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);

  // Key preview and the label clicks.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  // Both sides side by side, as designed; FormShow folds them into one.
  setFixedSize(403, Panel1->height());
}

// Clears the global only when it points here, so destroying a second form leaves the first one
// reachable.
TForm3::~TForm3() {
  if (Form3 == this) Form3 = nullptr;
}

// Reloads the ports and selects port, or the first one when it is not listed; the result says
// whether there are any. A baud outside the table leaves the default rate selected. The text
// "_skip_" leaves the rate alone: it bypasses the default and matches no item below.
bool TForm3::FillPortList(const QString& port, const QString& baud) {
  ComboBox1->clear();
  ComboBox1->addItems(DialogPortList(port));
  const bool any = ComboBox1->count() > 0;
  ComboBox1->setCurrentIndex(any ? 0 : -1);
  if (baud != QLatin1String("_skip_")) ComboBox2->setCurrentIndex(DefaultBaudIndex);
  // From the last to the first, so the first match in list order stays.
  if (any)
    for (int i = ComboBox1->count() - 1; i >= 0; --i)
      if (ComboBox1->itemText(i) == port) ComboBox1->setCurrentIndex(i);
  for (int i = ComboBox2->count() - 1; i >= 0; --i)
    if (ComboBox2->itemText(i) == baud) ComboBox2->setCurrentIndex(i);
  return any;
}

int TForm3::ShowConnectDialog(QString& serialEntry, QString& networkEntry, bool networkSide) {
  QString port, baud;
  int rate = 0;
  // An entry that does not split, or whose rate is not a number, falls back to 38400. The parsed
  // rate serves only as this check; the text is what gets selected.
  if (!SplitEntry(serialEntry, port, baud) || !DecimalInt(baud, rate)) baud = QStringLiteral("38400");
  Label2->setVisible(true);
  Label3->setVisible(true);
  const bool ports = FillPortList(port, baud);
  // With no ports to offer, the network side is shown even when the serial one was asked for.
  Panel1->setVisible(ports && !networkSide);
  Panel2->setVisible(!ports || networkSide);
  Edit1->setText(networkEntry);
  // A network entry that did not connect comes back as typed, the cursor
  // at its end, to be completed; a serial port one Enter away would be one
  // the user never named.
  complete_ = networkSide;
  if (!complete_) Edit1->selectAll();
  SerialLine.Set(OfferedLineSettings(0));
  NetworkLine.Set(OfferedLineSettings(1));

  int result;
  // Label3Click closes the form to show its message and sets reopen_, so the run is repeated; the
  // flag is cleared first or the loop would not end.
  do {
    reopen_ = false;
    result = exec();
  } while (reopen_);
  if (result != QDialog::Accepted) return 0;
  // Both sides' line settings are stored on OK, also those of the side that is not shown.
  ChooseLineSettings(0, SerialLine.Get(OfferedLineSettings(0)));
  ChooseLineSettings(1, NetworkLine.Get(OfferedLineSettings(1)));

  // isHidden, not isVisible: the form itself is closed by now, so neither panel is visible, while
  // the explicit hide still tells the sides apart.
  if (Panel1->isHidden()) {
    networkEntry = Edit1->text();
    return 2;
  }
  // Joined as port and rate, for example ttyUSB0:115200, the form SplitEntry takes apart on the
  // next call.
  serialEntry = ComboBox1->currentText() + u':' + ComboBox2->currentText();
  return !ComboBox1->currentText().isEmpty() && !ComboBox2->currentText().isEmpty() ? 1 : 0;
}

void TForm3::FormShow() {
  // Both sides in the same place; the form is as big as the one shown.
  Panel2->move(Panel1->x(), Panel2->y());
  // Hidden sides are left out of the union. QRect::right and bottom are the last pixel inside,
  // hence the + 1 below: a side at 0 that is 195 wide has right 194.
  QRect used;
  for (QFrame* side : {Panel1, Panel2})
    if (!side->isHidden()) used |= side->geometry();
  if (used.isEmpty()) used = Panel1->geometry();
  setFixedSize(used.right() + 1, used.bottom() + 1);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  ShowSideDefault();
  if (!Panel1->isHidden()) Button1->setFocus();
  else Edit1->setFocus();
  // Comes after setFocus, so that the cursor placement is the last thing done to the field.
  if (complete_) EntryToComplete();
}

void TForm3::EntryToComplete() {
  Edit1->deselect();
  Edit1->end(false);
}

// Without a standing default, the button that last had the focus stays the
// default when the focus moves into a list, and Enter there would cancel.
void TForm3::ShowSideDefault() { (Panel1->isHidden() ? Button3 : Button1)->setDefault(true); }

// Escape cancels from anywhere in the form. True tells the caller that the key is used up and must
// not be passed on.
bool TForm3::FormKeyPress(int key) {
  if (key != 27) return false;
  reject();
  return true;
}

// The panels are switched before ShowSideDefault, which reads Panel1's hidden state to pick the
// button.
void TForm3::Label2Click() {
  Panel2->show();
  Panel1->hide();
  ShowSideDefault();
  Edit1->setFocus();
}

// The ports are looked up again on each click, so one plugged in while the network side was
// showing is found. Port and rate are passed as copies of the current texts and survive the
// clearing of the list.
void TForm3::Label3Click() {
  if (FillPortList(ComboBox1->currentText(), ComboBox2->currentText())) {
    Panel1->show();
    Panel2->hide();
    ShowSideDefault();
    Button1->setFocus();
    return;
  }
  // Hiding ends the modal run; ShowConnectDialog runs it again, still on
  // the network side, once the box is closed.
  const bool running = isVisible();
  hide();
  ShowMessageNow(QStringLiteral("No Serial Ports Found"), MsgPlain);
  // Set only if the form was showing. The modal run cannot return before this handler does, so
  // ShowConnectDialog sees the flag in time.
  reopen_ = running;
}

// Refreshes the ports each time the list opens, keeping the selected port if it is still there and
// the chosen rate in any case.
void TForm3::ComboBox1DropDown() { FillPortList(ComboBox1->currentText(), QStringLiteral("_skip_")); }

bool TForm3::Edit1KeyPress(int key) {
  if (key != 13) return false;
  accept();
  return true;
}

void TForm3::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, as when a minimised window is restored; the
  // form then keeps its place and focus.
  if (!event->spontaneous()) FormShow();
}

void TForm3::keyPressEvent(QKeyEvent* event) {
  if (FormKeyPress(KeyChar(event))) return;
  QDialog::keyPressEvent(event);
}

// Sees the events of the child widgets before they do. For a key, Escape comes first, then Enter
// in the entry field, which accepts the dialog.
bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = KeyChar(static_cast<QKeyEvent*>(event));
    if (FormKeyPress(key)) return true;
    if (watched == Edit1 && Edit1KeyPress(key)) return true;
    // Once the user types in the field, the entry no longer needs protecting, and a later Tab into
    // it selects the text as usual.
    if (watched == Edit1) complete_ = false;
  } else if (event->type() == QEvent::FocusIn && watched == Edit1 && complete_) {
    // A focus that comes by Tab (the one the window gives as it shows)
    // would select the whole entry: it arrives as a plain focus instead.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
      QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
      // The replacement event passes through this filter again; its reason is none of the three
      // tested, so it goes on to the field instead of looping.
      QCoreApplication::sendEvent(Edit1, &plain);
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease && (watched == Label2 || watched == Label3)) {
    const auto* m = static_cast<QMouseEvent*>(event);
    // The release must be inside the label, so a press that is dragged off it does not switch
    // sides.
    if (m->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(m->position().toPoint())) {
      if (watched == Label2) Label2Click();
      else Label3Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
