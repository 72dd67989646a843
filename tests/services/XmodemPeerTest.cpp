// XMODEM against lrzsz, an independent implementation: sx and rx at the far
// end of a socat pseudo-terminal pair (the serial link) and behind a loopback
// TCP port (the network link), through the real link rooms; faults from a
// relay between the two (xmodem_relay.py).
//
// XMODEM pads the last block with SUB to 128 bytes, so the received file is
// the sent one followed by SUBs up to the next multiple of 128: the check is
// the SHA-1 of its first N bytes against the original's, and SUB only after.
#include "../link/SerialTestSupport.h"

#include "app/StartUp.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "link/SerialLink.h"
#include "screen/Ring.h"
#include "services/Housekeeping.h"
#include "services/XmodemTransfer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

enum class Via { Serial, Tcp };
enum class Mode { Checksum, Crc, OneK };

const char* ModeName(Mode m) { return m == Mode::Checksum ? "checksum" : m == Mode::Crc ? "CRC" : "1K"; }

QString Relay() { return QStringLiteral(VANTREL_SOURCE_DIR "/tests/services/xmodem_relay.py"); }

QByteArray Sha1(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex(); }

QByteArray RandomBytes(int n, uint32_t seed) {
  QByteArray b(n, '\0');
  QRandomGenerator g(seed);
  for (char& c : b) c = char(g.bounded(256));
  return b;
}

struct File {
  const char* name;
  QByteArray bytes;
};

// The files of every mode: the block edges, and a text file ending in SUB.
std::vector<File> Files() {
  return {{"0", {}},
          {"1", RandomBytes(1, 1)},
          {"127", RandomBytes(127, 2)},
          {"128", RandomBytes(128, 3)},
          {"129", RandomBytes(129, 4)},
          {"1023", RandomBytes(1023, 5)},
          {"1024", RandomBytes(1024, 6)},
          {"1025", RandomBytes(1025, 7)},
          {"text with SUB", QByteArray("10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n\x1a\x1a")}};
}

bool Write(const QString& path, const QByteArray& b) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What arrived is the original, then SUB padding to the next block.
void ExpectPadded(const QByteArray& got, const QByteArray& sent) {
  ASSERT_GE(got.size(), sent.size());
  EXPECT_EQ(Sha1(got.left(sent.size())), Sha1(sent));
  EXPECT_EQ(got.mid(sent.size()), QByteArray(got.size() - sent.size(), '\x1a'));
  EXPECT_EQ(got.size(), (sent.size() + 127) / 128 * 128);
}

class XmodemPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLinks();
    ResetAll();
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    StopPeer();
    ResetAll();
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Starts the peer command behind the link and connects to it.
  bool StartPeer(Via via, const QString& command) {
    StopPeer();
    // The peer runs on a socket pair, not a terminal: lrzsz flushes its
    // terminal's queues as it exits, which on a pseudo terminal can throw
    // away its last ACK before socat has read it. A board keeps its line
    // when its XMODEM command ends: the line stays a moment after the peer.
    const QString exec = QStringLiteral("SYSTEM:%1; sleep 0.2").arg(command);
    const QString device = Path(QStringLiteral("tty%1").arg(++peers_));
    socat_.setProgram(QStringLiteral("socat"));
    socat_.setWorkingDirectory(dir_.path());  // lrzsz takes names below its folder only
    socat_.setArguments({QStringLiteral("-d"), QStringLiteral("-d"),
                         via == Via::Serial ? QStringLiteral("pty,raw,echo=0,link=%1").arg(device)
                                            : QStringLiteral("TCP-LISTEN:0,bind=127.0.0.1"),
                         exec});
    socat_.setProcessChannelMode(QProcess::SeparateChannels);
    socat_.start();
    if (!socat_.waitForStarted(5000)) return false;
    if (via == Via::Serial) {
      if (!WaitFor([&] { return QFile::exists(device); })) return false;
      SerialOpen(device, QStringLiteral("baud=115200 parity=n data=8 stop=1"));
      return LinkState == LinkSerial;
    }
    QByteArray err;
    int port = 0;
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

  // The peer's end: waits for socat (and the command behind it) to finish.
  bool PeerFinished(int ms = 10000) {
    return WaitFor(
        [&] {
          said_ += socat_.readAllStandardError();
          return socat_.state() == QProcess::NotRunning;
        },
        ms);
  }

  void StopPeer() {
    // What socat, the relay and lrzsz said, for a failure's story.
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

  // Runs the transfer as the program does: events, the transfer's own
  // timer every millisecond or so, the housekeeping tick every 15 ms.
  // Returns the milliseconds it took.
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
      QThread::usleep(300);
      // lrzsz's progress lines: a full pipe would stop it.
      said_ += socat_.readAllStandardError();
      if (said_.size() > 100000) said_ = said_.right(10000);
    }
    EXPECT_FALSE(TransferRunning()) << "still running after " << limitMs << " ms";
    if (TransferRunning()) TransferCancel();
    return t.elapsed();
  }

  // One clean transfer each way, as a check that all is well after a fault.
  void ExpectCleanRoundTrip(Via via) {
    SCOPED_TRACE("clean transfer after");
    const QByteArray data = RandomBytes(1500, 99);
    ASSERT_TRUE(Write(Path("again"), data));
    TransferTimes = XmodemTimes();
    ASSERT_TRUE(StartPeer(via, QStringLiteral("rx --xmodem -c again.rx")));
    ASSERT_EQ(TransferSend(Path("again")), QString());
    RunTransfer(20000);
    EXPECT_EQ(Transfer.phase, XmodemPhase::Done) << TransferResult.toStdString();
    ASSERT_TRUE(PeerFinished());
    ExpectPadded(Read(Path("again.rx")), data);
  }

  // Sends every file to rx in the mode, or receives it from sx.
  void EveryFile(Via via, bool send, Mode mode, std::vector<File> files) {
    for (const File& f : files) {
      if (!send && f.bytes.isEmpty()) continue;  // no block is a failed receive (AnEotBeforeAnyBlock...)

      SCOPED_TRACE(testing::Message() << (send ? "send " : "receive ") << f.name << " bytes, " << ModeName(mode));
      const QString src = Path(QStringLiteral("src"));
      const QString dst = Path(QStringLiteral("dst"));
      QFile::remove(dst);
      ASSERT_TRUE(Write(src, f.bytes));
      TransferUse1K = mode == Mode::OneK;
      TransferTimes = XmodemTimes();
      if (mode == Mode::Checksum) TransferTimes.crcTries = 0;  // sx answers the NAK in checksum mode
      const QString peer = send ? QStringLiteral("rx --xmodem %1%2").arg(mode == Mode::Checksum ? "" : "-c ", "dst")
                                : QStringLiteral("sx --xmodem %1%2").arg(mode == Mode::OneK ? "-k " : "", "src");
      ASSERT_TRUE(StartPeer(via, peer)) << PendingMessage.toStdString();
      ASSERT_EQ(send ? TransferSend(src) : TransferReceive(dst), QString());
      RunTransfer(f.bytes.size() > 100000 ? 120000 : 20000);
      ASSERT_EQ(Transfer.phase, XmodemPhase::Done) << TransferResult.toStdString();
      EXPECT_EQ(Transfer.crc, mode != Mode::Checksum);
      ASSERT_TRUE(PeerFinished());
      ExpectPadded(Read(dst), f.bytes);
      EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("dst?*")}, QDir::Files | QDir::Hidden), QStringList())
          << "a temporary file was left";
      StopPeer();
    }
  }

  QTemporaryDir dir_;
  QProcess socat_;
  QByteArray said_;
  int peers_ = 0;
};

// Every file, each way, in each mode, over each link: one test each, so
// they run side by side.
struct Leg {
  Via via;
  bool send;
  Mode mode;
};
void PrintTo(const Leg& l, std::ostream* os) {
  *os << (l.via == Via::Tcp ? "TCP " : "serial ") << (l.send ? "send " : "receive ") << ModeName(l.mode);
}
class XmodemPeerFiles : public XmodemPeerTest, public ::testing::WithParamInterface<Leg> {};

TEST_P(XmodemPeerFiles, EveryFileArrivesWhole) { EveryFile(GetParam().via, GetParam().send, GetParam().mode, Files()); }

std::vector<Leg> Legs() {
  std::vector<Leg> legs;
  for (const Via via : {Via::Tcp, Via::Serial})
    for (const bool send : {true, false})
      for (const Mode mode : {Mode::Checksum, Mode::Crc, Mode::OneK}) legs.push_back({via, send, mode});
  return legs;
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, XmodemPeerFiles, ::testing::ValuesIn(Legs()), [](const auto& info) {
  const Leg& l = info.param;
  return std::string(l.via == Via::Tcp ? "Tcp" : "Serial") + (l.send ? "SendToRx" : "ReceiveFromSx") +
         (l.mode == Mode::Checksum ? "Checksum"
          : l.mode == Mode::Crc    ? "Crc"
                                   : "OneK");
});

