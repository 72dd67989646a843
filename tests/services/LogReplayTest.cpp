#include "app/StartUp.h"
#include "screen/Fonts.h"
#include "services/LogFile.h"
#include "services/LogReplay.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace {

// Promises three bytes; the tests add byte lines that keep or break that promise.
constexpr const char* Header3 = "12h 34m 56s 0789ms   3 bytes\r\n";

// Makes control and high bytes readable in failure messages while spaces and brackets stay as they
// are. Different inputs still give different texts, so comparing the results is exact.
std::string Shown(const QByteArray& b) { return b.toPercentEncoding(" <>[]").toStdString(); }

// Reading a spelling as its control byte shortens the line: by 3 for CR, by 4 for ESC. The two
// together are 9 characters, so a count of 9 means both are text, 6 that only CR is a control
// byte, 5 only ESC, and 2 both. Four CR save as much as three ESC, namely 12, so with 31
// characters and a count of 19 both readings fit and the one with the earlier control byte is
// taken.
TEST(LogReplay, ByteLineReadsAsTheHeaderCountSays) {
  struct Case {
    QByteArray line;
    qint64 count;
    std::optional<QByteArray> bytes;  // nullopt: no reading gives count bytes
  } cases[] = {
      {"OK<CR><LF>>", 5, "OK\r\n>"},
      {"<ESC>[2J", 4, "\x1b[2J"},
      {"<0C><00><1F>", 3, QByteArray("\x0c\x00\x1f", 3)},
      {"<BEL><BS><TAB>", 3, "\x07\x08\x09"},
      {"\x7f\xe9 \xff", 4, "\x7f\xe9 \xff"},
      {"", 0, ""},
      // Text from the host that looks like a spelling.
      {"<ESC>", 5, "<ESC>"},
      {"<ESC><CR><LF>", 7, "<ESC>\r\n"},
      {"<<ESC>>", 3, "<\x1b>"},
      {"<ESC", 4, "<ESC"},
      {"<CR><ESC>", 2, "\r\x1b"},
      {"<CR><ESC>", 5, "<CR>\x1b"},
      {"<CR><ESC>", 6, "\r<ESC>"},
      {"<CR><ESC>", 9, "<CR><ESC>"},
      // Never written for a control byte: ESC, BEL and CR have names, hex is upper case, 0x20 is no control.
      {"<1B><07><0D><0c><1f><20>", 24, "<1B><07><0D><0c><1f><20>"},
      {"<1B><07><0D><0c><1f><20>", 23, std::nullopt},
      // Equal lengths: the reading with the earliest control bytes.
      {"<ESC><TAB>", 6, "\x1b<TAB>"},
      {"<CR><CR><CR><CR><ESC><ESC><ESC>", 19, "\r\r\r\r<ESC><ESC><ESC>"},
      {"<ESC><CR><CR><CR><CR><ESC><ESC>", 19, "\x1b<CR><CR><CR><CR>\x1b\x1b"},
      // No reading at all.
      {"<ESC><ESC>", 7, std::nullopt},
      {"<ESC>", 3, std::nullopt},
      {"abc", 2, std::nullopt},
      {"abc", 4, std::nullopt},
      {"abc", -1, std::nullopt},
      {"a\tb", 3, std::nullopt},
      {QByteArray("a\0b", 3), 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.line) + " as " + std::to_string(c.count));
    // The decoder adds to what is already there and must leave it untouched when it fails.
    QByteArray out = "kept";
    const bool ok = DecodeLogBlockLine(c.line, c.count, out);
    ASSERT_EQ(ok, c.bytes.has_value());
    EXPECT_EQ(Shown(out), Shown("kept" + c.bytes.value_or(QByteArray())));
  }
}

