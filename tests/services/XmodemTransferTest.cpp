// The transfer room around the XMODEM machine: what it does to the rest of
// the terminal (the ring, the keys, the paste, the log, the file on disk),
// with a link writer that records and bytes handed in as a link would.
#include "app/Messages.h"
#include "app/RegularFile.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "input/Keyboard.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Ring.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"
#include "services/XmodemTransfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <algorithm>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace xmodem;

namespace {

QByteArray Sent;
bool Record(const QByteArray& b) {
  Sent += b;
  return true;
}

QByteArray Frame(uint8_t n, QByteArray body) {
  body.append(128 - body.size(), SUB);
  const uint16_t c = Crc16(body.constData(), int(body.size()));
  return QByteArray(1, SOH) + char(n) + char(255 - n) + body + char(c >> 8) + char(c & 0xFF);
}

void Receive(const QByteArray& b) { ReceivedFromHost(b.constData(), int(b.size())); }

QByteArray TakeRing() {
  QByteArray b;
  for (; RxTail != RxHead; RxTail = (RxTail + 1) % RingSize) b += char(ReceiveRing[RxTail]);
  return b;
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class XmodemTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    Sent.clear();
    Links.SocketWrite = Record;
    LinkState = LinkNetwork;
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override { ResetAll(); }
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
  QTemporaryDir dir_;
};

TEST_F(XmodemTransferTest, WhileItRunsTheHostsBytesKeysAndPasteAreTheTransfers) {
  ASSERT_EQ(TransferReceive(Path("got.bas")), QString());
  EXPECT_EQ(Sent, "C");
  Sent.clear();
  // Keys and a paste do not reach the host; a second transfer does not start.
  DeliverKey(KeyPressed(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  EXPECT_FALSE(PasteStart("10 PRINT\r"));
  EXPECT_FALSE(TransferSend(Path("got.bas")).isEmpty());
  EXPECT_EQ(Sent, QByteArray());
  // The block is the transfer's, not the screen's; what follows EOT is.
  Receive(Frame(1, "10 PRINT 1\r\n"));
  EXPECT_EQ(Sent, QByteArray(1, ACK));
  EXPECT_EQ(RingUsed(), 0);
  Receive(QByteArray(1, EOT) + "\r\nREADY\r\n");
  EXPECT_FALSE(TransferRunning());
  EXPECT_EQ(TakeRing(), "\r\nREADY\r\n");
  EXPECT_EQ(Read(Path("got.bas")), Frame(1, "10 PRINT 1\r\n").mid(3, 128));
  EXPECT_TRUE(TransferStatusText().startsWith("XMODEM ok: 128 B")) << TransferStatusText().toStdString();
  // Afterwards the keys reach the host again.
  Sent.clear();
  DeliverKey(KeyPressed(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  EXPECT_EQ(Sent, "a");
}

TEST_F(XmodemTransferTest, AFailedReceiveLeavesNoFileAndKeepsAnOldOne) {
  struct Case {
    const char* name;
    bool oldFile;  // a file of that name was there before
    void (*end)();
    const char* reason;
  };
  const Case cases[] = {
      {"cancel here", false, [] { TransferCancel(); }, "cancelled here"},
      {"cancel there", true, [] { Receive("\x18\x18"); }, "cancelled by the other end"},
      {"link down", false,
       [] {
         LinkState = LinkOffline;
         TransferTick();
       },
       "the link went down"},
      {"out of sequence", true, [] { Receive(Frame(5, "x")); }, "block 5 came when 2 was due"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    Links.SocketWrite = Record;
    LinkState = LinkNetwork;
    QFile::remove(Path("got.bas"));
    if (c.oldFile) {
      QFile f(Path("got.bas"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("old");
    }
    ASSERT_EQ(TransferReceive(Path("got.bas")), QString());
    Receive(Frame(1, "new"));
    Sent.clear();
    c.end();
    EXPECT_FALSE(TransferRunning());
    EXPECT_TRUE(TransferResult.endsWith(QLatin1String(c.reason))) << TransferResult.toStdString();
    // A box for a failure; none for the user's own cancel.
    EXPECT_EQ(PendingMessage, QByteArray(c.name) == "cancel here" ? QString() : TransferResult);
    PendingMessage.clear();
    EXPECT_EQ(Files(), c.oldFile ? QStringList{"got.bas"} : QStringList());
    if (c.oldFile) {
      EXPECT_EQ(Read(Path("got.bas")), "old");
    }
    if (QByteArray(c.name).startsWith("cancel here")) {
      EXPECT_EQ(Sent, "\x18\x18\x18");
    }
    // A block still on its way after the end is not drawn; later bytes are.
    Receive(Frame(2, "late"));
    EXPECT_EQ(RingUsed(), 0);
    QThread::msleep(600);
    Receive("READY\r\n");
    EXPECT_EQ(TakeRing(), "READY\r\n");
  }
}

// The CANs of a cancel that went out right behind a block may be lost with
// it at the far end; the receiver's next answer gets them again.
TEST_F(XmodemTransferTest, AReceiverThatStillAnswersAfterOurCancelHearsItAgain) {
  QFile f(Path("prog.bas"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(1000, 'x'));
  f.close();
  ASSERT_EQ(TransferSend(Path("prog.bas")), QString());
  Receive("C");
  Sent.clear();
  TransferCancel();
  EXPECT_EQ(Sent, "\x18\x18\x18");
  // An answer, then quiet: the CANs again, up to three times more.
  for (int i = 0; i < 5; ++i) {
    Receive(QByteArray(1, ACK));
    TransferTick();
    EXPECT_EQ(Sent.size(), 3 + 3 * std::min(i, 3)) << "not before the line is quiet";
    QThread::msleep(350);
    TransferTick();
  }
  EXPECT_EQ(Sent, QByteArray(12, CAN));
  EXPECT_EQ(RingUsed(), 0);
  // A receiver that answers the cancel with its own CANs gets no more.
  ResetAll();
  Links.SocketWrite = Record;
  LinkState = LinkNetwork;
  ASSERT_EQ(TransferSend(Path("prog.bas")), QString());
  Receive("C");
  TransferCancel();
  Sent.clear();
  Receive(QByteArray(1, ACK));
  Receive(QByteArray(8, CAN));
  QThread::msleep(350);
  TransferTick();
  EXPECT_EQ(Sent, QByteArray());
}

TEST_F(XmodemTransferTest, AFullDiskCancelsAndSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
  IgnoreFileSizeSignal();
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  ASSERT_EQ(TransferReceive(Path("big.bin")), QString());
  rlimit small = old;
  small.rlim_cur = 200;  // a disk that is full after 200 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (int n = 1; n <= 4 && TransferRunning(); ++n) Receive(Frame(uint8_t(n), QByteArray(128, 'x')));
  Receive(QByteArray(1, EOT));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(Transfer.phase, XmodemPhase::Failed);
  EXPECT_TRUE(TransferResult.contains("could not be written")) << TransferResult.toStdString();
  EXPECT_TRUE(Sent.endsWith("\x18\x18\x18"));
  EXPECT_EQ(Files(), QStringList());
#endif
}

// A receive replaces only a regular file: a FIFO, a device or a link to one
// (followed through the link) and a folder give the box before anything is
// asked of the sender, and stay as they were.
TEST_F(XmodemTransferTest, AReceiveOntoAnythingButARegularFileIsRefusedBeforeItStarts) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and symbolic links to devices are Linux's";
#else
  ASSERT_EQ(mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
  ASSERT_EQ(symlink("fifo", QFile::encodeName(Path("to-fifo")).constData()), 0);
  ASSERT_EQ(symlink("/dev/null", QFile::encodeName(Path("to-null")).constData()), 0);
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
  static QString box;
  Window.ShowMessage = [](const QString& text, int) { box = text; };
  static QString chosen;
  Window.SaveFile = [](const QString&, const QString&, const QString&) { return chosen; };
  for (const char* name : {"fifo", "to-fifo", "to-null", "folder"}) {
    SCOPED_TRACE(name);
    box.clear();
    chosen = Path(name);
    EXPECT_FALSE(XmodemReceiveCommand());
    EXPECT_TRUE(box.contains("could not be written")) << box.toStdString();
    EXPECT_TRUE(box.contains(QLatin1String(name))) << box.toStdString();
    EXPECT_FALSE(TransferRunning());
    EXPECT_EQ(Sent, QByteArray()) << "the sender was called";
  }
  struct stat st;
  ASSERT_EQ(lstat(QFile::encodeName(Path("fifo")).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(QFile::symLinkTarget(Path("to-null")), "/dev/null");
  EXPECT_EQ(QFile::symLinkTarget(Path("to-fifo")), Path("fifo"));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            QStringList({"fifo", "folder", "to-fifo", "to-null"}));
  // A link to a regular file stays a link; its file gets what arrived.
  {
    QFile f(Path("real.bas"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  ASSERT_EQ(symlink("real.bas", QFile::encodeName(Path("to-real")).constData()), 0);
  ASSERT_EQ(TransferReceive(Path("to-real")), QString());
  Receive(Frame(1, "new"));
  Receive(QByteArray(1, EOT));
  EXPECT_EQ(Transfer.phase, XmodemPhase::Done) << TransferResult.toStdString();
  EXPECT_EQ(QFile::symLinkTarget(Path("to-real")), Path("real.bas"));
  EXPECT_EQ(Read(Path("real.bas")), Frame(1, "new").mid(3, 128));
#endif
}

TEST_F(XmodemTransferTest, SendingNeedsALinkAReadableFileAndNoPaste) {
  QFile f(Path("prog.bas"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("10 PRINT\r\n");
  f.close();
  EXPECT_FALSE(TransferSend(Path("missing.bas")).isEmpty());
  EXPECT_FALSE(TransferSend(dir_.path()).isEmpty());  // a folder
  ASSERT_TRUE(PasteStart("10 PRINT\r"));
  EXPECT_FALSE(TransferSend(Path("prog.bas")).isEmpty());
  PasteCancel();
  LinkState = LinkOffline;
  EXPECT_FALSE(TransferSend(Path("prog.bas")).isEmpty());
  EXPECT_FALSE(TransferRunning());
  EXPECT_EQ(Sent, QByteArray());
}

TEST_F(XmodemTransferTest, ThePlainLogGetsOneLineAndNotTheBlocks) {
  QFile f(Path("prog.bas"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("10 PRINT\r\n");
  f.close();
  ASSERT_TRUE(OpenLogFile(Path("session.log"), false));
  ASSERT_EQ(TransferSend(Path("prog.bas")), QString());
  Receive("C");
  Receive(QByteArray(1, ACK));
  Receive(QByteArray(1, ACK));
  EXPECT_FALSE(TransferRunning());
  CloseLogFile();
  EXPECT_EQ(Read(Path("session.log")), "\r\n[XMODEM sent prog.bas, 10 bytes]\r\n");
}

TEST_F(XmodemTransferTest, TheDialogsStartInTheLastTransfersFolder) {
  QString asked;
  static QString* seen;
  seen = &asked;
  Window.SaveFile = [](const QString&, const QString& folder, const QString&) {
    *seen = folder;
    return QString();  // cancelled
  };
  StartFolder = QDir::tempPath();
  EXPECT_FALSE(XmodemReceiveCommand());
  EXPECT_EQ(asked, QDir::tempPath());
  ASSERT_EQ(TransferReceive(Path("a.bin")), QString());
  TransferCancel();
  PendingMessage.clear();
  EXPECT_FALSE(XmodemReceiveCommand());
  EXPECT_EQ(asked, dir_.path());
}

TEST_F(XmodemTransferTest, TheStatusRowShowsProgressThenTheResultOverTheTimes) {
  QFile f(Path("prog.bas"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(300, 'x'));
  f.close();
  ASSERT_EQ(TransferSend(Path("prog.bas")), QString());
  Receive("C");
  Receive(QByteArray(1, ACK));
  HousekeepingView v = HousekeepingTick();
  EXPECT_TRUE(v.wideLabel1);
  const QString progress = v.label(StatusSlot::Cursor).text;
  EXPECT_TRUE(progress.startsWith("XMODEM send 42% 128 B ")) << progress.toStdString();
  EXPECT_TRUE(progress.endsWith(" kB/s")) << progress.toStdString();
  EXPECT_FALSE(v.label(StatusSlot::RxAge).visible);
  EXPECT_FALSE(v.label(StatusSlot::TxAge).visible);
  Receive(QByteArray(1, ACK));
  Receive(QByteArray(1, ACK));
  Receive(QByteArray(1, ACK));  // the EOT's
  EXPECT_FALSE(TransferRunning());
  v = HousekeepingTick();
  EXPECT_TRUE(v.label(StatusSlot::Cursor).text.startsWith("XMODEM ok: 300 B "))
      << v.label(StatusSlot::Cursor).text.toStdString();
  EXPECT_TRUE(v.label(StatusSlot::Cursor).text.endsWith(" s 0 retries"));
  // Later the usual text and the times come back.
  Transfer.endMs -= ResultShownMs + 1;
  v = HousekeepingTick();
  EXPECT_FALSE(v.wideLabel1);
  EXPECT_TRUE(v.label(StatusSlot::RxAge).visible);
}

TEST_F(XmodemTransferTest, TheBlockChoicesAreRemembered) {
  SetTransferUse1K(true);
  SetTransferStripSub(true);
  TransferUse1K = TransferStripSub = false;
  LoadTransferSettings();
  EXPECT_TRUE(TransferUse1K);
  EXPECT_TRUE(TransferStripSub);
  SetTransferUse1K(false);
  LoadTransferSettings();
  EXPECT_FALSE(TransferUse1K);
}

}  // namespace
