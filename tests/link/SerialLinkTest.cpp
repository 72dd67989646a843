#include "SerialTestSupport.h"

#include "app/Messages.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "input/HotKeys.h"
#include "input/Keyboard.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/SerialLink.h"
#include "screen/Ring.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <vector>
#include <grp.h>
#include <sys/stat.h>

namespace {

const QString Usb = QLatin1String(SerialUsbAdvice);

// What the boxes of SerialOpen were asked, and the answers they give.
QStringList Asked, ErrorsShown;
std::vector<int> Answers;
int Ask(const QString& text) {
  Asked << text;
  if (Answers.empty()) return SerialAbort;
  const int a = Answers.front();
  Answers.erase(Answers.begin());
  return a;
}
void ShowError(const QString& text) { ErrorsShown << text; }

QString Settings(int baud) { return QStringLiteral("baud=%1 parity=n data=8 stop=1").arg(baud); }

// The unread bytes of the ring, taken out.
QByteArray TakeRing() {
  QByteArray out;
  while (RxTail != RxHead) {
    out.append(char(ReceiveRing[RxTail]));
    RxTail = (RxTail + 1) % RingSize;
  }
  return out;
}

QByteArray AllByteValues() {
  QByteArray all(256, 0);
  for (int i = 0; i < 256; ++i) all[i] = char(i);
  return all;
}

// Counts the read notifications of the port (its notifiers are its children): a port left open on a lost
// device would deliver them without end.
struct PortNotificationCounter : QObject {
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::SockAct && watched->parent() && qobject_cast<QSerialPort*>(watched->parent())) ++count;
    return false;
  }
};

class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLinks();
    ResetAll();
    Asked.clear();
    ErrorsShown.clear();
    Answers.clear();
    Window.AskAbortRetryIgnore = Ask;
    Window.SerialError = ShowError;
    // The housekeeping tick's serial poll.
    poll_.setInterval(15);
    QObject::connect(&poll_, &QTimer::timeout, [] {
      if (Links.SerialPoll) Links.SerialPoll();
    });
  }
  void TearDown() override {
    poll_.stop();
    Window.SerialDeviceChanged = nullptr;  // before the close: a test's counter is gone
    CloseLink();
    ResetAll();
  }
  // Opens end a of the pair; true when the link is up.
  bool Open(PtyPair& pty, int baud = 115200) {
    if (!pty.ok()) return false;
    SerialOpen(pty.a(), Settings(baud));
    return LinkState == LinkSerial;
  }
  QTimer poll_;
};

TEST_F(SerialLinkTest, AllByteValuesPassBothWaysAtEachBaud) {
  for (const int baud : {115200, 921600}) {
    SCOPED_TRACE(baud);
    PtyPair pty;
    ASSERT_TRUE(Open(pty, baud));
    EXPECT_EQ(SerialBaud, uint32_t(baud));
    EXPECT_EQ(SerialPortName, pty.a());
    EXPECT_TRUE(Asked.isEmpty());
    poll_.start();

    const QByteArray all = AllByteValues();
    ASSERT_TRUE(pty.Send(all));
    QByteArray got;
    EXPECT_TRUE(WaitFor([&] { return (got += TakeRing()).size() >= all.size(); }));
    EXPECT_EQ(got, all);

    LastTxTime = 0;
    // Sent as the callers do, one counted buffer at a time.
    EXPECT_TRUE(SerialWrite(all.left(255)));
    EXPECT_TRUE(SerialWrite(all.mid(255)));
    EXPECT_GT(LastTxTime, 0);
    EXPECT_EQ(pty.Receive(all.size()), all);
    EXPECT_TRUE(PendingMessage.isEmpty());
    poll_.stop();
    CloseLink();
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_EQ(SerialHandle, nullptr);
  }
}

