#include "app/InstallWindow.h"
#include "app/MessageBoxes.h"
#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/TonePlayer.h"

#include "app/Unit1.h"
#include "app/Window.h"
#include "gfx/GfxLayer.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "link/Reconnect.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextPixels.h"
#include "screen/Zoom.h"
#include "services/Commands.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"
#include "services/Xmodem.h"
#include "services/XmodemTransfer.h"
#include <QFile>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>

#include <vector>

namespace {

// Filled by RecordMessage once a test installs it as Window.ShowMessage, so a message ends up in
// this list and can be checked for text and kind.
std::vector<std::pair<QString, int>> Shown;
void RecordMessage(const QString& text, int kind) { Shown.emplace_back(text, kind); }

QByteArray SerialSent;
// Takes the place of the serial port through Links.SerialWrite. The bytes of successive writes are
// joined, and every write reports success.
bool RecordSerial(const QByteArray& b) {
  SerialSent += b;
  return true;
}

class MainWindow : public ::testing::Test {
 protected:
  // The order matters: settings stored by an earlier test, such as DefaultFG, are cleared before
  // the form is built. The recorders are emptied last, so a test counts just what it causes
  // itself.
  void SetUp() override {
    InitSettingsStore();
    ClearSettingsKey();
    ResetAll();
    InstallWindow();
    form = new TForm1;
    Shown.clear();
    SerialSent.clear();
  }
  // The form goes first, while the globals it works with still hold the test's values; the reset
  // then leaves nothing behind for the next test.
  void TearDown() override {
    delete form;
    ResetAll();
    ClearSettingsKey();
  }
  // Each call renders the form afresh, so a changed flag shows without an update request. The mask
  // drops the alpha byte, which lets callers compare with plain 0xRRGGBB values.
  QRgb Pixel(int x, int y) { return form->grab().toImage().pixel(x, y) & 0xFFFFFF; }
  TForm1* form = nullptr;
};

TEST_F(MainWindow, LayoutFollowsTheCellSize) {
  struct L {
    QLabel* label;
    int left, width;
    bool visible;
    const char* hint;
  };
  const L labels[] = {
      {form->Label1, 2, 182, true, "last character sent to screen"},
      {form->Label2, 198, 35, false, "time since last character received from serial port"},
      {form->Label3, 247, 35, false, "time since last keypress"},
      {form->Label4, 296, 35, true, "%age of serial ring buffer in use"},
      {form->Label5, 338, 70, false, "online/offline status"},
      {form->Label6, 415, 70, false, "logging to file status"},
      {form->Label7, 492, 70, false, "number of characters queued in paste buffer"},
      {form->Label8, 576, 49, true, ""},
  };
  for (const L& l : labels) {
    SCOPED_TRACE(l.label->objectName().toStdString());
    EXPECT_EQ(l.label->geometry(), QRect(l.left, 0, l.width, 14));
    // The form is not shown in this test, so isVisible() would be false for every label.
    // isVisibleTo(form) tells whether the label would appear if the form were shown.
    EXPECT_EQ(l.label->isVisibleTo(form), l.visible);
    EXPECT_EQ(l.label->toolTip().toStdString(), l.hint);
    EXPECT_TRUE(l.label->font().fixedPitch());
  }
  // The terminal has 80 columns and 24 rows. Its frame is 2 pixels thick on each side and starts
  // at y = 16, below the 14 pixel label row, so Panel1 sits at (2, 18).
  const int w = 80 * CellWidth, h = 24 * CellHeight;
  EXPECT_EQ(form->Shape1Rect(), QRect(0, 16, w + 4, h + 4));
  EXPECT_EQ(form->Panel1->geometry(), QRect(2, 18, w, h));
  EXPECT_EQ(TextLayer.size(), QSize(w, h));
  // The width never falls below 625, which is where Label8 ends (576 + 49). Cells 7 wide need 564
  // and get 625; cells 8 wide need 644 and get it. The height is 16 above the frame plus h + 4 for
  // the frame itself.
  EXPECT_EQ(form->size(), QSize(std::max(w + 4, 625), h + 20));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());  // not resizable
  // CursorRect is relative to the text layer, not to the form, so the first cell starts at (0, 0)
  // although it is painted at (2, 18).
  EXPECT_EQ(form->CursorRect, QRect(0, 0, CellWidth, CellHeight));
  EXPECT_FALSE(form->Memo1->isVisibleTo(form));
  EXPECT_FALSE(form->Memo1->isEnabled());
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->Timer2->isActive());
  EXPECT_TRUE(form->Timer3->isActive());
  // Timer4 has its interval from the start but stays idle, unlike the other three.
  EXPECT_FALSE(form->Timer4->isActive());
  EXPECT_EQ(form->Timer1->interval(), 15);
  EXPECT_EQ(form->Timer2->interval(), 45);
  EXPECT_EQ(form->Timer3->interval(), 300);
  EXPECT_EQ(form->Timer4->interval(), 45);
  EXPECT_EQ(form->windowTitle(), "Vantrel");
}

