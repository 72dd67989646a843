// Character output: PutChar's control characters, wrap and scrolling at the
// margins, insert mode, the colour choice of PutCell, GotoCell, EraseCells,
// SkipDrawing and the plain log. Run on both drawing paths.
#include "TextLayerTestSupport.h"
#include "services/Commands.h"

#include "screen/FontFaces.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextPixels.h"
#include "services/LogFile.h"
#include "vt/EscSet.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace screentest;

namespace {

// Filled by RecordBeep while a test has it installed as Window.Beep. SetUp empties the list, so a
// count holds only the beeps of the running test.
std::vector<std::pair<int, int>> Beeps;
void RecordBeep(int hz, int ms) { Beeps.emplace_back(hz, ms); }

void Type(const std::string& s) {
  for (const char c : s) PutChar(uint8_t(c));
}

// The parameter is the drawing path: each test runs once with NaiveDrawing off and once with it
// on, and both runs must give the same characters and colours. A test that calls StartUp again for
// a new case sets NaiveDrawing from GetParam after it, as SetUp does.
class TextLayerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    StartUp();
    NaiveDrawing = GetParam();
    Beeps.clear();
  }
  void TearDown() override { ResetAll(); }
};

INSTANTIATE_TEST_SUITE_P(Paths, TextLayerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "naive" : "fast"; });

// The 80th character does not wrap by itself. The cursor waits at column 81 of the same row, and
// only the next character moves to the following row: 'y' lands in cell 1,2 and leaves the cursor
// at column 2. Row 1 keeps its 80 characters.
TEST_P(TextLayerTest, EightyCharactersLeaveThePendingWrapColumn) {
  Type(std::string(80, 'x'));
  EXPECT_EQ(CursorCol, 81);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(Row(1), std::string(80, 'x'));
  Type("y");
  EXPECT_EQ(CursorCol, 2);
  EXPECT_EQ(CursorRow, 2);
  EXPECT_EQ(Char(1, 2), 'y');
  EXPECT_EQ(Row(1), std::string(80, 'x'));
}

TEST_P(TextLayerTest, WrapOnTheRegionBottomScrollsTheRegionFirst) {
  MarginTop = 5;
  MarginBottom = 10;
  // Column 1 of row r is marked with the letter 'A' + r - 1, so row 5 holds 'E' and row 11 'K'. A
  // letter found in another row tells how far it moved.
  for (int r = 1; r <= 24; ++r) {
    GotoCell(1, r);
    Type(std::string(1, char('A' + r - 1)));
  }
  GotoCell(80, 10);
  // 'z' fills column 80 of the bottom margin and leaves the wrap pending, so nothing scrolls yet.
  // 'w' then wraps: because row 10 is MarginBottom, rows 5..10 move up first and 'w' goes into the
  // blanked row 10. That is why 'z' is found in row 9 and cell 80,10 is blank.
  Type("z");
  ASSERT_EQ(CursorCol, 81);
  Type("w");
  EXPECT_EQ(CursorRow, 10);
  EXPECT_EQ(CursorCol, 2);
  EXPECT_EQ(Char(1, 10), 'w');
  EXPECT_EQ(Char(80, 10), ' ');
  EXPECT_EQ(Char(80, 9), 'z');
  EXPECT_EQ(Char(1, 5), 'F');   // row 5 lost, rows 6..10 up one
  EXPECT_EQ(Char(1, 4), 'D');   // above the region: untouched
  EXPECT_EQ(Char(1, 11), 'K');  // below: untouched
}

