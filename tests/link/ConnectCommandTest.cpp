/*
 * Runs the connect command against a machine made of fakes, so that which ports exist, which opens
 * succeed and what the user answers are all set by the test. A test fills those inputs, calls
 * RunConnectCommand, then reads back the recorded calls, LinkState and the stored settings. The
 * fakes report a successful open by changing LinkState, and that is how a run of failed attempts
 * comes to an end. All of this state lives at file scope, so the fixture empties it and hooks the
 * fakes in again before a test body runs.
 */
#include "SerialTestSupport.h"

#include "app/MsClock.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "link/SerialLink.h"
#include "services/Housekeeping.h"

#include <QFile>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace {

// The machine as the command sees it: ports present, which opens succeed,
// what the user answers; and every call the command made.
QStringList Ports;
QStringList SerialThatOpens;  // port names whose open succeeds
// Matched on the host alone: the port of an entry has no influence on whether the fake connection
// succeeds.
QStringList HostsThatConnect;
bool ShiftDown = false;

// A mode of 1 picks the serial entry and 2 the network entry; 0 is what FakeDialog returns for
// Cancel.
struct DialogAnswer {
  int mode;
  QString serial, network;  // the entries as the dialog leaves them
};
// Taken from the front, one per dialog. Once the queue is empty the dialog counts as cancelled, so
// a test needs no closing Cancel and a command that keeps asking still ends.
std::deque<DialogAnswer> DialogAnswers;
struct DialogCall {
  QString serial, network;  // as the dialog was given them
  bool networkSide = false;
};
std::vector<DialogCall> DialogCalls;

std::deque<std::optional<QString>> BoxAnswers;  // empty optional: Cancel
// The text is the one the box was opened with, not the answer.
struct BoxCall {
  QString caption, prompt, text;
};
std::vector<BoxCall> BoxCalls;

// Attempts in call order with the exact name and settings text, failed ones included.
std::vector<std::pair<QString, QString>> SerialOpens;
std::vector<std::pair<QString, int>> SocketOpens;
int SerialCloses = 0, SocketCloses = 0;

QStringList FakePorts() { return Ports; }
bool FakeShift() { return ShiftDown; }

// Records the entries before overwriting them, so DialogCalls shows what the command offered and
// not what the user typed. With no answer left it returns 0 and leaves both references as they
// were.
int FakeDialog(QString& serial, QString& network, bool networkSide) {
  DialogCalls.push_back({serial, network, networkSide});
  if (DialogAnswers.empty()) return 0;
  const DialogAnswer a = DialogAnswers.front();
  DialogAnswers.pop_front();
  serial = a.serial;
  network = a.network;
  return a.mode;
}

// Cancel comes about in two ways, through an empty queue or a queued empty optional; in both cases
// the text stays untouched. An answer is written back through the reference.
bool FakeBox(const QString& caption, const QString& prompt, QString& text) {
  BoxCalls.push_back({caption, prompt, text});
  // The test for an empty queue must come first, since front() on an empty deque is undefined.
  if (BoxAnswers.empty() || !BoxAnswers.front()) {
    // A queued Cancel is used up like an answer; otherwise it would cancel the following boxes
    // too.
    if (!BoxAnswers.empty()) BoxAnswers.pop_front();
    return false;
  }
  text = *BoxAnswers.front();
  BoxAnswers.pop_front();
  return true;
}

// The attempt is recorded before its outcome is decided. The name is compared with regard to case,
// so a test that opens "TTYUSB0" has to list that spelling.
void FakeSerialOpen(const QString& name, const QString& settings) {
  SerialOpens.emplace_back(name, settings);
  if (SerialThatOpens.contains(name)) LinkState = LinkSerial;
}
void FakeSocketOpen(const QString& host, int port) {
  SocketOpens.emplace_back(host, port);
  if (HostsThatConnect.contains(host)) LinkState = LinkNetwork;
}
// The expectation pins the order of a disconnect: the command has to set LinkState to offline
// first and close afterwards.
void FakeSerialClose() {
  EXPECT_EQ(LinkState, LinkOffline);  // offline before the port goes
  ++SerialCloses;
}
void FakeSocketClose() {
  EXPECT_EQ(LinkState, LinkOffline);
  ++SocketCloses;
}