// The zoom multiplies every place of the window, status row included;
// the cells, the layers and what reaches the core stay at 1x: a mouse
// position maps back to its cell, the cursor mark is drawn on its zoomed
// cell, and the whole window is its 1x picture scaled without smoothing.
TEST_F(MainWindow, ZoomScalesTheWholeWindowAndMapsBackToCells) {
  form->show();
  SetForeground(3);  // something to see on the screen
  PutChars(reinterpret_cast<const uint8_t*>("zoom"), 4);
  MarkScreenChanged();
  form->Timer1Timer();
  const QImage one = form->grab().toImage();
  const QSize size1 = form->size();
  const QRect panel1 = form->Panel1->geometry();
  QRect labels1[8];
  for (int i = 0; i < 8; ++i) labels1[i] = form->LabelPlace(i);
  for (const int z : {2, 3}) {
    SCOPED_TRACE(z);
    form->Menu.Find(QStringLiteral("ItemZoom%1").arg(z).toLatin1().constData())->trigger();
    EXPECT_EQ(ScreenZoom, z);
    EXPECT_EQ(ReadSettingInt("Zoom"), z);
    EXPECT_EQ(form->size(), size1 * z);
    EXPECT_EQ(form->Panel1->geometry(), QRect(panel1.topLeft() * z, panel1.size() * z));
    EXPECT_EQ(TextLayer.size(), QSize(80 * CellWidth, 24 * CellHeight));  // the layers stay
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(form->LabelPlace(i), labels1[i]);
      EXPECT_EQ(form->Label1->parentWidget()->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1))->geometry(),
                QRect(labels1[i].topLeft() * z, labels1[i].size() * z));
    }
    form->Timer1Timer();
    const QImage zoomed = form->grab().toImage();
    EXPECT_TRUE(zoomed == one.scaled(one.size() * z)) << "not the 1x picture scaled by " << z;
  }
  form->Menu.Find("ItemZoom1")->trigger();
  EXPECT_EQ(form->size(), size1);
  EXPECT_TRUE(form->grab().toImage() == one);
  // A point anywhere in the zoomed cell (33, 7) is that cell.
  for (const int z : {1, 2, 3}) {
    SCOPED_TRACE(z);
    form->Menu.Find(QStringLiteral("ItemZoom%1").arg(z).toLatin1().constData())->trigger();
    for (const QPoint in : {QPoint(0, 0), QPoint(CellWidth * z - 1, CellHeight * z - 1)}) {
      const QPointF at((32 * CellWidth) * z + in.x(), (6 * CellHeight) * z + in.y());
      QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      form->Panel1MouseMove(&move);
      EXPECT_EQ(MouseCol, 33);
      EXPECT_EQ(MouseRow, 7);
    }
  }
}

TEST_F(MainWindow, FontChoiceResizesTheWindow) {
  const QSize before = form->size();
  const int oldHeight = CellHeight;
  form->Menu.Item4X[5]->trigger();  // VGA 9 x 16
  EXPECT_EQ(form->Panel1->size(), QSize(80 * CellWidth, 24 * CellHeight));
  EXPECT_EQ(form->size(), QSize(std::max(80 * CellWidth + 4, 625), 24 * CellHeight + 20));
  // A new cell height always changes the form's height, but a new width may not show: cells 6 and
  // 7 wide both give the minimum of 625. If the height is the same as before, nothing can be said
  // about the size.
  if (CellHeight != oldHeight) {
    EXPECT_NE(form->size(), before);
  }
}

TEST_F(MainWindow, PaintsFrameScreenGraphicsIndicatorAndCursor) {
  // A white frame (as after the colour swap hot key) shows where Shape1 is.
  Palette16[0] = 0xFFFFFF;
  // Blue text layer, green graphics dot and white frame: each layer gets a colour of its own, so
  // one pixel tells which layer is on top there.
  TextLayer.fill(QColor(0, 0, 255));
  GfxInk(0, 255, 0, 1);
  GfxPlot(10, 5);
  GfxVisible = true;
  CursorLabelVisible = true;
  const QImage shot = form->grab().toImage();
  auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
  const int w = 80 * CellWidth, h = 24 * CellHeight;
  // The corner points prove the frame's outer limits: it ends at x = w + 3 and y = h + 19, the
  // last pixels of a w + 4 by h + 4 rectangle that starts at (0, 16). The points (1, 17) and (w +
  // 2, 100) prove that it is two pixels thick.
  for (QPoint p :
       {QPoint(0, 16), QPoint(1, 17), QPoint(w + 3, 16), QPoint(0, h + 19), QPoint(w + 3, h + 19), QPoint(w + 2, 100)})
    EXPECT_EQ(at(p.x(), p.y()), 0xFFFFFFu) << p.x() << "," << p.y();
  EXPECT_EQ(at(2 + 1, 18 + 1), 0xFF0000u);              // cursor block at the top-left cell
  EXPECT_EQ(at(2 + CellWidth + 1, 18 + 1), 0x0000FFu);  // text layer
  EXPECT_EQ(at(2 + 10, 18 + 5), 0x00FF00u);             // graphics layer over it
  EXPECT_EQ(at(2 + 11, 18 + 5), 0x0000FFu);             // black of the graphics layer is transparent
  CursorLabelVisible = false;
  // With the cursor hidden, the pixel that was red must show the blue text layer again, so the
  // cursor is painted over the layer and not into it.
  EXPECT_EQ(Pixel(2 + 1, 18 + 1), 0x0000FFu);
  GfxVisible = false;
  EXPECT_EQ(Pixel(2 + 10, 18 + 5), 0x0000FFu);

  // The indicator, only while the program is not active; black is transparent.
  const int left = 2 + w - 164;
  EXPECT_EQ(Pixel(left + 82, 18 + 20), 0x0000FFu);
  // Emitting the signal by hand stands for a real switch to another program, so the test does not
  // depend on a window system to move the focus.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(AppActive);
  const QImage inactive = form->grab().toImage();
  const QRgb ring = inactive.pixel(left + 82, 18 + 20) & 0xFFFFFF;
  EXPECT_GT(qRed(ring), 180);
  EXPECT_LT(qGreen(ring), 60);
  // Near the indicator's corner the blue text still shows through, so the picture does not cover
  // its whole rectangle.
  EXPECT_EQ(inactive.pixel(left + 2, 18 + 2) & 0xFFFFFF, 0x0000FFu);
  const QRgb key = inactive.pixel(left + 120, 18 + 70) & 0xFFFFFF;  // the keyboard, grey
  EXPECT_EQ(qRed(key), qGreen(key));
  EXPECT_GT(qRed(key), 60);
  // Switching back must both remove the indicator and set AppActive again.
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(AppActive);
  EXPECT_EQ(Pixel(left + 82, 18 + 20), 0x0000FFu);
}

// Walks the menu depth first and gives one line per action: object name, then caption, or "-" for
// a separator. A submenu's lines follow the action that opens it, and each level of recursion puts
// two more spaces in front.
QStringList Describe(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) out << a->objectName() + " -";
    else out << a->objectName() + " " + a->text();
    if (a->menu())
      for (const QString& s : Describe(a->menu())) out << "  " + s;
  }
  return out;
}

