#include "app/StartUp.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "services/Housekeeping.h"
#include "vt/EscSet.h"

#include <gtest/gtest.h>

namespace {

class Housekeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    CoreStartUp(QString(), false);
  }
  void TearDown() override { ResetAll(); }
};

TEST(ElapsedText, SecondsMinutesAndOverAnHour) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00.0s"},         {7, "00.0s"},         {12345, "12.3s"},     {59999, "59.9s"},
      {60000, "01:00"},     {323456, "05:23"},    {3599999, "59:59"},   {3600000, " >1h "},
      {86400000, " >1h "},  {-5, "00.0s"},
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
  const Case cases[] = {{0, "00%", silver},     {6553, "09%", silver},  {6554, "10%", aqua},
                        {26214, "39%", aqua},   {26215, "40%", yellow}, {45875, "69%", yellow},
                        {45876, "70%", red},    {65535, "99%", red}};
  for (const Case& c : cases) {
    RxTail = 500;
    RxHead = (500 + c.used) % RingSize;
    const int percent = RingFillPercent();
    EXPECT_EQ(RingLabelText(percent).toStdString(), c.text) << c.used;
    EXPECT_EQ(RingLabelColour(percent), c.colour) << c.used;
  }
  RxHead = RxTail = 0;
}

TEST_F(Housekeeping, StatusTexts) {
  LastScreenChar = 0xAB;
  LastKeyCode = 0x0D;
  CursorRow = 24;
  CursorCol = 81;  // pending wrap shows as 81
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
  const std::pair<int, const char*> cases[] = {{1, "[000010]"}, {10, "[000001]"}, {11, "[000000]"}, {50, "[000000]"}};
  for (const auto& [next, text] : cases) {
    PasteNext = next;
    EXPECT_EQ(PasteLabelText().toStdString(), text) << next;
  }
  PasteBuffer = QByteArray(1200000, 'x');
  PasteNext = 1;
  EXPECT_EQ(PasteLabelText().toStdString(), "[999999]");
}

TEST_F(Housekeeping, CursorBlinksOnInTheFirstHalfSecond) {
  CursorMoved = false;
  struct Step {
    uint32_t tick;
    bool changed, visible;
  };
  const Step steps[] = {
      {100, true, true},          {400, false, true},  {600, true, false}, {900, false, false},
      {1000, true, true},         {4294967200u, false, true},  // 200 into its second
      {204, false, true},         {704, true, false},  // after the tick wrapped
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
    GotoCell(1, 1);
    EXPECT_TRUE(BlinkStep(tick));
    EXPECT_FALSE(CursorLabelVisible) << tick;
  }
}

}  // namespace
