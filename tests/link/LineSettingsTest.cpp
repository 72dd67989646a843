// Line settings: the entry syntax and the port's settings text, the stored
// values, the received line ends through the drain, Enter and local echo
// through the keyboard, and the connect command carrying them to the link.
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "input/Keyboard.h"
#include "link/ConnectCommand.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A screen row as text, trailing blanks cut.
QString Row(int row) {
  // Rows count from 1 and lie one after another in ScreenChars, so row 2 starts at offset
  // ScreenCols. The bytes are copied, and cutting the blanks leaves the screen as it is.
  QByteArray r(reinterpret_cast<const char*>(ScreenChars + (row - 1) * ScreenCols), ScreenCols);
  while (r.endsWith(' ')) r.chop(1);
  return QString::fromLatin1(r);
}

// Takes the way of received data, through the ring and the drain, because the line ends are mapped
// in the drain; writing to the screen directly would pass that by.
void Received(const QByteArray& bytes) {
  RingPutBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
  DrainRing(-1);
}

// Framing and flow keep their defaults; a test that needs others sets them on the result.
LineSettings With(RxLineEnds ends, EnterSends enter = EnterSends::Cr, bool echo = false) {
  LineSettings s;
  s.rxEnds = ends;
  s.enter = enter;
  s.localEcho = echo;
  return s;
}

// Begins and ends with cleared settings and reset state, because the tests compare stored values
// and even the whole settings file.
class LineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSettingsStore();
    ClearSettingsKey();
    InstallLinks();
    ResetAll();
  }
  void TearDown() override {
    ResetAll();
    ClearSettingsKey();
  }
};

TEST_F(LineSettingsTest, FramingAndFlowTexts) {
  // Accepted are 5 to 8 data bits, one of the parity letters N, E, O, M and S in either case, and
  // 1 or 2 stop bits, with nothing after them. The empty text stands for 8N1.
  const struct {
    QString text;
    bool ok;
    SerialFraming framing;
  } framings[] = {
      {"", true, {8, 'N', 1}},    {"8N1", true, {8, 'N', 1}}, {"7E1", true, {7, 'E', 1}}, {"8n2", true, {8, 'N', 2}},
      {"5O1", true, {5, 'O', 1}}, {"6M2", true, {6, 'M', 2}}, {"7s1", true, {7, 'S', 1}}, {"9N1", false, {}},
      {"4N1", false, {}},         {"8X1", false, {}},         {"8N3", false, {}},         {"8N", false, {}},
      {"8N11", false, {}},        {"8N1.5", false, {}},
  };
  for (const auto& c : framings) {
    // A start value that no row expects, so a parse that returned true without setting the framing
    // would be caught, above all for the empty text.
    SerialFraming f{5, 'S', 2};
    EXPECT_EQ(ParseFraming(c.text, f), c.ok) << qPrintable(c.text);
    if (c.ok) {
      EXPECT_EQ(f, c.framing) << qPrintable(c.text);
      // The way back gives the full form in upper case: "8n2" returns as "8N2" and the empty text
      // as "8N1".
      EXPECT_EQ(FramingText(f), c.text.isEmpty() ? QString("8N1") : c.text.toUpper());
    }
  }
  const struct {
    QString text;
    bool ok;
    FlowControl flow;
  } flows[] = {{"", true, FlowControl::None},         {"none", true, FlowControl::None},
               {"rtscts", true, FlowControl::RtsCts}, {"XONXOFF", true, FlowControl::XonXoff},
               {"rts", false, FlowControl::None},     {"hardware", false, FlowControl::None}};
  for (const auto& c : flows) {
    // Starts away from None, so the empty text and "none" have to set the value and cannot just
    // leave it.
    FlowControl f = FlowControl::RtsCts;
    EXPECT_EQ(ParseFlow(c.text, f), c.ok) << qPrintable(c.text);
    if (c.ok) {
      EXPECT_EQ(f, c.flow) << qPrintable(c.text);
    }
  }
}

