// Properties of the interpreter that hold across many sequences: what a
// failed sequence leaves alone, the time stamp of accepted ones, and that no
// byte stream can break the state the handlers keep.
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "screen/TextLayer.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"
#include "vt/VtFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

uint32_t FakeNow = 0;
uint32_t FakeTick() { return FakeNow; }

// Everything a handler may change.
struct Snapshot {
  int32_t col, row, top, bottom, fg, bg, mouse;
  uint8_t style;
  bool dim, reverse, insert, cursorOn;
  SavedCursorState saved;
  uint8_t chars[ScreenRows * ScreenCols];

  static Snapshot Take() {
    Snapshot s;
    s.col = CursorCol;
    s.row = CursorRow;
    s.top = MarginTop;
    s.bottom = MarginBottom;
    s.fg = CurFg;
    s.bg = CurBg;
    s.mouse = MouseMode;
    s.style = CurStyle;
    s.dim = CurDim;
    s.reverse = CurReverse;
    s.insert = InsertMode;
    s.cursorOn = CursorEnabled;
    s.saved = SavedCursor;
    std::memcpy(s.chars, ScreenChars, sizeof s.chars);
    return s;
  }
  bool operator==(const Snapshot& o) const {
    return col == o.col && row == o.row && top == o.top && bottom == o.bottom && fg == o.fg && bg == o.bg &&
           mouse == o.mouse && style == o.style && dim == o.dim && reverse == o.reverse && insert == o.insert &&
           cursorOn == o.cursorOn && saved.col == o.saved.col && saved.row == o.saved.row &&
           std::memcmp(chars, o.chars, sizeof chars) == 0;
  }
};

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    TraceVisible = true;
  }
  void TearDown() override { ResetMsClock(); }

  // Feeds the interpreter alone and returns what it handed on.
  static QByteArray Feed(const QByteArray& bytes) {
    QByteArray out;
    CountedString result;
    for (const char ch : bytes) {
      VtFilter(uint8_t(ch), result);
      out.append(reinterpret_cast<const char*>(result.bytes), result.len);
    }
    return out;
  }

  // A non-default state, so that a handler that wrongly acted would show.
  static void Dirty() {
    for (int i = 0; i < ScreenRows * ScreenCols; ++i) ScreenChars[i] = uint8_t('a' + i % 26);
    CursorRow = 10;
    CursorCol = 40;
    MarginTop = 3;
    MarginBottom = 20;
    CurFg = 3;
    CurBg = 5;
    CurStyle = StyleBold;
    CurDim = true;
    MouseMode = 0x0110;
    SavedCursor.col = 7;
    SavedCursor.row = 8;
  }
};

TEST_F(InterpreterTest, FailedSequencesChangeNothingAndAreHandedOnWhole) {
  const char* failing[] = {
      "\x1b[2147483648A",
      "\x1b[1;2B",
      "\x1b[?C",
      "\x1b[;D",
      "\x1b[1;2;3H",
      "\x1b[?5f",
      "\x1b[3J",
      "\x1b[?0J",
      "\x1b[3K",
      "\x1b[1;1K",
      "\x1b[?L",
      "\x1b[99999999999M",
      "\x1b[1;P",
      "\x1b[?1000;1006h",
      "\x1b[5h",
      "\x1b[?1006;l",
      "\x1b[?1m",
      "\x1b[5n",
      "\x1b[6;n",
      "\x1b[5r",
      "\x1b[1;2;3r",
      "\x1b[?1;2r",
      "\x1b[1:",
      "\x1b[2 ",
      "\x1b"
      "c",
      "\x1b(",
      "\x1b\x1b",
      "\x1b[1\x1b",
  };
  for (const char* seq : failing) {
    Dirty();
    const Snapshot before = Snapshot::Take();
    TraceClearList();
    EXPECT_EQ(Feed(seq), QByteArray(seq)) << seq + 1;
    EXPECT_TRUE(Snapshot::Take() == before) << "state changed by " << seq + 1;
    ASSERT_EQ(TraceLines.size(), 1u);
    EXPECT_EQ(TraceLines.back().mid(8), "FAIL: <ESC>" + QByteArray(seq + 1)) << seq + 1;
    EXPECT_FALSE(EscActive);
  }
}

