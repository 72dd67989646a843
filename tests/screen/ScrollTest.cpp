// ScrollRows and ShiftCells: pixels and ScreenChars move in step, the
// uncovered row or cell is blanked in the plain background, arguments are
// ordered and limited, and a bad direction only shows its message. Run on
// both drawing paths.
#include "TextLayerTestSupport.h"

#include "screen/Ring.h"
#include "screen/Scroll.h"

#include <gtest/gtest.h>

#include <functional>

using namespace screentest;

namespace {

// Every cell gets its own character and one of eight solid colours, so that
// a cell moved by one row or column shows in both. The characters are stored
// without drawing, leaving the colours solid.
char MarkChar(int col, int row) { return char(33 + (col * 7 + row * 13) % 90); }
int MarkColour(int col, int row) { return (col + 3 * row) % 8; }

void PaintMarks() {
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) {
      CurBg = MarkColour(c, r);
      EraseCells(c, r, c, r);
      ScreenChars[(r - 1) * ScreenCols + (c - 1)] = uint8_t(MarkChar(c, r));
    }
  CurBg = 0;
}

// Where a cell's content now comes from: a source cell, or blank.
struct Source {
  bool blank;
  int col, row;
};
using Expect = std::function<Source(int col, int row)>;

void CheckCells(const Expect& expect, int blankColour) {
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) {
      const Source s = expect(c, r);
      if (s.blank) {
        ASSERT_EQ(Char(c, r), ' ') << "cell " << c << "," << r;
        ASSERT_EQ(SolidColour(c, r), Solid(blankColour)) << "cell " << c << "," << r;
      } else {
        ASSERT_EQ(Char(c, r), MarkChar(s.col, s.row)) << "cell " << c << "," << r;
        ASSERT_EQ(SolidColour(c, r), Solid(MarkColour(s.col, s.row))) << "cell " << c << "," << r;
      }
    }
}

class ScrollTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Restart(); }
  void TearDown() override { ResetAll(); }
  void Restart() {
    StartUp();
    NaiveDrawing = GetParam();
    PaintMarks();
    // The blank is the plain CurBg: not the bright form, not reversed.
    CurBg = 4;
    DimOption = 2;
    CurReverse = true;
    CurFg = 2;
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, ScrollTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "naive" : "fast"; });

Source Same(int c, int r) { return {false, c, r}; }
Source Blank() { return {true, 0, 0}; }

TEST_P(ScrollTest, ScrollRows) {
  struct Case {
    const char* name;
    int c1, r1, c2, r2, dir;
    Expect expect;
  };
  // Block as ordered and limited: columns a..b, rows t..u.
  auto up = [](int a, int t, int b, int u) -> Expect {
    return [=](int c, int r) {
      if (c < a || c > b || r < t || r > u) return Same(c, r);
      return r == u ? Blank() : Same(c, r + 1);
    };
  };
  auto down = [](int a, int t, int b, int u) -> Expect {
    return [=](int c, int r) {
      if (c < a || c > b || r < t || r > u) return Same(c, r);
      return r == t ? Blank() : Same(c, r - 1);
    };
  };
  const Case cases[] = {
      {"whole screen up", 1, 1, 80, 24, +1, up(1, 1, 80, 24)},
      {"whole screen down, rows reversed", 1, 24, 80, 1, -1, down(1, 1, 80, 24)},
      {"region up", 1, 5, 80, 12, +1, up(1, 5, 80, 12)},
      {"region down", 1, 5, 80, 12, -1, down(1, 5, 80, 12)},
      {"columns 81 and 0 are 1..80", 81, 3, 0, 9, +1, up(1, 3, 80, 9)},
      {"part of the width up", 10, 4, 30, 20, +1, up(10, 4, 30, 20)},
      {"part of the width down, corners reversed", 30, 20, 10, 4, -1, down(10, 4, 30, 20)},
      {"rows beyond the screen", 5, -3, 60, 99, -1, down(5, 1, 60, 24)},
      {"one row up is blanked", 1, 7, 80, 7, +1, up(1, 7, 80, 7)},
      {"one row down is blanked", 20, 7, 40, 7, -1, down(20, 7, 40, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ScrollRows(c.c1, c.r1, c.c2, c.r2, c.dir);
    CheckCells(c.expect, 4);
    EXPECT_TRUE(Messages.empty());
  }
}

TEST_P(ScrollTest, RepeatedScrollsMoveTheRowsAsOften) {
  for (int i = 0; i < 3; ++i) ScrollRows(1, 1, 80, 24, +1);
  for (int i = 0; i < 2; ++i) ScrollRows(1, 10, 80, 20, -1);
  CheckCells(
      [](int c, int r) {
        if (r >= 22) return Blank();                  // uncovered by the three ups
        if (r < 10 || r > 20) return Same(c, r + 3);  // outside the second region
        if (r <= 11) return Blank();                  // uncovered by the two downs
        return Same(c, r + 3 - 2);
      },
      4);
}

TEST_P(ScrollTest, ShiftCells) {
  struct Case {
    const char* name;
    int c1, c2, row, dir;
    int a, b, line;  // as ordered and limited
  };
  const Case cases[] = {
      {"right from 5: column 80 lost", 5, 80, 3, +1, 5, 80, 3},
      {"left from 5: column 80 blank", 5, 80, 3, -1, 5, 80, 3},
      {"columns reversed", 80, 5, 3, -1, 5, 80, 3},
      {"one cell right is blanked", 12, 12, 9, +1, 12, 12, 9},
      {"one cell left is blanked", 12, 12, 9, -1, 12, 12, 9},
      {"limits: columns and row", -4, 200, 40, +1, 1, 80, 24},
      {"row 0 is row 1", 10, 20, 0, -1, 10, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ShiftCells(c.c1, c.c2, c.row, c.dir);
    CheckCells(
        [&](int col, int r) {
          if (r != c.line || col < c.a || col > c.b) return Same(col, r);
          if (c.dir > 0) return col == c.a ? Blank() : Same(col - 1, r);
          return col == c.b ? Blank() : Same(col + 1, r);
        },
        4);
    EXPECT_TRUE(Messages.empty());
  }
}

TEST_P(ScrollTest, BadDirectionShowsTheMessageAndChangesNothing) {
  const QImage before = Picture();
  const std::string chars(reinterpret_cast<const char*>(ScreenChars), sizeof ScreenChars);
  for (int dir : {0, 2, -2, 100}) {
    Messages.clear();
    ScrollRows(1, 1, 80, 24, dir);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].first, "invalid screen scroll value (+1,-1 required)");
    EXPECT_EQ(Messages[0].second, int(MsgPlain));
    Messages.clear();
    ShiftCells(1, 80, 5, dir);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].first, "invalid line scroll value (+1,-1 required)");
    EXPECT_EQ(Messages[0].second, int(MsgPlain));
  }
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ScreenChars), sizeof ScreenChars), chars);
}

TEST_P(ScrollTest, MovesIgnoreSkipDrawingAndLeaveTheCursor) {
  GotoCell(7, 9);
  SkipDrawing = true;
  ScrollRows(1, 1, 80, 24, +1);
  ShiftCells(1, 80, 1, -1);
  SkipDrawing = false;
  EXPECT_EQ(CursorCol, 7);
  EXPECT_EQ(CursorRow, 9);
  CheckCells(
      [](int c, int r) {
        if (r == 24) return Blank();
        if (r == 1) return c == 80 ? Blank() : Same(c + 1, 2);
        return Same(c, r + 1);
      },
      4);
}

}  // namespace