TEST_F(XmodemPeerTest, AMegabyteGoesBothWaysWithLargeAndSmallBlocks) {
  const std::vector<File> big = {{"1 MB random", RandomBytes(1 << 20, 42)}};
  for (const Via via : {Via::Tcp, Via::Serial}) {
    SCOPED_TRACE(via == Via::Tcp ? "TCP" : "serial");
    EveryFile(via, true, Mode::OneK, big);
    EveryFile(via, false, Mode::OneK, big);
  }
  EveryFile(Via::Tcp, true, Mode::Crc, big);
}

TEST_F(XmodemPeerTest, TrailingSubOfATextFileGoesOnlyWhenAsked) {
  const QByteArray text("10 PRINT \"HELLO\"\r\n\x1a\x1a");
  ASSERT_TRUE(Write(Path("prog.bas"), text));
  for (const bool strip : {false, true}) {
    SCOPED_TRACE(strip ? "strip" : "keep");
    TransferStripSub = strip;
    ASSERT_TRUE(StartPeer(Via::Tcp, QStringLiteral("sx --xmodem prog.bas")));
    ASSERT_EQ(TransferReceive(Path("got.bas")), QString());
    RunTransfer(20000);
    ASSERT_EQ(Transfer.phase, XmodemPhase::Done);
    // The protocol cannot tell the file's own SUBs from the padding.
    const QByteArray got = Read(Path("got.bas"));
    if (strip) EXPECT_EQ(got, text.left(text.size() - 2));
    else ExpectPadded(got, text);
    EXPECT_EQ(Transfer.bytes, got.size());
  }
}

// sx of an empty file answers every call with EOT: a transfer without a
// block, which fails and leaves the old file as it was. Line noise holding
// an EOT before the board's sender starts is asked again, and the blocks
// that follow are the file, not text on the screen.
TEST_F(XmodemPeerTest, AnEotBeforeAnyBlockNeverReplacesTheFileWithAnEmptyOne) {
  ASSERT_TRUE(Write(Path("empty"), {}));
  const QByteArray data = RandomBytes(700, 11);
  ASSERT_TRUE(Write(Path("src"), data));
  const struct {
    const char* name;
    const char* peer;
    bool done;
  } cases[] = {{"empty file", "sx --xmodem empty", false}, {"EOT, then the board's sender", "sh eot-first", true}};
  // The board's line noise, after our first call: socat would eat the
  // quotes of a command line.
  ASSERT_TRUE(Write(Path("eot-first"), "head -c 1 >/dev/null\nprintf '\\004'\nexec sx --xmodem src\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Write(Path("got"), "old contents"));
    TransferTimes = XmodemTimes();
    TransferTimes.startMs = 300;
    TransferTimes.blockMs = 300;
    ASSERT_TRUE(StartPeer(Via::Tcp, QString::fromLatin1(c.peer)));
    RxTail = RxHead;  // what the last case's peer said as it went
    ASSERT_EQ(TransferReceive(Path("got")), QString());
    RunTransfer(20000);
    if (c.done) {
      EXPECT_EQ(Transfer.phase, XmodemPhase::Done) << TransferResult.toStdString();
      ExpectPadded(Read(Path("got")), data);
      QByteArray drawn;
      for (; RxTail != RxHead; RxTail = (RxTail + 1) % RingSize) drawn += char(ReceiveRing[RxTail]);
      EXPECT_EQ(drawn.toHex(' '), QByteArray()) << "blocks were drawn";
    } else {
      EXPECT_EQ(Transfer.phase, XmodemPhase::Failed);
      EXPECT_EQ(PendingMessage, TransferResult);
      EXPECT_EQ(Read(Path("got")), "old contents");
    }
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("got?*")}, QDir::Files | QDir::Hidden), QStringList());
    PendingMessage.clear();
    StopPeer();
  }
}

