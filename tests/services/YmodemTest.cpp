// The YMODEM machine fed by hand: the sender's names and sizes as a hostile
// or broken sender may give them, and the transfer room's files.
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "link/LinkState.h"
#include "services/Xmodem.h"
#include "services/XmodemTransfer.h"
#include "services/Ymodem.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A CRC block as a sender makes it.
QByteArray Frame(uint8_t n, QByteArray body) {
  const int len = body.size() > 128 ? 1024 : 128;
  body.append(len - body.size(), n == 0 ? '\0' : '\x1a');
  const uint16_t c = xmodem::Crc16(body.constData(), len);
  return QByteArray(1, len == 1024 ? xmodem::STX : xmodem::SOH) + char(n) + char(255 - n) + body + char(c >> 8) +
         char(c & 0xFF);
}

TEST(YmodemName, OnlyTheNameStaysInsideTheFolder) {
  const struct {
    QByteArray sent;
    QString kept;
  } cases[] = {
      {"PROG.BAS", "PROG.BAS"},
      {"dir/sub/prog.bas", "prog.bas"},
      {"../../etc/passwd", "passwd"},
      {"/etc/passwd", "passwd"},
      {"C:\\BOARD\\PROG.BAS", "PROG.BAS"},
      {"C:PROG.BAS", "PROG.BAS"},
      {"..", ""},
      {".", ""},
      {"dir/..", ""},
      {"dir/", ""},
      {"a\nb", ""},
      {"a\x1b[2Jb", ""},
      {".hidden", ".hidden"},
      {"caf\xc3\xa9", QString::fromUtf8("café")},
  };
  for (const auto& c : cases) EXPECT_EQ(YmodemSafeName(c.sent), c.kept) << c.sent.toStdString();
}

TEST(YmodemHeaderBlock, NameNulSizeAndPadding) {
  EXPECT_EQ(YmodemHeader("a.bin", 1234), QByteArray("a.bin\0"
                                                    "1234",
                                                    10) +
                                             QByteArray(118, '\0'));
  EXPECT_EQ(YmodemHeader(QString(200, 'n'), 5).size(), 1024);
}

class YmodemMachine : public ::testing::Test {
 protected:
  Ymodem y;
  int64_t now = 1000;
  YmodemStep Feed(const QByteArray& b) {
    YmodemStep all;
    int taken = 0;
    while (taken < b.size() && YmodemActive(y)) {
      const YmodemStep s = YmodemFeed(y, b.constData() + taken, int(b.size() - taken), now);
      all.toSend += s.toSend;
      all.toWrite += s.toWrite;
      all.fileStarts |= s.fileStarts;
      all.fileEnds |= s.fileEnds;
      taken += s.consumed;
      if (s.consumed == 0) break;
    }
    return all;
  }
};

// Two files in one batch, each cut to its size; a file without a size keeps
// what came; the empty block 0 ends the batch.
TEST_F(YmodemMachine, ReceivesABatchAtItsSizes) {
  EXPECT_EQ(YmodemStartReceiving(y, 1 << 20, 10, now).toSend, "C");
  YmodemStep s = Feed(Frame(0, QByteArray("one.txt\0"
                                          "5 0 0",
                                          13)));
  EXPECT_TRUE(s.fileStarts);
  EXPECT_EQ(s.toSend,
            "\x06"
            "C");
  EXPECT_EQ(y.fileName, "one.txt");
  EXPECT_EQ(y.fileSize, 5);
  s = Feed(Frame(0, QByteArray("one.txt\0"
                               "5",
                               9)));  // our ACK was lost: the header again
  EXPECT_EQ(s.toSend, "\x06");
  s = Feed(Frame(1, "hello\x1a\x1a"));
  s = Feed("\x04");
  EXPECT_EQ(s.toWrite, "hello");
  EXPECT_TRUE(s.fileEnds);
  EXPECT_EQ(s.toSend,
            "\x06"
            "C");
  s = Feed("\x04");  // the EOT again: ACKed, nothing more
  EXPECT_EQ(s.toSend, "\x06");
  s = Feed(Frame(0, QByteArray("two\0", 4)));
  EXPECT_EQ(y.fileSize, -1);
  s = Feed(Frame(1, QByteArray(1024, 'x')) + Frame(2, "ab"));
  const QByteArray first = s.toWrite;
  s = Feed("\x04");
  EXPECT_EQ(first + s.toWrite, QByteArray(1024, 'x') + "ab" + QByteArray(126, '\x1a'));
  // An empty file: its EOT right after the call for data.
  s = Feed(Frame(0, QByteArray("e\0"
                               "0",
                               3)));
  EXPECT_TRUE(s.fileStarts);
  s = Feed("\x04");
  EXPECT_TRUE(s.fileEnds);
  EXPECT_EQ(s.toWrite, QByteArray());
  s = Feed(Frame(0, {}));
  EXPECT_EQ(s.toSend, "\x06");
  EXPECT_EQ(y.phase, YmodemPhase::Done);
  EXPECT_EQ(y.files, 3);
}