// Stands still until a test adds to it, so a time limit can be met to the millisecond.
uint32_t FakeTick = 100000;
uint32_t FakeTickSource() { return FakeTick; }

// Starts with a blank because it is appended directly to the baud part: "baud=9600" becomes
// "baud=9600 parity=n data=8 stop=1".
const QString Settings8N1 = " parity=n data=8 stop=1";

class ConnectCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSettingsStore();
    ClearSettingsKey();
    InstallLinks();
    ResetAll();
    Ports = {"ttyS0", "ttyUSB0", "ttyACM0"};
    SerialThatOpens.clear();
    HostsThatConnect.clear();
    ShiftDown = false;
    DialogAnswers.clear();
    DialogCalls.clear();
    BoxAnswers.clear();
    BoxCalls.clear();
    SerialOpens.clear();
    SocketOpens.clear();
    SerialCloses = SocketCloses = 0;
    // The fakes go in after InstallLinks and ResetAll, so that neither of those can replace them.
    // Links.Connect is left as InstallLinks set it, which the last test relies on.
    Links.PortNames = FakePorts;
    Links.SerialOpen = FakeSerialOpen;
    Links.SocketOpen = FakeSocketOpen;
    Links.SerialClose = FakeSerialClose;
    Links.SocketClose = FakeSocketClose;
    Window.ShiftDown = FakeShift;
    Window.ConnectDialog = FakeDialog;
    Window.InputBox = FakeBox;
  }
  void TearDown() override {
    ResetAll();
    ClearSettingsKey();
  }
  // An empty lastUsed writes nothing, but it does not remove a value stored earlier either; a test
  // that wants none has to clear the settings first.
  static void Remember(const QString& comm, const QString& host, std::optional<int> lastUsed) {
    WriteSettingString("CommPort", comm);
    WriteSettingString("HostInfo", host);
    if (lastUsed) WriteSettingInt("LastUsed", *lastUsed);
  }
};

// The order is by character and not by number: "com10" comes before "COM2" because '1' sorts
// before '2' once case is ignored. The last name has its CR LF as well, so an empty list gives an
// empty text and not a lone line end.
TEST_F(ConnectCommand, PortListIsSortedWithoutRegardToCaseOneNamePerCrLfLine) {
  Ports = {"ttyUSB1", "COM2", "ttyACM0", "com10", "ttyS0"};
  EXPECT_EQ(ReadPortList(), "com10\r\nCOM2\r\nttyACM0\r\nttyS0\r\nttyUSB1\r\n");
  Ports.clear();
  EXPECT_EQ(ReadPortList(), "");
}

TEST_F(ConnectCommand, ValidSerialEntryAcceptsListedNamesAndCharacterDevicePaths) {
  PtyPair pty;
  REQUIRE_PTY(pty);
  const QString plain = pty.folder() + "/plain.txt";
  {
    // The inner scope closes the file before its path is checked as an entry.
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a device\n");
  }
  // The baud may be absent or empty, but if there is one it must be a positive number: "1" passes,
  // while "0", "-9600" and "96OO" with letters do not. What stands before the colon has to match a
  // whole listed name or be the path of a character device.
  const struct {
    QString entry;
    bool valid;
  } cases[] = {
      {"ttyUSB0", true},
      {"TTYusb0", true},  // any case
      {"ttyUSB0:115200", true},
      {"ttyUSB0:1", true},
      {"ttyUSB0:", true},  // an empty baud leaves the port's validity
      {"ttyUSB0:0", false},
      {"ttyUSB0:-9600", false},
      {"ttyUSB0:96OO", false},
      {"ttyUSB0:9600:1", false},  // only the first colon splits
      {"ttyUSB", false},          // a whole line, not a part of one
      {"USB0", false},
      {"ttyUSB9", false},
      {"", false},
      {":9600", false},
      {pty.a(), true},
      {pty.a() + ":115200", true},
      {pty.b() + ":abc", false},
      {plain, false},  // a regular file
      {plain + ":9600", false},
      {pty.folder() + "/missing", false},
      {pty.folder(), false},  // a folder
      {"ttyA", false},        // a relative name is looked up in the list only
  };
  for (const auto& c : cases) EXPECT_EQ(ValidSerialEntry(c.entry), c.valid) << qPrintable(c.entry);
}

