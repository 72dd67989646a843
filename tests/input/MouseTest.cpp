/*
 * Checks how mouse presses, releases, moves and wheel turns become bytes for the host. The tests
 * set the globals that the input code goes by (MouseMode, LinkState, the cursor position, the
 * paste state) and call the handlers with pixel coordinates. They then compare the returned bytes,
 * or what SendToHost passed to the recording write hook, with the expected sequence. MouseCol and
 * MouseRow show which cell was stored. All this state is global, so StartSession and ResetAll
 * bracket every test.
 */
#include "HostRecorder.h"

#include "app/StartUp.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Fonts.h"
#include "screen/TextLayer.h"
#include "services/Housekeeping.h"
#include "vt/EscSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    // X and Y scale by the cell size, so a size of zero would put every cell on the same pixel. A
    // fatal failure in SetUp keeps the test body from running.
    ASSERT_GT(CellWidth, 0);
    ASSERT_GT(CellHeight, 0);
    Sent.clear();
    // Both write hooks lead to the same recorder, so a test can switch LinkState between serial
    // and network without changing where its bytes land.
    Links.SerialWrite = Links.SocketWrite = Record;
    LinkState = LinkSerial;
  }
  void TearDown() override { ResetAll(); }
  // Logical pixel coordinates inside a cell (fx, fy: 0..1 of its size).
  static double X(int col, double fx = 0.5) { return (col - 1 + fx) * CellWidth; }
  static double Y(int row, double fy = 0.5) { return (row - 1 + fy) * CellHeight; }
};

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier, Ctrl = Qt::ControlModifier, Alt = Qt::AltModifier;

// Column and row travel as single bytes offset by 32: cell 80,24 gives the bytes 112 and 56. The
// button is passed with its offset already in it, 32 for a left press and 35 for a release.
QByteArray Classic(int button, int col, int row) {
  return QByteArray("\x1b[M") + char(button) + char(col + 32) + char(row + 32);
}

TEST_F(Mouse, ReportsByModeAndModifiers) {
  struct Case {
    int mode;
    int col, row;
    Qt::KeyboardModifiers mods;
    QByteArray press, release;
  };
  // Shift adds 4, Alt 8 and Ctrl 16 to the button, 28 together: 32 + 28 = 60 for a press, 35 + 28
  // = 63 for a release.
  const Qt::KeyboardModifiers all = Shift | Alt | Ctrl;
  // The mode is a sum of bits: 1 reports presses without modifiers, 16 presses and releases with
  // them, and 256 or 4096 changes only the format, so 272 is 256 + 16. A format bit alone, 1 and
  // 16 together, or both formats at once report nothing.
  const Case cases[] = {
      {16, 1, 1, None, Classic(32, 1, 1), Classic(35, 1, 1)},
      {16, 80, 24, all, Classic(60, 80, 24), Classic(63, 80, 24)},
      {16, 7, 3, Alt, Classic(40, 7, 3), Classic(43, 7, 3)},
      {1, 1, 1, None, Classic(32, 1, 1), ""},
      {1, 12, 9, all, Classic(32, 12, 9), ""},
      {272, 80, 24, Ctrl, "\x1b[<16;80;24M", "\x1b[<16;80;24m"},
      {272, 3, 4, Shift | Alt, "\x1b[<12;3;4M", "\x1b[<12;3;4m"},
      {272, 1, 1, None, "\x1b[<0;1;1M", "\x1b[<0;1;1m"},
      {257, 5, 6, all, "\x1b[<0;5;6M", ""},
      {4112, 10, 5, Shift, "\x1b[36;10;5M", "\x1b[39;10;5M"},
      {4112, 80, 24, all, "\x1b[60;80;24M", "\x1b[63;80;24M"},
      {4097, 10, 5, Shift, "\x1b[32;10;5M", ""},
      {0, 10, 5, None, "", ""},
      {256, 10, 5, None, "", ""},
      {4096, 10, 5, None, "", ""},
      {0x0011, 10, 5, None, "", ""},
      {0x1110, 10, 5, None, "", ""},
  };
  for (const Case& c : cases) {
    MouseMode = c.mode;
    Sent.clear();
    SendToHost(MousePress(X(c.col), Y(c.row), Qt::LeftButton, c.mods));
    EXPECT_EQ(Hex(Sent), Hex(c.press)) << "press, mode " << c.mode << " at " << c.col << "," << c.row;
    Sent.clear();
    SendToHost(MouseRelease(X(c.col), Y(c.row), Qt::LeftButton, c.mods));
    EXPECT_EQ(Hex(Sent), Hex(c.release)) << "release, mode " << c.mode << " at " << c.col << "," << c.row;
  }
}

TEST_F(Mouse, CellOfAPixelTruncatesTowardZero) {
  struct Case {
    double x, y;
    int col, row;
  };
  // The cell is pixel / cell size + 1, cut to an integer and not clamped to the screen: 79.999 + 1
  // gives 80, 80.0 + 1 gives 81, and -2.5 + 1 = -1.5 gives -1.
  const Case cases[] = {
      {0, 0, 1, 1},
      {CellWidth - 0.001, CellHeight - 0.001, 1, 1},
      {double(CellWidth), double(CellHeight), 2, 2},
      {79.999 * CellWidth, 23.999 * CellHeight, 80, 24},
      {80.0 * CellWidth, 24.0 * CellHeight, 81, 25},
      {-0.5, -0.5, 0, 0},                           // -0.06 + 1 truncates to 0
      {-1.5 * CellWidth, -1.5 * CellHeight, 0, 0},  // -0.5 truncates toward zero
      {-2.5 * CellWidth, -3.5 * CellHeight, -1, -2},
  };
  for (const Case& c : cases) {
    MouseMove(c.x, c.y);
    EXPECT_EQ(MouseCol, c.col) << c.x;
    EXPECT_EQ(MouseRow, c.row) << c.y;
  }
  CursorCol = 81;  // pending wrap: the cursor block stands on column 80
  CursorRow = 6;
  MouseMove(0, 0, true);
  EXPECT_EQ(MouseCol, 80);
  EXPECT_EQ(MouseRow, 6);
  EXPECT_EQ(MouseLabelText().toStdString(), "(80,06)");
  EXPECT_EQ(Sent, QByteArray());  // movement never reports
}