TEST_F(YmodemMachine, RefusesWhatItCannotTake) {
  const struct {
    const char* name;
    QByteArray header;
    const char* reason;
  } cases[] = {
      {"a name leaving the folder",
       QByteArray("..\0"
                  "5",
                  4),
       "is refused"},
      {"too large",
       QByteArray("big\0"
                  "999999999999999999999",
                  25),
       "larger than"},
  };
  for (const auto& c : cases) {
    YmodemStartReceiving(y, 1 << 20, 10, now);
    const YmodemStep s = Feed(Frame(0, c.header));
    EXPECT_EQ(y.phase, YmodemPhase::Failed) << c.name;
    EXPECT_TRUE(y.failure.contains(c.reason)) << c.name << ": " << y.failure.toStdString();
    EXPECT_EQ(s.toSend, "\x18\x18\x18") << c.name;
    EXPECT_FALSE(s.fileStarts);
  }
  // A file without a size is held to the bound as it grows.
  YmodemStartReceiving(y, 2048, 10, now);
  Feed(Frame(0, QByteArray("nosize", 7)));
  ASSERT_EQ(y.fileSize, -1);
  YmodemStep grown;
  for (uint8_t n = 1; n <= 4 && YmodemActive(y); ++n) grown.toWrite += Feed(Frame(n, QByteArray(1024, 'z'))).toWrite;
  EXPECT_EQ(y.phase, YmodemPhase::Failed);
  EXPECT_TRUE(y.failure.contains("nosize is larger than")) << y.failure.toStdString();
  EXPECT_LE(grown.toWrite.size(), 2048);
  // A file shorter than its size fails at its EOT; more files than allowed
  // are cut off.
  YmodemStartReceiving(y, 1 << 20, 1, now);
  Feed(Frame(0, QByteArray("a\0"
                           "300",
                           5)));
  Feed(Frame(1, "x"));
  Feed("\x04");
  EXPECT_EQ(y.phase, YmodemPhase::Failed);
  EXPECT_TRUE(y.failure.contains("ended after 128 of 300 bytes")) << y.failure.toStdString();
  YmodemStartReceiving(y, 1 << 20, 1, now);
  Feed(Frame(0, QByteArray("a\0"
                           "1",
                           3)));
  Feed(Frame(1, "x"));
  Feed("\x04");
  Feed(Frame(0, QByteArray("b\0"
                           "1",
                           3)));
  EXPECT_EQ(y.phase, YmodemPhase::Failed);
  EXPECT_TRUE(y.failure.contains("more than 1 files")) << y.failure.toStdString();
}