TEST_F(ConnectCommand, DialogListAddsAWantedDevicePathTheSystemListLacks) {
  PtyPair pty;
  REQUIRE_PTY(pty);
  // A name the system list already has is not added a second time.
  EXPECT_EQ(DialogPortList("ttyUSB0"), QStringList({"ttyACM0", "ttyS0", "ttyUSB0"}));
  // An existing device path is expected in front of the sorted names. The next two lines show that
  // a missing path or an unlisted plain name adds nothing.
  EXPECT_EQ(DialogPortList(pty.a()), QStringList({pty.a(), "ttyACM0", "ttyS0", "ttyUSB0"}));
  EXPECT_EQ(DialogPortList(pty.folder() + "/missing"), QStringList({"ttyACM0", "ttyS0", "ttyUSB0"}));
  EXPECT_EQ(DialogPortList("ttyUSB7"), QStringList({"ttyACM0", "ttyS0", "ttyUSB0"}));
}

TEST_F(ConnectCommand, MenuClickAlwaysAsksEvenWithAUsableLastLink) {
  // The port would open if it were tried, so an attempt made without asking would show up in
  // SerialOpens.
  SerialThatOpens = {"ttyUSB0"};
  for (int last : {1, 2}) {
    Remember("ttyUSB0:115200", "127.0.0.1:2323", last);
    DialogCalls.clear();
    RunConnectCommand(true);
    // One call and not more: no answer is queued, so the first dialog is cancelled and the command
    // ends there.
    ASSERT_EQ(DialogCalls.size(), 1u) << last;
    EXPECT_EQ(DialogCalls[0].serial, "ttyUSB0:115200");
    EXPECT_EQ(DialogCalls[0].network, "127.0.0.1:2323");
    EXPECT_TRUE(SerialOpens.empty());
    EXPECT_TRUE(SocketOpens.empty());
  }
}

// The hot key and the start-up trigger (no sender) reuse the last link when
// it is usable, else ask.
TEST_F(ConnectCommand, WithoutSenderTheLastUsedLinkIsReusedWhenUsable) {
  // Reuse needs a LastUsed of 1 or 2 and, for serial, a port that is present with a valid baud.
  // The name goes to the open as it was remembered, so "TTYUSB0:9600" opens "TTYUSB0" although the
  // list says "ttyUSB0".
  const struct {
    const char* what;
    QString comm, host;
    std::optional<int> lastUsed;
    bool asks;
    std::vector<std::pair<QString, QString>> serial;
    std::vector<std::pair<QString, int>> socket;
  } cases[] = {
      {"serial, port present", "ttyUSB0:115200", "h:1", 1, false, {{"ttyUSB0", "baud=115200" + Settings8N1}}, {}},
      {"serial, any case", "TTYUSB0:9600", "h:1", 1, false, {{"TTYUSB0", "baud=9600" + Settings8N1}}, {}},
      {"serial, port gone", "ttyUSB5:115200", "h:1", 1, true, {}, {}},
      {"serial, baud zero", "ttyUSB0:0", "h:1", 1, true, {}, {}},
      {"serial, baud not a number", "ttyUSB0:fast", "h:1", 1, true, {}, {}},
      {"network", "ttyUSB0:115200", "127.0.0.1:2323", 2, false, {}, {{"127.0.0.1", 2323}}},
      {"nothing remembered", "ttyUSB0:115200", "127.0.0.1:2323", std::nullopt, true, {}, {}},
      {"unknown link", "ttyUSB0:115200", "127.0.0.1:2323", 3, true, {}, {}},
  };
  // Both spellings are listed because the fake open compares them exactly.
  SerialThatOpens = {"ttyUSB0", "TTYUSB0"};
  HostsThatConnect = {"127.0.0.1"};
  for (const auto& c : cases) {
    // Needed for the row without a LastUsed: the network row before it leaves a 2 in the store,
    // which Remember would not remove.
    ClearSettingsKey();
    Remember(c.comm, c.host, c.lastUsed);
    // A link left open by the previous row would make the command disconnect instead of connect.
    LinkState = LinkOffline;
    DialogCalls.clear();
    SerialOpens.clear();
    SocketOpens.clear();
    RunConnectCommand(false);
    EXPECT_EQ(DialogCalls.size(), c.asks ? 1u : 0u) << c.what;
    EXPECT_EQ(SerialOpens, c.serial) << c.what;
    EXPECT_EQ(SocketOpens, c.socket) << c.what;
  }
}

