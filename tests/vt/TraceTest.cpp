// The trace model: numbering, trimming, the menu commands, the status text.
#include "app/StartUp.h"
#include "screen/Palette.h"
#include "screen/TextLayer.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

// The trace model is global state, so each test begins with StartSession. TraceVisible must be set
// as well, because AddTraceLine drops its text without counting it while the flag is false.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    TraceVisible = true;
  }
};

TEST_F(TraceTest, HiddenWindowWritesNothingAndTheCounterStands) {
  TraceVisible = false;
  AddTraceLine("PASS: <ESC>[A");
  EXPECT_TRUE(TraceLines.empty());
  EXPECT_EQ(TraceCounter, 0);
  TraceVisible = true;
  AddTraceLine("PASS: <ESC>[2J");
  ASSERT_EQ(TraceLines.size(), 1u);
  EXPECT_EQ(TraceLines.front(), "000001  PASS: <ESC>[2J");
}

TEST_F(TraceTest, LinesKeepTheirBytesControlBytesIncluded) {
  AddTraceLine(QByteArray("FAIL: <ESC>[1\r", 14));
  // The explicit length keeps the trailing NUL, which a plain literal conversion would lose. The
  // expected 21 bytes below are six digits, two spaces and these 13 bytes.
  AddTraceLine(QByteArray("FAIL: <ESC>[\0", 13));
  ASSERT_EQ(TraceLines.size(), 2u);
  EXPECT_EQ(TraceLines[0], QByteArray("000001  FAIL: <ESC>[1\r"));
  EXPECT_EQ(TraceLines[1], QByteArray("000002  FAIL: <ESC>[\0", 21));
}

// Trimming runs before the append and only when more than 1000 lines are held. The list therefore
// rests at 1001: the next line cuts it to 1000 and then adds itself.
TEST_F(TraceTest, ListStopsAt1001LinesDroppingTheOldest) {
  const uint64_t firstAtStart = TraceFirstLine;
  for (int i = 0; i < 1000; ++i) AddTraceLine("x");
  EXPECT_EQ(TraceLines.size(), 1000u);
  AddTraceLine("x");
  EXPECT_EQ(TraceLines.size(), 1001u);
  EXPECT_EQ(TraceLines.front(), "000001  x");
  AddTraceLine("x");
  EXPECT_EQ(TraceLines.size(), 1001u);
  EXPECT_EQ(TraceLines.front(), "000002  x");
  EXPECT_EQ(TraceLines.back(), "001002  x");
  for (int i = 0; i < 5000; ++i) AddTraceLine("y");
  EXPECT_EQ(TraceLines.size(), 1001u);
  EXPECT_EQ(TraceLines.back(), "006002  y");
  // TraceFirstLine advances by one for each dropped line, so dropped plus held lines equal all
  // lines added: 5001 + 1001 = 6002. Taking the difference from the start makes the test
  // independent of the initial value.
  EXPECT_EQ(TraceFirstLine - firstAtStart + TraceLines.size(), 6002u);
}

TEST_F(TraceTest, ClearingKeepsTheNumbering) {
  AddTraceLine("a");
  AddTraceLine("b");
  const uint64_t generation = TraceGeneration;
  TraceClearList();
  EXPECT_TRUE(TraceLines.empty());
  // The generation must change on a clear, while the counter stays at 2 so that the next line
  // becomes number 3.
  EXPECT_NE(TraceGeneration, generation);
  EXPECT_EQ(TraceCounter, 2);
  AddTraceLine("c");
  ASSERT_EQ(TraceLines.size(), 1u);
  EXPECT_EQ(TraceLines.front(), "000003  c");
}

TEST_F(TraceTest, BlankLineIsTwoUnnumberedLinesTrimmedLikeAnyOther) {
  AddTraceLine("a");
  TraceInsertBlankLine();
  AddTraceLine("b");
  ASSERT_EQ(TraceLines.size(), 4u);
  EXPECT_EQ(TraceLines[1], QByteArray(24, '_'));
  EXPECT_EQ(TraceLines[2], QByteArray());
  EXPECT_EQ(TraceLines[3], "000002  b");
  EXPECT_EQ(TraceCounter, 2);

  // At the bound the separator itself trims nothing; the next line does.
  TraceClearList();
  for (int i = 0; i < 1001; ++i) AddTraceLine("x");
  TraceInsertBlankLine();
  EXPECT_EQ(TraceLines.size(), 1003u);
  // With 1003 lines held, this call drops three and appends one. The separator pair then sits at
  // 998 and 999 with "z" at 1000, so another 1000 lines bring "z" to the front.
  AddTraceLine("z");
  EXPECT_EQ(TraceLines.size(), 1001u);
  EXPECT_EQ(TraceLines[998], QByteArray(24, '_'));
  EXPECT_EQ(TraceLines[999], QByteArray());
  for (int i = 0; i < 1000; ++i) AddTraceLine("w");
  EXPECT_EQ(TraceLines.front(), "001004  z");
}

