// YMODEM against lrzsz's sb and rb over a socat pseudo-terminal pair (the
// serial link) and a loopback TCP port (the network link), through the real
// link rooms, with the XMODEM tests' fault relay (xmodem_relay.py) between.
// YMODEM carries the size: every file must arrive exactly as it was sent.
#include "../link/SerialTestSupport.h"

#include "app/StartUp.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "link/SerialLink.h"
#include "screen/Ring.h"
#include "services/Housekeeping.h"
#include "services/Xmodem.h"
#include "services/XmodemTransfer.h"
#include "services/Ymodem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

enum class Via { Serial, Tcp };

// The path starts at the source directory because the peer command runs with the peer folder as
// its working directory, where a relative script path would not resolve.
QString Relay() { return QStringLiteral(VANTREL_SOURCE_DIR "/tests/services/xmodem_relay.py"); }

// The fixed seed gives the same bytes on each run, and bounded(256) covers 0 to 255, so the data
// can hold the protocol's own control bytes.
QByteArray RandomBytes(int n, uint32_t seed) {
  QByteArray b(n, '\0');
  QRandomGenerator g(seed);
  for (char& c : b) c = char(g.bounded(256));
  return b;
}

// A short write counts as failure. The file is closed when f goes out of scope, so the data is on
// disk before a peer is started to read it.
bool Write(const QString& path, const QByteArray& b) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// A file that cannot be opened reads as empty, just like a file of 0 bytes. For received files the
// InFiles() count is what tells the two apart.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class YmodemPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLinks();
    ResetAll();
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir("peer"));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("in"));
  }
  void TearDown() override {
    StopPeer();
    ResetAll();
  }

  QString Peer(const QString& name) const { return dir_.filePath("peer/" + name); }
  QString In(const QString& name = {}) const { return dir_.filePath("in/" + name); }
  // Hidden files are listed too, so a leftover temporary file with a dot name still shows up in
  // the counts. Sorting by name keeps comparisons stable.
  QStringList InFiles() const { return QDir(In()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  // The peer command behind the link, run in the peer's folder, connected.
  bool StartPeer(Via via, const QString& command) {
    StopPeer();
    // The number goes up with each start, so the wait for the device below cannot be satisfied by
    // a link name left from an earlier peer.
    const QString device = dir_.filePath(QStringLiteral("tty%1").arg(++peers_));
    socat_.setProgram(QStringLiteral("socat"));
    socat_.setWorkingDirectory(Peer({}));
    // A socket pair behind socat, and the line kept a moment after the peer
    // (as the XMODEM tests do: lrzsz flushes a terminal's queues as it exits).
    socat_.setArguments({QStringLiteral("-d"), QStringLiteral("-d"),
                         via == Via::Serial ? QStringLiteral("pty,raw,echo=0,link=%1").arg(device)
                                            : QStringLiteral("TCP-LISTEN:0,bind=127.0.0.1"),
                         QStringLiteral("SYSTEM:%1; sleep 0.2").arg(command)});
    socat_.start();
    if (!socat_.waitForStarted(5000)) return false;
    if (via == Via::Serial) {
      // socat makes the link name only once its pseudo-terminal exists, so opening the port before
      // then would fail.
      if (!WaitFor([&] { return QFile::exists(device); })) return false;
      SerialOpen(device, QStringLiteral("baud=115200 parity=n data=8 stop=1"));
      return LinkState == LinkSerial;
    }
    QByteArray err;
    int port = 0;
    // Port 0 in the listen address lets the system choose a free port, and socat's notices,
    // enabled by the two -d options, report which. The text is gathered in err because a notice
    // may arrive in pieces. A time-out shows as port still being 0.
    WaitFor([&] {
      socat_.waitForReadyRead(10);
      err += socat_.readAllStandardError();
      const auto m = QRegularExpression(QStringLiteral("listening on .*:(\\d+)")).match(QString::fromLatin1(err));
      if (m.hasMatch()) port = m.captured(1).toInt();
      return port != 0;
    });
    if (port == 0) return false;
    SocketOpen(QStringLiteral("127.0.0.1"), port);
    return LinkState == LinkNetwork;
  }

  // Waiting for the process to exit matters before a sent file is compared: until then rb may not
  // have finished writing it.
  bool PeerFinished(int ms = 10000) {
    return WaitFor(
        [&] {
          said_ += socat_.readAllStandardError();
          return socat_.state() == QProcess::NotRunning;
        },
        ms);
  }

  // Runs before each start as well as at teardown, so it must cope with no peer running. The link
  // is closed first, then socat is asked to end, and it is killed if it has not gone after 3
  // seconds. Its output is printed only if the test has already failed.
  void StopPeer() {
    said_ += socat_.readAllStandardError();
    if (HasFailure() && !said_.isEmpty()) std::fprintf(stderr, "peer said:\n%s\n", said_.right(3000).constData());
    said_.clear();
    CloseLink();
    if (socat_.state() != QProcess::NotRunning) {
      socat_.terminate();
      if (!socat_.waitForFinished(3000)) {
        socat_.kill();
        socat_.waitForFinished(3000);
      }
    }
    RunEvents(20);
  }

  // The transfer as the program runs it: events, the transfer's timer, the
  // housekeeping tick. Returns the milliseconds it took.
  int64_t RunTransfer(int limitMs) {
    QElapsedTimer t;
    t.start();
    int64_t lastTick = 0;
    while (TransferRunning() && t.elapsed() < limitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      TransferTick();
      if (t.elapsed() - lastTick >= HousekeepingIntervalMs) {
        lastTick = t.elapsed();
        HousekeepingTick();
      }
      // A short sleep keeps the loop from taking a whole processor while the peer needs time to
      // run.
      QThread::usleep(300);
      said_ += socat_.readAllStandardError();
      // Caps the log of a talkative peer; StopPeer prints no more than the last 3000 bytes anyway.
      if (said_.size() > 100000) said_ = said_.right(10000);
    }
    EXPECT_FALSE(TransferRunning()) << "still running after " << limitMs << " ms";
    // An overrun is reported above and then cancelled, so that the next step does not begin with a
    // transfer still active.
    if (TransferRunning()) TransferCancel();
    return t.elapsed();
  }

  // Declared before socat_, so it is destroyed after it: the process is gone before its working
  // folder is removed.
  QTemporaryDir dir_;
  QProcess socat_;
  QByteArray said_;
  int peers_ = 0;
};

// The values sit on and beside the block lengths 128 and 1024, plus the empty file. 5000 is four
// blocks of 1024 and 904 bytes over, so its last block is partly padding.
const int Sizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 5000, 70000};