TEST_F(ConnectCommand, NoRememberedValuesAtAllOpensTheDialogWithEmptyEntries) {
  RunConnectCommand(false);
  ASSERT_EQ(DialogCalls.size(), 1u);
  EXPECT_EQ(DialogCalls[0].serial, "");
  EXPECT_EQ(DialogCalls[0].network, "");
  // Asking and being cancelled must not create the settings key.
  EXPECT_FALSE(SettingsKeyExists());
}

TEST_F(ConnectCommand, CommandLineTargetIsUsedOnceAndOverridesTheLastLink) {
  PtyPair pty;
  REQUIRE_PTY(pty);
  // A serial target without a baud gets 38400. A network target without a port has no such
  // default, so its row expects no open at all, just the dialog.
  const struct {
    const char* what;
    int autoConnect;
    QString target;
    std::vector<std::pair<QString, QString>> serial;
    std::vector<std::pair<QString, int>> socket;
  } cases[] = {
      {"/S name", 1, "ttyACM0", {{"ttyACM0", "baud=38400" + Settings8N1}}, {}},
      {"/S name:baud", 1, "ttyacm0:9600", {{"ttyacm0", "baud=9600" + Settings8N1}}, {}},
      {"/S device path", 1, pty.a() + ":115200", {{pty.a(), "baud=115200" + Settings8N1}}, {}},
      {"/S device path alone", 1, pty.a(), {{pty.a(), "baud=38400" + Settings8N1}}, {}},
      {"/N", 2, "127.0.0.1:5000", {}, {{"127.0.0.1", 5000}}},
      {"/N without a port", 2, "127.0.0.1", {}, {}},
  };
  for (const auto& c : cases) {
    ClearSettingsKey();
    Remember("ttyS0:300", "127.0.0.2:1", 2);
    SerialOpens.clear();
    SocketOpens.clear();
    DialogCalls.clear();
    AutoConnect = c.autoConnect;
    AutoConnectTarget = c.target;
    RunConnectCommand(false);
    // The target is used up even though the attempt failed, so a later run cannot pick it up
    // again.
    EXPECT_EQ(AutoConnect, 0) << c.what;
    EXPECT_EQ(SerialOpens, c.serial) << c.what;
    EXPECT_EQ(SocketOpens, c.socket) << c.what;
    // The opens fail here, so the dialog comes back with the target in it.
    ASSERT_EQ(DialogCalls.size(), 1u) << c.what;
    // The dialog shows the entry as it was tried, default baud included: "ttyACM0" comes back as
    // "ttyACM0:38400", while "ttyacm0:9600" is unchanged.
    if (c.autoConnect == 1) EXPECT_EQ(DialogCalls[0].serial, c.target.contains(':') ? c.target : c.target + ":38400");
    else EXPECT_EQ(DialogCalls[0].network, c.target);
    EXPECT_EQ(DialogCalls[0].networkSide, c.autoConnect == 2) << c.what;
  }
}