TEST_F(MainWindow, MenuHoldsEveryCommandInOrder) {
  QStringList expected = {"Item1A CONNECT",
                          "item1B DISCONNECT",
                          "Item2A LOG to file",
                          "Item2B STOP logging",
                          "Item3A paste",
                          "  Item3A1 from clipboard",
                          "  Item3A2 from text file",
                          "  Item3A3 file as it is",
                          "  Item3A4 watch and send",
                          "  N4 -",
                          "  Item3A5 wait for the prompt...",
                          "  Item3A6 delay after each character...",
                          "  Item3A7 delay after each line...",
                          "  Item3A8 preamble of watch and send...",
                          "  Item3A9 postamble of watch and send...",
                          "Item3B CANCEL paste",
                          "N1 -",
                          "Item4 screen font"};
  for (int tag = 1; tag <= 10; ++tag)
    expected << QString("  Item4%1 %2").arg(QChar('A' + tag - 1)).arg(FontTable[tag].caption);
  expected << "  Item4K ... manual selection"
           << "Item5 font colour"
           << "  Item5A Red"
           << "  Item5B Green"
           << "  Item5C Yellow"
           << "  Item5D Blue"
           << "  Item5E Magenta"
           << "  Item5F Cyan"
           << "  Item5G WHITE"
           << "Item6 dimmable text"
           << "  Item6A enabled"
           << "  Item6B bright #1"
           << "  Item6C bright #2"
           << "Item7 clear"
           << "  Item7A GFX layer"
           << "  Item7B text layer"
           << "  Item7C ring buffer"
           << "N2 -"
           << "Item8 select and copy"
           << "Item9 command window"
           << "ItemReconnect reconnect automatically"
           << "ItemSavePicture save screen as picture"
           << "ItemCopyPicture copy screen as picture"
           << "ItemLineSettings line settings"
           << "ItemLogStamps time stamps in the log"
           << "ItemZoom zoom" << QString::fromUtf8("  ItemZoom1 1\u00d7") << QString::fromUtf8("  ItemZoom2 2\u00d7")
           << QString::fromUtf8("  ItemZoom3 3\u00d7") << "Item15 send file (YMODEM)"
           << "Item16 receive files (YMODEM)"
           << "Item11 send file (XMODEM)"
           << "Item12 receive file (XMODEM)"
           << "Item13 CANCEL transfer"
           << "Item14 XMODEM options"
           << "  Item14A 1K blocks"
           << "  Item14B strip trailing SUB"
           << "N3 -"
           << "Item10 " + InfoLineText();
  EXPECT_EQ(Describe(form->Menu.PopupMenu1).join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(MainWindow, MenuShowsAndChecksByState) {
  const PopupMenuItems& m = form->Menu;
  // Visibility, check marks and enabled states are refreshed by aboutToShow. Emitting it gives the
  // refresh without a popup on the screen; without it the checks below would see the state of the
  // last opening.
  auto open = [&] { emit m.PopupMenu1->aboutToShow(); };
  open();
  EXPECT_TRUE(m.Item1A->isVisible());
  EXPECT_FALSE(m.item1B->isVisible());
  EXPECT_TRUE(m.Item2A->isVisible());
  EXPECT_FALSE(m.Item2B->isVisible());
  EXPECT_TRUE(m.Item3A->isVisible());
  EXPECT_FALSE(m.Item3B->isVisible());
  // The start-up choices are colour 7 and dim option 0.
  EXPECT_TRUE(m.Item5X[7]->isChecked());
  EXPECT_TRUE(m.Item6X[0]->isChecked());
  EXPECT_TRUE(m.Item4X[FontIndex]->isChecked());

  LinkState = LinkSerial;
  LoggingOn = true;
  PasteBuffer = "abc";
  // A PasteNext other than 0 marks a paste in progress, which swaps the paste item for its cancel
  // item.
  PasteNext = 1;
  // Font index 0 has no table entry of its own and is shown as item 11, while 1 to 10 match their
  // items directly.
  FontIndex = 0;
  DefaultFg = 4;
  DimOption = 2;
  FontEntry8Disabled = true;
  open();
  EXPECT_FALSE(m.Item1A->isVisible());
  EXPECT_TRUE(m.item1B->isVisible());
  EXPECT_FALSE(m.Item2A->isVisible());
  EXPECT_TRUE(m.Item2B->isVisible());
  EXPECT_FALSE(m.Item3A->isVisible());
  EXPECT_TRUE(m.Item3B->isVisible());
  EXPECT_TRUE(m.Item4X[11]->isChecked());  // manual font
  EXPECT_FALSE(m.Item4X[8]->isEnabled());
  EXPECT_TRUE(m.Item5X[4]->isChecked());
  EXPECT_FALSE(m.Item5X[7]->isChecked());
  EXPECT_TRUE(m.Item6X[2]->isChecked());
  FontIndex = 3;
  DefaultFg = 9;  // no item: the check stays where it was
  open();
  EXPECT_TRUE(m.Item4X[3]->isChecked());
  EXPECT_FALSE(m.Item4X[11]->isChecked());
  EXPECT_TRUE(m.Item5X[4]->isChecked());
  // The link, log and paste marks are faked and are taken back before TearDown deletes the form.
  LinkState = LinkOffline;
  LoggingOn = false;
  PasteNext = 0;
}

TEST_F(MainWindow, ReconnectItemIsARememberedCheckAndAWaitShowsBothLinkItems) {
  const PopupMenuItems& m = form->Menu;
  auto open = [&] { emit m.PopupMenu1->aboutToShow(); };
  open();
  EXPECT_TRUE(m.ItemReconnect->isCheckable());
  EXPECT_FALSE(m.ItemReconnect->isChecked());
  // One trigger must change both the running flag and the stored setting, so that the choice
  // outlasts the program.
  m.ItemReconnect->trigger();
  EXPECT_TRUE(AutoReconnect);
  EXPECT_EQ(ReadSettingInt("AutoReconnect"), 1);
  AutoReconnect = false;  // the menu shows the state, not its own memory
  open();
  EXPECT_FALSE(m.ItemReconnect->isChecked());
  AutoReconnect = true;
  open();
  EXPECT_TRUE(m.ItemReconnect->isChecked());
  // The refresh has just set the check, so this trigger turns it off. Had the item kept its stale
  // state, the same trigger would have switched reconnecting on.
  m.ItemReconnect->trigger();
  EXPECT_FALSE(AutoReconnect);
  EXPECT_EQ(ReadSettingInt("AutoReconnect"), 0);

  // Waiting: CONNECT chooses another link, DISCONNECT stops waiting; the
  // caption and the status row say what is awaited.
  ReconnectBegin("ttyUSB0", "baud=115200 parity=n data=8 stop=1", 115200, QString());
  open();
  EXPECT_TRUE(m.Item1A->isVisible());
  EXPECT_TRUE(m.item1B->isVisible());
  // Calling the slot directly replaces waiting for the timer. The caption and the status labels
  // are rewritten here, so they lag behind the link state until this call.
  form->Timer1Timer();
  EXPECT_TRUE(form->windowTitle().startsWith("waiting for ttyUSB0:115200   Vantrel   "));
  EXPECT_EQ(form->Label5->text(), " waiting  ");
  EXPECT_TRUE(form->Label5->isVisibleTo(form));
  // Disconnecting ends the wait although no link is open; the state afterwards is plain offline,
  // and the next tick takes the waiting text away.
  m.item1B->trigger();
  EXPECT_FALSE(ReconnectWaiting);
  EXPECT_EQ(LinkState, LinkOffline);
  form->Timer1Timer();
  EXPECT_TRUE(form->windowTitle().startsWith("Vantrel   "));
  EXPECT_FALSE(form->Label5->isVisibleTo(form));
  open();
  EXPECT_TRUE(m.Item1A->isVisible());
  EXPECT_FALSE(m.item1B->isVisible());
}

TEST_F(MainWindow, ColourDimAndClearCommands) {
  const PopupMenuItems& m = form->Menu;
  m.Item5X[4]->trigger();
  EXPECT_EQ(DefaultFg, 4);
  // The colour applies at once to new text (CurFg) as well as to the stored default.
  EXPECT_EQ(CurFg, 4);
  EXPECT_EQ(ReadSettingInt("DefaultFG"), 4);
  m.Item6X[1]->trigger();
  EXPECT_EQ(DimOption, 1);
  EXPECT_EQ(ReadSettingInt("DimOption"), 1);

  const uint8_t bytes[] = {'a', 'b', 'c'};
  RingPutBytes(bytes, 3);
  m.Item7C->trigger();
  EXPECT_EQ(RingUsed(), 0);

  GfxInk(255, 0, 0, 1);
  GfxPlot(3, 3);
  GfxVisible = true;
  // Clearing the layer also hides it, so both the flag and the plotted pixel are checked.
  m.Item7A->trigger();
  EXPECT_FALSE(GfxVisible);
  EXPECT_EQ(GfxLayer.pixel(3, 3) & 0xFFFFFF, 0u);

  // GotoCell takes the column first. Clearing the text must leave the cursor where it was and not
  // send it to the top-left cell.
  GotoCell(5, 7);
  m.Item7B->trigger();
  EXPECT_EQ(CursorCol, 5);
  EXPECT_EQ(CursorRow, 7);
}

TEST_F(MainWindow, HousekeepingTickWritesTheStatusRow) {
  RxTail = 100;
  // The ring holds about 65536 bytes, so 6554 used is just over 10% and 6553 is just under. The
  // percentage is cut, not rounded: 9.999% shows as "09%". The label turns from grey to cyan
  // exactly at 10.
  RxHead = 100 + 6554;
  LastScreenChar = 0x41;
  LastKeyCode = 0x7A;
  GotoCell(12, 3);
  form->Timer1Timer();
  EXPECT_EQ(form->Label1->text(), "41  row=03  col=12  key=7A");
  EXPECT_EQ(form->Label4->text(), "10%");
  EXPECT_EQ(form->Label4->palette().color(QPalette::Window), QColor(0, 255, 255));
  EXPECT_EQ(form->Label8->text(), "(01,01)");
  // Cells count from 1 and pixels from 0, so column 12 starts at 11 * CellWidth and row 3 at 2 *
  // CellHeight.
  EXPECT_EQ(form->CursorRect, QRect(11 * CellWidth, 2 * CellHeight, CellWidth, CellHeight));
  EXPECT_FALSE(form->Label2->isVisibleTo(form));
  EXPECT_FALSE(form->Label5->isVisibleTo(form));
  EXPECT_EQ(form->windowTitle().toStdString(), "Vantrel   (build: 4-sept-2019)      *** TEST VERSION ***");

  RxHead = 100 + 6553;
  form->Timer1Timer();
  EXPECT_EQ(form->Label4->text(), "09%");
  EXPECT_EQ(form->Label4->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
  // 64881 bytes are just over 99%. At this fill the label is red and SkipDrawing is on.
  RxHead = 100 + 64881;
  form->Timer1Timer();
  EXPECT_EQ(form->Label4->text(), "99%");
  EXPECT_TRUE(SkipDrawing);
  EXPECT_EQ(form->Label4->palette().color(QPalette::Window), QColor(255, 0, 0));

  // Setting the state is enough: the three labels that are hidden while offline appear with the
  // next tick, without a real port.
  LinkState = LinkSerial;
  form->Timer1Timer();
  EXPECT_TRUE(form->Label2->isVisibleTo(form));
  EXPECT_TRUE(form->Label3->isVisibleTo(form));
  EXPECT_TRUE(form->Label5->isVisibleTo(form));
  LinkState = LinkOffline;
}

// The paste label keeps its place for the count and grows over the
// pointer's cell, inside the window, for the share and the summary.
TEST_F(MainWindow, PasteLabelFitsItsShareAndSummary) {
  form->show();
  form->Timer1Timer();
  // The label's resting place, against which the widened and the restored geometry are compared.
  const QRect own = form->Label7->geometry();
  // Checks that the text is not cut off and that the label stays inside the window. QRect::right()
  // is the last pixel inside, hence the strict comparison with the width.
  const auto fits = [this] {
    const QRect g = form->Label7->geometry();
    return g.width() >= form->Label7->fontMetrics().horizontalAdvance(form->Label7->text()) && g.left() >= 0 &&
           g.right() < form->width();
  };
  PasteBuffer = QByteArray(500, 'x');
  // PasteNext counts from 1, so 126 means that 125 of the 500 characters are gone: 375 remain and
  // the share is 25%.
  PasteNext = 126;
  form->Timer1Timer();
  EXPECT_EQ(form->Label7->text(), "[000375] 25%");
  EXPECT_TRUE(form->Label7->isVisibleTo(form));
  EXPECT_TRUE(fits());
  EXPECT_EQ(form->Label7->x(), own.x());
  PasteCancel();
  LastPasteLines = 123456;
  LastPasteChars = 9876543;
  // 1234567 ms must appear as 1234.5s: the tenths are cut, as rounding would give 1234.6. The
  // large numbers also make the summary about as wide as it has to fit.
  LastPasteMs = 1234567;
  PasteSummaryShown = true;
  form->Timer1Timer();
  EXPECT_EQ(form->Label7->text(), "123456 lines 9876543 ch 1234.5s");
  EXPECT_TRUE(form->Label7->isVisibleTo(form));
  EXPECT_TRUE(fits());
  PasteSummaryDismiss();
  form->Timer1Timer();
  EXPECT_FALSE(form->Label7->isVisibleTo(form));
  EXPECT_EQ(form->Label7->geometry(), own);
}

// A file transfer's line in the status row, in every built-in font: its
// longest progress and result texts are read in full, in the room up to the
// ring label, which is not run into; a text that room does not hold grows
// the label over its neighbours, and one too long for the row is cut short
// with its whole text in the tool tip.
TEST_F(MainWindow, TransferLineFitsItsLabelInEveryFont) {
  form->show();
  LinkState = LinkNetwork;  // a transfer runs only online
  const int64_t now = MsClock();
  // The largest figures a transfer shows: a 16 MiB file in 128-byte blocks
  // at more than 1 MB/s, many retries.
  const auto running = [now](bool sending) {
    Transfer = Xmodem();
    Transfer.sending = sending;
    Transfer.phase = XmodemPhase::Block;
    Transfer.blocks = 131072;
    Transfer.bytes = 16777216;
    Transfer.data = sending ? QByteArray(16777216, 'x') : QByteArray();
    Transfer.startMs = now - 15;
    Transfer.deadline = now + 3600000;
  };
  const auto ended = [now](const QString& failure) {
    Transfer.phase = failure.isEmpty() ? XmodemPhase::Done : XmodemPhase::Failed;
    Transfer.failure = failure;
    Transfer.bytes = 16777216;
    Transfer.startMs = now - 9999900;
    Transfer.endMs = now;
    Transfer.totalRetries = 999;
    TransferResult = "x";
  };
  const std::function<void()> states[] = {
      [&] { running(true); },
      [&] { running(false); },
      [&] { ended(QString()); },
      [&] { ended("cancelled by the other end"); },
      [&] { ended("cancelled here"); },
      [&] { ended("the link went down"); },
      [&] { ended("time-out after 10 retries"); },
  };
  for (int entry = 1; entry <= 10; ++entry) {
    SCOPED_TRACE(entry);
    ChooseBuiltinFont(entry);
    form->LayoutScreen();
    for (const auto& state : states) {
      state();
      form->Timer1Timer();
      const QString text = form->Label1->text();
      SCOPED_TRACE(text.toStdString());
      ASSERT_TRUE(text.startsWith("XMODEM"));
      EXPECT_FALSE(text.endsWith(QChar(0x2026)));
      const int need = form->Label1->fontMetrics().horizontalAdvance(text) + 2;
      EXPECT_GE(form->Label1->width(), need);
      const int room = form->Label4->x() - form->Label1->x() - 4;
#ifndef Q_OS_WIN
      // Wine gives "Courier New" a wider face than the one it stands for.
      EXPECT_LE(need, room);
#endif
      // The ring label stays clear, unless the text needs its place.
      if (need <= room) {
        EXPECT_LT(form->Label1->geometry().right(), form->Label4->x());
      }
      EXPECT_TRUE(form->Label4->isVisibleTo(form));
    }
    // Longer than the room: over the neighbours, to the window's edge.
    ended("no answer from the sender: time-out after 10 retries");
    form->Timer1Timer();
    const QString full = "XMODEM failed: no answer from the sender: time-out after 10 retries";
    if (form->Label1->fontMetrics().horizontalAdvance(full) + 6 <= form->width() - form->Label1->x())
      EXPECT_EQ(form->Label1->text(), full);
    else  // a wide label font (Wine's)
      EXPECT_EQ(form->Label1->toolTip(), full);
    EXPECT_GE(form->Label1->width(), form->Label1->fontMetrics().horizontalAdvance(form->Label1->text()) + 2);
    EXPECT_LE(form->Label1->geometry().right(), form->width() - 1);
    // Longer than the row: cut short, whole in the tool tip.
    const QString why = QStringLiteral("the file could not be written: ") + QString(300, 'e');
    ended(why);
    form->Timer1Timer();
    EXPECT_TRUE(form->Label1->text().endsWith(QChar(0x2026))) << form->Label1->text().toStdString();
    EXPECT_LE(form->Label1->fontMetrics().horizontalAdvance(form->Label1->text()), form->Label1->width());
    EXPECT_LE(form->Label1->geometry().right(), form->width() - 1);
    EXPECT_EQ(form->Label1->toolTip(), "XMODEM failed: " + why);
    Transfer = Xmodem();
    TransferResult.clear();
    form->Timer1Timer();
    EXPECT_EQ(form->Label1->width(), TForm1::Label1NarrowWidth);
    EXPECT_EQ(form->Label1->toolTip(), "last character sent to screen");
  }
}

TEST_F(MainWindow, DrainTickShowsAPendingMessageAndDrainsNothing) {
  Window.ShowMessage = RecordMessage;
  const uint8_t bytes[] = {'x', 'y'};
  RingPutBytes(bytes, 2);
  QueueMessage("Could not open file:\rlog.txt\r", MsgWarning);
  // The message takes the whole tick and both bytes stay in the ring. The next tick finds no
  // message left and drains them, so 'y' becomes the last character.
  form->Timer2Timer();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].first, "Could not open file:\rlog.txt\r");
  EXPECT_EQ(Shown[0].second, MsgWarning);
  EXPECT_EQ(RingUsed(), 2);
  form->Timer2Timer();
  EXPECT_EQ(Shown.size(), 1u);
  EXPECT_EQ(RingUsed(), 0);
  EXPECT_EQ(LastScreenChar, 'y');
}

// An echoed character is on the screen after the drain that took it: the
// cursor mark has gone on with the cursor in the same repaint, instead of
// covering the new character until the next housekeeping tick. A host that
// hid the cursor gets no mark at all.
TEST_F(MainWindow, ADrainShowsTheEchoAndMovesTheCursorMarkAtOnce) {
  form->Timer1Timer();  // the mark placed at the home cell
  CursorLabelVisible = true;
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "cursor hidden" : "cursor shown");
    const QByteArray bytes = QByteArray(hidden ? "\033[?25l" : "") + "\033[6;10H#";
    RingPutBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
    if (hidden) CursorLabelVisible = false;  // as the blink change leaves it
    form->DrainSoonTimeout();
    EXPECT_EQ(form->CursorRect, QRect(10 * CellWidth, 5 * CellHeight, CellWidth, CellHeight));
    EXPECT_EQ(CursorLabelVisible, !hidden);
    // The echoed cell: the character's ink in the default colour, no red.
    const QImage shot = form->grab().toImage();
    bool ink = false, red = false;
    for (int y = 0; y < CellHeight; ++y)
      for (int x = 0; x < CellWidth; ++x) {
        const QRgb px = shot.pixel(2 + 9 * CellWidth + x, 18 + 5 * CellHeight + y) & 0xFFFFFF;
        ink |= px == (PaletteRgb(15) & 0xFFFFFF);
        red |= px == 0xFF0000u;
      }
    EXPECT_TRUE(ink);
    EXPECT_FALSE(red);
    // The mark is where the next character goes, unless hidden.
    EXPECT_EQ(Pixel(2 + 10 * CellWidth + 1, 18 + 5 * CellHeight + 1) == 0xFF0000u, !hidden);
  }
}