TEST_F(LineSettingsTest, SerialEntriesGrowByTwoOptionalFields) {
  // The fields are port, baud, framing and flow. An empty framing field keeps the default, which
  // lets "ttyUSB0:115200::xonxoff" name a flow alone. "ttyUSB0:9600:1" fails because its third
  // field is no framing, and a fifth field is refused.
  const struct {
    QString entry;
    bool ok;
    QString port, baud;
    SerialFraming framing;
    FlowControl flow;
  } cases[] = {
      {"ttyUSB0", true, "ttyUSB0", "", {}, FlowControl::None},
      {"ttyUSB0:115200", true, "ttyUSB0", "115200", {}, FlowControl::None},
      {"ttyUSB0:115200:7E1:rtscts", true, "ttyUSB0", "115200", {7, 'E', 1}, FlowControl::RtsCts},
      {"ttyUSB0:9600:8N2", true, "ttyUSB0", "9600", {8, 'N', 2}, FlowControl::None},
      {"ttyUSB0:115200::xonxoff", true, "ttyUSB0", "115200", {}, FlowControl::XonXoff},
      {"ttyUSB0:9600:1", false, "", "", {}, FlowControl::None},
      {"ttyUSB0:9600:7E1:cts", false, "", "", {}, FlowControl::None},
      {"ttyUSB0:9600:7E1:none:x", false, "", "", {}, FlowControl::None},
      {":9600:7E1", false, "", "", {}, FlowControl::None},
  };
  for (const auto& c : cases) {
    SerialEntryParts p;
    EXPECT_EQ(ParseSerialEntry(c.entry, p), c.ok) << qPrintable(c.entry);
    // After a refusal the parts are not looked at, so nothing here promises what they hold.
    if (!c.ok) continue;
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.baud, c.baud);
    EXPECT_EQ(p.framing, c.framing) << qPrintable(c.entry);
    EXPECT_EQ(p.flow, c.flow) << qPrintable(c.entry);
    // With a baud, the entry must come back from its parts unchanged. Defaults are not spelled
    // out: "ttyUSB0:115200" gains no "8N1", and a flow alone keeps the empty field before it.
    if (!c.baud.isEmpty()) {
      EXPECT_EQ(SerialEntryText(p.port, p.baud, p.framing, p.flow), c.entry);
    }
  }
}

TEST_F(LineSettingsTest, SettingsTextAtTheDefaultsIsTodaysAndSpellsFlowAsBuildCommDcb) {
  // Framing and flow left out mean 8N1 and None, and None adds nothing after the stop bits.
  EXPECT_EQ(SerialSettingsText("38400"), "baud=38400 parity=n data=8 stop=1");
  EXPECT_EQ(SerialSettingsText("115200", {7, 'E', 1}, FlowControl::RtsCts),
            "baud=115200 parity=e data=7 stop=1 octs=on rts=hs");
  EXPECT_EQ(SerialSettingsText("9600", {8, 'N', 2}, FlowControl::XonXoff), "baud=9600 parity=n data=8 stop=2 xon=on");
}

TEST_F(LineSettingsTest, DefaultsAreNotStoredAndOthersComeBack) {
  const QString file = SettingsFileName();
  WriteSettingString("CommPort", "ttyS0:9600");
  // Reading inside a lambda closes the file before the writes that follow.
  const QByteArray before = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // Writing the defaults on both sides must leave no trace in the file.
  for (int side : {0, 1}) WriteStoredLineSettings(side, LineSettings{});
  RememberSerialEntry("ttyS0:9600");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // LastUsed is the one line that remembering a plain entry may add. With it cut out, the file
    // must equal the earlier one byte for byte.
    EXPECT_EQ(f.readAll().replace("LastUsed=i:1\n", ""), before);
  }
  LineSettings serial = With(RxLineEnds::CrAlsoFeeds, EnterSends::CrLf, true);
  // These two belong to the serial side; the network side below is stored with its framing and
  // flow at the defaults.
  serial.framing = {7, 'E', 1};
  serial.flow = FlowControl::RtsCts;
  WriteStoredLineSettings(0, serial);
  WriteStoredLineSettings(1, With(RxLineEnds::LfAlsoReturns, EnterSends::Lf));
  EXPECT_EQ(ReadStoredLineSettings(0), serial);
  EXPECT_EQ(ReadStoredLineSettings(1), With(RxLineEnds::LfAlsoReturns, EnterSends::Lf));
  EXPECT_EQ(ReadSettingString("SerialFraming"), "7E1");
  EXPECT_EQ(ReadSettingString("SerialFlow"), "rtscts");
  // CommPort keeps its shape; the entry's extension goes to its own values.
  RememberSerialEntry("ttyUSB0:115200:8N2:xonxoff");
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:115200");
  EXPECT_EQ(ReadSettingString("SerialFraming"), "8N2");
  EXPECT_EQ(ReadSettingString("SerialFlow"), "xonxoff");
  RememberSerialEntry("ttyUSB0:115200");
  // An entry without framing and flow means the defaults, so the values stored from the entry
  // before it are removed, not kept.
  EXPECT_FALSE(ReadSettingString("SerialFraming").has_value());
  EXPECT_FALSE(ReadSettingString("SerialFlow").has_value());
  EXPECT_EQ(ReadStoredLineSettings(0).rxEnds, RxLineEnds::CrAlsoFeeds);  // the side's own choice stays
  // Hand-edited nonsense reads as the defaults.
  WriteSettingInt("NetworkLineEnds", 7);
  WriteSettingString("SerialFraming", "9Q9");
  EXPECT_EQ(ReadStoredLineSettings(1).rxEnds, RxLineEnds::AsTheyCome);
  EXPECT_EQ(ReadStoredLineSettings(0).framing, SerialFraming{});
}