// At file scope so that the lambda set as the hook can reach it without a capture.
QStringList SerialErrors;

// Opens nothing; a device that is not there is named in an error box (with
// "reconnect automatically" off), any other bad target says nothing.
TEST_F(ConnectCommand, CommandLineSerialTargetThatIsNotValidOpensNothing) {
  SerialErrors.clear();
  Window.SerialError = [](const QString& text) { SerialErrors << text; };
  // The second member is the path the error box must name, and an empty one means no box. A plain
  // name is turned into its device path first, whereas an absolute path is named as given.
  const std::pair<QString, QString> cases[] = {{"ttyUSB7", SerialDevicePath("ttyUSB7")},
                                               {"ttyUSB0:0", ""},
                                               {":9600", ""},
                                               {"/nonexistent/tty", "/nonexistent/tty"}};
  for (const auto& [target, missing] : cases) {
    SCOPED_TRACE(target.toStdString());
    SerialErrors.clear();
    // This remembered link is usable, so the empty SerialOpens below shows that an invalid target
    // does not fall back to it. Unlike a failed open, it does not bring up the dialog either.
    Remember("ttyUSB0:115200", "127.0.0.1:2323", 1);
    AutoConnect = 1;
    AutoConnectTarget = target;
    RunConnectCommand(false);
    EXPECT_EQ(AutoConnect, 0);
    EXPECT_TRUE(DialogCalls.empty()) << qPrintable(target);
    EXPECT_TRUE(BoxCalls.empty());
    EXPECT_TRUE(SerialOpens.empty()) << qPrintable(target);
    EXPECT_TRUE(SocketOpens.empty());
    EXPECT_EQ(SerialErrors, missing.isEmpty() ? QStringList() : QStringList{MissingDeviceText(missing)});
  }
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:115200");
}

TEST_F(ConnectCommand, StartUpTriggerRunsOnceAfterMoreThan250MsSinceStart) {
  ResetMsClock();
  TickSource = FakeTickSource;
  HostsThatConnect = {"127.0.0.1"};
  LastRxTime = MsClock();
  AutoConnect = 2;
  AutoConnectTarget = "127.0.0.1:7000";
  // The housekeeping tick triggers it, through the command's hook.
  Links.Connect = [](bool fromMenu) { RunConnectCommand(fromMenu); };
  // Exactly 250 ms is not yet enough; the target stays pending until the next millisecond makes it
  // 251.
  FakeTick += 250;
  HousekeepingTick();
  EXPECT_TRUE(SocketOpens.empty());
  EXPECT_EQ(AutoConnect, 2);
  FakeTick += 1;
  HousekeepingTick();
  EXPECT_EQ(SocketOpens, (std::vector<std::pair<QString, int>>{{"127.0.0.1", 7000}}));
  EXPECT_EQ(AutoConnect, 0);
  LinkState = LinkOffline;
  // The link is down again and far more than 250 ms have passed, yet nothing is opened, because
  // the first trigger set AutoConnect to 0.
  FakeTick += 1000;
  HousekeepingTick();
  EXPECT_EQ(SocketOpens.size(), 1u);
  EXPECT_TRUE(DialogCalls.empty());
}