TEST_P(TextLayerTest, LineFeedFollowsTheRegion) {
  struct Case {
    const char* name;
    int top, bottom, startRow, feeds;
    int endRow;
    bool scrolled;  // the marker on row 1 of the region moved away
  };
  // Only a feed given on the bottom margin scrolls. Starting at row 2 with the bottom at 20, 18
  // feeds walk down to row 20 and the 19th scrolls. Below the region the cursor stops at row 24
  // instead: from row 21, three of the five feeds move it and the last two do nothing.
  const Case cases[] = {
      {"whole screen, row 24 scrolls", 1, 24, 24, 1, 24, true},
      {"inside region moves down", 5, 20, 10, 3, 13, false},
      {"at region bottom scrolls", 5, 20, 20, 1, 20, true},
      {"above the region moves down into it", 5, 20, 2, 5, 7, false},
      {"above the region, scrolls once past its bottom", 5, 20, 2, 19, 20, true},
      {"below the region stops at 24 without scrolling", 1, 20, 24, 3, 24, false},
      {"below the region walks down to 24", 1, 20, 21, 5, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartUp();
    NaiveDrawing = GetParam();
    MarginTop = c.top;
    MarginBottom = c.bottom;
    for (int r = 1; r <= 24; ++r) {
      GotoCell(3, r);
      Type(std::string(1, char('a' + r - 1)));
    }
    GotoCell(7, c.startRow);
    for (int i = 0; i < c.feeds; ++i) PutChar(10);
    EXPECT_EQ(CursorRow, c.endRow);
    EXPECT_EQ(CursorCol, 7);  // LF keeps the column
    // The marker of the region's top row is the letter 'a' + top - 1. With top 5 that is 'e';
    // after one scroll 'f' has taken its place, so a difference means the region moved.
    EXPECT_EQ(Char(3, c.top) != char('a' + c.top - 1), c.scrolled);
  }
}

TEST_P(TextLayerTest, CarriageReturnLineFeedOnRow24BlanksItInTheBackground) {
  Type("first row");
  GotoCell(1, 24);
  Type("last row");
  CurBg = 4;
  DimOption = 2;  // erasing ignores the bright form
  Type("\r\n");
  EXPECT_EQ(CursorRow, 24);
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(Row(23).substr(0, 8), "last row");
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Char(1, 1), ' ');  // "first row" scrolled off
  // With DimOption 2 a character would get background 12 for CurBg 4, as PutCellColours shows. The
  // uncovered row has to come out in plain 4.
  for (int c : {1, 40, 80}) EXPECT_EQ(SolidColour(c, 24), Solid(4)) << "column " << c;
}

TEST_P(TextLayerTest, Backspace) {
  PutChar(8);
  EXPECT_EQ(CursorCol, 1);
  Type(std::string(80, 'x'));
  // From the pending column 81 a backspace goes to column 80 and cancels the wrap, so the
  // following 'y' replaces the last 'x' instead of starting row 2. At column 1, tried first, it
  // stays where it is.
  PutChar(8);
  EXPECT_EQ(CursorCol, 80);
  EXPECT_EQ(CursorRow, 1);
  Type("y");
  EXPECT_EQ(Char(80, 1), 'y');
  EXPECT_EQ(CursorCol, 81);
}