TEST_F(SerialLinkTest, LargeTransferArrivesWholeEvenAfterThePortBufferFilled) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  QByteArray data(200000, 0);
  for (int i = 0; i < data.size(); ++i) data[i] = char((i * 7 + i / 256) & 0xFF);
  QByteArray got;
  QTimer drain;  // stands in for the drain tick, so the ring never overflows
  drain.setInterval(5);
  QObject::connect(&drain, &QTimer::timeout, [&] { got += TakeRing(); });
  drain.start();
  // The poll starts late: by then the port's read buffer is full and the
  // device holds the rest.
  QTimer::singleShot(300, &poll_, [this] { poll_.start(); });
  ASSERT_TRUE(pty.Send(data));
  EXPECT_TRUE(WaitFor([&] { return got.size() >= data.size(); }, 10000));
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  EXPECT_EQ(LinkState, LinkSerial);
}

// Fills the ring to its last `room` free bytes, so the port's own ready-read
// cannot take more than that.
void FillRingLeaving(int room) {
  RingClear();
  while (ReceiveRoom() > room) RingPut('.');
}

TEST_F(SerialLinkTest, ReadWhenNothingWaitsLeavesEverythingAlone) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  RunEvents(50);
  LastRxTime = 7;
  CountedString buffer;
  buffer.len = 3;
  EXPECT_FALSE(SerialRead(buffer));
  EXPECT_EQ(buffer.len, 3);
  EXPECT_EQ(LastRxTime, 7);
  // Guards: a nested read or write returns false at once.
  FillRingLeaving(0);
  SerialReadGuard = true;
  ASSERT_TRUE(pty.Send("x"));
  ASSERT_TRUE(WaitFor([] { return SerialBytesWaiting() >= 1; }));
  RingClear();
  EXPECT_FALSE(SerialRead(buffer));
  SerialReadGuard = false;
  EXPECT_TRUE(SerialRead(buffer));
  EXPECT_EQ(buffer.len, 1);
  EXPECT_EQ(buffer.bytes[0], 'x');
  EXPECT_GT(LastRxTime, 7);
  SerialWriteGuard = true;
  EXPECT_FALSE(SerialWrite("y"));
  SerialWriteGuard = false;
}

TEST_F(SerialLinkTest, ReadsComeInChunksOfAtMost255AndNeverMoreThanTheRingHasRoomFor) {
  struct Case {
    int room;
    std::vector<int> sizes;
  };
  const Case cases[] = {{RingSize - 1, {255, 255, 90}}, {300, {255, 45}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    PtyPair pty;
    ASSERT_TRUE(Open(pty));
    FillRingLeaving(0);  // the port's ready-read takes nothing meanwhile
    ASSERT_TRUE(pty.Send(QByteArray(600, 'q')));
    ASSERT_TRUE(WaitFor([] { return SerialBytesWaiting() >= 600; }));
    FillRingLeaving(c.room);
    std::vector<int> sizes;
    CountedString buffer;
    while (SerialRead(buffer)) {
      sizes.push_back(buffer.len);
      ReceivedFromHost(reinterpret_cast<const char*>(buffer.bytes), buffer.len);
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(SerialBytesWaiting(), 600 - std::min(600, c.room));
    EXPECT_EQ(RingDropped, 0);
    CloseLink();
  }
}

TEST_F(SerialLinkTest, UnpluggingGivesOneMessageAndLeavesThePortQuiet) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  PortNotificationCounter counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  poll_.start();
  ASSERT_TRUE(pty.Send("before the plug was pulled"));
  ASSERT_TRUE(WaitFor([] { return RingUsed() >= 26; }));
  EXPECT_GT(counter.count, 0);  // the counter sees the port's notifications

  pty.Unplug();
  ASSERT_TRUE(WaitFor([] { return !PendingMessage.isEmpty(); }));
  EXPECT_EQ(PendingMessage, QStringLiteral("Serial I/O error: ReadFile failed  (5)") + Usb);
  EXPECT_EQ(PendingMessageType, MsgError);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialHandle, nullptr);
  EXPECT_FALSE(SerialReadGuard);
  // The device watch comes second and finds nothing left to do.
  PendingMessage.clear();
  SerialWatchTick();
  counter.count = 0;
  RunEvents(1000);
  QCoreApplication::instance()->removeEventFilter(&counter);
  EXPECT_EQ(counter.count, 0);
  EXPECT_TRUE(PendingMessage.isEmpty());
  EXPECT_EQ(TakeRing(), QByteArray("before the plug was pulled"));
}

