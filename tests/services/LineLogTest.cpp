// What the logs hold under the line settings: the extended log the bytes as
// received with the received-line-end setting as a marker line (which the
// replay and the render tool follow), the plain log what reached the
// screen, and the plain log's time stamps.
#include "app/StartUp.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "services/LogFile.h"
#include "services/LogReplay.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

namespace {

class LineLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { ResetAll(); }
  static void Receive(const QByteArray& bytes) {
    ReceivedFromHost(bytes.constData(), int(bytes.size()));
    DrainRing(-1);
  }
  static QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  static void Ends(RxLineEnds e) {
    LineSettings s = ActiveLine;
    s.rxEnds = e;
    UseLineSettings(s);
  }
  QString Path(const char* name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

// The screen font's number as a setting block's value.
QByteArray Font4() { return QByteArray::number(FontIndex).rightJustified(4, '0'); }

// The log's lines with their time stamps taken out, and each setting block
// (LogSettingMarker) written as "setting NN=VVVV".
QByteArray Unstamped(QByteArray log) {
  QString text = QString::fromLatin1(log);
  text.replace(QRegularExpression(QStringLiteral("(?m)^99h (\\d\\d)m 00s (\\d{4})ms   0 bytes\r\n\r\n\r\n")),
               "setting \\1=\\2\r\n");
  text.replace(QRegularExpression(QStringLiteral("(^|\\n)\\d\\dh \\d\\dm \\d\\ds \\d{4}ms   ")), "\\1");
  return text.toLatin1();
}

TEST_F(LineLogTest, TheExtendedLogKeepsTheBytesAndStatesTheLineEndsWhereTheyChange) {
  ExtendedLog = true;
  ASSERT_TRUE(OpenLogFile(Path("x.log"), false));
  Receive("a\n");  // the defaults: no marker
  Ends(RxLineEnds::LfAlsoReturns);
  Receive("b\n");
  Receive("c\n");  // the same setting: no second marker
  Ends(RxLineEnds::AsTheyCome);
  Receive("d\n");
  CloseLogFile();
  // The screen font's setting block first (LogFile.h), then the blocks.
  EXPECT_EQ(Unstamped(Contents(Path("x.log"))), "setting 01=" + Font4() +
                                                    "\r\n"
                                                    "2 bytes\r\na<LF>\r\n\r\n"
                                                    "setting 03=0001\r\n"
                                                    "2 bytes\r\nb<LF>\r\n\r\n"
                                                    "2 bytes\r\nc<LF>\r\n\r\n"
                                                    "setting 03=0000\r\n"
                                                    "2 bytes\r\nd<LF>\r\n\r\n");

  // The reader gives the bytes as received and each marker at its place.
  ExtendedLogReader reader;
  QByteArray out;
  ASSERT_TRUE(reader.feed(Contents(Path("x.log")), out));
  ASSERT_TRUE(reader.finish());
  EXPECT_EQ(out, "a\nb\nc\nd\n");
  ASSERT_EQ(reader.markers.size(), 3);
  EXPECT_EQ(reader.markers[0].setting, LogSettingScreenFont);  // the screen font's block
  reader.markers.removeFirst();
  EXPECT_EQ(reader.markers[0].setting, LogSettingRxLineEnds);
  EXPECT_EQ(reader.markers[0].value, int(RxLineEnds::LfAlsoReturns));
  EXPECT_EQ(reader.markers[0].at, 2);
  EXPECT_EQ(reader.markers[0].line, 7);
  EXPECT_EQ(reader.markers[1].at, 6);
  // DecodeExtendedLog takes such a log as well.
  QByteArray whole;
  EXPECT_TRUE(DecodeExtendedLog(Contents(Path("x.log")), whole));
  EXPECT_EQ(whole, out);
}

TEST_F(LineLogTest, AResumedLogStatesTheSettingAgain) {
  ExtendedLog = true;
  Ends(RxLineEnds::CrAlsoFeeds);
  ASSERT_TRUE(OpenLogFile(Path("r.log"), false));
  Receive("x\r");
  CloseLogFile();
  // Resumed at the defaults after a session that changed them: the reader
  // must be told that the default holds again.
  Ends(RxLineEnds::AsTheyCome);
  ASSERT_TRUE(OpenLogFile(Path("r.log"), true));
  Receive("y\r");
  CloseLogFile();
  EXPECT_EQ(Unstamped(Contents(Path("r.log"))).toStdString(), "setting 01=" + Font4().toStdString() +
                                                                  "\r\nsetting 03=0002\r\n2 bytes\r\nx<CR>\r\n\r\n"
                                                                  "setting 01=" +
                                                                  Font4().toStdString() +
                                                                  "\r\nsetting 03=0000\r\n2 bytes\r\ny<CR>\r\n\r\n");
}

TEST_F(LineLogTest, TheReaderSkipsMarkersItDoesNotKnowAndStillRefusesBadLines) {
  const struct {
    QByteArray log;
    bool ok;
    int markers;
  } cases[] = {
      {"00h 00m 00s 0000ms   FONT 5\r\n\r\n00h 00m 00s 0000ms   1 bytes\r\nA\r\n\r\n", true, 1},
      {"00h 00m 00s 0000ms   SET screen-font 5\r\n\r\n", true, 1},
      {"00h 00m 00s 0000ms   MARK\r\n\r\n", true, 1},
      {"00h 00m 00s 0000ms   LOST x bytes\r\n\r\n", false, 0},  // a loss must count
      {"00h 00m 00s 0000ms   SET a b\r\nnot empty\r\n", false, 0},
      {"00h 00m 00s 0000ms   set a b\r\n\r\n", false, 0},  // lower case is no word
      {"00h 00m 00s 0000ms   SET a\x01 b\r\n\r\n", false, 0},
      {"SET a b\r\n\r\n", false, 0},  // no time stamp
  };
  for (const auto& c : cases) {
    ExtendedLogReader reader;
    QByteArray out;
    const bool ok = reader.feed(c.log, out) && reader.finish();
    EXPECT_EQ(ok, c.ok) << c.log.constData();
    if (ok) {
      EXPECT_EQ(reader.markers.size(), c.markers) << c.log.constData();
    }
  }
  // Only the received line ends' setting block is the link's; a marker line
  // of that name, or a value out of range, is not.
  LogReplayMarker line{1, "SET", "received-line-ends cr-feeds", 0};
  EXPECT_FALSE(ApplyLogSetting(line));
  LogReplayMarker font{1, "", "", 0, LogSettingScreenFont, 5};
  EXPECT_FALSE(ApplyLogSetting(font));
  LogReplayMarker outOfRange{1, "", "", 0, LogSettingRxLineEnds, 3};
  EXPECT_FALSE(ApplyLogSetting(outOfRange));
  LogReplayMarker known{1, "", "", 0, LogSettingRxLineEnds, int(RxLineEnds::CrAlsoFeeds)};
  EXPECT_TRUE(ApplyLogSetting(known));
  EXPECT_EQ(ActiveLine.rxEnds, RxLineEnds::CrAlsoFeeds);
}

// The render tool redraws a session whose board ended its lines with LF
// alone as the window drew it, without being told.
TEST_F(LineLogTest, TheRenderToolFollowsTheMarker) {
  ExtendedLog = true;
  Ends(RxLineEnds::LfAlsoReturns);
  ASSERT_TRUE(OpenLogFile(Path("lf.log"), false));
  Receive("one\ntwo\n");
  Ends(RxLineEnds::AsTheyCome);
  Receive("x\ny\n");
  CloseLogFile();
  QProcess p;
  p.start(VANTREL_RENDER_TOOL, {"--log", Path("lf.log"), "--text", "-"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  const QList<QByteArray> rows = p.readAllStandardOutput().split('\n');
  ASSERT_GE(rows.size(), 4);
  EXPECT_EQ(rows[0].trimmed(), "one");
  EXPECT_EQ(rows[1].trimmed(), "two");
  EXPECT_EQ(rows[2], "x" + QByteArray(79, ' '));
  EXPECT_EQ(rows[3], QByteArray(" y") + QByteArray(78, ' '));
  EXPECT_TRUE(p.readAllStandardError().isEmpty());
}

TEST_F(LineLogTest, ThePlainLogHoldsWhatReachedTheScreen) {
  Ends(RxLineEnds::LfAlsoReturns);
  ASSERT_TRUE(OpenLogFile(Path("p.log"), false));
  Receive("a\nb\r\n");
  CloseLogFile();
  EXPECT_EQ(Contents(Path("p.log")), "a\r\nb\r\r\n");
}

TEST_F(LineLogTest, PlainLogTimeStampsGiveEachLineTheTimeItsFirstByteArrived) {
  SetLogTimeStamps(true);
  ASSERT_TRUE(OpenLogFile(Path("t.log"), false));
  const int before = QTime::currentTime().msecsSinceStartOfDay();
  // Two lines in separate blocks 60 ms apart, drained together later: each
  // keeps its own arrival time, not the drain's.
  ReceivedFromHost("first\r\nsec", 10);
  QThread::msleep(60);
  ReceivedFromHost("ond\r\nthird", 10);
  QThread::msleep(60);
  DrainRing(-1);
  CloseLogFile();
  const QString log = QString::fromLatin1(Contents(Path("t.log")));
  const QRegularExpression line(QStringLiteral(
      "^\\[(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})\\] first\\r\\n\\[(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})\\] second\\r\\n"
      "\\[(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})\\] third$"));
  const QRegularExpressionMatch m = line.match(log);
  ASSERT_TRUE(m.hasMatch()) << qPrintable(log);
  auto ms = [&m](int i) {
    return ((m.captured(i).toInt() * 60 + m.captured(i + 1).toInt()) * 60 + m.captured(i + 2).toInt()) * 1000 +
           m.captured(i + 3).toInt();
  };
  EXPECT_LE(std::abs(ms(1) - before), 20);
  EXPECT_EQ(ms(5), ms(1));       // "second" began in the first block
  EXPECT_GE(ms(9) - ms(1), 55);  // "third" in the second
  EXPECT_LE(ms(9) - ms(1), 200);
  // The choice is stored; off, the log is as it always was.
  SetLogTimeStamps(false);
  ResetLogFile();
  ReadLogTimeStamps();
  EXPECT_FALSE(LogTimeStamps);
  ASSERT_TRUE(OpenLogFile(Path("u.log"), false));
  Receive("plain\r\n");
  CloseLogFile();
  EXPECT_EQ(Contents(Path("u.log")), "plain\r\n");
  SetLogTimeStamps(true);
  ResetLogFile();
  ReadLogTimeStamps();
  EXPECT_TRUE(LogTimeStamps);
  SetLogTimeStamps(false);
}

}  // namespace