TEST_F(ConnectCommand, FailedAttemptsAskAgainWithTheEntriesJustTried) {
  HostsThatConnect = {"127.0.0.1"};
  Remember("ttyS0:300", "", std::nullopt);
  DialogAnswers = {
      {1, "ttyUSB0:9600", "127.0.0.1:99"},    // serial open fails
      {2, "ttyUSB0:9600", "127.0.0.9:23"},    // network fails
      {2, "ttyUSB0:9600", "127.0.0.1:2323"},  // connects
  };
  RunConnectCommand(true);
  // Two failures and one success make three dialogs; the success ends the loop without a fourth.
  ASSERT_EQ(DialogCalls.size(), 3u);
  EXPECT_EQ(DialogCalls[0].serial, "ttyS0:300");
  EXPECT_EQ(DialogCalls[1].serial, "ttyUSB0:9600");
  EXPECT_EQ(DialogCalls[1].network, "127.0.0.1:99");
  EXPECT_EQ(DialogCalls[2].network, "127.0.0.9:23");
  // After a network entry the dialog opens on its network side.
  EXPECT_FALSE(DialogCalls[0].networkSide);
  EXPECT_FALSE(DialogCalls[1].networkSide);
  EXPECT_TRUE(DialogCalls[2].networkSide);
  EXPECT_EQ(SerialOpens, (std::vector<std::pair<QString, QString>>{{"ttyUSB0", "baud=9600" + Settings8N1}}));
  EXPECT_EQ(SocketOpens, (std::vector<std::pair<QString, int>>{{"127.0.0.9", 23}, {"127.0.0.1", 2323}}));
  EXPECT_EQ(LinkState, LinkNetwork);
  EXPECT_EQ(ReadSettingString("HostInfo"), "127.0.0.1:2323");
  EXPECT_EQ(ReadSettingInt("LastUsed"), 2);
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyS0:300");  // the failed serial entry is not stored
}

// Entries that attempt nothing bring the dialog back; cancel then ends it.
TEST_F(ConnectCommand, MalformedEntriesAttemptNothingAndAskAgain) {
  // The port of a network entry must consist of digits alone, which rules out a sign, a blank or
  // trailing letters. "ttyUSB0" without a baud is refused here, although ValidSerialEntry accepts
  // it and a command line target would get 38400.
  const struct {
    int mode;
    QString entry;
  } cases[] = {
      {2, "127.0.0.1"}, {2, ":23"},         {2, "127.0.0.1:telnet"}, {2, "127.0.0.1:"},    {2, "127.0.0.1:23x"},
      {2, "::1:23"},    {2, "[::1]"},       {2, "[::1]23"},          {1, "ttyUSB0"},       {1, ":9600"},
      {1, ""},          {2, "[::1]:+2323"}, {2, "127.0.0.1:+23"},    {2, "127.0.0.1:-23"}, {2, "127.0.0.1: 23"},
  };
  // Host and port would both accept, so an entry that was tried by mistake would connect and leave
  // settings behind.
  HostsThatConnect = {"127.0.0.1"};
  SerialThatOpens = {"ttyUSB0"};
  for (const auto& c : cases) {
    DialogCalls.clear();
    DialogAnswers = {{c.mode, c.mode == 1 ? c.entry : "", c.mode == 2 ? c.entry : ""}};
    RunConnectCommand(true);
    // The first dialog gives the malformed entry, the second finds the queue empty and cancels.
    EXPECT_EQ(DialogCalls.size(), 2u) << qPrintable(c.entry);
    EXPECT_EQ(DialogCalls.back().networkSide, c.mode == 2) << qPrintable(c.entry);
    // The text is handed back unchanged, so the user can correct it instead of typing it again.
    EXPECT_EQ(DialogCalls.back().network, c.mode == 2 ? c.entry : "") << qPrintable(c.entry);
    EXPECT_TRUE(SerialOpens.empty()) << qPrintable(c.entry);
    EXPECT_TRUE(SocketOpens.empty()) << qPrintable(c.entry);
  }
  EXPECT_FALSE(SettingsKeyExists());
}

