#include "app/Messages.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextLayer.h"
#include "services/Commands.h"
#include "services/Housekeeping.h"
#include "services/LogFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// The save dialog as the tests answer it: each call takes the next answer
// and records the folder it was started in.
QStringList DialogAnswers;
QStringList DialogFolders;
QString AnswerDialog(const QString& startFolder) {
  DialogFolders << startFolder;
  return DialogAnswers.isEmpty() ? QString() : DialogAnswers.takeFirst();
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    ASSERT_TRUE(dir.isValid());
    DialogAnswers.clear();
    DialogFolders.clear();
    Window.ChooseLogFile = AnswerDialog;
  }
  void TearDown() override { ResetAll(); }
  // What the host sends, through the link's way in and the whole drain.
  static void Receive(const QByteArray& bytes) {
    ReceivedFromHost(bytes.constData(), int(bytes.size()));
    DrainRing(-1);
  }
  static QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  // Starts logging from the menu on the file the dialog is answered with.
  static void StartFromMenu(const QString& path) {
    DialogAnswers << path;
    Item2Click(true);
  }
  QTemporaryDir dir;
};

TEST_F(LogFileTest, PlainFormatIsWhatReachesTheScreen) {
  StartFromMenu(dir.filePath("plain.txt"));
  ASSERT_TRUE(LoggingOn);
  Receive("\x1b[2J");
  Receive("10 PRINT\tX\r\nOK\r\n\x07\x10PLOT 1 1\r\n>");
  Item2Click(true);
  EXPECT_FALSE(LoggingOn);
  EXPECT_EQ(Contents(dir.filePath("plain.txt")), QByteArray("10 PRINT\tX\r\nOK\r\n>"));
}

// Runs of text reach the plain log whole (PutChars), controls one by one
// (PutChar): the file holds the very bytes a byte-by-byte drain logs, across
// the buffer's writes, wrapping rows, insert mode and the filtered sequences.
TEST_F(LogFileTest, PlainLogOfRunsHoldsTheBytesShownOneByOne) {
  QByteArray text;
  for (int n = 0; text.size() < 3 * LogBufferSize; ++n) text += "LINE " + QByteArray::number(n) + " \xb0\xdb~\x7f";
  const QByteArray stream = "\x1b[2J\x1b[1;31mRED\x1b[0m\tTAB\r\n\x07" + text + "\r\n\x1b[4hINSERTED\x1b[4l" +
                            "\x10PLOT 1 1\r\nAFTER\x08\x08\x05" + text.left(LogBufferSize - 7) + "\r\n";
  auto logOf = [&](const QString& name, bool byteByByte) {
    StartSession();
    Window.ChooseLogFile = AnswerDialog;
    StartFromMenu(dir.filePath(name));
    DrainMeasureWorst = byteByByte;  // the drain hands every byte to PutChar alone
    for (int at = 0; at < stream.size(); at += 1000) Receive(stream.mid(at, 1000));
    DrainMeasureWorst = false;
    Item2Click(true);
    return Contents(dir.filePath(name));
  };
  const QByteArray runs = logOf("runs.txt", false);
  EXPECT_EQ(runs, logOf("bytes.txt", true));
  EXPECT_TRUE(runs.startsWith("RED\tTAB\r\n" + text + "\r\nINSERTEDAFTER\x08\x08")) << runs.left(80).toStdString();
  EXPECT_TRUE(runs.endsWith(text.left(LogBufferSize - 7) + "\r\n"));
}

TEST_F(LogFileTest, ExtendedFormatSpellsOutControlBytes) {
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"\x1b[2J", "<ESC>[2J"},
      {"OK\r\n>", "OK<CR><LF>>"},
      {"\x0c", "<0C>"},
      {QByteArray("\x00\x01\x1f", 3), "<00><01><1F>"},
      {"\x07\x08\x09", "<BEL><BS><TAB>"},
      {"\x7f\xe9 \xff", "\x7f\xe9 \xff"},
  };
  const QRegularExpression header(R"(^(\d\d)h (\d\d)m (\d\d)s (\d{4})ms   (\d+) bytes\r\n)");
  for (const auto& [block, line] : cases) {
    const QString path = dir.filePath("ext.txt");
    ExtendedLog = true;
    StartFromMenu(path);
    const QTime before = QTime::currentTime();
    Receive(block);
    const QTime after = QTime::currentTime();
    Item2Click(true);
    QByteArray text = Contents(path);
    // The screen font first, for the replay.
    const QByteArray font = QString::asprintf("99h 01m 00s %.4dms   0 bytes\r\n\r\n\r\n", FontIndex).toLatin1();
    ASSERT_TRUE(text.startsWith(font)) << text.toStdString();
    text.remove(0, font.size());
    const auto m = header.match(QString::fromLatin1(text));
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_EQ(m.captured(5).toInt(), block.size());
    const QTime stamp(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (before <= after) {  // not across midnight
      EXPECT_GE(stamp, before);
      EXPECT_LE(stamp, after);
    }
    EXPECT_EQ(text.mid(m.capturedLength(0)), line + "\r\n\r\n") << line.toStdString();
  }
}