TEST_F(LineSettingsTest, ReceivedLineEndsMapInTheDrainOnly) {
  // A board that ends lines with LF alone, one with CR alone, one with CR LF.
  const QByteArray input = "ab\ncd\ref\r\ngh";
  // As they come, the LF after "ab" leaves the column, so "cd" stands at columns 3 and 4; the CR
  // then lets "ef" fill columns 1 and 2, giving "efcd". With CrAlsoFeeds the CR LF moves down
  // twice, once for the CR and once for the LF, which leaves row 4 blank and puts "gh" on row 5.
  const struct {
    RxLineEnds ends;
    QStringList rows;
    int col, row;
  } cases[] = {
      {RxLineEnds::AsTheyCome, {"ab", "efcd", "gh"}, 3, 3},   // the staircase and the overwrite
      {RxLineEnds::LfAlsoReturns, {"ab", "ef", "gh"}, 3, 3},  // cd then ef over it; CR LF stays one line step
      {RxLineEnds::CrAlsoFeeds, {"ab", "  cd", "ef", "", "gh"}, 3, 5},
  };
  for (const auto& c : cases) {
    ResetAll();
    // Applied after the reset, so each row starts on an empty screen with its own mapping in
    // force.
    UseLineSettings(With(c.ends));
    Received(input);
    QStringList rows;
    for (int r = 1; r <= int(c.rows.size()); ++r) rows << Row(r);
    EXPECT_EQ(rows, c.rows) << int(c.ends);
    EXPECT_EQ(CursorCol, c.col) << int(c.ends);
    EXPECT_EQ(CursorRow, c.row) << int(c.ends);
  }
  // Inside a graphics command line and a sequence nothing is mapped: the
  // DLE line still ends at its CR, and the text after it is where it was.
  ResetAll();
  UseLineSettings(With(RxLineEnds::CrAlsoFeeds));
  Received(
      "\x10"
      "LINE 0 0 9 9\rX\x1b[2;5HY");
  // Had the CR that ends the DLE line also fed, X would be on row 2. The sequence then goes to row
  // 2, column 5, hence the four blanks before the Y.
  EXPECT_EQ(Row(1), "X");
  EXPECT_EQ(Row(2), "    Y");
}

TEST_F(LineSettingsTest, LfAlsoReturnsCorrectsTheStaircaseOfTheCases) {
  ResetAll();
  UseLineSettings(With(RxLineEnds::LfAlsoReturns));
  // Unmapped, "two" would start at column 4, where "one" ended. The final LF returns as well,
  // which is why the cursor ends in column 1.
  Received("one\ntwo\nthree\n");
  EXPECT_EQ(Row(1), "one");
  EXPECT_EQ(Row(2), "two");
  EXPECT_EQ(Row(3), "three");
  EXPECT_EQ(CursorCol, 1);
}