// The status row's texts drawn without a text layout are the pixels the
// style draws: the labels' texts, in their places and in narrower ones, a
// text cut short with an ellipsis, leading and trailing spaces, and texts
// the fast way leaves to the style (other characters, an empty text).
TEST_F(MainWindow, StatusTextIsDrawnAsTheStyleDrawsIt) {
  const QString texts[] = {
      "41  row=03  col=12  key=7A",
      "00  row=24  col=80  key=1B",
      "12.3s",
      "05:23",
      " >1h ",
      "10%",
      "  online  ",
      " waiting  ",
      "logging",
      "[000375] 25%",
      "123456 lines 9876543 ch 1234.5s",
      "(01,80)",
      "DTR on",
      "not serial",
      "XMODEM failed: the file could not be written: eeeeeeeeeeeeeeeeeeeeeee" + QString(QChar(0x2026)),
      "XMODEM receive  131072 blocks  16777216 bytes  1.2 MB/s",
      QString::fromUtf8("caf\u00e9 \u00fcber \u4e2d"),
      "tab\there",
      "",
  };
  const QColor backs[] = {QColor(0xC0, 0xC0, 0xC0), QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0x00, 0xFF)};
  const QSize sizes[] = {{182, 14}, {35, 14}, {70, 14}, {49, 14}, {20, 14}, {420, 14}};
  QLabel* label = form->Label1;
  int compared = 0;
  for (const QString& text : texts)
    for (const QSize& size : sizes)
      for (const QColor& back : backs) {
        SCOPED_TRACE(QString("%1 in %2x%3").arg(text).arg(size.width()).arg(size.height()).toStdString());
        QImage fast(size, QImage::Format_RGB32), styled(size, QImage::Format_RGB32);
        fast.fill(back);
        styled.fill(back);
        {
          QPainter p(&fast);
          p.setFont(label->font());
          const bool plain = DrawStatusText(p, fast.rect(), int(Qt::AlignCenter), label->palette(),
                                            label->foregroundRole(), true, text, label->style());
          // The row's own texts take the fast way.
          EXPECT_EQ(plain, !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                      return (c >= ' ' && c <= '~') || c == QChar(0x2026);
                    }));
        }
        {
          QPainter p(&styled);
          p.setFont(label->font());
          label->style()->drawItemText(&p, styled.rect(), int(Qt::AlignCenter), label->palette(), true, text,
                                       label->foregroundRole());
        }
        EXPECT_TRUE(fast == styled);
        ++compared;
      }
  EXPECT_EQ(compared, int(std::size(texts) * std::size(sizes) * std::size(backs)));
}