// A block that finds the ring nearly full: the part kept is logged as its
// block, the rest counted and marked right after it; the plain format gets
// no marker. The replay gives exactly what reached the screen.
TEST_F(LogFileTest, BytesTheRingDropsAreCountedAndMarkedAfterTheKeptPart) {
  for (const bool extended : {true, false}) {
    SCOPED_TRACE(extended);
    StartSession();
    Window.ChooseLogFile = AnswerDialog;
    ExtendedLog = extended;
    const QString path = dir.filePath(extended ? "ext.log" : "plain.log");
    StartFromMenu(path);
    ASSERT_TRUE(LoggingOn);
    RxHead = RingSize - 1 - 6;  // room for 6 bytes
    RxTail = 0;
    ReceivedFromHost("ABCDEFGHIJ", 10);
    EXPECT_EQ(RingDropped, 4);
    EXPECT_EQ(RingUsed(), RingSize - 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ReceiveRing) + RingSize - 7, 6), "ABCDEF");
    ReceivedFromHost("K", 1);  // full: all of it
    EXPECT_EQ(RingDropped, 5);
    EXPECT_EQ(LostTotal(), 5);
    RingClear();
    Receive("ok");
    CloseLogFile();
    const QByteArray log = Contents(path);
    if (!extended) {
      EXPECT_EQ(log, "ok");
      continue;
    }
    const QString stamp = R"(\d\dh \d\dm \d\ds \d{4}ms   )";
    const QRegularExpression shape(
        "^" + QStringLiteral("99h 01m 00s %1ms   0 bytes\r\n\r\n\r\n").arg(FontIndex, 4, 10, QChar('0')) + stamp +
        R"(6 bytes\r\nABCDEF\r\n\r\n)" + stamp + R"(LOST 4 bytes\r\n\r\n)" + stamp + R"(LOST 1 bytes\r\n\r\n)" + stamp +
        R"(2 bytes\r\nok\r\n\r\n$)");
    EXPECT_TRUE(shape.match(QString::fromLatin1(log)).hasMatch()) << log.constData();
  }
}

// A driver overrun is a gap in what was received and is marked; replies
// the host did not take are counted but leave no gap in the log.
TEST_F(LogFileTest, OnlyLossesOfReceivedBytesAreMarked) {
  ExtendedLog = true;
  const QString path = dir.filePath("marks.log");
  StartFromMenu(path);
  ASSERT_TRUE(LoggingOn);
  CountLoss(RepliesDropped, 5);
  CountLoss(DriverOverruns, 3);
  CloseLogFile();
  EXPECT_EQ(RepliesDropped, 5);
  EXPECT_EQ(DriverOverruns, 3);
  const QByteArray log = Contents(path);
  EXPECT_EQ(log.count("LOST"), 1) << log.constData();
  EXPECT_TRUE(log.contains("LOST 3 bytes\r\n")) << log.constData();
}

// tail -f shows the plain log as the host writes: the bytes shown reach
// the file on the next housekeeping tick, in one write.
TEST_F(LogFileTest, PlainBytesReachTheFileOnTheNextHousekeepingTick) {
  const QString path = dir.filePath("plain.log");
  StartFromMenu(path);
  ASSERT_TRUE(LoggingOn);
  Receive("READY\r\n");
  HousekeepingTick();
  EXPECT_EQ(Contents(path), "READY\r\n");
  Receive("10 PRINT");
  HousekeepingTick();
  HousekeepingTick();  // nothing new: nothing written again
  EXPECT_EQ(Contents(path), "READY\r\n10 PRINT");
  EXPECT_TRUE(LoggingOn);
}