// An endless sender (sx of /dev/zero) is cancelled with CAN at the bound,
// with the reason in a box; while it runs, the file grows where the user can
// see it, beside the chosen name, and it goes with the failure.
TEST_F(XmodemPeerTest, AnEndlessSenderStopsAtTheBoundInAFileBesideTheChosenOne) {
  ASSERT_TRUE(Write(Path("got"), "old contents"));
  TransferMaxBytes = 1 << 20;
  ASSERT_TRUE(StartPeer(Via::Tcp, QStringLiteral("sx --xmodem /dev/zero")));
  ASSERT_EQ(TransferReceive(Path("got")), QString());
  QElapsedTimer t;
  t.start();
  qint64 largest = 0;
  while (TransferRunning() && t.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    TransferTick();
    const QStringList beside = QDir(dir_.path()).entryList({QStringLiteral("got?*")}, QDir::Files);
    if (beside.size() == 1) largest = std::max(largest, QFileInfo(Path(beside[0])).size());
    QThread::usleep(300);
  }
  ASSERT_FALSE(TransferRunning());
  EXPECT_EQ(Transfer.phase, XmodemPhase::Failed);
  EXPECT_EQ(Transfer.failure, QStringLiteral("the file is larger than 1 MB"));
  EXPECT_EQ(PendingMessage, TransferResult);  // a box says it
  EXPECT_GE(largest, (1 << 20) - 4096) << "the growing file was not beside the chosen one";
  EXPECT_LE(largest, 1 << 20);
  EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("got?*")}, QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(Read(Path("got")), "old contents");
  EXPECT_TRUE(PeerFinished()) << "the sender was not stopped";
  EXPECT_TRUE(said_.contains("anceled") || said_.contains("ancelled")) << said_.right(500).constData();
}

// One fault on the line, each way: what the protocol can recover from is
// recovered; the rest fails with its reason in bounded time and leaves no
// file under the chosen name; a clean transfer works afterwards.
struct Fault {
  const char* fault;
  Via via;
  bool recovers;
  const char* reason;  // part of the failure's text
  int blockMs;         // our time-out for blocks and answers (above the second rx waits after EOT)
  int limitMs;         // the transfer ends within this
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.fault << (f.via == Via::Tcp ? " TCP" : " serial"); }
class XmodemPeerFaults : public XmodemPeerTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(XmodemPeerFaults, RecoverOrFailCleanly) {
  const Fault& c = GetParam();
  const QByteArray data = RandomBytes(5000, 7);
  ASSERT_TRUE(Write(Path("src"), data));
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send ? "send" : "receive");
    const QString dst = Path(QStringLiteral("dst"));
    QFile::remove(dst);
    TransferTimes = XmodemTimes();
    TransferTimes.blockMs = c.blockMs;
    TransferUse1K = false;
    const QString peer = send ? QStringLiteral("rx --xmodem -c dst") : QStringLiteral("sx --xmodem src");
    ASSERT_TRUE(StartPeer(
        c.via,
        QStringLiteral("python3 %1 --fault %2 %3 -- %4").arg(Relay(), c.fault, send ? "" : "--peer-sends", peer)));
    ASSERT_EQ(send ? TransferSend(Path("src")) : TransferReceive(dst), QString());
    const int64_t ms = RunTransfer(c.limitMs + 30000);
    EXPECT_LE(ms, c.limitMs);
    if (c.recovers) {
      EXPECT_EQ(Transfer.phase, XmodemPhase::Done) << TransferResult.toStdString();
      ASSERT_TRUE(PeerFinished());
      ExpectPadded(Read(dst), data);
      if (QByteArray("drop flip").contains(c.fault)) {
        EXPECT_GE(Transfer.totalRetries, 1);
      }
    } else {
      EXPECT_EQ(Transfer.phase, XmodemPhase::Failed);
      EXPECT_TRUE(TransferResult.contains(QLatin1String(c.reason))) << TransferResult.toStdString();
      EXPECT_EQ(PendingMessage, TransferResult);  // a box says it
      if (!send) {
        EXPECT_FALSE(QFile::exists(dst)) << "a partial file under the chosen name";
      }
    }
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("dst?*")}, QDir::Files | QDir::Hidden), QStringList())
        << "a temporary file was left";
    PendingMessage.clear();
    StopPeer();
    ExpectCleanRoundTrip(c.via);
    StopPeer();
  }
}

INSTANTIATE_TEST_SUITE_P(Relay, XmodemPeerFaults,
                         ::testing::Values(Fault{"drop", Via::Tcp, true, "", 10000, 20000},
                                           Fault{"flip", Via::Serial, true, "", 10000, 20000},
                                           Fault{"dup", Via::Tcp, true, "", 10000, 20000},
                                           Fault{"stall", Via::Serial, true, "", 10000, 40000},
                                           Fault{"cancel", Via::Tcp, false, "cancelled by the other end", 10000, 5000},
                                           Fault{"kill", Via::Serial, false, "time-out after 10 retries", 1500, 20000},
                                           Fault{"hangup", Via::Tcp, false, "the link went down", 10000, 10000},
                                           Fault{"hangup", Via::Serial, false, "the link went down", 10000, 5000}),
                         [](const auto& info) {
                           return std::string(info.param.fault) + (info.param.via == Via::Tcp ? "Tcp" : "Serial");
                         });

}  // namespace