// Every size each way over each link, exactly.
TEST_F(YmodemPeerTest, EverySizeArrivesExactlyBothWays) {
  for (const Via via : {Via::Tcp, Via::Serial}) {
    for (const int n : Sizes) {
      SCOPED_TRACE(testing::Message() << (via == Via::Tcp ? "TCP " : "serial ") << n << " bytes");
      const QByteArray data = RandomBytes(n, uint32_t(n) + 1);
      // The prefix keeps the two links' files apart. With a shared name the second pass would be
      // stored as "(2)" and the comparison would read the first pass's file.
      const QString name = QStringLiteral("%1%2.bin").arg(via == Via::Tcp ? "t" : "s").arg(n);
      // Sending to rb.
      ASSERT_TRUE(Write(dir_.filePath(name), data));
      ASSERT_TRUE(StartPeer(via, QStringLiteral("rb")));
      ASSERT_EQ(YmodemSend(dir_.filePath(name)), QString());
      RunTransfer(30000);
      ASSERT_EQ(YTransfer.phase, YmodemPhase::Done) << TransferResult.toStdString();
      ASSERT_TRUE(PeerFinished());
      EXPECT_EQ(Read(Peer(name)), data);
      // Receiving from sb.
      ASSERT_TRUE(StartPeer(via, QStringLiteral("sb %1").arg(name)));
      ASSERT_EQ(YmodemReceive(In()), QString());
      RunTransfer(30000);
      ASSERT_EQ(YTransfer.phase, YmodemPhase::Done) << TransferResult.toStdString();
      ASSERT_TRUE(PeerFinished());
      EXPECT_EQ(Read(In(name)), data);
      EXPECT_EQ(YmodemReceivedFiles, QStringList{In(name)});
      StopPeer();
    }
  }
  EXPECT_EQ(InFiles().size(), 2 * std::size(Sizes)) << "a temporary file was left";
}

// One batch of several files; a name the folder holds already gets a new
// one, the old file stays.
TEST_F(YmodemPeerTest, ABatchOfFilesArrivesWhole) {
  const QByteArray a = RandomBytes(3000, 1), b = "10 PRINT \"B\"\r\n\x1a\x1a", c = RandomBytes(200000, 3);
  ASSERT_TRUE(Write(Peer("a.bin"), a));
  ASSERT_TRUE(Write(Peer("b.bas"), b));
  ASSERT_TRUE(Write(Peer("c.bin"), c));
  ASSERT_TRUE(Write(In("b.bas"), "old"));
  for (const Via via : {Via::Tcp, Via::Serial}) {
    SCOPED_TRACE(via == Via::Tcp ? "TCP" : "serial");
    ASSERT_TRUE(StartPeer(via, QStringLiteral("sb a.bin b.bas c.bin")));
    ASSERT_EQ(YmodemReceive(In()), QString());
    RunTransfer(60000);
    ASSERT_EQ(YTransfer.phase, YmodemPhase::Done) << TransferResult.toStdString();
    EXPECT_EQ(YTransfer.files, 3);
    ASSERT_TRUE(PeerFinished());
    StopPeer();
  }
  EXPECT_EQ(Read(In("a.bin")), a);
  EXPECT_EQ(Read(In("b.bas")), "old");
  EXPECT_EQ(Read(In("b (2).bas")), b);  // the text's own SUBs stay: the size says so
  EXPECT_EQ(Read(In("c.bin")), c);
  EXPECT_EQ(Read(In("a (2).bin")), a);  // the second run's
  EXPECT_EQ(Read(In("b (3).bas")), b);
  // Two runs of three files plus the old b.bas make seven, which also accounts for "c (2).bin",
  // not read above.
  EXPECT_EQ(InFiles().size(), 7);
}