TEST_F(SerialLinkTest, AWriteToALostDeviceFailsOnce) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  pty.Unplug();
  // Before the event loop has seen the loss, a key goes out.
  EXPECT_FALSE(SerialWrite("k"));
  EXPECT_EQ(PendingMessage, QStringLiteral("Serial I/O error: WriteFile failed  (5)") + Usb);
  EXPECT_EQ(PendingMessageType, MsgError);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialHandle, nullptr);
  EXPECT_FALSE(SerialWriteGuard);
  PendingMessage.clear();
  RunEvents(200);
  EXPECT_TRUE(PendingMessage.isEmpty());
}

TEST_F(SerialLinkTest, APortLostWhileABoxIsOpenEndsTheOpen) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  static PtyPair* lost;
  lost = &pty;
  // The box runs an event loop; meanwhile the device goes.
  Window.AskAbortRetryIgnore = [](const QString& text) {
    Asked << text;
    lost->Unplug();
    RunEvents(200);
    return int(SerialRetry);
  };
  SerialFaultStep = QStringLiteral("SetCommTimeouts");
  SerialFaultCount = -1;
  SerialFaultCode = 5;
  SerialOpen(pty.a(), Settings(115200));
  EXPECT_EQ(Asked.size(), 1);
  EXPECT_EQ(ErrorsShown, QStringList{QStringLiteral("Serial I/O error: ReadFile failed  (5)") + Usb});
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialHandle, nullptr);
  EXPECT_TRUE(PendingMessage.isEmpty());
}

TEST_F(SerialLinkTest, BytesThatFindTheRingFullWaitInThePortUntilThereIsRoom) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  FillRingLeaving(10);
  QByteArray sent;
  for (int i = 0; i < 100; ++i) sent += char('A' + i % 26);
  ASSERT_TRUE(pty.Send(sent));
  ASSERT_TRUE(WaitFor([] { return RingUsed() == RingSize - 1 && SerialBytesWaiting() >= 90; }));
  Links.SerialPoll();
  EXPECT_EQ(RingUsed(), RingSize - 1);
  EXPECT_EQ(SerialBytesWaiting(), 90);
  EXPECT_EQ(RingDropped, 0);
  // The drain has made room: the rest follows, in order.
  const QByteArray first = TakeRing().right(10);
  Links.SerialPoll();
  EXPECT_EQ(first + TakeRing(), sent);
  EXPECT_EQ(LinkState, LinkSerial);
  EXPECT_TRUE(PendingMessage.isEmpty());
}