// The status row looks as the labels drew it before they kept their
// pictures: each visible label, in the states of the row (offline, online
// by serial and network, logging, a paste, the loss colour, a transfer's
// wide line, zoomed), is the picture the style draws at one pixel per
// pixel on the label's background, enlarged without smoothing.
TEST_F(MainWindow, StatusRowLooksAsTheStyleDrawsIt) {
  form->show();
  const auto styled = [](QLabel* l) {
    const int z = ScreenZoom;
    QImage picture(std::max(1, l->width() / z), std::max(1, l->height() / z), QImage::Format_RGB32);
    const QWidget* under = l->autoFillBackground() || !l->parentWidget() ? l : l->parentWidget();
    picture.fill(under->palette().color(QPalette::Window));
    {
      QPainter p(&picture);
      p.setFont(l->font());
      l->style()->drawItemText(&p, picture.rect(), int(l->alignment()), l->palette(), l->isEnabled(), l->text(),
                               l->foregroundRole());
    }
    return picture.scaled(picture.size() * z);
  };
  const auto check = [&](const char* state) {
    SCOPED_TRACE(state);
    form->Timer1Timer();
    QApplication::processEvents();
    for (QLabel* l : {form->Label1, form->Label2, form->Label3, form->Label4, form->Label5, form->Label6, form->Label7,
                      form->Label8}) {
      if (!l->isVisibleTo(form)) continue;
      SCOPED_TRACE(l->objectName().toStdString() + " \"" + l->text().toStdString() + "\"");
      EXPECT_TRUE(l->grab().toImage().convertToFormat(QImage::Format_RGB32) == styled(l));
    }
  };
  check("offline");
  LinkState = LinkNetwork;
  check("network");
  LinkState = LinkSerial;
  LoggingOn = true;
  RxTail = 0;
  RxHead = 50000;
  check("serial, logging, ring 76%");
  PasteBuffer = QByteArray(500, 'x');
  PasteNext = 126;
  CountLoss(RingDropped, 3);
  check("paste, loss");
  PasteCancel();
  LinkState = LinkNetwork;
  Transfer = Xmodem();
  Transfer.phase = XmodemPhase::Failed;
  Transfer.failure = QStringLiteral("the file could not be written: ") + QString(300, 'e');
  Transfer.startMs = MsClock() - 1000;
  Transfer.endMs = MsClock();
  TransferResult = "x";
  check("transfer line cut short");
  form->Menu.Find("ItemZoom2")->trigger();
  check("zoom 2, transfer line");
  Transfer = Xmodem();
  TransferResult.clear();
  check("zoom 2");
  form->Menu.Find("ItemZoom1")->trigger();
  LoggingOn = false;
  LinkState = LinkOffline;
}