TEST_F(InterpreterTest, AcceptedSequencesStampTheClockFailedOnesDoNot) {
  TickSource = FakeTick;
  FakeNow = 1000;
  LastEscTime = 0;
  Feed("\x1b[9x");
  EXPECT_EQ(LastEscTime, 0);
  FakeNow = 2000;
  Feed("\x1b[5");
  FakeNow = 3000;
  Feed("A");
  EXPECT_EQ(LastEscTime, MsClock());
  EXPECT_EQ(LastEscTime % (int64_t(1) << 32), 3000);
  TraceVisible = false;  // the window takes no part in it
  FakeNow = 4000;
  Feed(
      "\x1b"
      "7");
  EXPECT_EQ(LastEscTime % (int64_t(1) << 32), 4000);
  EXPECT_EQ(TraceLines.size(), 2u);  // the failure and the first acceptance only
}

TEST_F(InterpreterTest, HandedOnBytesNeverExceedTheLimitAndTheBufferEmpties) {
  // An endless parameter text is cut into 251-byte pieces.
  QByteArray stream("\x1b[");
  stream.append(QByteArray(2000, '1'));
  CountedString result;
  int handedOn = 0;
  for (const char ch : stream) {
    VtFilter(uint8_t(ch), result);
    EXPECT_LE(result.len, 251);
    handedOn += result.len;
    EXPECT_LT(EscBuffer.len, 251);
  }
  EXPECT_EQ(handedOn, 2002 - EscBuffer.len);
  EXPECT_EQ(EscBuffer.len, 0);  // 251 bytes exactly, then plain digits
  EXPECT_EQ(TraceLines.size(), 1u);
}

// The parameters are converted as they arrive and the common finals take
// the numbers directly: every sequence must act and answer exactly as its
// handler does on the text, also at the edges of that conversion (empty
// fields, leading zeros, INT32_MAX and one past it, 16 and 17 fields, '?').
TEST_F(InterpreterTest, ParametersReadOnTheFlyActAsTheirText) {
  const QByteArray many16 = "1;2;3;4;5;6;7;31;1;2;3;4;5;6;7;44";
  const QByteArray texts[] = {
      "",
      "0",
      "1",
      "2",
      "3",
      "5",
      "0005",
      "12;40",
      ";7",
      "7;",
      ";",
      "0;0",
      "24;80",
      "99;999",
      "1;2;3",
      "2147483647",
      "2147483648",
      "2147483647;2147483647",
      "2147483648;5",
      "5;2147483648",
      "31;44;1;4;7",
      "0;32;;2",
      many16,
      many16 + ";0",
      many16 + ";;",
      "?5",
      "5?",
      "1;?",
      "00000000000000000000000000000000007;3",
  };
  const char finals[] = {'H', 'f', 'J', 'K', 'm', 'A', 'r', 'n'};
  for (const char final : finals) {
    for (const QByteArray& text : texts) {
      SCOPED_TRACE(("ESC[" + text + final).constData());
      Dirty();
      const bool textPassed = DispatchControlSequence(uint8_t(final), text);
      const Snapshot byText = Snapshot::Take();
      Dirty();
      const QByteArray seq = "\x1b[" + text + final;
      const bool fedPassed = Feed(seq).isEmpty();
      EXPECT_EQ(fedPassed, textPassed);
      EXPECT_TRUE(Snapshot::Take() == byText);
    }
  }
}

// Random streams rich in sequence bytes: whatever arrives, the cursor, the
// region and the attributes stay in their ranges and nothing crashes.
TEST_F(InterpreterTest, RandomStreamsKeepTheStateInRange) {
  static const char alphabet[] = "\x1b\x1b\x1b[[[[0123456789;;;??ABCDHfJKLMPhlmnr78EDM\r\n\x10 x:!(";
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 2);
  std::uniform_int_distribution<int> big(0, 9);
  CountedString result;
  for (int i = 0; i < 200000; ++i) {
    uint8_t b = uint8_t(alphabet[pick(rng)]);
    if (big(rng) == 0) {  // now and then a number at the 32-bit edge
      for (const char ch : QByteArray("2147483647")) VtFilter(uint8_t(ch), result);
    }
    VtFilter(b, result);
    ASSERT_LE(result.len, 251);
    ASSERT_GE(CursorCol, 1);
    ASSERT_LE(CursorCol, 81);
    ASSERT_GE(CursorRow, 1);
    ASSERT_LE(CursorRow, 24);
    ASSERT_GE(MarginTop, 1);
    ASSERT_LT(MarginTop, MarginBottom);
    ASSERT_LE(MarginBottom, 24);
    ASSERT_GE(CurFg, 0);
    ASSERT_LE(CurFg, 7);
    ASSERT_GE(CurBg, 0);
    ASSERT_LE(CurBg, 7);
    ASSERT_EQ(MouseMode & ~0x1111, 0);
  }
  EXPECT_LE(TraceLines.size(), 1001u);
}

}  // namespace
