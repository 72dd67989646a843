#include "TextLayerTestSupport.h"

#include "screen/Drain.h"
#include "screen/History.h"
#include "screen/Ring.h"
#include "services/Commands.h"
#include "services/SelectCopy.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class History : public ::testing::Test {
 protected:
  void SetUp() override { screentest::StartUp(); }
  void TearDown() override { ResetAll(); }
  // Through the whole receive pipeline, as the host's bytes go.
  static void Host(const QByteArray& bytes) {
    // Each piece is drained before the next goes in, so the ring never has to hold more than 4096
    // bytes of a long stream.
    for (qsizetype at = 0; at < bytes.size(); at += 4096) {
      const QByteArray piece = bytes.mid(at, 4096);
      RingPutBytes(reinterpret_cast<const uint8_t*>(piece.constData()), int(piece.size()));
      DrainRing(-1);
    }
  }
  static std::string Kept(int i) {
    std::string row(reinterpret_cast<const char*>(HistoryRow(i)), ScreenCols);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is an empty
    // string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  static std::vector<std::string> AllKept() {
    std::vector<std::string> out;
    for (int i = 0; i < HistoryCount; ++i) out.push_back(Kept(i));
    return out;
  }
  // Rows "r1" .. "r24" on the screen, the cursor on the last one.
  static void FillScreen() {
    QByteArray b = "\x1b[H";
    // The last row gets no line end, because a line feed there would already push r1 off the
    // screen.
    for (int r = 1; r <= ScreenRows; ++r) b += "r" + QByteArray::number(r) + (r < ScreenRows ? "\r\n" : "");
    Host(b);
    ASSERT_EQ(HistoryCount, 0);
  }
};

// Which moves keep the top row: the line steps of the full screen only.
TEST_F(History, OnlyTheFullScreensLineStepsKeepTheTopRow) {
  struct Case {
    const char* what;
    QByteArray bytes;
    std::vector<std::string> kept;
  };
  // In the wrap case x fills column 80 of row 24 and y needs a new row, so r1 leaves. The ESC D
  // and ESC E strings are split because D and E are hex digits and would otherwise join the \x1b
  // escape.
  const Case cases[] = {
      {"LF on the last row", "\n", {"r1"}},
      {"two LFs", "\n\n", {"r1", "r2"}},
      {"a wrap at the last column", "\x1b[24;80Hxy", {"r1"}},
      {"index (ESC D)",
       "\x1b"
       "D",
       {"r1"}},
      {"next line (ESC E)",
       "\x1b"
       "E",
       {"r1"}},
      {"LF above the last row", "\x1b[10H\n", {}},
      {"LF in a smaller region", "\x1b[5;20r\x1b[20H\n\n", {}},
      {"region of rows 2..24", "\x1b[2;24r\x1b[24H\n", {}},
      {"region of rows 1..23", "\x1b[1;23r\x1b[23H\n", {}},
      {"region reset again", "\x1b[5;20r\x1b[r\x1b[24H\n", {"r1"}},
      {"reverse index at the top", "\x1b[H\x1bM", {}},
      {"delete line at the top", "\x1b[H\x1b[M", {}},
      {"erase the screen", "\x1b[2J", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture sets up once per test, not per case, so without this a region such as 5..20 or
    // an already kept row would carry over into the next case.
    ResetAll();
    screentest::StartUp();
    FillScreen();
    Host(c.bytes);
    EXPECT_EQ(AllKept(), c.kept);
  }
}

TEST_F(History, KeepsTheNewestRowsUpToTheLimit) {
  // Numbered lines, more than the limit holds: the oldest go first.
  const int total = HistoryLimit + 30;
  QByteArray b;
  for (int i = 1; i <= total; ++i) b += "line " + QByteArray::number(i) + "\r\n";
  Host(b);
  ASSERT_EQ(HistoryCount, HistoryLimit);
  // The screen holds the last 23 lines and the empty row under them.
  const int firstKept = total - 23 - HistoryLimit + 1;
  // Of limit + 30 lines, limit + 7 have left the screen, so the 7 oldest are gone and firstKept is
  // 8.
  EXPECT_EQ(Kept(0), "line " + std::to_string(firstKept));
  EXPECT_EQ(Kept(HistoryLimit - 1), "line " + std::to_string(total - 23));
  EXPECT_EQ(screentest::Row(1).substr(0, 10), "line " + std::to_string(total - 22));
  for (int i = 1; i < HistoryLimit; i += 997) EXPECT_EQ(Kept(i), "line " + std::to_string(firstKept + i)) << i;
  EXPECT_EQ(HistoryCells.size(), size_t(HistoryLimit) * ScreenCols);
  // Spare room from a growing buffer would fail here even when the size is right.
  EXPECT_EQ(HistoryCells.capacity(), size_t(HistoryLimit) * ScreenCols);
}

TEST_F(History, ClearedWithTheTextLayerAndByTheReset) {
  const std::pair<const char*, void (*)()> clears[] = {
      {"clear text layer", ClearTextCommand},
      {"terminal reset", TerminalReset},
      {"session reset", ResetAll},
  };
  for (const auto& [what, clear] : clears) {
    SCOPED_TRACE(what);
    screentest::StartUp();
    FillScreen();
    Host("\n\n\n");
    ASSERT_EQ(HistoryCount, 3);
    clear();
    EXPECT_EQ(HistoryCount, 0);
    // The storage itself must be given back; a count of zero is not enough.
    EXPECT_EQ(HistoryCells.capacity(), 0u);
    // Kept again from there.
    screentest::StartUp();
    FillScreen();
    Host("\n");
    EXPECT_EQ(AllKept(), std::vector<std::string>{"r1"});
  }
  // The graphics layer's clear and the ring's leave it.
  ClearGfxCommand();
  ClearRingCommand();
  // The row still there is r1 from the last round of the loop.
  EXPECT_EQ(HistoryCount, 1);
}

// A font change clears both layers, not the history: the history is text,
// and the screen it scrolled from is only redrawn in other cells.
TEST_F(History, KeptAcrossAFontChange) {
  FillScreen();
  Host("\n\n");
  for (const int entry : {3, 10, 1}) {
    SCOPED_TRACE(entry);
    ChooseBuiltinFont(entry);
    EXPECT_EQ(ScreenChars[0], ' ');  // the screen itself is cleared
    EXPECT_EQ(AllKept(), (std::vector<std::string>{"r1", "r2"}));
  }
  Host("\x1b[24;1Hlast\n");
  EXPECT_EQ(AllKept(), (std::vector<std::string>{"r1", "r2", ""}));
}

TEST_F(History, SelectCopyTextPutsItAboveTheScreen) {
  FillScreen();
  Host("\r\n\x1b[1;31mred\x1b[0m   \r\n");  // attributes and trailing spaces go
  ASSERT_EQ(HistoryCount, 2);
  const QStringList lines = SelectCopyText().split("\r\n");
  // The first CR LF pushes out r1 and the second r2, leaving r3 to r24, red and an empty row on
  // the screen. That makes 26 lines, with no line end after the last, which would split off a
  // 27th.
  ASSERT_EQ(lines.size(), 2 + ScreenRows);
  EXPECT_EQ(lines[0], "r1");
  EXPECT_EQ(lines[1], "r2");
  EXPECT_EQ(lines[2], "r3");
  EXPECT_EQ(lines[ScreenRows - 1], "r24");
  EXPECT_EQ(lines[ScreenRows], "red");
  EXPECT_EQ(lines[ScreenRows + 1], "");
}

}  // namespace