class LogReplayFile : public ::testing::Test {
 protected:
  void SetUp() override { StartSession(); }
  void TearDown() override { ResetAll(); }
  // The blocks as LogBlock writes them.
  QByteArray Logged(const std::vector<QByteArray>& blocks) {
    const QString path = dir.filePath("ext.log");
    // A fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(OpenLogFile(path, false));
    for (const QByteArray& b : blocks) LogBlock(b);
    CloseLogFile();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir;
};

TEST_F(LogReplayFile, WhatLogBlockWroteDecodesToTheSameBytes) {
  std::vector<QByteArray> blocks;
  // Each byte value gets a block of its own, so that its spelling is tried without neighbours.
  for (int b = 0; b < 256; ++b) blocks.push_back(QByteArray(1, char(b)));
  // A fixed seed, so that a failure shows up again on the next run.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    QByteArray block;
    for (int n = std::uniform_int_distribution<int>(1, 255)(rng); n > 0; --n)
      block += char(std::uniform_int_distribution<int>(0, 255)(rng));
    blocks.push_back(block);
  }
  // Host text that looks like spellings. Here the count asks for 6 characters fewer than the line
  // has, which CR and LF give with 3 each; taking the leading ESC as a control byte too would make
  // it 10.
  blocks.push_back("<ESC>[2J printed as text\r\n");
  blocks.push_back("<<CR>> <TAB <1B> <0c>\x1b[1m");
  QByteArray all;
  for (const QByteArray& b : blocks) all += b;
  QByteArray out;
  LogReplayError error;
  ASSERT_TRUE(DecodeExtendedLog(Logged(blocks), out, &error)) << error.line << ": " << error.what.toStdString();
  EXPECT_EQ(out.size(), all.size());
  EXPECT_TRUE(out == all);
}

TEST_F(LogReplayFile, ATruncatedLogFailsUnlessItEndsBetweenBlocks) {
  const std::vector<QByteArray> blocks = {"first\r\n", "\x1b[2J<ESC>", QByteArray("\0\x10", 2)};
  const QByteArray log = Logged(blocks);
  std::vector<qsizetype> ends;  // where each block's empty line ends
  // Control bytes inside a block are spelled out, so two raw line ends in a row occur only where a
  // block closes.
  for (qsizetype at = log.indexOf("\r\n\r\n"); at >= 0; at = log.indexOf("\r\n\r\n", at + 4)) ends.push_back(at + 4);
  ASSERT_EQ(ends.size(), blocks.size());
  // Every possible cut is tried, from the empty log, which is valid and holds no blocks, to the
  // complete one.
  for (qsizetype n = 0; n <= log.size(); ++n) {
    SCOPED_TRACE(n);
    QByteArray out;
    LogReplayError error;
    const bool ok = DecodeExtendedLog(QByteArrayView(log).first(n), out, &error);
    const auto whole = std::find(ends.begin(), ends.end(), n);
    EXPECT_EQ(ok, n == 0 || whole != ends.end());
    if (ok) {
      // The position in ends, counted from 1, is the number of blocks that survived the cut whole.
      const qsizetype kept = n == 0 ? 0 : whole - ends.begin() + 1;
      QByteArray expected;
      for (qsizetype b = 0; b < kept; ++b) expected += blocks[b];
      EXPECT_TRUE(out == expected);
    } else {
      EXPECT_GE(error.line, 1);
      EXPECT_LE(error.line, 9);
      EXPECT_FALSE(error.what.isEmpty());
    }
  }
}

