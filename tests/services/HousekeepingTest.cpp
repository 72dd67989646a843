/*
 * Checks what the status line shows: the text builders for elapsed time, ring fill, cursor, mouse
 * and paste labels, the cursor blink, and the tick that gathers them into one view. The code under
 * test works on shared globals such as RxHead, PasteNext and LinkState, so each fixture starts a
 * session before a test and resets everything after it. The tick tests put a hand-moved clock and
 * recording link callbacks in place, which makes timing and calls checkable without waiting or a
 * real link. Changes are reported against the previous tick, so the number and order of tick calls
 * matter.
 */
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/Housekeeping.h"
#include "vt/EscSet.h"
#include "vt/VtFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Housekeeping : public ::testing::Test {
 protected:
  void SetUp() override { StartSession(); }
  void TearDown() override { ResetAll(); }
};

TEST(ElapsedText, SecondsMinutesAndOverAnHour) {
  // Tenths are cut off, not rounded: 59999 still reads 59.9s. From 60000 the form is minutes and
  // seconds, so 323456 is 5 minutes and 23 seconds. An hour or more gives one fixed text and a
  // negative time counts as zero; each text is five characters wide.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00.0s"},      {7, "00.0s"},       {12345, "12.3s"},   {59999, "59.9s"},    {60000, "01:00"},
      {323456, "05:23"}, {3599999, "59:59"}, {3600000, " >1h "}, {86400000, " >1h "}, {-5, "00.0s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(ElapsedText(ms).toStdString(), text) << ms;
}

TEST(RingLabel, PercentTextAndColour) {
  struct Case {
    int used;
    const char* text;
    QColor colour;
  };
  const QColor silver(0xC0, 0xC0, 0xC0), aqua(0, 0xFF, 0xFF), yellow(0xFF, 0xFF, 0), red(0xFF, 0, 0);
  // Counts come in pairs on either side of 10, 40 and 70 percent, where the colour changes. The
  // percentage is rounded down, so a ring one byte short of its size still shows 99%, which keeps
  // the label at two digits.
  const Case cases[] = {{0, "00%", silver},     {6553, "09%", silver},  {6554, "10%", aqua}, {26214, "39%", aqua},
                        {26215, "40%", yellow}, {45875, "69%", yellow}, {45876, "70%", red}, {65535, "99%", red}};
  for (const Case& c : cases) {
    // With the tail at 500 the fullest case wraps, and the head ends up below the tail.
    RxTail = 500;
    RxHead = (500 + c.used) % RingSize;
    const int percent = RingFillPercent();
    EXPECT_EQ(RingLabelText(percent).toStdString(), c.text) << c.used;
    EXPECT_EQ(RingLabelColour(percent), c.colour) << c.used;
  }
  // This test has no fixture to reset the ring, so it empties it itself for the tests that follow.
  RxHead = RxTail = 0;
}

TEST_F(Housekeeping, StatusTexts) {
  LastScreenChar = 0xAB;
  LastKeyCode = 0x0D;
  CursorRow = 24;
  CursorCol = 81;  // pending wrap shows as 81
  // The column is shown as it stands, even at 81, while the mouse position below is held to
  // columns 1 to 80 and rows 1 to 24.
  EXPECT_EQ(Label1Text().toStdString(), "AB  row=24  col=81  key=0D");
  EXPECT_EQ(MouseLabelText().toStdString(), "(01,01)");  // before any pointer event
  MouseCol = 200;
  MouseRow = 30;
  EXPECT_EQ(MouseLabelText().toStdString(), "(80,24)");
  MouseCol = 7;
  MouseRow = 0;
  EXPECT_EQ(MouseLabelText().toStdString(), "(07,01)");
  EXPECT_EQ(WindowCaption().toStdString(), "Vantrel   (build: 4-sept-2019)      *** TEST VERSION ***");
}

TEST_F(Housekeeping, PasteQueueText) {
  PasteBuffer = "0123456789";
  // PasteNext counts from 1, so what is left is size - next + 1: 10 for the first byte, 1 for the
  // last. A position past the end shows zero instead of a negative number.
  const std::pair<int, const char*> cases[] = {{1, "[000010]"}, {10, "[000001]"}, {11, "[000000]"}, {50, "[000000]"}};
  for (const auto& [next, text] : cases) {
    PasteNext = next;
    EXPECT_EQ(PasteLabelText().toStdString(), text) << next;
  }
  // More than six digits would not fit the label, so the number stops at 999999.
  PasteBuffer = QByteArray(1200000, 'x');
  PasteNext = 1;
  EXPECT_EQ(PasteLabelText().toStdString(), "[999999]");
}

TEST_F(Housekeeping, CursorBlinksOnInTheFirstHalfSecond) {
  // A pending cursor move would hold the mark on through the next off phase.
  CursorMoved = false;
  struct Step {
    uint32_t tick;
    bool changed, visible;
  };
  // The mark is on while tick % 1000 is below 500, and a step reports a change only when the phase
  // differs from the step before. Both 4294967200 and 204 fall in an on half, so crossing the wrap
  // reports nothing.
  const Step steps[] = {
      {100, true, true},   {400, false, true}, {600, true, false},
      {900, false, false}, {1000, true, true}, {4294967200u, false, true},  // 200 into its second
      {204, false, true},  {704, true, false},                              // after the tick wrapped
  };
  for (const Step& s : steps) {
    EXPECT_EQ(BlinkStep(s.tick), s.changed) << s.tick;
    EXPECT_EQ(CursorLabelVisible, s.visible) << s.tick;
  }
}

TEST_F(Housekeeping, OutputHoldsTheCursorOnThroughAnOffPhase) {
  EXPECT_TRUE(BlinkStep(100));
  EXPECT_TRUE(CursorLabelVisible);
  GotoCell(3, 3);  // sets CursorMoved and shows the mark at once
  // The off phase is still reported as a change, but the move keeps the mark visible and is used
  // up by it. The next off phase, at 1600, therefore hides the mark.
  EXPECT_TRUE(BlinkStep(600));
  EXPECT_TRUE(CursorLabelVisible);  // held on
  EXPECT_FALSE(CursorMoved);
  EXPECT_TRUE(BlinkStep(1100));
  EXPECT_TRUE(BlinkStep(1600));
  EXPECT_FALSE(CursorLabelVisible);
}

TEST_F(Housekeeping, DisabledCursorIsHiddenOnEveryPhaseChange) {
  CursorEnabled = false;
  for (uint32_t tick : {100u, 600u, 1100u, 1600u}) {
    // Moving the cursor shows the mark and asks for it to be held on. A disabled cursor must win
    // over both, in the on phases as well as the off ones.
    GotoCell(1, 1);
    EXPECT_TRUE(BlinkStep(tick));
    EXPECT_FALSE(CursorLabelVisible) << tick;
  }
}

// A tick source the tests move by hand.
uint32_t FakeTick = 0;
uint32_t ReadFakeTick() { return FakeTick; }

// Link calls in the order they were made, each with its argument, or 0 where there is none. The
// names are bare pointers, so tests wrap them in QByteArray to compare the text.
std::vector<std::pair<const char*, int>> LinkCalls;

class HousekeepingTickTest : public Housekeeping {
 protected:
  void SetUp() override {
    Housekeeping::SetUp();
    FakeTick = 10000;
    TickSource = ReadFakeTick;
    // Taken after the clock is replaced, so that all ages start from zero on the fake tick.
    LastRxTime = LastTxTime = LastEscTime = ConnectTime = MsClock();
    LinkCalls.clear();
    Links.SetBreak = [](bool on) { LinkCalls.emplace_back("break", on); };
    Links.SerialPoll = [] { LinkCalls.emplace_back("poll", 0); };
    Links.Connect = [](bool fromMenu) {
      LinkCalls.emplace_back("connect", fromMenu);
      // Without this the start-up connection would still be pending on the next tick.
      AutoConnect = 0;
    };
    Links.NetworkWatchdog = [] { LinkCalls.emplace_back("watchdog", 0); };
  }
  void TearDown() override {
    // The platform clock goes back first, so that neither the reset nor a later test runs on the
    // fake one.
    TickSource = PlatformTick;
    Housekeeping::TearDown();
  }
};

TEST_F(HousekeepingTickTest, CaptionAndTitleFollowTheLinkOnce) {
  const QString build = "(build: 4-sept-2019)      *** TEST VERSION ***";
  HousekeepingView v = HousekeepingTick();
  EXPECT_TRUE(v.captionChanged);
  EXPECT_EQ(v.caption, "Vantrel   " + build);
  EXPECT_EQ(v.title, "offline");
  EXPECT_FALSE(HousekeepingTick().captionChanged);

  SerialPortName = "COM3";
  SerialBaud = 115200;
  LinkState = LinkSerial;
  v = HousekeepingTick();
  EXPECT_EQ(v.caption, "COM3:115200   Vantrel   " + build);
  EXPECT_EQ(v.title, "COM3:115200");
  EXPECT_TRUE(v.label(StatusSlot::Online).recolour);
  EXPECT_EQ(v.label(StatusSlot::Online).colour, QColor(0, 0xFF, 0));
  EXPECT_TRUE(v.label(StatusSlot::RxAge).visible && v.label(StatusSlot::TxAge).visible &&
              v.label(StatusSlot::Online).visible);

  LinkState = LinkNetwork;
  NetworkHost = "127.0.0.1";
  NetworkPort = 2323;
  v = HousekeepingTick();
  EXPECT_EQ(v.caption, "127.0.0.1:2323   Vantrel   " + build);
  EXPECT_EQ(v.label(StatusSlot::Online).colour, QColor(0xFF, 0xFF, 0));

  LinkState = LinkOffline;
  // The tick that finds the link gone also clears the port name and speed and hides the three link
  // labels.
  v = HousekeepingTick();
  EXPECT_EQ(v.title, "offline");
  EXPECT_TRUE(SerialPortName.isEmpty());
  EXPECT_EQ(SerialBaud, 0u);
  EXPECT_FALSE(v.label(StatusSlot::RxAge).visible || v.label(StatusSlot::TxAge).visible ||
               v.label(StatusSlot::Online).visible);
}

TEST_F(HousekeepingTickTest, LabelsReportAChangeOnlyWhenTheirTextChanges) {
  HousekeepingView v = HousekeepingTick();
  EXPECT_TRUE(v.label(StatusSlot::Cursor).textChanged);
  EXPECT_TRUE(v.label(StatusSlot::Ring).recolour);  // "00%" is new: silver
  v = HousekeepingTick();
  // The clock stands still between the two ticks, so no age can move and every label must stay as
  // it was.
  for (const StatusLabel& l : v.labels) EXPECT_FALSE(l.textChanged || l.recolour) << l.text.toStdString();
  RxHead = 30000;
  v = HousekeepingTick();
  EXPECT_EQ(v.label(StatusSlot::Ring).text, "45%");
  EXPECT_TRUE(v.label(StatusSlot::Ring).recolour);
  EXPECT_EQ(v.label(StatusSlot::Ring).colour, QColor(0xFF, 0xFF, 0));
  RxHead = RxTail;
}

// Lost data never goes unseen: the ring label takes the loss colour at
// any fill, the count in its tool tip, until the next connection starts
// the counts anew. Retipped and recoloured only when something changed.
TEST_F(HousekeepingTickTest, ALossTurnsTheRingLabelWithTheCountInItsTip) {
  // Uses up the first report of text and colour, so that what follows comes from the loss alone.
  HousekeepingTick();
  CountLoss(RingDropped, 1500);
  StatusLabel ring = HousekeepingTick().label(StatusSlot::Ring);
  EXPECT_TRUE(ring.recolour);
  EXPECT_EQ(ring.colour, LossColour);
  EXPECT_TRUE(ring.retip);
  EXPECT_EQ(ring.tip, "LOST: 1500 received bytes (ring full)");
  ring = HousekeepingTick().label(StatusSlot::Ring);
  EXPECT_FALSE(ring.recolour || ring.retip);
  RxHead = 50000;  // the fill changes the text, not the colour
  ring = HousekeepingTick().label(StatusSlot::Ring);
  EXPECT_EQ(ring.text, "76%");
  EXPECT_EQ(ring.colour, LossColour);
  EXPECT_FALSE(ring.retip);
  CountLoss(DriverOverruns, 3);
  ring = HousekeepingTick().label(StatusSlot::Ring);
  EXPECT_TRUE(ring.retip);
  EXPECT_EQ(ring.tip, "LOST: 1500 received bytes (ring full), 3 driver overruns");
  // The fill is still 76%, so the colour falls back to the one for that fill and the tip empties,
  // both reported as changes.
  LinkOpened();
  ring = HousekeepingTick().label(StatusSlot::Ring);
  EXPECT_TRUE(ring.recolour);
  EXPECT_EQ(ring.colour, RingLabelColour(76));
  EXPECT_TRUE(ring.retip);
  EXPECT_TRUE(ring.tip.isEmpty());
  RxHead = RxTail;
}

TEST_F(HousekeepingTickTest, PasteLabelTurnsLimeWhenTheHostHasBeenQuiet) {
  PasteBuffer = "0123456789";
  PasteNext = 1;
  HousekeepingView v = HousekeepingTick();
  EXPECT_TRUE(v.label(StatusSlot::Paste).visible);
  EXPECT_EQ(v.label(StatusSlot::Paste).colour, QColor(0, 0xFF, 0xFF));  // aqua: just started
  // 501 ms without received data is enough for lime. One of ten bytes is gone by then, hence 9
  // left and 10%.
  FakeTick += 501;
  PasteNext = 2;
  v = HousekeepingTick();
  EXPECT_EQ(v.label(StatusSlot::Paste).text, "[000009] 10%");
  EXPECT_EQ(v.label(StatusSlot::Paste).colour, QColor(0, 0xFF, 0));
  ResetPaste();
}

TEST_F(HousekeepingTickTest, BreakIsHeldForFourteenTicksAndSentOnlyOnASerialLink) {
  for (int32_t state : {LinkOffline, LinkSerial}) {
    LinkState = state;
    LinkCalls.clear();
    BreakTimer = 0;
    int ticks = 0;
    // BreakTimer goes from 0 to -1 when the break is over; the limit of 100 ends the loop should
    // it never get there. The timer runs its course offline too, only without calls.
    while (BreakTimer != -1 && ticks < 100) {
      HousekeepingTick();
      ++ticks;
    }
    EXPECT_EQ(ticks, 14) << state;
    std::vector<std::pair<const char*, int>> breaks;
    // On a serial link the polls are recorded in the same list, so the breaks are picked out.
    for (const auto& c : LinkCalls)
      if (QByteArray(c.first) == "break") breaks.push_back(c);
    if (state == LinkSerial) {
      ASSERT_EQ(breaks.size(), 2u);
      EXPECT_EQ(breaks[0].second, 1);
      EXPECT_EQ(breaks[1].second, 0);
    } else {
      EXPECT_TRUE(breaks.empty());
    }
  }
}

TEST_F(HousekeepingTickTest, StartUpConnectionWaitsMoreThan250ms) {
  AutoConnect = 2;
  FakeTick += 250;
  HousekeepingTick();
  EXPECT_TRUE(LinkCalls.empty());
  FakeTick += 1;
  HousekeepingTick();
  ASSERT_EQ(LinkCalls.size(), 1u);
  EXPECT_EQ(QByteArray(LinkCalls[0].first), "connect");
  EXPECT_EQ(LinkCalls[0].second, 0);  // no menu source
  HousekeepingTick();
  EXPECT_EQ(LinkCalls.size(), 1u);
}

// The poll comes with a serial tick, the watchdog only when the blink phase turns: 10000 lies in
// an on half and 10600 in an off half.
TEST_F(HousekeepingTickTest, SerialPollAndNetworkWatchdogRunOnlyForTheirLink) {
  LinkState = LinkSerial;
  HousekeepingTick();
  ASSERT_EQ(LinkCalls.size(), 1u);
  EXPECT_EQ(QByteArray(LinkCalls[0].first), "poll");
  LinkCalls.clear();
  LinkState = LinkNetwork;
  FakeTick += 600;  // into the off half: a phase change, the watchdog's turn
  HousekeepingTick();
  HousekeepingTick();  // no phase change
  ASSERT_EQ(LinkCalls.size(), 1u);
  EXPECT_EQ(QByteArray(LinkCalls[0].first), "watchdog");
}

}  // namespace
