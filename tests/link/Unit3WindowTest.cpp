/*
 * Tests the modal connect dialog, where the user picks a serial port and baud rate or types a
 * network host and port. The fixture builds a new TForm3 for each test, and plain functions stand
 * in the Links and Window hooks, so ports, messages and socket attempts live in the globals Ports,
 * Shown and SocketOpens. ShowConnectDialog blocks until the dialog closes, so a test queues its
 * steps as zero-delay timers beforehand. They run inside the modal loop, and the last one must
 * close the dialog. The outcome is then read from the return code and the two in-out strings.
 */
#include "SerialTestSupport.h"

#include "app/InstallWindow.h"
#include "app/Messages.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "link/SerialLink.h"
#include "link/Unit3.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// What the faked port lookup reports. A step may change it while the dialog is open, which is how
// tests plug and unplug ports; SetUp puts the three names back.
QStringList Ports;
QStringList FakePorts() { return Ports; }

// Texts passed to Window.ShowMessage, in order. SetUp empties it, so a test sees just its own
// messages.
std::vector<QString> Shown;
void RecordMessage(const QString& text, int) { Shown.push_back(text); }

// Host and port of each attempted connection. The fake opens nothing, so no link comes up after
// it. SetUp leaves this list alone: a test that installs the fake clears it first.
std::vector<std::pair<QString, int>> SocketOpens;
void FakeSocketOpen(const QString& host, int port) { SocketOpens.emplace_back(host, port); }

// Delivers the key press synchronously, so its effects are there when the call returns. No release
// follows; the dialog has to react to the press alone.
void SendKey(QWidget* to, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(to, &press);
}

// Presses and releases the left button at the widget's centre, for example at (48.5, 8) on a label
// of 97 by 16. The events go straight to the widget, without hit testing by position. On the
// release the set of held buttons is already empty, as Qt reports it for a real mouse.
void Click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Reads the palette entry only. A label paints this colour just when autoFillBackground is on,
// which is why the layout test checks that flag as well.
QColor Background(const QLabel* l) { return l->palette().color(QPalette::Window); }

// Fixture that owns the dialog under test and drives it through its modal run.
class ConnectDialog : public ::testing::Test {
 protected:
  // The order matters: the fakes go in after InstallLinks and ResetAll, so neither can replace
  // them, and the form is built last, when the hooks and the cleared settings are in place.
  void SetUp() override {
    InitSettingsStore();
    ClearSettingsKey();
    InstallLinks();
    ResetAll();
    Ports = {"ttyUSB0", "ttyS0", "ttyACM0"};
    Links.PortNames = FakePorts;
    Shown.clear();
    Window.ShowMessage = RecordMessage;
    form = new TForm3;
  }
  void TearDown() override {
    delete form;
    ResetAll();
    ClearSettingsKey();
  }
  // Runs `steps` one by one inside the modal run, each once the previous
  // one's events have been handled and the dialog is (again) on screen.
  int Run(QString& serial, QString& network, std::vector<std::function<void()>> steps, bool networkSide = false) {
    // The first timer has to be posted before the blocking call below; it fires once the modal
    // loop runs. Steps may capture the test's locals by reference, since this call returns only
    // after the dialog has closed.
    Queue(std::move(steps), 0);
    return form->ShowConnectDialog(serial, network, networkSide);
  }
  // Posts step i as a zero-delay timer, and the step posts its successor only after it has run, so
  // events caused by one step get their turn before the next. The lambda holds its own copy of the
  // steps, because this call returns before the timer fires.
  static void Queue(std::vector<std::function<void()>> steps, size_t i) {
    if (i >= steps.size()) return;
    QTimer::singleShot(0, [steps, i] {
      // While the dialog is not on screen the same step is posted again, not skipped. This carries
      // a sequence over a dialog that closes and reopens, as in the connect command test.
      if (!Form3 || !Form3->isVisible()) return Queue(steps, i);
      steps[i]();
      Queue(steps, i + 1);
    });
  }
  TForm3* form = nullptr;
};