// Setting markers are blocks of no bytes: a reader that knows none reads
// the same bytes; this reader lists each with its line and where it stands
// in the bytes, fed whole or piece by piece. Markers are written in the
// extended format only.
TEST_F(LogReplayFile, SettingMarkersAreEmptyBlocksListedWhereTheyStand) {
  const QString path = dir.filePath("settings.log");
  ExtendedLog = true;
  ASSERT_TRUE(OpenLogFile(path, false));  // the screen font first
  LogBlock("one\r\n");
  LogSettingMarker(LogSettingFontChosen, 10);
  LogBlock("two");
  LogSettingMarker(7, 9999);
  LogSettingMarker(0, 1);      // no such number: nothing written
  LogSettingMarker(3, 10000);  // nor such a value
  ExtendedLog = false;
  LogSettingMarker(LogSettingFontChosen, 3);  // the plain format has none
  CloseLogFile();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray log = f.readAll();
  EXPECT_TRUE(log.startsWith(QString::asprintf("99h 01m 00s %.4dms   0 bytes\r\n\r\n\r\n", FontIndex).toLatin1()));
  EXPECT_EQ(log.count("99h"), 3) << log.constData();
  QByteArray whole;
  ASSERT_TRUE(DecodeExtendedLog(log, whole));
  EXPECT_EQ(whole, "one\r\ntwo");
  for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
    SCOPED_TRACE(piece);
    ExtendedLogReader reader;
    QByteArray out;
    struct Seen {
      qint64 line;
      int setting, value;
      qsizetype at;
    };
    QList<Seen> seen;
    for (qsizetype at = 0; at < log.size(); at += piece) {
      ASSERT_TRUE(reader.feed(QByteArrayView(log).sliced(at, std::min(piece, log.size() - at)), out));
      // out keeps growing here, so each place counts from the log's start.
      for (const LogReplayMarker& m : reader.markers) {
        EXPECT_TRUE(m.word.isEmpty());
        seen.append({m.line, m.setting, m.value, m.at});
      }
      reader.markers.clear();
    }
    ASSERT_TRUE(reader.finish());
    EXPECT_EQ(out, whole);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].line, 1);
    EXPECT_EQ(seen[0].setting, LogSettingScreenFont);
    EXPECT_EQ(seen[0].value, FontIndex);
    EXPECT_EQ(seen[0].at, 0);
    EXPECT_EQ(seen[1].line, 7);
    EXPECT_EQ(seen[1].setting, LogSettingFontChosen);
    EXPECT_EQ(seen[1].value, 10);
    EXPECT_EQ(seen[1].at, 5);
    EXPECT_EQ(seen[2].setting, 7);
    EXPECT_EQ(seen[2].value, 9999);
    EXPECT_EQ(seen[2].at, 8);
  }
  // A block of bytes at the hour 99, or a loss marker there, is no setting.
  ExtendedLogReader reader;
  QByteArray out;
  ASSERT_TRUE(reader.feed("99h 01m 00s 0004ms   2 bytes\r\nab\r\n\r\n99h 01m 00s 0004ms   LOST 0 bytes\r\n\r\n", out));
  EXPECT_EQ(out, "ab");
  EXPECT_TRUE(reader.markers.isEmpty());
}

// The marker LogLossMarker writes is skipped, listed with its line and
// count; a marker not followed by its empty line is a fault like any other.
TEST_F(LogReplayFile, LossMarkersAreSkippedAndListed) {
  const QString path = dir.filePath("gap.log");
  ASSERT_TRUE(OpenLogFile(path, false));
  // A loss leaves no marker in the plain format.
  ExtendedLog = true;
  LogBlock("one\r\n");
  LogLossMarker(70000);
  LogLossMarker(5);
  LogBlock("<ESC>two");
  CloseLogFile();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray log = f.readAll();
  QByteArray out;
  QList<LogReplayGap> gaps;
  LogReplayError error;
  ASSERT_TRUE(DecodeExtendedLog(log, out, &error, &gaps)) << error.line << ": " << error.what.toStdString();
  EXPECT_EQ(out, QByteArray("one\r\n<ESC>two"));
  ASSERT_EQ(gaps.size(), 2);
  EXPECT_EQ(gaps[0].line, 4);
  EXPECT_EQ(gaps[0].bytes, 70000);
  EXPECT_EQ(gaps[1].line, 6);
  EXPECT_EQ(gaps[1].bytes, 5);

  const QByteArray marker = "01h 02m 03s 0004ms   LOST 9 bytes\r\n";
  const struct {
    QByteArray log;
    qint64 line;
  } bad[] = {{marker + "x\r\n", 2},
             {marker, 2},
             {"01h 02m 03s 0004ms   LOST bytes\r\n\r\n", 1},
             {"01h 02m 03s 0004ms   LOST -9 bytes\r\n\r\n", 1}};
  for (const auto& c : bad) {
    // After a fault neither the bytes nor the list of gaps may show anything of the log.
    QByteArray kept = "kept";
    gaps.clear();
    EXPECT_FALSE(DecodeExtendedLog(c.log, kept, &error, &gaps)) << c.log.constData();
    EXPECT_EQ(error.line, c.line) << c.log.constData();
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(gaps.isEmpty());
  }
}