// A hostile or broken sender: a batch of three files whose pieces are cut,
// flipped, repeated, dropped and mixed with noise never makes the receiver
// write more than the announced sizes or outlive its time-outs.
TEST_F(YmodemMachine, AnyByteStreamEndsBounded) {
  QRandomGenerator g(27);
  const QByteArray batch[] = {Frame(0, QByteArray("a\0"
                                                  "300",
                                                  5)),
                              Frame(1, QByteArray(1024, 'x')),
                              QByteArray("\x04"),
                              Frame(0, QByteArray("../b\0"
                                                  "1100",
                                                  9)),
                              Frame(1, QByteArray(1024, 'y')),
                              Frame(2, "tail"),
                              QByteArray("\x04"),
                              Frame(0, QByteArray("c\0"
                                                  "0",
                                                  3)),
                              QByteArray("\x04"),
                              Frame(0, {})};
  int whole = 0, batches = 0;
  for (int run = 0; run < 300; ++run) {
    y = Ymodem();
    y.times.blockMs = 200;
    y.times.startMs = 100;
    y.times.charMs = 50;
    y.times.purgeMs = 50;
    now = 0;
    YmodemStartReceiving(y, 4096, 2 + run % 2, now);
    int64_t written = 0, announced = 0;
    for (const QByteArray& piece : batch) {
      if (!YmodemActive(y)) break;
      QByteArray b = piece;
      const int fault = g.bounded(40);
      if (fault == 0) continue;                                                    // lost
      if (fault == 1) b[g.bounded(int(b.size()))] = char(g.bounded(256));          // flipped
      if (fault == 2) b.truncate(g.bounded(int(b.size())));                        // cut
      if (fault == 3) b += b;                                                      // repeated
      if (fault == 4) b.prepend(QByteArray(g.bounded(20), char(g.bounded(256))));  // noise
      for (int tries = 0; tries < 3; ++tries) {  // a sender resends what was not answered
        const YmodemStep s = Feed(b);
        if (s.fileStarts) announced += std::max<int64_t>(y.fileSize, 0);
        written += s.toWrite.size();
        whole += s.fileEnds;
        if (!s.toSend.contains('\x15')) break;
        b = piece;
      }
      now += g.bounded(150);
      YmodemClock(y, now);
    }
    batches += y.phase == YmodemPhase::Done;
    for (int i = 0; i < 1000 && YmodemActive(y); ++i) YmodemClock(y, now += 300);
    EXPECT_FALSE(YmodemActive(y)) << "run " << run;
    EXPECT_LE(written, announced) << "run " << run;
    EXPECT_LE(y.files, 2 + run % 2);
  }
  // Most runs reach the files' data and the batch's end, not only refusals.
  EXPECT_GT(whole, 300);
  EXPECT_GT(batches, 50);
}

// The room: files land in the chosen folder under their safe names; a file
// that failed leaves nothing.
TEST(YmodemRoom, FilesLandInTheFolderAndNoHalfFile) {
  StartSession();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  static QByteArray sent;
  Links.SocketWrite = [](const QByteArray& b) {
    sent += b;
    return true;
  };
  LinkState = LinkNetwork;
  ASSERT_EQ(YmodemReceive(dir.path()), QString());
  EXPECT_TRUE(TransferRunning());
  QByteArray in = Frame(0, QByteArray("../up/x.bin\0"
                                      "3",
                                      13)) +
                  Frame(1, "abc") + "\x04";
  ReceivedFromHost(in.constData(), int(in.size()));
  in = Frame(0, QByteArray("y.bin\0"
                           "200",
                           9)) +
       Frame(1, "partial");
  ReceivedFromHost(in.constData(), int(in.size()));
  EXPECT_TRUE(TransferStatusText().startsWith("YMODEM receive 2 files 3 B")) << TransferStatusText().toStdString();
  EXPECT_TRUE(TransferCancel());
  EXPECT_EQ(TransferStatusText(), "YMODEM failed: cancelled here");
  EXPECT_FALSE(TransferRunning());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.bin"});
  EXPECT_EQ(YmodemReceivedFiles, QStringList{QDir(dir.path()).filePath("x.bin")});
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("../up")));
  EXPECT_EQ(YmodemTargetPath(dir.path(), "x.bin"), dir.filePath("x (2).bin"));
  EXPECT_EQ(YmodemReceive(dir.filePath("x.bin")).isEmpty(), false);  // not a folder
  ResetAll();
}

}  // namespace