// Ctrl+7 while logging: one file, the plain part (longer than the write
// buffer) and then the blocks, both complete and in order.
TEST_F(LogFileTest, SwitchingFormatsWhileLoggingKeepsBothParts) {
  const QString path = dir.filePath("both.txt");
  StartFromMenu(path);
  QByteArray plain;
  for (int n = 0; plain.size() < 2 * LogBufferSize + 100; ++n) plain += QByteArray::number(n) + " READY\r\n";
  Receive(plain);
  ExtendedLog = true;
  Receive("\x1b[2JRUN\r\n");
  Receive("done");
  ExtendedLog = false;
  Receive("\r\nback\r\n");
  Item2Click(false);
  const QByteArray text = Contents(path);
  ASSERT_TRUE(text.startsWith(plain));
  const QStringList rest = QString::fromLatin1(text.mid(plain.size())).split("\r\n");
  ASSERT_EQ(rest.size(), 9) << text.mid(plain.size()).toStdString();
  EXPECT_TRUE(rest[0].endsWith("ms   9 bytes")) << rest[0].toStdString();
  EXPECT_EQ(rest[1], "<ESC>[2JRUN<CR><LF>");
  EXPECT_EQ(rest[2], "");
  EXPECT_TRUE(rest[3].endsWith("ms   4 bytes")) << rest[3].toStdString();
  EXPECT_EQ(rest[4], "done");
  EXPECT_EQ(rest[5], "");
  EXPECT_EQ(rest[6], "");  // the plain part again: CR LF back CR LF
  EXPECT_EQ(rest[7], "back");
  EXPECT_EQ(rest[8], "");
}

// The extended log names the screen font where the replay needs it: at its
// start (also of an appended part), where Ctrl+7 switches to it, and where a
// font is chosen; the plain format never.
TEST_F(LogFileTest, TheExtendedLogMarksTheScreenFont) {
  const QString path = dir.filePath("fonts.log");
  const auto marker = [](int setting, int value) {
    return QString::asprintf("99h %.2dm 00s %.4dms   0 bytes\r\n\r\n\r\n", setting, value).toLatin1();
  };
  ChooseBuiltinFont(3);
  StartFromMenu(path);
  Receive("plain ");
  ChooseBuiltinFont(5);  // plain: no marker
  SetExtendedLog(true);
  Receive("x");
  ChooseBuiltinFont(9);
  CloseLogFile();
  ASSERT_TRUE(OpenLogFile(path, true));
  CloseLogFile();
  const QByteArray log = Contents(path);
  ASSERT_TRUE(log.startsWith("plain " + marker(1, 5))) << log.constData();
  EXPECT_TRUE(log.contains("1 bytes\r\nx\r\n\r\n" + marker(2, 9) + marker(1, 9))) << log.constData();
  EXPECT_EQ(log.count("99h"), 3);
  SetExtendedLog(false);
  SetExtendedLog(false);  // no change, nothing written
}

TEST_F(LogFileTest, AltLResumesTheLastFileAndTheMenuStartsAfresh) {
  const QString path = dir.filePath("session.txt");
  // Alt+L before any file was chosen: the dialog, in the start folder.
  DialogAnswers << path;
  Item2Click(false);
  ASSERT_TRUE(LoggingOn);
  EXPECT_EQ(DialogFolders, QStringList{QDir::currentPath()});
  EXPECT_EQ(LastLogFile, path);
  Receive("one\r\n");
  Item2Click(false);
  EXPECT_FALSE(LoggingOn);

  // Alt+L again: appends to that file without a dialog.
  Item2Click(false);
  ASSERT_TRUE(LoggingOn);
  Receive("two\r\n");
  Item2Click(false);
  EXPECT_EQ(DialogFolders.size(), 1);
  EXPECT_EQ(Contents(path), QByteArray("one\r\ntwo\r\n"));

  // The menu asks, starting in the last file's folder, and overwrites.
  StartFromMenu(path);
  ASSERT_TRUE(LoggingOn);
  EXPECT_EQ(DialogFolders.value(1), dir.path());
  Receive("three\r\n");
  Item2Click(true);  // STOP logging asks nothing
  EXPECT_EQ(DialogFolders.size(), 2);
  EXPECT_EQ(Contents(path), QByteArray("three\r\n"));

  // The last file gone: Alt+L asks again.
  ASSERT_TRUE(QFile::remove(path));
  DialogAnswers << dir.filePath("other.txt");
  Item2Click(false);
  EXPECT_EQ(DialogFolders.size(), 3);
  EXPECT_TRUE(LoggingOn);
  EXPECT_EQ(LastLogFile, dir.filePath("other.txt"));
}