// Splitting does not judge the parts: the port may be empty or no number, and the caller has to
// check it. A false result means there was no colon, with the whole entry as host and an empty
// port.
TEST_F(ConnectCommand, NetworkEntriesSplitAtTheFirstColonOrAfterABracketedAddress) {
  const struct {
    QString entry, host, port;
    bool split;
  } cases[] = {
      {"10.0.0.5:23", "10.0.0.5", "23", true},
      {"board.local:2323", "board.local", "2323", true},
      {"[::1]:2323", "::1", "2323", true},
      {"[fe80::1%eth0]:23", "fe80::1%eth0", "23", true},
      {"[::1]:", "::1", "", true},
      {"::1:23", "", ":1:23", true},  // unbracketed: the first colon, as before
      {"[::1]", "[", ":1]", true},    // no port after the bracket
      {"[]:23", "[]", "23", true},
      {"host", "host", "", false},
  };
  for (const auto& c : cases) {
    QString host, port;
    EXPECT_EQ(SplitNetworkEntry(c.entry, host, port), c.split) << qPrintable(c.entry);
    EXPECT_EQ(host, c.host) << qPrintable(c.entry);
    EXPECT_EQ(port, c.port) << qPrintable(c.entry);
  }
}

TEST_F(ConnectCommand, ABracketedIpv6EntryConnectsFromTheDialogAndAsThePreset) {
  HostsThatConnect = {"::1"};
  DialogAnswers = {{2, "", "[::1]:2323"}};
  RunConnectCommand(true);
  // The socket gets the address without its brackets, but HostInfo keeps them; without them the
  // stored text would split at its first colon and give an empty host.
  EXPECT_EQ(SocketOpens, (std::vector<std::pair<QString, int>>{{"::1", 2323}}));
  EXPECT_EQ(LinkState, LinkNetwork);
  EXPECT_EQ(ReadSettingString("HostInfo"), "[::1]:2323");
  EXPECT_EQ(ReadSettingInt("LastUsed"), 2);
  // Alt+Space: the remembered entry again, without the dialog.
  RunConnectCommand(false);
  // The link from the dialog was still up, so that call hung up. The next one finds the command
  // offline and reconnects.
  EXPECT_EQ(LinkState, LinkOffline);
  SocketOpens.clear();
  DialogCalls.clear();
  RunConnectCommand(false);
  EXPECT_TRUE(DialogCalls.empty());
  EXPECT_EQ(SocketOpens, (std::vector<std::pair<QString, int>>{{"::1", 2323}}));
}

TEST_F(ConnectCommand, SettingsAreWrittenOnlyAfterASuccessfulConnection) {
  SerialThatOpens = {"ttyUSB0"};
  HostsThatConnect = {"127.0.0.1"};
  DialogAnswers = {{1, "ttyACM0:57600", ""}};  // fails, then cancel
  RunConnectCommand(true);
  EXPECT_FALSE(SettingsKeyExists());

  DialogAnswers = {{1, "ttyUSB0:115200", "127.0.0.1:1"}};
  RunConnectCommand(true);
  EXPECT_EQ(LinkState, LinkSerial);
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:115200");
  EXPECT_EQ(ReadSettingInt("LastUsed"), 1);
  EXPECT_EQ(ReadSettingString("HostInfo"), std::nullopt);  // the other entry is not written

  // Without this the next call would end the serial link and never reach the dialog.
  LinkState = LinkOffline;
  DialogAnswers = {{2, "ttyACM0:300", "127.0.0.1:2323"}};
  RunConnectCommand(true);
  EXPECT_EQ(LinkState, LinkNetwork);
  EXPECT_EQ(ReadSettingString("HostInfo"), "127.0.0.1:2323");
  EXPECT_EQ(ReadSettingInt("LastUsed"), 2);
  // Connecting on the network side leaves the remembered serial entry alone, even though the
  // dialog came back with a different one.
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:115200");
}