TEST_F(ConnectDialog, LayoutAsDesigned) {
  EXPECT_EQ(Form3, form);
  EXPECT_EQ(form->windowTitle(), "CONNECT . . .");
  // Each side's line settings below its buttons make it taller.
  EXPECT_EQ(form->size(), QSize(403, 268));
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_TRUE(form->isModal());

  // Positions are relative to each widget's parent, so both panels have labels starting at (0, 0).
  // Before it is shown, the form holds the panels side by side: 208 + 195 gives the width of 403,
  // and the taller Panel1 gives the height of 268.
  const struct {
    QWidget* w;
    QRect geometry;
  } places[] = {
      {form->Panel1, {0, 0, 195, 268}},     {form->Label1, {0, 0, 97, 16}},       {form->Label2, {97, 0, 98, 16}},
      {form->ComboBox1, {16, 32, 163, 21}}, {form->ComboBox2, {16, 64, 163, 21}}, {form->Button1, {16, 104, 75, 25}},
      {form->Button2, {104, 104, 75, 25}},  {form->Panel2, {208, 0, 195, 220}},   {form->Label3, {0, 0, 97, 16}},
      {form->Label4, {97, 0, 98, 16}},      {form->Label5, {19, 30, 158, 25}},    {form->Edit1, {16, 64, 163, 21}},
      {form->Button3, {16, 104, 75, 25}},   {form->Button4, {104, 104, 75, 25}},
  };
  for (const auto& p : places) EXPECT_EQ(p.w->geometry(), p.geometry) << qPrintable(p.w->objectName());
  for (QWidget* w : std::initializer_list<QWidget*>{form->Label1, form->Label2, form->ComboBox1, form->ComboBox2,
                                                    form->Button1, form->Button2})
    EXPECT_EQ(w->parentWidget(), form->Panel1) << qPrintable(w->objectName());
  for (QWidget* w : std::initializer_list<QWidget*>{form->Label3, form->Label4, form->Label5, form->Edit1,
                                                    form->Button3, form->Button4})
    EXPECT_EQ(w->parentWidget(), form->Panel2) << qPrintable(w->objectName());
  // The form has not been shown yet, so isVisible would be false for both panels. isHidden tells
  // which one will stay away when the form appears.
  EXPECT_TRUE(form->Panel2->isHidden());
  EXPECT_FALSE(form->Panel1->isHidden());
  EXPECT_EQ(form->Panel1->frameShape(), QFrame::NoFrame);

  // Tab pairs: lime for serial, yellow for network, grey for the other side.
  const struct {
    QLabel* l;
    QString text;
    QColor colour;
  } tabs[] = {
      {form->Label1, "serial", QColor(0, 255, 0)},
      {form->Label2, "network", QColor(128, 128, 128)},
      {form->Label3, "serial", QColor(128, 128, 128)},
      {form->Label4, "network", QColor(255, 255, 0)},
  };
  for (const auto& t : tabs) {
    EXPECT_EQ(t.l->text(), t.text);
    EXPECT_EQ(Background(t.l), t.colour) << qPrintable(t.l->objectName());
    EXPECT_TRUE(t.l->autoFillBackground());
    EXPECT_EQ(t.l->alignment(), Qt::AlignCenter);
  }
  EXPECT_EQ(form->Label5->text(), "enter <host>:<port>");
  EXPECT_TRUE(form->Label5->alignment() & Qt::AlignVCenter);
  for (QPushButton* b : {form->Button1, form->Button3}) EXPECT_EQ(b->text(), "OK");
  for (QPushButton* b : {form->Button2, form->Button4}) EXPECT_EQ(b->text(), "Cancel");

  EXPECT_FALSE(form->ComboBox1->isEditable());
  EXPECT_FALSE(form->ComboBox2->isEditable());
  EXPECT_EQ(Items(form->ComboBox2), QStringList({"300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                                                 "38400", "57600", "76800", "115200", "230400", "460800", "921600"}));
  EXPECT_EQ(form->ComboBox2->currentText(), "38400");
}

TEST_F(ConnectDialog, TabOrderRunsThroughTheSerialSideThenTheNetworkSide) {
  std::vector<QWidget*> order;
  QWidget* w = form->Button1;
  // The focus chain is a ring through all the form's widgets, hidden ones included, so both sides
  // turn up without being shown. Labels and panels drop out by focus policy. The limit of 30 ends
  // the walk if the ring brings more tab stops than expected.
  do {
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
    w = w->nextInFocusChain();
  } while (w != form->Button1 && order.size() < 30);
  const std::vector<QWidget*> expected = {form->Button1,
                                          form->Button2,
                                          form->ComboBox1,
                                          form->ComboBox2,
                                          form->SerialLine.lineEnds,
                                          form->SerialLine.enter,
                                          form->SerialLine.echo,
                                          form->SerialLine.dataBits,
                                          form->SerialLine.parity,
                                          form->SerialLine.stopBits,
                                          form->SerialLine.flow,
                                          form->Button3,
                                          form->Button4,
                                          form->Edit1,
                                          form->NetworkLine.lineEnds,
                                          form->NetworkLine.enter,
                                          form->NetworkLine.echo};
  EXPECT_EQ(order, expected);
}

TEST_F(ConnectDialog, FillPortListSelectsThePortAndTheBaud) {
  PtyPair pty;
  REQUIRE_PTY(pty);
  const struct {
    QString port, baud;
    QStringList items;
    QString port_chosen, baud_chosen;
  } cases[] = {
      {"ttyUSB0", "115200", {"ttyACM0", "ttyS0", "ttyUSB0"}, "ttyUSB0", "115200"},
      {"ttyusb0", "300", {"ttyACM0", "ttyS0", "ttyUSB0"}, "ttyACM0", "300"},         // exact case only
      {"ttyUSB9", "12345", {"ttyACM0", "ttyS0", "ttyUSB0"}, "ttyACM0", "38400"},     // not in the lists
      {pty.a(), "9600", {pty.a(), "ttyACM0", "ttyS0", "ttyUSB0"}, pty.a(), "9600"},  // a device of its own
  };
  for (const auto& c : cases) {
    // Starts each row from 300, so a result of 38400 for the unknown rate 12345 has to come from
    // the fallback and not from a selection left by the row before.
    form->ComboBox2->setCurrentIndex(0);
    EXPECT_TRUE(form->FillPortList(c.port, c.baud));
    EXPECT_EQ(Items(form->ComboBox1), c.items);
    EXPECT_EQ(form->ComboBox1->currentText(), c.port_chosen) << qPrintable(c.port);
    EXPECT_EQ(form->ComboBox2->currentText(), c.baud_chosen) << qPrintable(c.port);
  }
  // "_skip_" keeps the baud chosen.
  form->ComboBox2->setCurrentText("230400");
  EXPECT_TRUE(form->FillPortList("ttyS0", "_skip_"));
  EXPECT_EQ(form->ComboBox1->currentText(), "ttyS0");
  EXPECT_EQ(form->ComboBox2->currentText(), "230400");

  // With no ports the call returns false and empties the port list, yet it still applies the baud:
  // 230400 from above becomes 9600.
  Ports.clear();
  EXPECT_FALSE(form->FillPortList("ttyS0", "9600"));
  EXPECT_EQ(form->ComboBox1->count(), 0);
  EXPECT_EQ(form->ComboBox1->currentText(), "");
  EXPECT_EQ(form->ComboBox2->currentText(), "9600");
}

TEST_F(ConnectDialog, OpensOnTheSerialSideWhenThereArePortsElseOnTheNetworkSide) {
  for (bool ports : {true, false}) {
    if (!ports) Ports.clear();
    QString serial = "ttyS0:9600", network = "127.0.0.1:2323";
    // The expectations sit inside a queued step; this flag proves that the step really ran.
    bool checked = false;
    Run(serial, network, {[&] {
          checked = true;
          EXPECT_TRUE(form->isVisible());
          // Only one panel is on screen at a time, so the form shrinks to one panel's width and to
          // the height of the side shown. Panel2 moves from x = 208 to 0 to fit.
          EXPECT_EQ(form->size(), QSize(195, ports ? 268 : 220));
          EXPECT_EQ(form->Panel2->pos(), QPoint(0, 0));
          EXPECT_EQ(form->Panel1->isVisible(), ports);
          EXPECT_EQ(form->Panel2->isVisible(), !ports);
          // The cast gives both branches of the conditional a common type; a button pointer and a
          // line edit pointer have none by themselves.
          EXPECT_EQ(form->focusWidget(), ports ? static_cast<QWidget*>(form->Button1) : form->Edit1);
          EXPECT_EQ(form->Edit1->text(), "127.0.0.1:2323");
          // The whole entry is selected, so typing replaces it. When the network side is asked
          // for, as in the next test, nothing is selected and typing adds to the entry.
          EXPECT_EQ(form->Edit1->selectedText(), "127.0.0.1:2323");
          if (ports) {
            EXPECT_EQ(form->ComboBox1->currentText(), "ttyS0");
            EXPECT_EQ(form->ComboBox2->currentText(), "9600");
          }
          form->reject();
        }});
    EXPECT_TRUE(checked);
  }
}

// After a network entry that did not connect (a /N without its port): the
// network side, whatever ports there are, the entry as typed with the
// cursor at its end, ready to be completed.
TEST_F(ConnectDialog, OpensOnTheNetworkSideWithTheEntryToComplete) {
  QString serial = "ttyS0:9600", network = "127.0.0.1";
  const int result = Run(serial, network, {[&] {
                           EXPECT_FALSE(form->Panel1->isVisible());
                           EXPECT_TRUE(form->Panel2->isVisible());
                           EXPECT_EQ(form->focusWidget(), form->Edit1);
                           QCoreApplication::processEvents();  // the window's own focus arrives
                           EXPECT_EQ(form->Edit1->selectedText(), "");
                           EXPECT_EQ(form->Edit1->cursorPosition(), 9);
                           form->Edit1->insert(":2323");  // typed at the cursor
                           SendKey(form->Edit1, Qt::Key_Return, "\r");
                         }},
                         true);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(network, "127.0.0.1:2323");
  EXPECT_EQ(serial, "ttyS0:9600");
  // The serial side is a click away, with its lists filled.
  Run(serial, network, {[&] {
        Click(form->Label3);
        EXPECT_TRUE(form->Panel1->isVisible());
        EXPECT_EQ(form->ComboBox1->currentText(), "ttyS0");
        form->reject();
      }},
      true);
}

TEST_F(ConnectDialog, ResultsAndEntries) {
  // Result 1 means serial, 2 network and 0 no choice. Only the string of the chosen side is
  // rewritten; a cancelled dialog leaves both as they came in. Every row starts with the network
  // entry "h:1".
  const struct {
    const char* what;
    QString serialIn;
    std::function<void(TForm3*)> act;
    int result;
    QString serialOut, networkOut;
  } cases[] = {
      {"serial OK", "ttyUSB0:115200", [](TForm3* f) { f->Button1->click(); }, 1, "ttyUSB0:115200", "h:1"},
      {"baud outside the list", "ttyUSB0:12345", [](TForm3* f) { f->Button1->click(); }, 1, "ttyUSB0:38400", "h:1"},
      {"no baud", "ttyS0", [](TForm3* f) { f->Button1->click(); }, 1, "ttyS0:38400", "h:1"},
      {"port gone", "ttyUSB3:300", [](TForm3* f) { f->Button1->click(); }, 1, "ttyACM0:300", "h:1"},
      {"chosen in the lists", "ttyS0:300",
       [](TForm3* f) {
         // These lists are not editable, so setCurrentText selects the matching entry; a text that
         // is not in the list would change nothing.
         f->ComboBox1->setCurrentText("ttyUSB0");
         f->ComboBox2->setCurrentText("57600");
         f->Button1->click();
       },
       1, "ttyUSB0:57600", "h:1"},
      {"network by Enter", "ttyS0:300",
       [](TForm3* f) {
         Click(f->Label2);
         EXPECT_TRUE(f->Panel2->isVisible());
         EXPECT_FALSE(f->Panel1->isVisible());
         EXPECT_EQ(f->focusWidget(), f->Edit1);
         f->Edit1->setText("127.0.0.1:2323");
         SendKey(f->Edit1, Qt::Key_Return, "\r");
       },
       2, "ttyS0:300", "127.0.0.1:2323"},
      // Enter in a list is the OK button's, even after Cancel had the focus.
      {"serial by Enter in the port list", "ttyS0:300",
       [](TForm3* f) {
         // An auto-default button becomes the dialog's default when it gets the focus. The detour
         // over Cancel checks that the default returns to OK, since otherwise Enter would give 0
         // instead of 1.
         f->Button2->setFocus();
         f->ComboBox1->setFocus();
         f->ComboBox1->setCurrentText("ttyUSB0");
         SendKey(f->ComboBox1, Qt::Key_Return, "\r");
       },
       1, "ttyUSB0:300", "h:1"},
      {"serial by Enter in the baud list", "ttyS0:300",
       [](TForm3* f) {
         f->Button2->setFocus();
         f->ComboBox2->setFocus();
         f->ComboBox2->setCurrentText("9600");
         SendKey(f->ComboBox2, Qt::Key_Enter, "\r");
       },
       1, "ttyS0:9600", "h:1"},
      {"network by OK", "ttyS0:300",
       [](TForm3* f) {
         f->Label2Click();
         f->Edit1->setText("localhost:23");
         f->Button3->click();
       },
       2, "ttyS0:300", "localhost:23"},
      {"Cancel", "ttyS0:300",
       [](TForm3* f) {
         f->ComboBox2->setCurrentText("300");
         f->Button2->click();
       },
       0, "ttyS0:300", "h:1"},
      {"Esc", "ttyS0:300",
       [](TForm3* f) {
         f->Label2Click();
         f->Edit1->setText("changed:1");
         SendKey(f->Edit1, Qt::Key_Escape, "\x1b");
       },
       0, "ttyS0:300", "h:1"},
      {"Cancel on the network side", "ttyS0:300",
       [](TForm3* f) {
         f->Label2Click();
         f->Edit1->setText("changed:1");
         f->Button4->click();
       },
       0, "ttyS0:300", "h:1"},
      {"ports gone while open: incomplete", "ttyS0:300",
       [](TForm3* f) {
         // Refilling the list now leaves no port to choose. OK then joins an empty port and the
         // baud to ":300", and the result is 0 although the serial string was rewritten.
         Ports.clear();
         f->ComboBox1DropDown();
         f->Button1->click();
       },
       0, ":300", "h:1"},
  };
  for (const auto& c : cases) {
    // One form serves all rows, so each row also runs on what the earlier ones left in the
    // widgets. The ports are set anew because a row may clear them.
    Ports = {"ttyUSB0", "ttyS0", "ttyACM0"};
    QString serial = c.serialIn, network = "h:1";
    const auto act = c.act;
    EXPECT_EQ(Run(serial, network, {[this, act] { act(form); }}), c.result) << c.what;
    EXPECT_EQ(serial, c.serialOut) << c.what;
    EXPECT_EQ(network, c.networkOut) << c.what;
    EXPECT_FALSE(form->isVisible()) << c.what;
  }
}

TEST_F(ConnectDialog, SerialTabWithoutPortsSaysSoAndStaysOnTheNetworkSide) {
  Ports.clear();
  QString serial = "", network = "127.0.0.1:1";
  const int result = Run(serial, network,
                         {[&] {
                            // A failed ASSERT leaves only this lambda; the next step still runs.
                            ASSERT_TRUE(form->Panel2->isVisible());
                            Click(form->Label3);
                          },
                          [&] {
                            EXPECT_EQ(Shown, std::vector<QString>{"No Serial Ports Found"});
                            EXPECT_TRUE(form->isVisible());
                            EXPECT_TRUE(form->Panel2->isVisible());
                            EXPECT_FALSE(form->Panel1->isVisible());
                            // The ports arrive: the serial tab now switches.
                            Ports = {"ttyUSB0"};
                            form->Label3Click();
                            EXPECT_TRUE(form->Panel1->isVisible());
                            EXPECT_FALSE(form->Panel2->isVisible());
                            EXPECT_EQ(form->focusWidget(), form->Button1);
                            EXPECT_EQ(form->ComboBox1->currentText(), "ttyUSB0");
                            form->Button1->click();
                          }});
  EXPECT_EQ(result, 1);
  // The entry came in empty, so the baud is the default 38400.
  EXPECT_EQ(serial, "ttyUSB0:38400");
  // Still one message: the second try found a port and switched without complaint.
  EXPECT_EQ(Shown.size(), 1u);
}

TEST_F(ConnectDialog, OpeningThePortListShowsThePortsPresentNow) {
  Ports = {"ttyS0", "ttyUSB0"};
  QString serial = "ttyUSB0:115200", network;
  Run(serial, network, {[&] {
        Ports = {"ttyACM0", "ttyS0", "ttyUSB0"};
        form->ComboBox2->setCurrentText("9600");
        form->ComboBox1->showPopup();
        EXPECT_EQ(Items(form->ComboBox1), QStringList({"ttyACM0", "ttyS0", "ttyUSB0"}));
        // The choice is kept by name, not by position: ttyUSB0 moves from index 1 to index 2 when
        // ttyACM0 appears.
        EXPECT_EQ(form->ComboBox1->currentText(), "ttyUSB0");
        form->ComboBox1->hidePopup();
        // The chosen port unplugged: the first one is chosen.
        Ports = {"ttyACM0", "ttyS0"};
        form->ComboBox1->showPopup();
        EXPECT_EQ(form->ComboBox1->currentText(), "ttyACM0");
        // The baud picked before the first popup survives both refills of the port list.
        EXPECT_EQ(form->ComboBox2->currentText(), "9600");
        form->ComboBox1->hidePopup();
        form->Button1->click();
      }});
  EXPECT_EQ(serial, "ttyACM0:9600");
}

TEST_F(ConnectDialog, InstalledDialogServesTheConnectCommand) {
  InstallWindow();
  // Set again after InstallWindow, so messages are recorded whatever hooks that call installs.
  Window.ShowMessage = RecordMessage;
  Links.SocketOpen = FakeSocketOpen;
  SocketOpens.clear();
  Ports.clear();
  int asked = 0;
  // The attempt fails (no link comes up), so the dialog comes back.
  Queue({[&] {
           ++asked;
           form->Edit1->setText("127.0.0.1:4000");
           form->Button3->click();
         },
         [&] {
           ++asked;
           EXPECT_EQ(form->Edit1->text(), "127.0.0.1:4000");
           form->reject();
         }},
        0);
  RunConnectCommand(true);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(SocketOpens, (std::vector<std::pair<QString, int>>{{"127.0.0.1", 4000}}));
  EXPECT_EQ(LinkState, LinkOffline);
}

TEST_F(ConnectDialog, InstalledInputBoxShowsTheEntryAndReturnsTheEdit) {
  InstallWindow();
  Window.ShowMessage = RecordMessage;
  ASSERT_NE(Window.InputBox, nullptr);
  for (bool ok : {true, false}) {
    QString title, prompt, shown;
    // InputBox blocks in its own modal loop, so the timer is set first and finds the box as the
    // active modal widget. The captured locals outlive it, because InputBox returns only after the
    // box has closed.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      prompt = box->labelText();
      shown = box->textValue();
      box->setTextValue("ttyACM0:9600");
      if (ok) box->accept();
      else box->reject();
    });
    QString text = "ttyUSB0:115200";
    EXPECT_EQ(Window.InputBox("CONNECT", "enter <port>:<baud>", text), ok);
    EXPECT_EQ(title, "CONNECT");
    EXPECT_EQ(prompt, "enter <port>:<baud>");
    EXPECT_EQ(shown, "ttyUSB0:115200");
    // The box's text is changed in both passes, but only accepting copies it back; after a reject
    // the caller's string is untouched.
    EXPECT_EQ(text, ok ? "ttyACM0:9600" : "ttyUSB0:115200");
  }
}

}  // namespace