// The relay's faults each way: what can be recovered is, the rest fails
// with its reason and leaves no file (and no temporary file) behind; a
// clean transfer works afterwards.
struct Fault {
  const char* fault;
  Via via;
  bool recovers;
  const char* reason;
  // The block time-out set for the faulty run; limitMs is the longest that run may take.
  int blockMs;
  int limitMs;
};
// GoogleTest finds this by argument lookup and uses it to show the parameter in messages, in place
// of the struct's raw bytes.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.fault << (f.via == Via::Tcp ? " TCP" : " serial"); }
class YmodemPeerFaults : public YmodemPeerTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(YmodemPeerFaults, RecoverOrFailCleanly) {
  const Fault& c = GetParam();
  const QByteArray data = RandomBytes(9000, 7);
  ASSERT_TRUE(Write(dir_.filePath("src.bin"), data));
  ASSERT_TRUE(Write(Peer("src.bin"), data));
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send ? "send" : "receive");
    QFile::remove(Peer("dst.bin"));
    for (const QString& f : InFiles()) QFile::remove(In(f));
    // TransferTimes is global and outlives a run, so it is set back to the defaults before the one
    // value is changed.
    TransferTimes = XmodemTimes();
    TransferTimes.blockMs = c.blockMs;
    if (send) {
      ASSERT_TRUE(Write(dir_.filePath("dst.bin"), data));
    }
    const QString peer = send ? QStringLiteral("rb") : QStringLiteral("sb src.bin");
    ASSERT_TRUE(StartPeer(
        c.via,
        QStringLiteral("python3 %1 --fault %2 %3 -- %4").arg(Relay(), c.fault, send ? "" : "--peer-sends", peer)));
    ASSERT_EQ(send ? YmodemSend(dir_.filePath("dst.bin")) : YmodemReceive(In()), QString());
    // The loop gets 30 seconds more than the allowed time, so a slow transfer can still end and be
    // measured by the check below instead of being cut off.
    const int64_t ms = RunTransfer(c.limitMs + 30000);
    EXPECT_LE(ms, c.limitMs);
    if (c.recovers) {
      EXPECT_EQ(YTransfer.phase, YmodemPhase::Done) << TransferResult.toStdString();
      ASSERT_TRUE(PeerFinished());
      EXPECT_EQ(Read(send ? Peer("dst.bin") : In("src.bin")), data);
    } else {
      EXPECT_EQ(YTransfer.phase, YmodemPhase::Failed);
      EXPECT_TRUE(TransferResult.contains(QLatin1String(c.reason))) << TransferResult.toStdString();
      EXPECT_EQ(PendingMessage, TransferResult);
      // Only receiving writes to this folder, so there is nothing to check after a failed send.
      if (!send) {
        EXPECT_EQ(InFiles(), QStringList()) << "a partial or temporary file";
      }
    }
    PendingMessage.clear();
    StopPeer();
    // Clean afterwards.
    for (const QString& f : InFiles()) QFile::remove(In(f));
    TransferTimes = XmodemTimes();
    ASSERT_TRUE(StartPeer(c.via, QStringLiteral("sb src.bin")));
    ASSERT_EQ(YmodemReceive(In()), QString());
    RunTransfer(20000);
    EXPECT_EQ(YTransfer.phase, YmodemPhase::Done) << TransferResult.toStdString();
    EXPECT_EQ(Read(In("src.bin")), data);
    StopPeer();
  }
}

// For "kill" the block time is cut to 1500 ms: ten such waits are 15 s, inside the 20 s limit,
// where 10000 ms would need 100 s. The 5 s limit for "cancel" is below one block time-out, so that
// failure cannot come from waiting one out.
INSTANTIATE_TEST_SUITE_P(Relay, YmodemPeerFaults,
                         ::testing::Values(Fault{"drop", Via::Tcp, true, "", 10000, 20000},
                                           Fault{"flip", Via::Serial, true, "", 10000, 20000},
                                           Fault{"dup", Via::Tcp, true, "", 10000, 20000},
                                           Fault{"cancel", Via::Tcp, false, "cancelled by the other end", 10000, 5000},
                                           Fault{"kill", Via::Serial, false, "time-out after 10 retries", 1500, 20000},
                                           Fault{"hangup", Via::Tcp, false, "the link went down", 10000, 10000}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique, hence "dropTcp" without the space that PrintTo uses.
                           return std::string(info.param.fault) + (info.param.via == Via::Tcp ? "Tcp" : "Serial");
                         });

}  // namespace