TEST_F(Mouse, OverTheCursorBlockTheCursorCellIsReported) {
  MouseMode = 272;
  CursorCol = 81;
  CursorRow = 12;
  // The last argument puts the pointer over the cursor block. Pixel 0,0 alone would be cell 1,1,
  // but 80;12 is reported, with the pending-wrap column 81 brought back to 80.
  SendToHost(MousePress(0, 0, Qt::LeftButton, None, true));
  SendToHost(MouseRelease(0, 0, Qt::LeftButton, None, true));
  EXPECT_EQ(Sent, "\x1b[<0;80;12M\x1b[<0;80;12m");
}

TEST_F(Mouse, NothingIsReportedWhenStepOneOrTheScreenRefuses) {
  MouseMode = 16;
  // Stores cell 3,3 first, so that a refused press at column 9 would show if it still moved the
  // cell.
  MouseMove(X(3), Y(3));
  struct Case {
    const char* name;
    int link;
    bool pasting;
    Qt::MouseButton button;
    bool cellStored;
  };
  const Case refused[] = {
      {"right button", LinkSerial, false, Qt::RightButton, false},
      {"middle button", LinkNetwork, false, Qt::MiddleButton, false},
      {"offline", LinkOffline, false, Qt::LeftButton, false},
      {"pasting", LinkNetwork, true, Qt::LeftButton, false},
  };
  for (const Case& c : refused) {
    LinkState = c.link;
    PasteBuffer = "x";
    PasteNext = c.pasting ? 1 : 0;
    EXPECT_EQ(MousePress(X(9), Y(9), c.button, None), QByteArray()) << c.name;
    EXPECT_EQ(MouseRelease(X(9), Y(9), c.button, None), QByteArray()) << c.name;
    EXPECT_EQ(MouseCol, 3) << c.name;  // step 1 comes before the cell
  }
  PasteNext = 0;
  LinkState = LinkNetwork;
  // Beyond column 80 or row 24, or left of and above the screen.
  const std::pair<double, double> outside[] = {
      {80.0 * CellWidth, Y(1)}, {X(1), 24.0 * CellHeight}, {-1.5 * CellWidth, Y(1)}, {X(1), -2.0 * CellHeight}};
  for (const auto& [x, y] : outside) {
    EXPECT_EQ(MousePress(x, y, Qt::LeftButton, None), QByteArray()) << x << "," << y;
    EXPECT_EQ(MouseRelease(x, y, Qt::LeftButton, None), QByteArray()) << x << "," << y;
  }
  // A position off the screen is refused only after the cell is stored: the last pair, X(1) and -2
  // cell heights, leaves column 1 and row -2 + 1 = -1.
  EXPECT_EQ(MouseCol, 1);
  EXPECT_EQ(MouseRow, -1);
  EXPECT_EQ(Sent, QByteArray());
}

TEST_F(Mouse, WheelSendsOneCursorKeyPerNotchWhateverTheMode) {
  struct Case {
    const char* name;
    std::vector<int> deltas;
    QByteArray sent;
  };
  // Travel adds up until it reaches 120 in one direction, then one key goes out and the sum
  // restarts at zero, however large the delta was. A change of direction drops the part collected:
  // after 60, two steps of -60 make a full notch down.
  const Case cases[] = {
      {"notch up", {120}, "\x1b[A"},
      {"notch down", {-120}, "\x1b[B"},
      {"no travel", {0}, ""},
      {"large delta, one event", {360, -480}, "\x1b[A\x1b[B"},
      {"eight steps of 15 make a notch", {15, 15, 15, 15, 15, 15, 15}, ""},
      {"... the eighth sends", {15, 15, 15, 15, 15, 15, 15, 15}, "\x1b[A"},
      {"touchpad flick", {40, 40, 40, 40, 40, 40, 40}, "\x1b[A\x1b[A"},
      {"turning back starts again", {60, -60, -60, 100}, "\x1b[B"},
      {"a notch drops a part", {-60, 120, 60, 60}, "\x1b[A\x1b[A"},
  };
  for (const Case& c : cases) {
    // The collected part outlives a call. The touchpad case ends with 40 left over (7 * 40 = 280,
    // two notches of three steps each), which would otherwise count in the next case.
    ResetMouse();
    Sent.clear();
    for (const int d : c.deltas) SendToHost(MouseWheel(d));
    EXPECT_EQ(Hex(Sent), Hex(c.sent)) << c.name;
  }
  ResetMouse();
  for (const int mode : {0, 1, 16, 272, 4112}) {
    MouseMode = mode;
    EXPECT_EQ(MouseWheel(120), "\x1b[A") << mode;
  }
  Sent.clear();
  LinkState = LinkOffline;
  // Offline, this turn goes nowhere. The one below has a link again, so only the running paste
  // holds it back.
  SendToHost(MouseWheel(120));
  LinkState = LinkSerial;
  PasteBuffer = "x";
  PasteNext = 1;
  SendToHost(MouseWheel(-120));
  EXPECT_EQ(Sent, QByteArray());
}

}  // namespace
