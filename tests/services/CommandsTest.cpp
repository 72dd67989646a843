/*
 * Checks the user's terminal reset and the wording of the info box, on a session started anew for
 * each test. The reset tests move shared global state away from its start values, call
 * TerminalReset and read back the globals, the stored characters and the pixels. The info box
 * tests set the font, link times or loss counters and compare InfoBoxText with a text put together
 * here. The font chosen in SetUp matters to them, since its name, index and cell size appear in
 * the box.
 */
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Fonts.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextPixels.h"
#include "services/Commands.h"
#include "services/LogFile.h"
#include "vt/EscSet.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace commandstest {

uint32_t FakeNow = 0;
uint32_t FakeTick() { return FakeNow; }

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionOptions o;
    o.font = 4;  // VGA 8 x 16
    StartSession(o);
  }
  void TearDown() override { ResetAll(); }

  // Reads the pixel in the middle of a cell, which stands for the whole cell only if that is
  // blank. The flush comes first because drawing may still be pending.
  static QRgb CellPixel(int col, int row) {
    FlushTextLayer();
    return TextLayer.pixel((col - 1) * CellWidth + CellWidth / 2, (row - 1) * CellHeight + CellHeight / 2);
  }
};

// Everything the reset touches, away from its start value.
TEST_F(Commands, TerminalResetRestoresEveryStep) {
  QTemporaryDir dir;
  const QString log = dir.filePath("session.log");
  ASSERT_TRUE(OpenLogFile(log, false));
  const uint8_t unread[] = {'a', 'b', 'c'};
  RingPutBytes(unread, 3);
  PasteBuffer = "10 PRINT\r20 END\r";
  PasteNext = 5;
  PasteLinesPending = 1;
  DefaultFg = 5;
  CurFg = 3;
  CurBg = 4;
  CurStyle = StyleBold | StyleUnderline;
  CurDim = CurReverse = true;
  GfxInk(0, 255, 0, 3);
  MarginTop = 5;
  MarginBottom = 10;
  MouseMode = 0x0110;
  CursorEnabled = false;
  InsertMode = true;
  GotoCell(40, 12);
  PutChar('X');
  GfxVisible = true;
  GfxPlot(10, 10);
  // Cleared last, after the drawing above, so that finding it set afterwards is the work of the
  // reset.
  ScreenChanged = false;

  TerminalReset();

  EXPECT_FALSE(LoggingOn);
  LogPlainByte('y');  // closed: the 'X' shown before is the file's only byte
  EXPECT_EQ(QFileInfo(log).size(), 1);
  EXPECT_EQ(RingUsed(), 0);
  EXPECT_FALSE(PasteInProgress());
  EXPECT_TRUE(PasteBuffer.isEmpty());
  EXPECT_EQ(PasteLinesPending, 0);
  // The colour returns to DefaultFg as set above, not to a fixed value.
  EXPECT_EQ(CurFg, 5);
  EXPECT_EQ(CurBg, 0);
  EXPECT_EQ(CurStyle, 0);
  EXPECT_FALSE(CurDim);
  EXPECT_FALSE(CurReverse);
  EXPECT_EQ(GfxPenColor, qRgb(255, 0, 0));
  EXPECT_EQ(GfxPenWidth, 1);
  EXPECT_EQ(MarginTop, 1);
  EXPECT_EQ(MarginBottom, 24);
  EXPECT_EQ(MouseMode, 0);
  EXPECT_TRUE(CursorEnabled);
  EXPECT_FALSE(InsertMode);
  // Row 12, column 40, where the 'X' was put: the array counts from 0, so the index is 11 * 80 +
  // 39 = 919.
  EXPECT_EQ(ScreenChars[11 * ScreenCols + 39], ' ');
  EXPECT_EQ(GfxLayer.pixel(10, 10) & 0xFFFFFF, 0u);
  EXPECT_FALSE(GfxVisible);
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_TRUE(ScreenChanged);
}

// The reset is the user's: a host program that saved the cursor before it
// still returns to that cell and those attributes with ESC 8.
TEST_F(Commands, TerminalResetKeepsTheSavedCursor) {
  GotoCell(30, 7);
  CurFg = 2;
  CurStyle = StyleBold;
  ASSERT_TRUE(DispatchTwoByteSequence('7'));
  TerminalReset();
  // These two make sure that the reset really moved the cursor and changed the colour; otherwise
  // the values found after the restore would prove nothing.
  ASSERT_EQ(CursorCol, 1);
  ASSERT_EQ(CurFg, DefaultFg);
  ASSERT_TRUE(DispatchTwoByteSequence('8'));
  EXPECT_EQ(CursorCol, 30);
  EXPECT_EQ(CursorRow, 7);
  EXPECT_EQ(CurFg, 2);
  EXPECT_EQ(CurStyle, StyleBold);
}