TEST_F(LineSettingsTest, EnterSendsAndLocalEchoThroughTheKeyboard) {
  // The echo of Enter does not follow the bytes sent: with Cr the host gets a lone CR, but the
  // screen gets CR LF so that the next line starts below.
  const struct {
    EnterSends enter;
    bool echo;
    QByteArray host, screen;
  } cases[] = {
      {EnterSends::Cr, false, "a\r", ""},         {EnterSends::Lf, false, "a\n", ""},
      {EnterSends::CrLf, false, "a\r\n", ""},     {EnterSends::Cr, true, "a\r", "a\r\n"},
      {EnterSends::CrLf, true, "a\r\n", "a\r\n"},
  };
  for (const auto& c : cases) {
    ResetAll();
    // Typed keys go to the host only with a link up; offline they would go to the screen, as the
    // end of this test shows.
    LinkState = LinkNetwork;
    UseLineSettings(With(RxLineEnds::AsTheyCome, c.enter, c.echo));
    KeyResult a = KeyPressed(Qt::Key_A, Qt::NoModifier, "a");
    const KeyResult enter = KeyPressed(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(a.toHost + enter.toHost, c.host) << int(c.enter) << c.echo;
    EXPECT_EQ(a.toScreen + enter.toScreen, c.screen) << int(c.enter) << c.echo;
    // The other ways to a CR or a line end keep their bytes.
    EXPECT_EQ(KeyPressed(Qt::Key_M, Qt::ControlModifier, "\r").toHost, "\r");
    // Neither this nor the Ctrl form follows the Enter setting: Alt+Enter gives CR LF and
    // Ctrl+Enter gives LF in every row of the table.
    EXPECT_EQ(KeyPressed(Qt::Key_Return, Qt::AltModifier, "").toHost, "\r\n");
    EXPECT_EQ(KeyPressed(Qt::Key_Return, Qt::ControlModifier, "").toHost, "\n");
    // The keypad's Enter is Enter.
    EXPECT_EQ(KeyPressed(Qt::Key_Enter, Qt::KeypadModifier, "\r").toHost, EnterBytes());
  }
  // Offline the typed text is shown as it always was, whatever the settings.
  ResetAll();
  UseLineSettings(With(RxLineEnds::AsTheyCome, EnterSends::CrLf, true));
  const KeyResult offline = KeyPressed(Qt::Key_Return, Qt::NoModifier, "\r");
  // A lone CR, although both the CrLf choice and the echo are on; an echo online would have been
  // CR LF.
  EXPECT_EQ(offline.toScreen, "\r");
  EXPECT_TRUE(offline.toHost.isEmpty());
  // Echo reaches the screen through DeliverKey.
  LinkState = LinkNetwork;
  // The echo setting from the offline part is still in force. KeyPressed just returns the bytes,
  // and DeliverKey is what puts them on the screen.
  DeliverKey(KeyPressed(Qt::Key_H, Qt::NoModifier, "h"));
  DeliverKey(KeyPressed(Qt::Key_I, Qt::NoModifier, "i"));
  EXPECT_EQ(Row(1), "hi");
}

// The connect command with fakes for the rooms: which settings text opens
// the port, and what the link then runs with.
std::vector<std::pair<QString, QString>> Opens;
// This open succeeds for any name, so a test sees one attempt per run and no second dialog.
void FakeSerialOpen(const QString& name, const QString& settings) {
  Opens.emplace_back(name, settings);
  LinkState = LinkSerial;
}
void FakeSocketOpen(const QString&, int) { LinkState = LinkNetwork; }
QStringList FakePorts() { return {"ttyS0", "ttyUSB0"}; }
// Index 0 is the serial side and 1 the network side, as in the stored line settings.
LineSettings DialogChoice[2];
int DialogMode = 0;
// Checks that the serial side is offered as stored, then chooses for both sides whatever the mode
// is, so the command itself has to apply the side that the returned mode names.
int FakeDialog(QString& serial, QString& network, bool) {
  EXPECT_EQ(OfferedLineSettings(0), ReadStoredLineSettings(0));
  ChooseLineSettings(0, DialogChoice[0]);
  ChooseLineSettings(1, DialogChoice[1]);
  serial = "ttyUSB0:57600";
  network = "127.0.0.1:23";
  return DialogMode;
}

TEST_F(LineSettingsTest, TheConnectCommandOpensWithTheEntrysFramingAndRemembersIt) {
  Links.PortNames = FakePorts;
  Links.SerialOpen = FakeSerialOpen;
  Links.SocketOpen = FakeSocketOpen;
  Window.ConnectDialog = FakeDialog;
  const struct {
    QString target, settings;
    QString framing, flow;  // stored afterwards; empty: not stored
  } cases[] = {
      {"ttyUSB0:115200", "baud=115200 parity=n data=8 stop=1", "", ""},
      {"ttyUSB0", "baud=38400 parity=n data=8 stop=1", "", ""},
      {"ttyUSB0:115200:7E1:rtscts", "baud=115200 parity=e data=7 stop=1 octs=on rts=hs", "7E1", "rtscts"},
      {"ttyUSB0:9600:8N2", "baud=9600 parity=n data=8 stop=2", "8N2", ""},
      {"ttyUSB0:115200::xonxoff", "baud=115200 parity=n data=8 stop=1 xon=on", "", "xonxoff"},
  };
  // The settings are not cleared between rows. That makes the 8N2 row check that the rtscts stored
  // by the row before it is gone again.
  for (const auto& c : cases) {
    Opens.clear();
    // The previous row left the link up, and the command would hang up instead of opening.
    LinkState = LinkOffline;
    AutoConnect = 1;
    AutoConnectTarget = c.target;
    RunConnectCommand(false);
    ASSERT_EQ(Opens.size(), 1u) << qPrintable(c.target);
    EXPECT_EQ(Opens[0].first, "ttyUSB0");
    EXPECT_EQ(Opens[0].second, c.settings) << qPrintable(c.target);
    // Only the first two fields belong in CommPort: "ttyUSB0:115200:7E1:rtscts" is stored as
    // "ttyUSB0:115200", and "ttyUSB0" gets the default baud.
    EXPECT_EQ(ReadSettingString("CommPort"), c.target.section(':', 0, 1) + (c.target.contains(':') ? "" : ":38400"));
    EXPECT_EQ(ReadSettingString("SerialFraming").value_or(""), c.framing) << qPrintable(c.target);
    EXPECT_EQ(ReadSettingString("SerialFlow").value_or(""), c.flow) << qPrintable(c.target);
    // The link must run with the framing it was opened with; an empty column means that 8N1 is
    // active without being stored.
    EXPECT_EQ(FramingText(ActiveLine.framing), c.framing.isEmpty() ? "8N1" : c.framing);
  }
  // Alt+Space on the remembered link takes the stored framing along.
  RememberSerialEntry("ttyUSB0:19200:7O2");
  LinkState = LinkOffline;
  Opens.clear();
  // Remembering the entry also set LastUsed to serial, so this call reopens the port without
  // asking.
  RunConnectCommand(false);
  ASSERT_EQ(Opens.size(), 1u);
  EXPECT_EQ(Opens[0].second, "baud=19200 parity=o data=7 stop=2");

  // The dialog's groups: each side's choice opens and is stored with it.
  DialogChoice[0] = With(RxLineEnds::LfAlsoReturns, EnterSends::CrLf, true);
  DialogChoice[0].framing = {7, 'E', 1};
  DialogChoice[1] = With(RxLineEnds::CrAlsoFeeds, EnterSends::Lf);
  DialogMode = 1;
  LinkState = LinkOffline;
  Opens.clear();
  RunConnectCommand(true);
  ASSERT_EQ(Opens.size(), 1u);
  // The dialog's entry is just "ttyUSB0:57600", so the 7E1 here can only come from the choice made
  // for the serial side.
  EXPECT_EQ(Opens[0].second, "baud=57600 parity=e data=7 stop=1");
  EXPECT_EQ(ActiveLine, DialogChoice[0]);
  EXPECT_EQ(ReadStoredLineSettings(0), DialogChoice[0]);
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:57600");
  DialogMode = 2;
  // The serial link has to be down before the command will ask again.
  LinkState = LinkOffline;
  RunConnectCommand(true);
  EXPECT_EQ(LinkState, LinkNetwork);
  EXPECT_EQ(ActiveLine, DialogChoice[1]);
  EXPECT_EQ(ReadStoredLineSettings(1), DialogChoice[1]);
  EXPECT_EQ(ReadStoredLineSettings(0), DialogChoice[0]);  // the other side's stay
}

}  // namespace