TEST_P(TextLayerTest, TabWritesSpacesToTheNextStop) {
  struct Case {
    int from;
    int spaces;  // written on the start row (or, after a wrap, the next)
    int endCol, endRow;
  };
  // Stops lie at columns 9, 17 and so on, eight apart, with 81 after the last one. From 12 the
  // spaces fill 12..16 and the cursor ends at 17; from 73 they fill the row and leave the wrap
  // pending. From 81 the pending wrap is carried out first, so the eight spaces go to row 2.
  const Case cases[] = {{1, 8, 9, 1}, {12, 5, 17, 1}, {73, 8, 81, 1}, {80, 1, 81, 1}, {81, 8, 9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from column " + std::to_string(c.from));
    StartUp();
    NaiveDrawing = GetParam();
    for (int r = 1; r <= 2; ++r) {
      GotoCell(1, r);
      Type(std::string(80, '#'));
    }
    InsertMode = true;  // does not apply to TAB
    GotoCell(c.from == 81 ? 80 : c.from, 1);
    // GotoCell limits the column to 80, so the pending column 81 can only be reached by writing a
    // character in column 80.
    if (c.from == 81) Type("#");
    ASSERT_EQ(CursorCol, c.from);
    PutChar(9);
    EXPECT_EQ(CursorCol, c.endCol);
    EXPECT_EQ(CursorRow, c.endRow);
    const std::string row = Row(c.endRow);
    // The 1-based column of the first space, while the string counts from 0. For a tab from 12 the
    // spaces are row[11..15], the untouched neighbours row[10] and row[16]. The two conditions
    // below leave out a neighbour that would lie outside the row.
    const int first = c.endRow == 1 ? c.from : 1;
    EXPECT_EQ(row.substr(first - 1, c.spaces), std::string(c.spaces, ' '));
    if (first > 1) {
      EXPECT_EQ(row[first - 2], '#');
    }
    if (first - 1 + c.spaces < 80) {
      EXPECT_EQ(row[first - 1 + c.spaces], '#');
    }
    EXPECT_EQ(Row(c.endRow == 1 ? 2 : 1), std::string(80, '#'));
  }
}

TEST_P(TextLayerTest, TabSpacesCarryTheCurrentAttributes) {
  CurBg = 2;
  PutChar(9);
  // A tab writes real cells, not just a cursor move: columns 1..8 take the current background and
  // column 9 keeps the old one.
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(SolidColour(c, 1), Solid(2)) << "column " << c;
  EXPECT_EQ(SolidColour(9, 1), Solid(0));
}

TEST_P(TextLayerTest, InsertModeShiftsTheRestOfTheRow) {
  std::string line;
  // The codes run from 33 to 122 and no two neighbours are alike, so a shift by a single cell
  // shows in the comparison.
  for (int c = 1; c <= 80; ++c) line += char('!' + c % 90);
  Type(line);
  InsertMode = true;
  GotoCell(5, 1);
  Type("@");
  // Columns 5..79 move to 6..80 and the old column 80 is lost, hence 75 characters from offset 4.
  // At column 80, tested next, nothing stands to the right, so '$' simply replaces the last cell.
  EXPECT_EQ(Row(1), line.substr(0, 4) + "@" + line.substr(4, 75));
  EXPECT_EQ(CursorCol, 6);
  GotoCell(80, 1);
  Type("$");
  EXPECT_EQ(Row(1), line.substr(0, 4) + "@" + line.substr(4, 74) + "$");
  EXPECT_EQ(CursorCol, 81);
}

TEST_P(TextLayerTest, InsertModeMovesThePixelsToo) {
  CurBg = 1;
  Type("H");
  CurBg = 2;
  Type("H");
  InsertMode = true;
  GotoCell(1, 1);
  CurBg = 3;
  Type("H");
  // The new cell has background 3, and the two older ones, 1 and 2, are found one column further
  // right. Had only ScreenChars been shifted, their backgrounds would still be in the old columns.
  EXPECT_TRUE(DrawnIn(1, 1, Rgb(15), Rgb(3)));
  EXPECT_TRUE(DrawnIn(2, 1, Rgb(15), Rgb(1)));
  EXPECT_TRUE(DrawnIn(3, 1, Rgb(15), Rgb(2)));
}

TEST_P(TextLayerTest, ControlBytesChangeNothingButLastScreenChar) {
  QTemporaryDir dir;
  // The log stays open during the whole loop, so the final comparison with "ab" shows that none of
  // the control bytes was written to it.
  ASSERT_TRUE(OpenLogFile(dir.filePath("log"), false));
  Type("ab");
  const QImage before = Picture();
  const std::string rows = Row(1);
  Window.Beep = RecordBeep;
  for (int b = 0; b < 32; ++b) {
    if (b == 8 || b == 9 || b == 10 || b == 13) continue;
    CursorMoved = false;
    PutChar(uint8_t(b));
    EXPECT_EQ(LastScreenChar, b);
    EXPECT_FALSE(CursorMoved) << "byte " << b;
    EXPECT_EQ(CursorCol, 3);
    EXPECT_EQ(CursorRow, 1);
  }
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Row(1), rows);
  // Of all the bytes sent, only 7 sounds: one beep of 440 for 100, in the order of RecordBeep's
  // parameters.
  ASSERT_EQ(Beeps.size(), 1u);
  EXPECT_EQ(Beeps[0], std::make_pair(440, 100));
  Window.Beep = nullptr;
  PutChar(7);  // no player: nothing
  CloseLogFile();
  QFile log(dir.filePath("log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), QByteArray("ab"));
}

TEST_P(TextLayerTest, PlainLogGetsWhatReachesTheScreen) {
  QTemporaryDir dir;
  ASSERT_TRUE(OpenLogFile(dir.filePath("log"), false));
  // Bytes 1 and 7 are the two missing from the eight expected below. Backspace, tab, CR and LF are
  // logged, and 0xe9 and 0x7f go through as single unchanged bytes.
  const QByteArray stream("A\tB\x08\r\n\x01\x07\xe9\x7f", 10);
  for (const char c : stream) PutChar(uint8_t(c));
  CloseLogFile();
  QFile log(dir.filePath("log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), QByteArray("A\tB\x08\r\n\xe9\x7f", 8));
  log.close();

  ASSERT_TRUE(OpenLogFile(dir.filePath("ext"), false));
  ExtendedLog = true;  // the extended log is written per block, not here
  Type("xyz\r\n");
  CloseLogFile();
  QFile ext(dir.filePath("ext"));
  ASSERT_TRUE(ext.open(QIODevice::ReadOnly));
  EXPECT_TRUE(ext.readAll().isEmpty());
}

TEST_P(TextLayerTest, MovingBytesShowTheCursor) {
  // A cursor the host hid (ESC[?25l) is not shown by output: over the cell
  // just written it would hide that character until the next blink change.
  for (const bool enabled : {true, false}) {
    CursorEnabled = enabled;
    for (const uint8_t b : {uint8_t(8), uint8_t(9), uint8_t(10), uint8_t(13), uint8_t('x'), uint8_t(200)}) {
      CursorMoved = false;
      CursorLabelVisible = false;
      // The first byte, 8, is sent at column 1, where the cursor cannot go further left, and
      // CursorMoved is expected all the same. The flag follows the kind of byte, not a change of
      // position.
      PutChar(b);
      EXPECT_TRUE(CursorMoved) << "byte " << int(b);
      EXPECT_EQ(CursorLabelVisible, enabled) << "byte " << int(b);
    }
    const uint8_t run[] = {'a', 'b', 'c'};
    CursorMoved = CursorLabelVisible = false;
    // A run handed over in one call has to set the same two flags as single characters do.
    PutChars(run, 3);
    EXPECT_TRUE(CursorMoved);
    EXPECT_EQ(CursorLabelVisible, enabled);
    CursorMoved = CursorLabelVisible = false;
    GotoCell(5, 5);
    EXPECT_TRUE(CursorMoved);
    EXPECT_EQ(CursorLabelVisible, enabled);
    // Hiding the cursor does not take a shown mark away at once: the blink
    // change does.
    CursorLabelVisible = true;
    PutChar('y');
    EXPECT_TRUE(CursorLabelVisible);
  }
  CursorEnabled = true;
}

TEST_P(TextLayerTest, PutCellColours) {
  struct Case {
    const char* name;
    int dimOption, fg, bg;
    bool dim, reverse;
    int text, fill;  // palette entries
  };
  // The text is fg + 8, except that DimOption 0 with dim set leaves it at fg. DimOption 2 also
  // adds 8 to the background unless that is 0. Reverse swaps the two results, not the inputs: fg 3
  // on bg 1 with DimOption 2 becomes 11 on 9, then 9 on 11.
  const Case cases[] = {
      {"dimmable, plain: bright text", 0, 7, 0, false, false, 15, 0},
      {"dimmable, dim: normal text", 0, 7, 0, true, false, 7, 0},
      {"bright #1 ignores dim", 1, 3, 4, true, false, 11, 4},
      {"bright #2 brightens the background", 2, 1, 4, false, false, 9, 12},
      {"bright #2 keeps black black", 2, 6, 0, true, false, 14, 0},
      {"reverse swaps after the choice", 0, 7, 0, false, true, 0, 15},
      {"reverse with dim", 0, 2, 5, true, true, 5, 2},
      {"reverse with bright #2", 2, 3, 1, false, true, 9, 11},
  };
  int col = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DimOption = c.dimOption;
    CurFg = c.fg;
    CurBg = c.bg;
    CurDim = c.dim;
    CurReverse = c.reverse;
    GotoCell(col, 3);
    Type("H");
    EXPECT_TRUE(DrawnIn(col, 3, Rgb(c.text), Rgb(c.fill)));
    col += 2;
  }
}

TEST_P(TextLayerTest, PaletteChangesApplyToLaterDrawingOnly) {
  Type("H");
  // Nothing is flushed between the two characters, so the first may still be waiting to be drawn
  // when the palette changes. It must nevertheless appear in the colours it was typed with.
  Palette16[15] = 0x123456;  // 0x00BBGGRR
  Palette16[0] = 0x00FF00;
  Type("H");
  EXPECT_TRUE(DrawnIn(1, 1, qRgb(255, 255, 255), qRgb(0, 0, 0)));
  // Red is the lowest byte of the entry: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
  EXPECT_TRUE(DrawnIn(2, 1, qRgb(0x56, 0x34, 0x12), qRgb(0, 0xFF, 0)));
}

TEST_P(TextLayerTest, PutCellStoresOnlyCellsOnTheScreen) {
  // Cells off the screen are ignored, not moved to the nearest edge. Without a column check 81,1
  // would be stored at index 80, which is cell 1,2; row 0 would fall before the array.
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 25}, {-5, -5}, {1000, 1000}}) PutCell(c, r, 'Q');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ScreenChars), sizeof ScreenChars), std::string(1920, ' '));
  PutCell(80, 24, 'Q');
  EXPECT_EQ(Char(80, 24), 'Q');
  EXPECT_EQ(CursorCol, 1);  // PutCell does not move the cursor
}