// A producer as fast as the pseudo-terminal goes, a consumer slower than
// it (a drain tick that takes part of what the ring holds, then tops it up
// from the port as the drain does, beside the housekeeping poll): the
// driver holds the sender back and nothing is lost.
TEST_F(SerialLinkTest, AFastProducerThroughAPseudoTerminalLosesNothing) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty, 921600));
  // Bytes reach the ring when they are ready, without waiting for a poll.
  ASSERT_TRUE(pty.Send("ready?"));
  EXPECT_TRUE(WaitFor([] { return RingUsed() == 6; }, 2000));
  EXPECT_EQ(TakeRing(), QByteArray("ready?"));
  QByteArray data(20 << 20, Qt::Uninitialized);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (qsizetype i = 0; i < data.size(); ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    data[i] = char(x);
  }
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    for (qsizetype at = 0; at < data.size() && !stop;) {
      const ssize_t n =
          ::write(pty.far(), data.constData() + at, size_t(std::min<qsizetype>(data.size() - at, 1 << 16)));
      if (n > 0) {
        at += n;
      } else {
        pollfd p{pty.far(), POLLOUT, 0};
        ::poll(&p, 1, 50);
      }
    }
  });
  QCryptographicHash got(QCryptographicHash::Sha1);
  qsizetype total = 0;
  QTimer drain;
  QObject::connect(&drain, &QTimer::timeout, [&] {
    int n = std::min(RingUsed(), 40000);
    while (n > 0) {
      const int run = std::min(n, RingSize - RxTail);
      got.addData(QByteArrayView(reinterpret_cast<const char*>(ReceiveRing + RxTail), run));
      RxTail = (RxTail + run) & (RingSize - 1);
      total += run;
      n -= run;
    }
    Links.SerialPoll();
  });
  drain.setInterval(5);
  drain.start();
  poll_.start();
  WaitFor([&] { return total >= data.size() || LinkState != LinkSerial; }, 60000);
  drain.stop();
  stop = true;
  producer.join();
  EXPECT_EQ(total, data.size());
  EXPECT_EQ(got.result(), QCryptographicHash::hash(data, QCryptographicHash::Sha1));
  EXPECT_EQ(RingDropped, 0);
  EXPECT_EQ(DriverOverruns, 0);  // a pseudo-terminal counts none, and refusing to say is no error
  EXPECT_EQ(LinkState, LinkSerial);
  EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
}

// A far end that reads slowly or not at all: a full output buffer is flow
// control. The paste waits for room, replies beyond a small queue are
// dropped and counted, and no box comes up.
TEST_F(SerialLinkTest, AFarEndThatReadsSlowlyOrNeverHoldsTheSenderBackWithoutABox) {
  struct Case {
    const char* name;
    int readEveryMs;  // 96 bytes each time; 0: never reads
    bool paste;       // else a flood of cursor reports
    int runMs;
  };
  const Case cases[] = {
      {"slow reader, paste", 100, true, 4000},
      {"no reader, paste", 0, true, 3000},
      {"no reader, replies", 0, false, 3000},
  };
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("big.bas"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int line = 10; f.size() < 200000; line += 10)
      f.write(QStringLiteral("%1 PRINT \"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG %1\"\n").arg(line).toLatin1());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(Open(pty, 9600));
    poll_.start();
    std::atomic<bool> stop{false};
    QByteArray received;
    std::thread reader([&] {
      while (!stop) {
        QThread::msleep(c.readEveryMs > 0 ? c.readEveryMs : 20);
        if (c.readEveryMs <= 0) continue;
        char buf[96];
        const ssize_t n = ::read(pty.far(), buf, sizeof buf);
        if (n > 0) received.append(buf, n);
      }
    });
    // The device's buffers (the pty's and socat's, some 90 KB) filled up
    // first, so the run starts where a longer paste would be.
    QByteArray sent;
    while (LinkState == LinkSerial && SerialQueued() == 0 && sent.size() < (4 << 20)) {
      const QByteArray block(1024, char('a' + sent.size() / 1024 % 26));
      if (SerialWrite(block)) sent += block;
    }
    EXPECT_GT(SerialQueued(), 0);
    QElapsedTimer timer;
    timer.start();
    if (c.paste) {
      ASSERT_TRUE(PasteFromFile(file));
      sent += PasteBuffer;
      QTimer paste;
      QObject::connect(&paste, &QTimer::timeout, [&] { paste.setInterval(PasteTick()); });
      paste.start(0);
      RunEvents(c.runMs);
    } else {
      while (timer.elapsed() < c.runMs) {
        for (int i = 0; i < 100; ++i) SendToHost("\x1b[12;40R");
        QCoreApplication::processEvents();
      }
      EXPECT_GT(RepliesDropped, 0);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(LinkState, LinkSerial);
    EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
    EXPECT_LE(SerialQueued(), SerialQueueLimit);
    if (c.paste) {
      EXPECT_TRUE(PasteInProgress());  // still going, at the host's pace
      if (c.readEveryMs > 0) {
        EXPECT_GT(received.size(), 2000);
      }
      EXPECT_EQ(received, sent.left(received.size()));  // in order, nothing skipped
    }
    PasteCancel();
    poll_.stop();
    CloseLink();
  }
}