TEST_F(LogFileTest, CancellingTheDialogChangesNothing) {
  const QString path = dir.filePath("kept.txt");
  StartFromMenu(path);
  Item2Click(true);
  Item2Click(true);  // the menu asks; no answer is a cancel
  EXPECT_FALSE(LoggingOn);
  ASSERT_TRUE(QFile::remove(path));
  Item2Click(false);  // Alt+L asks, the file being gone; cancelled too
  EXPECT_FALSE(LoggingOn);
  EXPECT_EQ(DialogFolders.size(), 3);
  EXPECT_EQ(LastLogFile, path);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(PendingMessage.isEmpty());
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedGivesAWarning) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
  ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0555), 0);
  QFile plainFile(dir.filePath("notafolder"));
  ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
  plainFile.close();
  struct Case {
    const char* name;
    QString path;
    bool needsNonRoot;  // root ignores permission bits
  };
  const Case cases[] = {
      {"folder missing", dir.filePath("missing/log.txt"), false},
      {"parent is a file", dir.filePath("notafolder/log.txt"), false},
      {"folder read-only", dir.filePath("locked/log.txt"), true},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.needsNonRoot) {
      std::cout << "skipped on Windows (a folder's read-only bit does not stop new files): " << c.name << "\n";
      continue;
    }
#else
    if (c.needsNonRoot && geteuid() == 0) {
      std::cout << "skipped as root: " << c.name << "\n";
      continue;
    }
#endif
    PendingMessage.clear();
    StartFromMenu(c.path);
    EXPECT_FALSE(LoggingOn) << c.name;
    EXPECT_EQ(PendingMessage, QString("Could not open file:\rlog.txt\r")) << c.name;
    EXPECT_EQ(PendingMessageType, MsgWarning) << c.name;
    Receive("text\r\n");  // nothing to write to, nothing happens
    EXPECT_FALSE(LoggingOn);
  }
  chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755);
}

// /dev/full opens but fails every write: logging stops at the first write
// that reaches it, without a message.
TEST_F(LogFileTest, AFailedWriteStopsLoggingSilently) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Plain: the bytes are collected, so the failure shows when the buffer
  // is written.
  StartFromMenu("/dev/full");
  ASSERT_TRUE(LoggingOn);
  for (int n = 1; n < LogBufferSize; ++n) PutChar('x');
  EXPECT_TRUE(LoggingOn);
  PutChar('x');
  EXPECT_FALSE(LoggingOn);

  // Extended: each block is written at once.
  StartFromMenu("/dev/full");
  ExtendedLog = true;
  Receive("OK\r\n");
  EXPECT_FALSE(LoggingOn);

  // What is left in the buffer at stop fails too, quietly.
  ExtendedLog = false;
  StartFromMenu("/dev/full");
  Receive("OK\r\n");
  Item2Click(false);
  EXPECT_FALSE(LoggingOn);
  EXPECT_TRUE(PendingMessage.isEmpty());
}

// A file size limit makes a real file fail in the middle of a write: the
// file keeps what reached it and nothing is written after the failure.
TEST_F(LogFileTest, AFileThatFillsUpKeepsWhatWasWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to make a write fail part way";
#else
  const QString path = dir.filePath("limited.txt");
  StartFromMenu(path);
  ASSERT_TRUE(LoggingOn);
  QByteArray text;
  for (int n = 0; text.size() < 3 * LogBufferSize; ++n) text += QByteArray::number(n) + ",";
  const rlim_t limit = LogBufferSize + 1000;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int stoppedAt = -1;
  for (int n = 0; n < text.size(); ++n) {
    PutChar(uint8_t(text[n]));
    if (!LoggingOn && stoppedAt < 0) stoppedAt = n + 1;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(stoppedAt, 2 * LogBufferSize);
  EXPECT_EQ(Contents(path), text.left(limit));
#endif
}

}  // namespace