TEST_F(ConnectCommand, OnlineTheCommandDisconnectsWithoutAskingOrWriting) {
  // A usable last link is stored, so a command that went on to reconnect after hanging up would be
  // seen in SerialOpens.
  Remember("ttyUSB0:115200", "127.0.0.1:2323", 1);
  LinkState = LinkSerial;
  RunConnectCommand(false);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialCloses, 1);
  LinkState = LinkNetwork;
  // With a link up, a menu click hangs up just as the hot key does and does not ask.
  RunConnectCommand(true);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SocketCloses, 1);
  EXPECT_TRUE(DialogCalls.empty());
  EXPECT_TRUE(SerialOpens.empty());
  EXPECT_TRUE(SocketOpens.empty());
  EXPECT_EQ(ReadSettingInt("LastUsed"), 1);
}

TEST_F(ConnectCommand, RefusedWhileANetworkAttemptWaits) {
  // While Connecting is set the command must return before it does anything. The link state and
  // the pending target are set up so that a disconnect or a used-up target would be noticed.
  Connecting = 1;
  AutoConnect = 2;
  AutoConnectTarget = "127.0.0.1:23";
  LinkState = LinkNetwork;
  RunConnectCommand(true);
  RunConnectCommand(false);
  EXPECT_EQ(LinkState, LinkNetwork);
  EXPECT_EQ(AutoConnect, 2);
  EXPECT_EQ(SocketCloses, 0);
  EXPECT_TRUE(DialogCalls.empty());
}

TEST_F(ConnectCommand, ShiftClickAsksWithTheInputBoxUntilConnectedOrCancelled) {
  ShiftDown = true;
  SerialThatOpens = {"ttyUSB0"};
  // LastUsed points at the network, yet the box offers the remembered serial entry, as it deals
  // with serial ports only.
  Remember("ttyS0:300", "127.0.0.1:2323", 2);
  BoxAnswers = {QString("ttyUSB0"), QString("ttyACM0:9600"), QString("ttyUSB0:57600")};
  RunConnectCommand(true);
  ASSERT_EQ(BoxCalls.size(), 3u);
  EXPECT_EQ(BoxCalls[0].caption, "CONNECT");
  EXPECT_EQ(BoxCalls[0].prompt, "enter <port>:<baud>");
  EXPECT_EQ(BoxCalls[0].text, "ttyS0:300");
  EXPECT_EQ(BoxCalls[1].text, "ttyUSB0");       // no colon: nothing tried, asked again
  EXPECT_EQ(BoxCalls[2].text, "ttyACM0:9600");  // failed: asked again
  // Three answers but two attempts: the one without a colon never reaches the open.
  EXPECT_EQ(SerialOpens, (std::vector<std::pair<QString, QString>>{{"ttyACM0", "baud=9600" + Settings8N1},
                                                                   {"ttyUSB0", "baud=57600" + Settings8N1}}));
  EXPECT_TRUE(DialogCalls.empty());
  EXPECT_EQ(ReadSettingString("CommPort"), "ttyUSB0:57600");
  EXPECT_EQ(ReadSettingInt("LastUsed"), 1);

  // Cancel ends it with nothing tried; Shift without a menu click is no
  // manual mode.
  LinkState = LinkOffline;
  BoxCalls.clear();
  SerialOpens.clear();
  // An explicit Cancel; the port would open, so the empty SerialOpens shows that Cancel does not
  // fall back to the last link.
  BoxAnswers = {std::nullopt};
  RunConnectCommand(true);
  EXPECT_EQ(BoxCalls.size(), 1u);
  EXPECT_TRUE(SerialOpens.empty());
  BoxCalls.clear();
  RunConnectCommand(false);
  EXPECT_TRUE(BoxCalls.empty());
  EXPECT_EQ(SerialOpens.size(), 1u);  // LastUsed 1 with ttyUSB0 present: reconnected
}

TEST_F(ConnectCommand, InstalledLinksRouteTheConnectHookToTheCommand) {
  ASSERT_NE(Links.Connect, nullptr);
  // The hook passes its argument on: true counts as a menu click, which asks even with nothing
  // remembered, and the empty queue then cancels.
  Links.Connect(true);
  EXPECT_EQ(DialogCalls.size(), 1u);
}

}  // namespace