TEST_P(TextLayerTest, GotoCellLimitsAndKeeps) {
  struct Case {
    int col, row, endCol, endRow;
  };
  // -1 keeps the current column or row, here 3 and 4, while other values are limited to 1..80 and
  // 1..24; -7 therefore gives 1. Column 81 becomes 80, so a jump never leaves a pending wrap. A
  // call that keeps both still counts as a move.
  const Case cases[] = {{10, 5, 10, 5}, {0, 0, 1, 1},    {81, 25, 80, 24}, {-7, 30, 1, 24},
                        {-1, 7, 3, 7},  {12, -1, 12, 4}, {-1, -1, 3, 4},   {100000, -100000, 80, 1}};
  for (const Case& c : cases) {
    GotoCell(3, 4);
    CursorMoved = false;
    CursorLabelVisible = false;
    GotoCell(c.col, c.row);
    EXPECT_EQ(CursorCol, c.endCol) << c.col << "," << c.row;
    EXPECT_EQ(CursorRow, c.endRow) << c.col << "," << c.row;
    EXPECT_TRUE(CursorMoved);
    EXPECT_TRUE(CursorLabelVisible);
  }
  MarginTop = 5;
  MarginBottom = 10;
  GotoCell(1, 20);  // the region does not limit it
  EXPECT_EQ(CursorRow, 20);
}