// A label paints its picture, kept until what it shows changes, over its
// whole place, enlarged at a zoom.
TEST_F(MainWindow, StatusLabelsPaintTheirTextsPictures) {
  form->show();
  form->Timer1Timer();
  const auto look = [this](QLabel* l) {
    return form->grab(l->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  auto* label = static_cast<TStatusLabel*>(form->Label4);
  // A new text asks the window for no layout (the labels' sizes are fixed).
  struct LayoutRequests : QObject {
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      seen += e->type() == QEvent::LayoutRequest;
      return false;
    }
  } requests;
  QApplication::processEvents();
  form->installEventFilter(&requests);
  RxTail = 0;
  RxHead = 6554;
  form->Timer1Timer();
  QApplication::processEvents();
  form->removeEventFilter(&requests);
  EXPECT_EQ(requests.seen, 0);
  ASSERT_EQ(label->text(), "10%");
  EXPECT_TRUE(look(label) == label->Picture());
  const QImage ten = label->Picture();
  RxHead = 0;
  form->Timer1Timer();
  ASSERT_EQ(label->text(), "00%");
  EXPECT_FALSE(label->Picture() == ten);  // new text, new colour
  EXPECT_TRUE(look(label) == label->Picture());
  form->Menu.Find("ItemZoom2")->trigger();
  form->Timer1Timer();
  const QImage picture = label->Picture();
  ASSERT_EQ(picture.size(), label->size() / 2);
  EXPECT_TRUE(look(label) == picture.scaled(label->size()));
  form->Menu.Find("ItemZoom1")->trigger();
}

// The screen panel's paint events and the part of the panel each covered.
class PaintCounter : public QObject {
 public:
  std::vector<QRegion> painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(e)->region());
    return false;
  }
};