namespace {

// The "line settings" item: the box's answer, and what the port took.
LineSettings BoxAnswer;
// Handed over on a serial link only; a network link has no baud to change.
QString BoxBaud;
// False plays a cancelled box.
bool BoxOk = true;
int BoxCalls = 0;
// Expects to be given the settings in force and to be told whether the link is serial. On Cancel
// it returns before touching either reference, so the caller keeps what it passed in.
bool FakeLineBox(LineSettings& s, QString& baud, bool serial) {
  ++BoxCalls;
  EXPECT_EQ(s, ActiveLine);
  EXPECT_EQ(serial, LinkState == LinkSerial);
  if (!BoxOk) return false;
  s = BoxAnswer;
  if (serial) baud = BoxBaud;
  return true;
}
QStringList Reconfigured;
// False plays a port that refuses the new settings.
bool PortTakes = true;
bool FakeReconfigure(const QString& settings) {
  Reconfigured << settings;
  return PortTakes;
}

TEST_F(LineSettingsTest, TheMenuItemChangesTheOpenLinkAndStoresItWithTheEntry) {
  Window.LineSettingsDialog = FakeLineBox;
  Links.SerialReconfigure = FakeReconfigure;
  // These records are at file scope and the fixture does not clear them, while the counts below
  // start from nothing.
  Reconfigured.clear();
  BoxCalls = 0;
  // Offline: nothing to change, no box.
  LineSettingsCommand();
  EXPECT_EQ(BoxCalls, 0);

  SetSerialLinkName("ttyUSB0", 115200);
  SetLinkState(LinkSerial);
  // Differs from the defaults in every field, so a field that was not applied or stored would
  // show.
  BoxAnswer = With(RxLineEnds::CrAlsoFeeds, EnterSends::Lf, true);
  BoxAnswer.framing = {8, 'N', 2};
  BoxAnswer.flow = FlowControl::XonXoff;
  BoxBaud = "9600";
  PortTakes = true;
  LineSettingsCommand();
  ASSERT_EQ(Reconfigured.size(), 1);
  EXPECT_EQ(Reconfigured[0], "baud=9600 parity=n data=8 stop=2 xon=on");
  EXPECT_EQ(ActiveLine, BoxAnswer);
  // The stored entry joins the name of the open link with the baud from the box, 9600, not the
  // 115200 it was opened with.
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:9600");
  EXPECT_EQ(ReadStoredLineSettings(0), BoxAnswer);

  // Only the line ends: the port is not touched.
  SetSerialLinkName("ttyUSB0", 9600);
  // The link is now named with 9600, the baud the box still answers, and framing and flow equal
  // the active ones. The line ends alone differ, so the count of reconfigurations stays at 1.
  BoxAnswer.rxEnds = RxLineEnds::AsTheyCome;
  LineSettingsCommand();
  EXPECT_EQ(Reconfigured.size(), 1);
  EXPECT_EQ(ActiveLine.rxEnds, RxLineEnds::AsTheyCome);

  // A framing the port refuses: the old one stays, a box says so.
  PortTakes = false;
  // Despite its name this holds the settings from before the refusal: its 8N2 is what must still
  // be active afterwards.
  LineSettings refused = BoxAnswer;
  BoxAnswer.framing = {7, 'E', 1};
  BoxBaud = "19200";
  LineSettingsCommand();
  // The port was asked, which makes the count 2, but after its refusal neither the new framing nor
  // the baud of 19200 is kept.
  EXPECT_EQ(Reconfigured.size(), 2);
  EXPECT_EQ(ActiveLine.framing, refused.framing);
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:9600");
  EXPECT_TRUE(PendingMessage.contains("did not take 19200 7E1")) << qPrintable(PendingMessage);

  // Cancelled: nothing changes.
  BoxOk = false;
  // BoxAnswer still holds the refused 7E1, so settings taken over in spite of Cancel would differ
  // from this copy.
  const LineSettings before = ActiveLine;
  LineSettingsCommand();
  EXPECT_EQ(ActiveLine, before);
  BoxOk = true;

  // A network link: line ends, Enter and echo only, on the network side.
  SetLinkState(LinkNetwork);
  BoxAnswer = With(RxLineEnds::LfAlsoReturns, EnterSends::CrLf, false);
  LineSettingsCommand();
  // Still 2 from the serial part: on a network link there is no port to reconfigure, and the
  // choice is stored under side 1.
  EXPECT_EQ(Reconfigured.size(), 2);
  EXPECT_EQ(ActiveLine, BoxAnswer);
  EXPECT_EQ(ReadStoredLineSettings(1), BoxAnswer);
}

}  // namespace