// Each key as the window hands it over: its press, then its release.
void PressAndRelease(int key, Qt::KeyboardModifiers mods, const QString& text) {
  WindowKeyPress(key, mods, text);
  WindowKeyRelease(key, mods, false);
}

TEST_F(SerialLinkTest, OnlyAWriteOfAtLeastOneByteRestampsTheSendTime) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
  };
  const Case silent[] = {
      {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, QString()},
      {"Alt alone", Qt::Key_Alt, Qt::AltModifier, QString()},
      {"Alt+U", Qt::Key_U, Qt::AltModifier, QStringLiteral("u")},
      {"Ctrl+6", Qt::Key_6, Qt::ControlModifier, QStringLiteral("6")},
  };
  for (const Case& c : silent) {
    SCOPED_TRACE(c.name);
    LastTxTime = 1;
    PressAndRelease(c.key, c.mods, c.text);
    EXPECT_EQ(LastTxTime, 1);
  }
  LastTxTime = 1;
  SendToHost(QByteArray());
  EXPECT_TRUE(SerialWrite(QByteArray()));
  EXPECT_EQ(LastTxTime, 1);
  EXPECT_EQ(pty.Receive(1, 200), QByteArray());  // nothing reached the far end
  PressAndRelease(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  EXPECT_GT(LastTxTime, 1);
  EXPECT_EQ(pty.Receive(1), QByteArray("a"));
}

TEST_F(SerialLinkTest, DeviceWatchProbesWithoutOpening) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  int changes = 0;
  static int* changeCount;
  changeCount = &changes;
  Window.SerialDeviceChanged = [] { ++*changeCount; };

  // Present: nothing happens.
  SerialWatchTick();
  EXPECT_EQ(LinkState, LinkSerial);
  EXPECT_TRUE(PendingMessage.isEmpty());

  // The name goes (the device stays, so only the probe can notice).
  ASSERT_TRUE(QFile::remove(pty.a()));
  EXPECT_TRUE(WaitFor([&] { return changes > 0; }));
  SerialWatchTick();
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialHandle, nullptr);
  EXPECT_EQ(PendingMessage, QStringLiteral("Serial I/O error: Unable to Locate Device") + Usb);
  EXPECT_EQ(PendingMessageType, MsgError);

  // Offline the tick does nothing.
  PendingMessage.clear();
  SerialWatchTick();
  EXPECT_TRUE(PendingMessage.isEmpty());
}

TEST_F(SerialLinkTest, LineControlsAndBreakOnAPseudoTerminalAreHarmless) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  for (int line : {0, 1})
    for (bool raised : {true, false}) SerialSetLine(line, raised);
  SerialSetBreak(true);
  SerialSetBreak(false);
  poll_.start();
  RunEvents(100);
  EXPECT_EQ(LinkState, LinkSerial);
  EXPECT_TRUE(PendingMessage.isEmpty());
  ASSERT_TRUE(SerialWrite("ok"));
  EXPECT_EQ(pty.Receive(2), QByteArray("ok"));
  // With no port they do nothing.
  CloseLink();
  SerialSetLine(0, true);
  SerialSetBreak(true);
  EXPECT_EQ(LinkState, LinkOffline);
}