TEST_F(MainWindow, AnEchoAfterAPauseIsPaintedAtOnceAndAFloodInPacedRepaints) {
  form->show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 3 * TForm1::PaintPaceMs) QApplication::processEvents();
  PaintCounter paints;
  form->Panel1->installEventFilter(&paints);
  const auto drain = [&](const char* bytes) {
    RingPutBytes(reinterpret_cast<const uint8_t*>(bytes), int(std::strlen(bytes)));
    form->DrainSoonTimeout();
    QApplication::processEvents();
  };
  const auto cell = [](int row, int col) {
    return QRect((col - 1) * CellWidth, (row - 1) * CellHeight, CellWidth, CellHeight);
  };
  // A blink of the cursor mark just before an echo does not hold it back.
  CursorLabelVisible = !CursorLabelVisible;
  form->Timer1Timer();
  QApplication::processEvents();
  paints.painted.clear();
  // After the pause: painted in this turn, nothing held.
  drain("\033[6;10H#");
  ASSERT_EQ(paints.painted.size(), 1u);
  EXPECT_TRUE(paints.painted[0].contains(cell(6, 10)));
  EXPECT_FALSE(form->PaintPaceTimer->isActive());
  // More output within the pace: held, then all of it in one repaint.
  drain("\033[7;20HA");
  drain("\033[8;30HB");
  QElapsedTimer sinceOutput;
  sinceOutput.start();
  EXPECT_EQ(paints.painted.size(), 1u);
  EXPECT_TRUE(form->PaintPaceTimer->isActive());
  QElapsedTimer wait;
  wait.start();
  while ((form->PaintPaceTimer->isActive() || paints.painted.size() < 2) && wait.elapsed() < 2000)
    QApplication::processEvents();
  ASSERT_EQ(paints.painted.size(), 2u);
  EXPECT_TRUE(paints.painted[1].contains(cell(7, 20)));
  EXPECT_TRUE(paints.painted[1].contains(cell(8, 30)));
  // An echo after a pause of the pace is painted at once, even right after
  // a held repaint went out.
  while (sinceOutput.elapsed() <= TForm1::PaintPaceMs) QApplication::processEvents();
  drain("\033[9;40HC");
  ASSERT_EQ(paints.painted.size(), 3u);
  EXPECT_TRUE(paints.painted[2].contains(cell(9, 40)));
  EXPECT_FALSE(form->PaintPaceTimer->isActive());
  // The held repaint drew what the host sent: the last character's ink.
  const QImage shot = form->grab().toImage();
  bool ink = false;
  for (int y = 0; y < CellHeight; ++y)
    for (int x = 0; x < CellWidth; ++x)
      ink |= (shot.pixel(2 + 29 * CellWidth + x, 18 + 7 * CellHeight + y) & 0xFFFFFF) == (PaletteRgb(15) & 0xFFFFFF);
  EXPECT_TRUE(ink);
  form->Panel1->removeEventFilter(&paints);
}