TEST(LogReplay, AMalformedLogNamesTheLineAndWhatIsWrong) {
  const QByteArray good = QByteArray(Header3) + "a<CR>b\r\n\r\n";
  struct Case {
    const char* name;
    QByteArray log;
    // The line where the fault shows, not where its block began. A count too large for any integer
    // is still a well-formed header, so the byte line is blamed. When the log ends early, the line
    // named is the one that is cut short or missing.
    int line;
    const char* what;  // a part of the message
  } cases[] = {
      {"plain text", "READY\r\n", 1, "header"},
      {"plain text after a block", good + "READY\r\n", 4, "header"},
      {"no count", "12h 34m 56s 0789ms    bytes\r\nx\r\n\r\n", 1, "header"},
      {"negative count", "12h 34m 56s 0789ms   -1 bytes\r\nx\r\n\r\n", 1, "header"},
      {"letters in the time", "12h 3xm 56s 0789ms   1 bytes\r\nx\r\n\r\n", 1, "header"},
      {"too few bytes", QByteArray(Header3) + "ab\r\n\r\n", 2, "3 bytes"},
      {"too many bytes", QByteArray(Header3) + "abcd\r\n\r\n", 2, "3 bytes"},
      {"a huge count", "00h 00m 00s 0000ms   99999999999999999999999999 bytes\r\nabc\r\n\r\n", 2, "more bytes than"},
      {"a raw control byte",
       QByteArray(Header3) + "a\x01"
                             "b\r\n\r\n",
       2, "0x01"},
      {"a bare CR", QByteArray(Header3) + "a\rb\r\n\r\n", 2, "0x0D"},
      {"no empty line", QByteArray(Header3) + "abc\r\nabc\r\n", 3, "empty line"},
      {"ends after the byte line", good + Header3 + "abc\r\n", 6, "ends inside a block"},
      {"ends after the header", QByteArray(Header3), 2, "ends inside a block"},
      {"ends inside a line", good + Header3 + "ab", 5, "ends inside a line"},
      {"LF line ends", "12h 34m 56s 0789ms   3 bytes\nabc\n\n", 1, "CR"},
      {"LF after the byte line", QByteArray(Header3) + "abc\n\r\n", 2, "CR"},
      {"a byte line far too long", QByteArray(Header3) + QByteArray(100000, 'a') + "\r\n\r\n", 2, "3 bytes"},
      {"a raw byte far along", QByteArray(Header3) + QByteArray(100000, 'a') + "\x01\r\n\r\n", 2, "0x01"},
      {"a header far too long", QByteArray(100000, '0') + "\r\n", 1, "header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray out = "kept";
    LogReplayError error;
    EXPECT_FALSE(DecodeExtendedLog(c.log, out, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_TRUE(error.what.contains(c.what)) << error.what.toStdString();
    EXPECT_EQ(out, "kept");
  }
  QByteArray out;
  // A count of zero gives an empty byte line followed by the usual empty line, and must not upset
  // the blocks around it.
  EXPECT_TRUE(DecodeExtendedLog(good + "00h 00m 00s 0000ms   0 bytes\r\n\r\n\r\n" + good, out));
  EXPECT_EQ(out, "a\rba\rb");
  // An empty log succeeds and adds nothing.
  EXPECT_TRUE(DecodeExtendedLog("", out));
  EXPECT_EQ(out, "a\rba\rb");
}

// A log read in pieces of any size gives what the whole file gives: the
// same bytes, or the same fault on the same line; each block's bytes come
// out as soon as its empty line has arrived, and lines far longer than any
// block are refused the same way without being held.
TEST(LogReplay, ReadInPiecesGivesWhatTheWholeFileGives) {
  const QByteArray good =
      QByteArray(Header3) + "a<CR>b\r\n\r\n" + "00h 00m 00s 0001ms   7 bytes\r\n<ESC><CR><LF>\r\n\r\n";
  const QByteArray longText(300000, 'a');
  const QByteArray logs[] = {
      good,
      good + good,
      good + "READY\r\n",
      good + Header3 + "ab",
      good + Header3,
      QByteArray(Header3) + "abcd\r\n\r\n",
      QByteArray(Header3) + "a\rb\r\n\r\n",
      QByteArray(Header3) + "abc\n\r\n",
      QByteArray(Header3) + "abc\r\nabc\r\n",
      "00h 00m 00s 0000ms   99999999999999999999999999 bytes\r\nabc\r\n\r\n",
      QByteArray(Header3) + longText + "\r\n\r\n",
      QByteArray(Header3) + longText + "\x01\r\n\r\n",
      QByteArray(Header3) + longText + "\n",
      QByteArray(Header3) + "abc\r\n" + longText + "\r\n",
      longText + "\r\n",
      good + longText,
      good + "00h 00m 00s 0002ms   LOST 70000 bytes\r\n\r\n" + good + "00h 00m 00s 0003ms   LOST 5 bytes\r\n\r\n",
      good + "00h 00m 00s 0002ms   LOST 70000 bytes\r\nabc\r\n",
      good + "00h 00m 00s 0002ms   LOST 70000 bytes\r\n",
  };
  for (const QByteArray& log : logs) {
    SCOPED_TRACE(Shown(log.left(80)));
    QByteArray whole;
    LogReplayError wholeError;
    QList<LogReplayGap> wholeGaps;
    // The result for the whole log is the measure for all piece sizes below.
    const bool wholeOk = DecodeExtendedLog(log, whole, &wholeError, &wholeGaps);
    // The small sizes split headers, spellings and CR LF pairs at many places; 4096 takes a short
    // log in one piece.
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(13), qsizetype(4096)}) {
      SCOPED_TRACE(piece);
      ExtendedLogReader reader;
      QByteArray out;
      QList<LogReplayGap> gaps;
      bool ok = true;
      for (qsizetype at = 0; ok && at < log.size(); at += piece) {
        ok = reader.feed(QByteArrayView(log).sliced(at, std::min(piece, log.size() - at)), out, &gaps);
        // Out by the end of each block, not later.
        const qsizetype end = at + std::min(piece, log.size() - at);
        // No log here has an empty byte line, so two line ends in a row close a block or a marker.
        // What has been fed so far is then a complete log by itself, and its bytes must all be
        // out.
        if (ok && (end >= 4 && log.mid(end - 4, 4) == "\r\n\r\n")) {
          QByteArray prefix;
          ASSERT_TRUE(DecodeExtendedLog(QByteArrayView(log).first(end), prefix));
          EXPECT_EQ(Shown(out), Shown(prefix));
        }
      }
      // Only finish can tell that the log stopped inside a block. It is not called after a failed
      // feed, so the first fault stays the one compared.
      ok = ok && reader.finish();
      EXPECT_EQ(ok, wholeOk);
      if (ok) {
        EXPECT_EQ(Shown(out), Shown(whole));
        ASSERT_EQ(gaps.size(), wholeGaps.size());
        for (qsizetype g = 0; g < gaps.size(); ++g) {
          EXPECT_EQ(gaps[g].line, wholeGaps[g].line);
          EXPECT_EQ(gaps[g].bytes, wholeGaps[g].bytes);
        }
      } else {
        // The bytes are not compared here: the reader has already handed out the blocks before the
        // fault, while the whole decode gives none.
        EXPECT_EQ(reader.error.line, wholeError.line);
        EXPECT_EQ(reader.error.what.toStdString(), wholeError.what.toStdString());
        EXPECT_FALSE(reader.feed("more", out));  // nothing is taken after a fault
      }
    }
  }
}

// Damaged logs of every kind: each one decodes or fails on a line of the
// file, and nothing decodes to more bytes than the file holds.
TEST(LogReplay, DamagedLogsNeverOverrun) {
  const QByteArray good =
      QByteArray(Header3) + "<ESC>\r\n\r\n" + "00h 00m 00s 0001ms   7 bytes\r\n<ESC><CR><LF>\r\n\r\n";
  std::mt19937 rng(99);
  // Both bounds are included, so 0 to 9 covers the ten pieces and a position may be just past the
  // last byte.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const char* const pieces[] = {"<", ">", "<ESC>", "<CR>", "\r", "\n", "\r\n", "9", " bytes", "00"};
  for (int i = 0; i < 3000; ++i) {
    QByteArray log = good;
    for (int k = pick(1, 4); k > 0; --k) {
      const int at = pick(0, int(log.size()));
      switch (pick(0, 2)) {
        case 0: log.insert(at, pieces[pick(0, 9)]); break;
        case 1: log.remove(at, pick(1, 6)); break;
        default:
          // At the very end there is no byte to overwrite.
          if (at < log.size()) log[at] = char(pick(0, 255));
      }
    }
    QByteArray out;
    LogReplayError error;
    if (DecodeExtendedLog(log, out, &error)) {
      // A decoded byte takes at least one character in the log, so the result cannot be longer.
      EXPECT_LE(out.size(), log.size());
    } else {
      EXPECT_GE(error.line, 1);
      // The one extra line is for a fault after the last line end, where the log breaks off.
      EXPECT_LE(error.line, log.count('\n') + 1) << Shown(log);
    }
  }
}

}  // namespace
