// Reconnecting with real devices: socat pseudo-terminal pairs that are
// unplugged (socat stopped, its links gone) and plugged in again (a new
// socat on the same link path), driven by the housekeeping and drain ticks
// as the window runs them.
#include "SerialTestSupport.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/Reconnect.h"
#include "link/SerialLink.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "services/Commands.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"
#include "services/SelectCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <sys/inotify.h>

namespace {

const QString Usb = QLatin1String(SerialUsbAdvice);

// A board on a USB bridge: the terminal's end keeps its path over every
// plugging; the test holds the far end as the board.
class Board {
 public:
  // Only stores the paths. Neither device exists until Plug, so a test can wait for a board that
  // has not appeared yet.
  Board(const QString& dev, const QString& far) : dev_(dev), far_(far) {}
  // Also covers a test that returns early from a failed ASSERT: no socat process or stale link
  // outlives the board.
  ~Board() { Unplug(); }
  // Returns true only when both links exist and the far end is open. After a failure some of that
  // may be left behind, which Unplug or the destructor clears away. Call it only on an unplugged
  // board.
  bool Plug() {
    socat_.setProgram(QStringLiteral("socat"));
    socat_.setArguments(
        {QStringLiteral("pty,raw,echo=0,link=%1").arg(dev_), QStringLiteral("pty,raw,echo=0,link=%1").arg(far_)});
    socat_.setStandardOutputFile(QProcess::nullDevice());
    socat_.setStandardErrorFile(QProcess::nullDevice());
    socat_.start();
    if (!socat_.waitForStarted(5000)) return false;
    // A started socat has not necessarily made its links yet, and an open before then would fail.
    if (!WaitFor([this] { return QFile::exists(dev_) && QFile::exists(far_); })) return false;
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, O_NONBLOCK keeps a
    // write to a full device from hanging the test, and O_CLOEXEC keeps the descriptor out of
    // socat processes started later.
    fd_ = ::open(QFile::encodeName(far_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    // Raw mode stops the far end's line discipline from echoing input or rewriting line ends, so
    // the bytes given to Send go out unchanged.
    termios t{};
    if (::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
    return true;
  }
  // May be called at any time, also twice: a closed descriptor is marked -1 and a stopped socat is
  // passed over.
  void Unplug() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (socat_.state() != QProcess::NotRunning) {
      socat_.terminate();
      // The process must be gone before the next Plug, which reuses the QProcess and the same link
      // paths. Hence the wait, and the kill when it does not stop within five seconds.
      if (!socat_.waitForFinished(5000)) {
        socat_.kill();
        socat_.waitForFinished(5000);
      }
    }
    // A killed socat has no chance to remove its links. Left in place they would satisfy the
    // exists check of the next Plug too early.
    QFile::remove(dev_);
    QFile::remove(far_);
  }
  // One write must take all the bytes: a short or refused write counts as failure, as does a board
  // that is unplugged.
  bool Send(const QByteArray& bytes) {
    return fd_ >= 0 && ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
  }
  QString dev() const { return dev_; }

 private:
  QString dev_, far_;
  QProcess socat_;
  int fd_ = -1;
};

// Filled by the two window hooks set in SetUp. A reconnect must leave both empty, since it may not
// bring up a box.
QStringList ErrorsShown, Asked;

// Meant for comparing one moment with another, not as an exact figure. QDir::System brings in the
// entries that lead to devices, pipes and sockets.
int OpenDescriptors() {
  return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// The second field of statm is the resident size in pages. With 4096-byte pages each counts 4 KB,
// so 5000 pages give 20000. An unreadable file gives 0.
long ResidentKb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

class SerialReconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettingsKey();
    InstallLinks();
    ResetAll();
    ErrorsShown.clear();
    Asked.clear();
    Window.SerialError = [](const QString& text) { ErrorsShown << text; };
    // Answering Abort ends an unexpected open at once instead of holding the test up, and the
    // recorded text then fails the check on Asked.
    Window.AskAbortRetryIgnore = [](const QString& text) {
      Asked << text;
      return int(SerialAbort);
    };
    // Set after ResetAll so that the reset cannot undo it. The test of the switched-off choice
    // clears it again for itself.
    AutoReconnect = true;
    // The window's housekeeping and drain ticks, without the window.
    housekeeping_.setInterval(HousekeepingIntervalMs);
    QObject::connect(&housekeeping_, &QTimer::timeout, [] { HousekeepingTick(); });
    drain_.setInterval(45);
    QObject::connect(&drain_, &QTimer::timeout, [] { DrainTick(); });
    housekeeping_.start();
    drain_.start();
  }
  // The test's own boards are already destroyed here, so the link may still be waiting for a
  // device that is gone. The ticks stop first, then link and log are closed while the temporary
  // folder still exists.
  void TearDown() override {
    housekeeping_.stop();
    drain_.stop();
    CloseLink();
    CloseLogFile();
    ResetAll();
    ClearSettingsKey();
  }
  QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  bool OpenLink(const Board& board) {
    SerialOpen(board.dev(), QStringLiteral("baud=115200 parity=n data=8 stop=1"));
    return LinkState == LinkSerial;
  }
  QTemporaryDir dir_;
  QTimer housekeeping_, drain_;
};

// Each cycle waits for the link, lets the board talk, unplugs it and plugs it in again. Line
// numbers run on across all cycles, so one pass over the log shows loss, repetition and disorder.
TEST_F(SerialReconnect, TwentyReplugsBringTheLinkBackWithEveryLineInOrderInTheLog) {
  Board board(Path("ttyBoard"), Path("far"));
  ASSERT_TRUE(board.Plug());
  ASSERT_TRUE(OpenLink(board));
  ASSERT_TRUE(OpenLogFile(Path("session.log"), false));
  int next = 1;
  // Only these lines are owed to the log. A line written while the link was down may be lost or
  // may still arrive; both are accepted.
  std::vector<int> sentOnline;
  std::vector<int> fds;
  long rssAfterSecond = 0;
  for (int cycle = 1; cycle <= 20; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(WaitFor([] { return LinkState == LinkSerial; }, 5000)) << WindowCaption().toStdString();
    EXPECT_EQ(SerialPortName, board.dev());
    // Taken at the same point of every cycle, with the link up, so that the counts can be
    // compared.
    fds.push_back(OpenDescriptors());
    // The baseline comes after the first reconnect, so what is allocated once on that path does
    // not count as growth.
    if (cycle == 2) rssAfterSecond = ResidentKb();
    // The board talks for a while; the lines written once the link is up
    // must all arrive.
    QDeadlineTimer talk(150);
    while (!talk.hasExpired()) {
      // Read directly before the write. No events run between the two, so the state cannot change
      // in the meantime.
      const bool online = LinkState == LinkSerial;
      // Five digits keep the width fixed: the pattern that reads the log needs exactly five, and
      // the search for the last line cannot match the start of a longer number.
      ASSERT_TRUE(board.Send(QString::asprintf("line %05d\r\n", next).toLatin1()));
      if (online) sentOnline.push_back(next);
      ++next;
      // A pause of 3 ms in a talk of 150 ms gives at most about 50 lines a cycle, or 1000 in
      // twenty. The floor of 200 at the end leaves room for a slow machine.
      RunEvents(3);
    }
    const QString last = QString::asprintf("line %05d", next - 1);
    // Everything sent must be on the screen before the plug is pulled. Bytes still inside socat
    // would vanish with it and be counted as missing.
    ASSERT_TRUE(WaitFor([&] { return SelectCopyText().contains(last); }, 5000));
    board.Unplug();
    ASSERT_TRUE(WaitFor([] { return ReconnectWaiting; }, 5000));
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
    // The gap varies from 30 ms (cycles 5, 10, 15, 20) to 110 ms (cycles 4, 9, 14, 19), so the
    // board returns at different moments relative to the ticks.
    RunEvents(30 + 20 * (cycle % 5));
    EXPECT_TRUE(WindowCaption().startsWith("waiting for " + board.dev() + ":115200   Vantrel"));
    EXPECT_TRUE(SelectCopyText().contains(last));  // the screen stays
    EXPECT_TRUE(LoggingOn);
    ASSERT_TRUE(board.Plug());
  }
  ASSERT_TRUE(WaitFor([] { return LinkState == LinkSerial; }, 5000));
  fds.push_back(OpenDescriptors());
  // The same descriptors open on every connection (the first has not yet
  // made the device watch's).
  EXPECT_EQ(std::set<int>(fds.begin() + 1, fds.end()).size(), 1u) << fds[1] << " .. " << fds.back();
  // AddressSanitizer keeps freed memory in quarantine, so only a plain
  // build tells growth from the allocator's caching.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(ResidentKb() - rssAfterSecond, 4096);
#endif
  EXPECT_TRUE(ErrorsShown.isEmpty());
  EXPECT_TRUE(Asked.isEmpty());
  CloseLogFile();

  QFile log(Path("session.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(log.readAll());
  std::vector<int> logged;
  for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("line (\\d{5})")).globalMatch(text))
    logged.push_back(m.captured(1).toInt());
  // Strictly rising, so a line logged twice fails as well as one out of order.
  for (size_t i = 1; i < logged.size(); ++i) ASSERT_LT(logged[i - 1], logged[i]) << "out of order at " << i;
  const std::set<int> have(logged.begin(), logged.end());
  int missing = 0;
  for (int n : sentOnline) missing += have.count(n) ? 0 : 1;
  EXPECT_EQ(missing, 0) << "of " << sentOnline.size() << " lines written while connected";
  // Without this the check for missing lines would also pass if hardly anything had been sent
  // while connected.
  EXPECT_GT(sentOnline.size(), 200u);
}

// The target names a device that does not exist yet. The attempt must turn into a wait, and the
// entry is stored only once the device has really opened.
TEST_F(SerialReconnect, ACommandLineDeviceThatAppearsLaterIsConnectedAndRemembered) {
  Board board(Path("ttyLater"), Path("far"));
  const QString entry = board.dev() + QStringLiteral(":57600");
  // Set as a command line would leave it. The housekeeping tick, running inside WaitFor, acts on
  // it and the flag is back at 0 afterwards.
  AutoConnect = 1;
  AutoConnectTarget = entry;
  LastRxTime = MsClock();
  ASSERT_TRUE(WaitFor([] { return ReconnectWaiting; }, 3000));
  EXPECT_EQ(AutoConnect, 0);
  EXPECT_EQ(LinkState, LinkOffline);
  RunEvents(2000);
  EXPECT_TRUE(WindowCaption().startsWith("waiting for " + entry + "   Vantrel"));
  // Two seconds of waiting have stored nothing: a device that never opened must not become the
  // remembered one.
  EXPECT_FALSE(ReadSettingString("CommPort").has_value());
  ASSERT_TRUE(board.Plug());
  ASSERT_TRUE(WaitFor([] { return LinkState == LinkSerial; }, 3000));
  EXPECT_EQ(SerialBaud, 57600u);
  EXPECT_FALSE(ReconnectWaiting);
  EXPECT_EQ(ReadSettingString("CommPort"), entry);
  EXPECT_EQ(ReadSettingInt("LastUsed"), 1);
  ASSERT_TRUE(board.Send("hello"));
  EXPECT_TRUE(WaitFor([] { return SelectCopyText().contains("hello"); }));
  EXPECT_TRUE(ErrorsShown.isEmpty());
}

TEST_F(SerialReconnect, WithTheChoiceOffALostLinkGivesItsMessageAndAMissingDeviceIsNamed) {
  AutoReconnect = false;
  Board board(Path("ttyOff"), Path("far"));
  ASSERT_TRUE(board.Plug());
  ASSERT_TRUE(OpenLink(board));
  housekeeping_.stop();  // the drain tick would take the message to its box
  drain_.stop();
  // With both ticks stopped, this timer polls the port so that the loss is noticed, while the
  // message stays in PendingMessage to be compared.
  QTimer poll;
  poll.setInterval(15);
  QObject::connect(&poll, &QTimer::timeout, [] { Links.SerialPoll(); });
  poll.start();
  board.Unplug();
  ASSERT_TRUE(WaitFor([] { return !PendingMessage.isEmpty(); }));
  EXPECT_EQ(PendingMessage, QStringLiteral("Serial I/O error: ReadFile failed  (5)") + Usb);
  EXPECT_FALSE(ReconnectWaiting);
  ASSERT_TRUE(board.Plug());
  // The device is back at its old path, so a reconnect that ignored the choice would have time to
  // show itself.
  RunEvents(600);
  EXPECT_EQ(LinkState, LinkOffline);
  poll.stop();

  // /S to a device that is not there says so, and waits for nothing.
  AutoConnect = 1;
  AutoConnectTarget = Path("ttyNone") + QStringLiteral(":9600");
  // Called directly, because the housekeeping timer that would otherwise start it is stopped.
  RunConnectCommand(false);
  EXPECT_EQ(ErrorsShown, QStringList{MissingDeviceText(Path("ttyNone"))});
  EXPECT_EQ(ErrorsShown[0],
            QStringLiteral("Serial I/O error: ") + Path("ttyNone") +
                QStringLiteral(" is not there\r\rTo wait for it, tick \"reconnect automatically\" in the menu."));
  EXPECT_FALSE(ReconnectWaiting);
  // Any other bad command line still does nothing at all.
  ErrorsShown.clear();
  QFile plain(Path("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // A missing device with a speed that is no number, an empty target, and an existing file that is
  // no terminal. The first shows that the missing device is named only when the rest of the entry
  // is valid.
  for (const QString& target :
       {Path("ttyNone") + QStringLiteral(":fast"), QString(), Path("plain") + QStringLiteral(":9600")}) {
    AutoConnect = 1;
    AutoConnectTarget = target;
    RunConnectCommand(false);
  }
  EXPECT_TRUE(ErrorsShown.isEmpty());
}

// The ways a wait ends: DISCONNECT, the hot key, another link chosen in the
// dialog. The board that comes back afterwards is left alone.
Board* Other = nullptr;
int ChooseOther(QString& serialEntry, QString&, bool) {
  serialEntry = Other->dev() + QStringLiteral(":9600");
  return 1;
}

TEST_F(SerialReconnect, DisconnectTheHotKeyOrAnotherLinkEndTheWait) {
  Board other(Path("ttyOther"), Path("farOther"));
  ASSERT_TRUE(other.Plug());
  Other = &other;
  struct Case {
    const char* what;
    void (*end)();
    bool otherUp;
  } cases[] = {
      {"DISCONNECT", [] { DisconnectCommand(); }, false},
      {"the hot key", [] { ConnectCommand(false); }, false},
      {"another link",
       [] {
         Window.ConnectDialog = ChooseOther;
         ConnectCommand(true);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(Path("ttyBoard"), Path("far"));
    ASSERT_TRUE(board.Plug());
    ASSERT_TRUE(OpenLink(board));
    board.Unplug();
    ASSERT_TRUE(WaitFor([] { return ReconnectWaiting; }));
    c.end();
    // Checked before any events run: the command itself must end the wait, not a later tick.
    EXPECT_FALSE(ReconnectWaiting);
    ASSERT_TRUE(board.Plug());
    // The awaited device is back at the same path, long enough for a leftover wait to seize it.
    RunEvents(600);
    EXPECT_EQ(LinkState, c.otherUp ? LinkSerial : LinkOffline);
    if (c.otherUp) {
      EXPECT_EQ(SerialPortName, other.dev());
    }
    EXPECT_TRUE(WindowCaption().startsWith(c.otherUp ? other.dev() + ":9600" : QStringLiteral("Vantrel")));
    EXPECT_TRUE(PendingMessage.isEmpty());
    // The third case leaves the link to the other board open; the next user of the fixture must
    // start offline.
    CloseLink();
  }
  EXPECT_TRUE(ErrorsShown.isEmpty());
}

// A link to /dev/ptmx at the awaited path is no port (it would open as a
// new pseudo terminal's master, "online" to nothing): the wait goes on, and
// the board plugged in later at that path is taken.
TEST_F(SerialReconnect, AMultiplexerAtThePathIsNoPortAndTheBoardThatComesLaterIsTaken) {
  Board board(Path("ttyBoard"), Path("far"));
  ASSERT_TRUE(board.Plug());
  ASSERT_TRUE(OpenLink(board));
  board.Unplug();
  ASSERT_TRUE(WaitFor([] { return ReconnectWaiting; }));
  ASSERT_EQ(::symlink("/dev/ptmx", QFile::encodeName(board.dev()).constData()), 0);
  RunEvents(1500);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_TRUE(ReconnectWaiting);
  ASSERT_TRUE(QFile::remove(board.dev()));
  ASSERT_TRUE(board.Plug());
  ASSERT_TRUE(WaitFor([] { return LinkState == LinkSerial; }, 5000));
  ASSERT_TRUE(board.Send("board"));
  EXPECT_TRUE(WaitFor([] { return SelectCopyText().contains("board"); }));
  EXPECT_TRUE(ErrorsShown.isEmpty());
  EXPECT_TRUE(Asked.isEmpty());
  // Opened by hand, a multiplexer or a device that is no terminal is refused
  // with its reason.
  CloseLink();
  for (const char* path : {"/dev/ptmx", "/dev/null"}) {
    SCOPED_TRACE(path);
    ErrorsShown.clear();
    AutoReconnect = false;
    SerialOpen(QString::fromLatin1(path), QStringLiteral("baud=115200 parity=n data=8 stop=1"));
    EXPECT_EQ(LinkState, LinkOffline);
    ASSERT_EQ(ErrorsShown.size(), 1);
    EXPECT_TRUE(ErrorsShown[0].contains("CreateFile")) << ErrorsShown[0].toStdString();
  }
}

TEST_F(SerialReconnect, ADeviceThatDoesNotOpenAtOnceIsTriedAgainWithoutABox) {
  Board board(Path("ttyBoard"), Path("far"));
  ASSERT_TRUE(board.Plug());
  ASSERT_TRUE(OpenLink(board));
  board.Unplug();
  ASSERT_TRUE(WaitFor([] { return ReconnectWaiting; }));
  // The next three opens fail at a late step, and one throws.
  for (const auto& [code, count] : {std::pair{5, 3}, std::pair{-1, 1}}) {
    // Armed while the board is still away, so the first tries after the plugging meet the fault.
    // Code 5 makes the step fail three times and the fourth try succeeds; code -1 makes it throw
    // once and the second succeeds.
    SerialFaultStep = QStringLiteral("SetCommState");
    SerialFaultCount = count;
    SerialFaultCode = code;
    ASSERT_TRUE(board.Plug());
    ASSERT_TRUE(WaitFor([] { return LinkState == LinkSerial; }, 5000));
    // Zero proves that the tries really ran into the injected faults, rather than the link coming
    // up without them.
    EXPECT_EQ(SerialFaultCount, 0);
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(ErrorsShown.isEmpty());
    EXPECT_TRUE(PendingMessage.isEmpty());
    ASSERT_TRUE(board.Send("ok"));
    EXPECT_TRUE(WaitFor([] { return SelectCopyText().contains("ok"); }));
    // Puts the link back into the waiting state, which the next round starts from.
    board.Unplug();
    ASSERT_TRUE(WaitFor([] { return ReconnectWaiting; }));
  }
}

}  // namespace

namespace {

// A by-id name: a link in a folder of its own to whichever number the
// kernel gave the board; the folder goes with the last device.
TEST_F(SerialReconnect, AByIdNameFollowsTheBoardToANewNumber) {
  const QString byId = Path("by-id");
  const QString name = byId + QStringLiteral("/usb-Board_1234-if00");
  // ttyUSB1 comes twice, so a number used before is also met again after another one.
  const char* const numbers[] = {"ttyUSB0", "ttyUSB1", "ttyUSB3", "ttyUSB1"};
  // The relative target is resolved from the by-id folder: ../ttyUSB0 leads to ttyUSB0 beside it,
  // itself a link to socat's terminal. The name is made last, so it never points at a device that
  // is not there yet.
  auto plugAs = [&](Board& board, const char* number) {
    if (!board.Plug()) return false;
    QDir().mkpath(byId);
    return QFile::link(QStringLiteral("../") + QLatin1String(number), name);
  };
  // The folder goes too, so the wait has to cope with a path whose parent is missing until the
  // next plugging.
  auto unplug = [&](Board& board) {
    board.Unplug();
    QFile::remove(name);
    QDir(byId).removeRecursively();
  };
  {
    Board first(Path(numbers[0]), Path("far"));
    ASSERT_TRUE(plugAs(first, numbers[0]));
    SerialOpen(name, QStringLiteral("baud=115200 parity=n data=8 stop=1"));
    ASSERT_EQ(LinkState, LinkSerial);
    unplug(first);
  }
  for (const char* number : {numbers[1], numbers[2], numbers[3]}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(WaitFor([] { return ReconnectWaiting; }));
    Board board(Path(number), Path("far"));
    ASSERT_TRUE(plugAs(board, number));
    ASSERT_TRUE(WaitFor([] { return LinkState == LinkSerial; }, 5000));
    // The port keeps the name it was opened by, not the number behind it. Holding on to the number
    // would make the next wait look for the wrong device.
    EXPECT_EQ(SerialPortName, name);
    ASSERT_TRUE(board.Send(QByteArray("on ") + number));
    EXPECT_TRUE(WaitFor([&] { return SelectCopyText().contains(QLatin1String("on ") + QLatin1String(number)); }));
    unplug(board);
  }
  EXPECT_TRUE(ErrorsShown.isEmpty());
  EXPECT_TRUE(PendingMessage.isEmpty());
}

// Opens of a device, as inotify reports them.
int OpensOf(int inotifyFd) {
  // Takes every event queued so far, so each call counts only the opens since the call before.
  int opens = 0;
  char buf[4096];
  ssize_t n;
  // The descriptor must be non-blocking: an empty queue then gives -1 and ends the loop. Events
  // vary in length, so each step is the header plus the name length it states; a watch on a single
  // device carries no name.
  while ((n = ::read(inotifyFd, buf, sizeof buf)) > 0)
    for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
      if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
  return opens;
}

TEST_F(SerialReconnect, TheWatchLooksAtTheDeviceWithoutOpeningIt) {
  Board board(Path("ttyBoard"), Path("far"));
  ASSERT_TRUE(board.Plug());
  ASSERT_TRUE(OpenLink(board));
  const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(in, 0);
  // Resolved while the board is plugged in, so the watch and the test's own open below both use
  // the terminal itself and not the link.
  const QByteArray device = QFile::encodeName(QFileInfo(board.dev()).canonicalFilePath());
  // Added after OpenLink, so the link's own open is not counted.
  ASSERT_GE(::inotify_add_watch(in, device.constData(), IN_OPEN), 0);
  // Changes in the device's folder, each followed by the watch's probe.
  for (int i = 0; i < 10; ++i) {
    // A new file beside the device's link is a change in the watched folder though the device is
    // untouched. The ticks are then also called by hand, so a probe is certain in each round.
    QFile f(Path("other") + QString::number(i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    RunEvents(20);
    SerialWatchTick();
    SerialReconnectTick();
  }
  EXPECT_EQ(LinkState, LinkSerial);
  // Besides the check, this empties the queue, so the count below holds just the one deliberate
  // open.
  EXPECT_EQ(OpensOf(in), 0);
  // The watch on the device does see an open.
  const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The counter-check: a count of zero above means something only if a real open is reported.
  EXPECT_EQ(OpensOf(in), 1);
  ::close(in);
}

}  // namespace