TEST(MessageBox, FiveKindsEachWithOneOkButton) {
  QStringList seen;
  for (int kind = 0; kind <= 4; ++kind) {
    // Queued before the box exists, the callback runs inside the box's own event loop while
    // ShowMessageBox blocks. Its accept() closes the box and lets the loop go on to the next kind.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->buttons().size(), 1);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      // The caller's carriage return must arrive as a line feed, and plain text format keeps
      // markup in a message from being interpreted.
      EXPECT_EQ(box->text(), "line one\nline two");
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      seen << QString("%1 %2").arg(int(box->icon())).arg(box->windowTitle());
      box->accept();
    });
    ShowMessageBox("line one\rline two", kind);
  }
  // The first count proves that the callback ran for every kind. The count without duplicates
  // proves that no two kinds share both icon and title.
  ASSERT_EQ(seen.size(), 5);
  seen.removeDuplicates();
  EXPECT_EQ(seen.size(), 5) << seen.join(", ").toStdString();
}

TEST_F(MainWindow, KeysStayWithTheTerminal) {
  QLineEdit* other = new QLineEdit(form);  // something Tab could move the focus to
  form->show();
  QApplication::setActiveWindow(form);
  form->Panel1->setFocus();
  QApplication::processEvents();
  // Qt normally uses these keys to move the focus between widgets. Here they belong to the
  // terminal, so the line edit must never get it.
  for (int key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
    QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(form->Panel1, &press);
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), other) << key;
  }
  // Alt and F10 usually lead to a window's menu. Press and release are both sent, as a menu may
  // react to either.
  for (auto [key, mods] : {std::pair{Qt::Key_Alt, Qt::AltModifier}, std::pair{Qt::Key_F10, Qt::NoModifier}}) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(form->Panel1, &press);
    QApplication::sendEvent(form->Panel1, &release);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  // Alt+M is the hot key of the terminal's own menu, not a window menu.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::AltModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_M, Qt::AltModifier);
  QApplication::sendEvent(form->Panel1, &press);
  QApplication::sendEvent(form->Panel1, &release);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), form->Menu.PopupMenu1);
  // An open popup would otherwise still be active when TearDown deletes the form.
  form->Menu.PopupMenu1->close();
}

TEST_F(MainWindow, TypedCharactersShowWhileOffline) {
  struct Case {
    QString text;
    int key;
    uint8_t lastKey, shown;
  };
  // The cases run in this order and share state: the ignored character expects 0x80 twice because
  // that is what the euro before it left behind.
  const Case cases[] = {
      {"a", Qt::Key_A, 0x61, 0x61},
      {QString(QChar(0xE9)), Qt::Key_Eacute, 0xE9, 0xE9},
      {QString(QChar(0x20AC)), 0, 0x80, 0x80},  // the euro's Windows-1252 byte
      {QString(QChar(0x0100)), 0, 0x80, 0x80},  // no Windows-1252 byte: ignored
      {"\r", Qt::Key_Return, 0x0D, 0x0D},
  };
  for (const Case& c : cases) {
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    QApplication::sendEvent(form->Panel1, &press);
    EXPECT_EQ(LastKeyCode, c.lastKey) << c.text.toStdString();
    EXPECT_EQ(LastScreenChar, c.shown) << c.text.toStdString();
  }
  LinkState = LinkSerial;  // online, the character is not drawn
  // The typed byte now goes to the recorder in place of a port.
  Links.SerialWrite = RecordSerial;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  QApplication::sendEvent(form->Panel1, &press);
  EXPECT_EQ(LastKeyCode, 0x62);
  // Still the Return from the last offline case: the key code has moved on to 'b' but the screen
  // has not.
  EXPECT_EQ(LastScreenChar, 0x0D);
  LinkState = LinkOffline;
}

TEST_F(MainWindow, ClosingTakesTheLinkOfflineAndClosesTheLog) {
  QTemporaryDir dir;
  ASSERT_TRUE(OpenLogFile(dir.filePath("log.txt"), false));
  LinkState = LinkSerial;
  form->show();
  // Closing, not deleting, does the clean-up: the form still exists when the link, the log and the
  // timer are checked.
  form->close();
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_FALSE(LoggingOn);
  EXPECT_FALSE(form->Timer1->isActive());
}

}  // namespace

namespace {

// A flood of BELs from the host restarts the tone each time; with or without
// a sound device nothing fails.
TEST(Bell, AFloodOfTonesIsHarmless) {
  // No events are processed between the calls, so each tone is requested while the earlier ones
  // have had no chance to finish.
  for (int i = 0; i < 200; ++i) PlayBeep(440, 100);
  PlayBeep(-5, 0);
  // Extreme values for both arguments; like the negative one above, they must be accepted without
  // a crash.
  PlayBeep(1 << 30, 1 << 30);
  QApplication::processEvents();
#ifdef VANTREL_TONE_MODULE
  // The sound module is found beside the program and loaded by the first tone.
  EXPECT_TRUE(ToneModuleLoaded());
  // On Linux this file lists everything mapped into the process, so finding the name there shows
  // that the module was really loaded.
  QFile maps("/proc/self/maps");
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_TRUE(maps.readAll().contains("vantrel-tone.so"));
#endif
}

}  // namespace