// The list is a ring of reused buffers: under any mix of lines of other
// lengths, separators, clears and trims it must hold what a plain list of
// fresh lines would, and a copy taken earlier must keep its text.
TEST_F(TraceTest, ReusedBuffersHoldWhatAPlainListWould) {
  std::deque<QByteArray> model;
  uint64_t modelFirst = TraceFirstLine;
  std::mt19937 rng(7);
  QByteArray held, heldText;
  for (int step = 0; step < 20000; ++step) {
    const int action = int(rng() % 1000);
    if (action < 2) {
      TraceClearList();
      // A clear counts as dropping every held line, so the first-line position moves on by the old
      // size and never goes back.
      modelFirst += model.size();
      model.clear();
    } else if (action < 6) {
      TraceInsertBlankLine();
      model.push_back(QByteArray(24, '_'));
      model.push_back(QByteArray());
    } else {
      // Lengths run from 0 to 249, so a reused buffer receives both shorter and longer text than
      // it held before; leftovers of a longer line would show up in the comparison.
      const QByteArray bytes(int(rng() % 250), char('a' + step % 26));
      AddTraceLine("PASS: <ESC>", 11, bytes.constData(), int(bytes.size()));
      // The model trims before it appends, and only here. Separators go in untrimmed, so the loop
      // may have to remove several lines at once.
      while (model.size() > size_t(TraceKeepLines)) {
        model.pop_front();
        ++modelFirst;
      }
      model.push_back(QByteArray::number(TraceCounter).rightJustified(6, '0') + "  PASS: <ESC>" + bytes);
    }
    if (step == 5000) {
      held = TraceLines.back();  // shares the slot's buffer
      // Building from pointer and length makes a deep copy. If the ring later wrote into the
      // buffer shared with held, the two would differ at the end.
      heldText = QByteArray(held.constData(), held.size());
    }
    if (step % 997 == 0 || step == 19999) {
      ASSERT_EQ(TraceLines.size(), model.size()) << "step " << step;
      ASSERT_EQ(TraceFirstLine, modelFirst) << "step " << step;
      size_t i = 0;
      for (const QByteArray& line : TraceLines) ASSERT_EQ(line, model[i++]) << "step " << step << " line " << i;
    }
  }
  EXPECT_EQ(held, heldText);
}

TEST_F(TraceTest, AllTextJoinsLinesWithCrLf) {
  EXPECT_EQ(TraceAllText(), QByteArray());
  AddTraceLine("PASS: <ESC>[2J");
  TraceInsertBlankLine();
  AddTraceLine("FAIL: <ESC>(");
  // The line break stands between lines only, with none after the last. The empty second separator
  // line thus shows as two breaks in a row.
  EXPECT_EQ(TraceAllText(),
            QByteArray("000001  PASS: <ESC>[2J\r\n________________________\r\n\r\n000002  FAIL: <ESC>("));
}

TEST_F(TraceTest, NumberWrapsAfter999999AndNeverTurnsNegative) {
  TraceCounter = 999999;
  // Only the printed number is reduced modulo 1000000; the counter itself goes on to 1000000,
  // which prints as 000000.
  AddTraceLine("a");
  EXPECT_EQ(TraceLines.back(), "000000  a");
  TraceCounter = INT32_MAX;  // 2147483647: the next count wraps the 32-bit counter
  AddTraceLine("b");
  EXPECT_EQ(TraceCounter, INT32_MIN);
  EXPECT_EQ(TraceLines.back().left(8), QByteArray("516352  "));  // -2147483648 mod 1000000, made positive
  AddTraceLine("c");
  EXPECT_EQ(TraceLines.back().left(8), QByteArray("516353  "));
}

TEST_F(TraceTest, StatusTextAtStartUp) { EXPECT_EQ(TraceStatusText(), "FG=7 BG=0 TM=01 BM=24 ovr mouse=off"); }

TEST_F(TraceTest, StatusTextShowsColoursRegionInsertModeAndMouseMode) {
  CurFg = 3;
  CurBg = 4;
  MarginTop = 5;
  MarginBottom = 12;
  InsertMode = true;
  // 0x0010 selects VT200 and 0x0100 adds SGR. Margins are padded to two digits, colours are not.
  MouseMode = 0x0110;
  EXPECT_EQ(TraceStatusText(), "FG=3 BG=4 TM=05 BM=12 ins VT200+SGR");
}

TEST_F(TraceTest, MouseModeTexts) {
  struct Row {
    int32_t mode;
    const char* text;
  };
  const Row rows[] = {
      {0, " mouse=off"},      {0x0001, " X10"},       {0x0010, " VT200"},       {0x0101, " X10+SGR"},
      {0x0110, " VT200+SGR"}, {0x1001, " X10+URXVT"}, {0x1010, " VT200+URXVT"}, {0x0100, " ???"},
      {0x1000, " ???"},       {0x0011, " ???"},       {0x1101, " ???"},
  };
  for (const Row& r : rows) {
    MouseMode = r.mode;
    EXPECT_TRUE(TraceStatusText().endsWith(QLatin1String(" ovr") + r.text))
        << std::hex << r.mode << ": " << TraceStatusText().toStdString();
  }
}

}  // namespace