TEST_P(TextLayerTest, EraseCellsOrdersAndLimitsCorners) {
  struct Case {
    const char* name;
    int c1, r1, c2, r2;
    int left, top, right, bottom;  // the cells erased
  };
  const Case cases[] = {
      {"whole screen, corners reversed", 80, 24, 1, 1, 1, 1, 80, 24},
      {"a block", 5, 3, 10, 6, 5, 3, 10, 6},
      {"corners crossed", 10, 3, 5, 6, 5, 3, 10, 6},
      {"beyond the edges", -3, 0, 200, 2, 1, 1, 80, 2},
      {"one cell", 40, 12, 40, 12, 40, 12, 40, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartUp();
    NaiveDrawing = GetParam();
    CurBg = 6;
    // 24 times 80 characters fill the screen exactly. The last one leaves its wrap pending, so
    // nothing has scrolled.
    for (int r = 1; r <= 24; ++r) Type(std::string(80, 'H'));
    ASSERT_EQ(CursorRow, 24);
    CurBg = 5;
    CurReverse = true;  // not used for erasing
    DimOption = 2;      // nor the bright form
    EraseCells(c.c1, c.r1, c.c2, c.r2);
    for (int r = 1; r <= 24; ++r)
      for (int col = 1; col <= 80; ++col) {
        const bool erased = col >= c.left && col <= c.right && r >= c.top && r <= c.bottom;
        ASSERT_EQ(Char(col, r), erased ? ' ' : 'H') << col << "," << r;
        // The colour is checked in all erased cells but only in about one in thirteen of the
        // others. An 'H' has both ink and background pixels, so SolidColour returns -1 for it.
        if (erased || (col + r) % 13 == 0) {
          ASSERT_EQ(SolidColour(col, r), erased ? Solid(5) : -1) << col << "," << r;
        }
      }
  }
}

// A nearly full ring once left the cells it skipped stale for good: the
// picture must be the one drawn without it, cell for cell.
TEST_P(TextLayerTest, SkipDrawingStillDrawsEveryCell) {
  CurBg = 3;
  Type("HHHH");
  GotoCell(1, 1);
  CurBg = 1;
  Type("abcd");
  ShiftCells(1, 80, 1, -1);
  const QImage drawn = Picture();
  const std::string row = Row(1);
  StartUp();
  NaiveDrawing = GetParam();
  CurBg = 3;
  Type("HHHH");
  // Switched on after the first four characters, so a cell whose later drawing was dropped would
  // still show 'H' on background 3. The shift is included because it moves pixels that must have
  // been drawn by then.
  SkipDrawing = true;
  GotoCell(1, 1);
  CurBg = 1;
  Type("abcd");
  ShiftCells(1, 80, 1, -1);
  SkipDrawing = false;
  EXPECT_EQ(Row(1), row);
  EXPECT_EQ(Picture(), drawn);
  EXPECT_TRUE(DrawnIn(1, 1, Rgb(15), Rgb(1)));  // the 'b' moved left, in its new colours
}

TEST_P(TextLayerTest, TheSurfaceKeepsItsFontUntilTheLayerIsResized) {
  // A face whose cell every platform measures alike (the start-up entry 8,
  // "Terminal", gets another cell from Qt's font database on Windows).
  SelectBuiltinFont(5);
  RebuildScreen();
  Type("H");
  const QImage before = Picture();
  // Assigning ScreenFont alone must change nothing on the surface: the same letter drawn again
  // over the same cell has to give an identical picture. Only after ResizeTextLayer does the new
  // face show.
  ScreenFont = QFont("DejaVu Serif", 30);
  ScreenFont.setBold(true);
  GotoCell(1, 1);
  Type("H");
  EXPECT_EQ(Picture(), before);
  ResizeTextLayer();
  GotoCell(1, 1);
  Type("H");
  EXPECT_NE(Picture().copy(0, 0, CellWidth, CellHeight), before.copy(0, 0, CellWidth, CellHeight));
}

// A plain test without the fixture, so it runs once and calls StartUp and ResetAll itself.
TEST(TextLayerFontChange, ResizeStartsABlackBitmapOfTheCellSize) {
  StartUp();
  EXPECT_EQ(TextLayer.size(), QSize(80 * CellWidth, 24 * CellHeight));
  EXPECT_EQ(TextLayer.format(), QImage::Format_RGB32);
  // Drawing still pending when the cell size changes must not reach the
  // new bitmap.
  CurBg = 3;
  Type("HHHH");
  CellWidth += 3;
  CellHeight += 2;
  ResizeTextLayer();
  // Any character still queued from before the resize would be painted by this flush and spoil the
  // comparison with an all black picture.
  FlushTextLayer();
  EXPECT_EQ(TextLayer.size(), QSize(80 * CellWidth, 24 * CellHeight));
  QImage black(TextLayer.size(), QImage::Format_RGB32);
  black.fill(qRgb(0, 0, 0));
  EXPECT_EQ(TextLayer, black);
  ResetAll();
}

}  // namespace