TEST_F(SerialLinkTest, CreateFileFailureShowsTheErrorBoxOnly) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  QFile plain(pty.folder() + QStringLiteral("/plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  struct Case {
    QString name;
    QString text;
  } cases[] = {
      {pty.folder() + QStringLiteral("/none"),
       QStringLiteral("Serial I/O error: CreateFile failed\r(2)  \"No such file or directory\"")},
      {QStringLiteral("ttyVantrelNoSuchPort"),
       QStringLiteral("Serial I/O error: CreateFile failed\r(2)  \"No such file or directory\"")},
      {plain.fileName(),
       QStringLiteral("Serial I/O error: CreateFile failed\r(25)  \"Inappropriate ioctl for device\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    ErrorsShown.clear();
    Answers = {SerialRetry};
    SerialOpen(c.name, Settings(115200));
    EXPECT_EQ(ErrorsShown, QStringList{c.text});
    EXPECT_TRUE(Asked.isEmpty());  // no retry for this step
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_EQ(SerialHandle, nullptr);
    EXPECT_TRUE(SerialPortName.isEmpty());
  }
}

TEST_F(SerialLinkTest, FailedStepsAskAbortRetryIgnore) {
  const auto failed = [](const char* step, int code, const char* text) {
    return QStringLiteral("Serial I/O error: %1 failed\r(%2)  \"%3\"")
        .arg(QLatin1String(step))
        .arg(code)
        .arg(QLatin1String(text));
  };
  struct Case {
    const char* what;
    QString faultStep;
    int faultCount;
    QString settings;
    std::vector<int> answers;
    QStringList asked;
    bool online;
    uint32_t baud;
  } cases[] = {
      {"retry until abort",
       "SetupComm",
       -1,
       Settings(115200),
       {SerialRetry, SerialRetry, SerialAbort},
       {failed("SetupComm", 5, "Input/output error"), failed("SetupComm", 5, "Input/output error"),
        failed("SetupComm", 5, "Input/output error")},
       false,
       0},
      {"a closed box is Abort",
       "SetCommTimeouts",
       -1,
       Settings(115200),
       {0},
       {failed("SetCommTimeouts", 5, "Input/output error")},
       false,
       0},
      {"retry succeeds",
       "SetCommState",
       2,
       Settings(9600),
       {SerialRetry, SerialRetry},
       {failed("SetCommState", 5, "Input/output error"), failed("SetCommState", 5, "Input/output error")},
       true,
       9600},
      {"ignore goes on",
       "SetCommTimeouts",
       -1,
       Settings(115200),
       {SerialIgnore},
       {failed("SetCommTimeouts", 5, "Input/output error")},
       true,
       115200},
      {"a baud that is no number, ignored twice",
       "",
       0,
       QStringLiteral("baud=fast parity=n data=8 stop=1"),
       {SerialIgnore, SerialIgnore},
       {failed("BuildCommDCB", 22, "Invalid argument"), failed("SetCommState", 22, "Invalid argument")},
       true,
       0},
      {"an unknown setting, then abort",
       "",
       0,
       QStringLiteral("baud=9600 colour=blue"),
       {SerialAbort},
       {failed("BuildCommDCB", 22, "Invalid argument")},
       false,
       0},
      {"a baud too large for the record",
       "",
       0,
       QStringLiteral("baud=4294967296"),
       {SerialAbort},
       {failed("BuildCommDCB", 22, "Invalid argument")},
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Asked.clear();
    Answers = c.answers;
    SerialFaultStep = c.faultStep;
    SerialFaultCount = c.faultCount;
    SerialFaultCode = 5;
    SerialOpen(pty.a(), c.settings);
    EXPECT_EQ(Asked, c.asked);
    EXPECT_TRUE(ErrorsShown.isEmpty());
    EXPECT_EQ(LinkState, c.online ? LinkSerial : LinkOffline);
    EXPECT_EQ(SerialHandle != nullptr, c.online);
    if (c.online) {
      EXPECT_EQ(SerialBaud, c.baud);
      ASSERT_TRUE(SerialWrite("up"));
      EXPECT_EQ(pty.Receive(2), QByteArray("up"));
    }
    CloseLink();
    SerialFaultCount = 0;
  }
}

TEST_F(SerialLinkTest, AnExceptionInAStepClosesThePortWithItsName) {
  for (const char* step : {"CreateFile", "SetupComm", "BuildCommDCB", "SetCommState", "SetCommTimeouts"}) {
    SCOPED_TRACE(step);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ErrorsShown.clear();
    SerialFaultStep = QLatin1String(step);
    SerialFaultCount = 1;
    SerialFaultCode = -1;
    SerialOpen(pty.a(), Settings(115200));
    EXPECT_EQ(ErrorsShown, QStringList{QStringLiteral("Serial I/O error: %1 exception").arg(QLatin1String(step))});
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_EQ(SerialHandle, nullptr);
    // The port was closed: the next open gets it.
    EXPECT_TRUE(Open(pty));
    CloseLink();
  }
}

TEST_F(SerialLinkTest, PermissionDeniedNamesTheDevicesGroup) {
  // Tests run as root, which no permission stops: the message is built
  // directly, for a real device handed to a group the way serial ports are.
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const group* g = ::getgrnam("dialout");
  if (!g) g = ::getgrnam("tty");
  ASSERT_NE(g, nullptr);
  const QString name = QString::fromLocal8Bit(g->gr_name);
  ASSERT_EQ(::chown(QFile::encodeName(pty.a()).constData(), uid_t(-1), g->gr_gid), 0);
  const QString head = QStringLiteral("Serial I/O error: CreateFile failed\r(13)  \"Permission denied\"");
  EXPECT_EQ(SerialStepFailureText(QStringLiteral("CreateFile"), EACCES, pty.a()),
            head + QStringLiteral("\rThe device belongs to the group %1: sudo usermod -aG %1 $USER, then log in again.")
                       .arg(name));
  // Other codes get no such line; a device of root's, or none, no line either.
  EXPECT_EQ(SerialStepFailureText(QStringLiteral("CreateFile"), ENOENT, pty.a()),
            QStringLiteral("Serial I/O error: CreateFile failed\r(2)  \"No such file or directory\""));
  ASSERT_EQ(::chown(QFile::encodeName(pty.a()).constData(), uid_t(-1), 0), 0);
  EXPECT_EQ(SerialStepFailureText(QStringLiteral("CreateFile"), EACCES, pty.a()), head);
  EXPECT_TRUE(SerialGroupAdvice(pty.folder() + QStringLiteral("/none")).isEmpty());
}

TEST_F(SerialLinkTest, DevicePathCutsTheNameTo80Characters) {
  const QString longName = QString(100, 'x');
  EXPECT_EQ(SerialDevicePath(longName), QStringLiteral("/dev/") + QString(80, 'x'));
  EXPECT_EQ(SerialDevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(SerialDevicePath(QStringLiteral("/dev/serial/by-id/usb-x")), QStringLiteral("/dev/serial/by-id/usb-x"));
  EXPECT_EQ(SerialDevicePath(QStringLiteral("/") + longName), QStringLiteral("/") + QString(79, 'x'));
}

TEST_F(SerialLinkTest, SystemErrorTextLosesTrailingStopsAndBlanks) {
  EXPECT_EQ(SystemErrorText(ENOENT), QStringLiteral("No such file or directory"));
  EXPECT_EQ(SystemErrorText(EIO), QStringLiteral("Input/output error"));
  const QString text = SystemErrorText(99999);
  EXPECT_FALSE(text.isEmpty());
  EXPECT_FALSE(text.endsWith('.') || text.endsWith(' '));
}

TEST_F(SerialLinkTest, DisconnectClosesTheSerialLink) {
  PtyPair pty;
  ASSERT_TRUE(Open(pty));
  CloseLink();
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(SerialHandle, nullptr);
  EXPECT_FALSE(SerialWrite("x"));
  // The device is free again: a second open succeeds.
  EXPECT_TRUE(Open(pty));
  // An open while a port is held closes that one first.
  EXPECT_TRUE(Open(pty));
  EXPECT_TRUE(Asked.isEmpty());
  EXPECT_TRUE(ErrorsShown.isEmpty());
  ASSERT_TRUE(SerialWrite("again"));
  EXPECT_EQ(pty.Receive(5), QByteArray("again"));
}

}  // namespace