// The erase comes after the attributes: erased cells take the default
// background, not the one the host had chosen.
TEST_F(Commands, TerminalResetErasesWithTheDefaultBackground) {
  CurBg = 4;
  EraseCells(1, 1, ScreenCols, ScreenRows);
  // Shows that the screen did have background 4 before the reset, so the later check for colour 0
  // cannot pass by default.
  ASSERT_EQ(CellPixel(80, 24), PaletteRgb(4));
  TerminalReset();
  for (const auto& [col, row] : {std::pair{1, 1}, {40, 12}, {80, 24}})
    EXPECT_EQ(CellPixel(col, row), PaletteRgb(0)) << col << "," << row;
  // Typed after the reset: the default colours, at the home cell.
  PutChar('#');
  EXPECT_EQ(ScreenChars[0], '#');
  EXPECT_EQ(CursorCol, 2);
}

const QString Pad(12, ' ');
QString Padded(const QString& line) { return Pad + line + Pad; }

TEST_F(Commands, InfoBoxOffline) {
  const QString expected = Padded("Bm437 IBM VGA8") + "\r\r" + Padded("FontIndex = 4") + "\r" +
                           Padded("AutoSize = ON") + "\r" + Padded("(8 x 16)") + "\r";
  EXPECT_EQ(InfoBoxText().toStdString(), expected.toStdString());
}

TEST_F(Commands, InfoBoxWithALink) {
  // The clock stands still at FakeNow, so no time passes between setting the three times and
  // building the text, and the ages come out exact.
  TickSource = FakeTick;
  FakeNow = 5000000;
  const int64_t now = MsClock();
  ConnectTime = now - 65000;
  LastRxTime = now - 3500;
  // Ages are cut to whole seconds, not rounded: 3500 ms gives 3 seconds and 1999 ms gives 1, which
  // also takes the singular "second".
  LastTxTime = now - 1999;
  const QString head = Padded("Bm437 IBM VGA8") + "\r\r" + Padded("FontIndex = 4") + "\r" + Padded("AutoSize = ON") +
                       "\r" + Padded("(8 x 16)") + "\r";
  const QString times =
      "\rconnected for " + FormatDuration(65000) + "\rlast RxD was 3 seconds ago\rlast TxD was 1 second ago\r";
  ASSERT_EQ(FormatDuration(65000).toStdString(), "1m 05s");
  // Paste times are cut to tenths: 999 ms shows as 0.9, not 1.0, and 123456 as 123.4. From 60
  // seconds on they stay in seconds, unlike the connection time.
  const std::pair<int64_t, const char*> pastes[] = {{2345, "2.3"}, {0, "0.0"},      {999, "0.9"},
                                                    {1000, "1.0"}, {60050, "60.0"}, {123456, "123.4"}};
  for (const int32_t state : {LinkSerial, LinkNetwork}) {
    LinkState = state;
    for (const auto& [ms, shown] : pastes) {
      LastPasteMs = ms;
      const QString expected = head + times + "\rlast paste took " + shown + " seconds\r";
      EXPECT_EQ(InfoBoxText().toStdString(), expected.toStdString()) << state << " " << ms;
    }
  }
  LinkState = LinkOffline;
}

// The counts of the last connection, offline too, once anything was lost.
TEST_F(Commands, InfoBoxNamesWhatWasLost) {
  const QString head = InfoBoxText();
  // Counters at zero are left out of the line. With all three set, the order is fixed by the text,
  // not by which was set first. LinkOpened clears them, and the line disappears.
  RepliesDropped = 2;
  EXPECT_EQ(InfoBoxText(), head + "\rLOST: 2 bytes to the host\r");
  RingDropped = 70000;
  DriverOverruns = 1;
  EXPECT_EQ(InfoBoxText(), head + "\rLOST: 70000 received bytes (ring full), 1 driver overruns, 2 bytes to the host\r");
  LinkOpened();
  EXPECT_EQ(InfoBoxText(), head);
}

TEST_F(Commands, InfoBoxManualFont) {
  // A manual font shows index 0. The width is the "10" given here, while the expected height is
  // read from CellHeight after the choice.
  ASSERT_TRUE(ChooseManualFont(QFont("Bm437 IBM VGA8", 12), false, "10", false));
  const QString expected = Padded("Bm437 IBM VGA8") + "\r\r" + Padded("FontIndex = 0") + "\r" +
                           Padded("(AutoSize = OFF") + "\r" + Padded(QStringLiteral("(10 x %1)").arg(CellHeight)) +
                           "\r";
  EXPECT_EQ(InfoBoxText().toStdString(), expected.toStdString());
}

}  // namespace commandstest
