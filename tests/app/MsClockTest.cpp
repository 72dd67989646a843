/*
 * Checks the text form of durations and the millisecond clock that extends a 32-bit tick counter.
 * The clock tests swap TickSource for a function returning FakeTick, so time moves only when a
 * test assigns it; the last test installs no substitute and asks only that readings never go back.
 */
#include "app/MsClock.h"

#include <gtest/gtest.h>

namespace {

struct DurationCase {
  uint32_t ms;
  const char* text;
};

TEST(FormatDuration, ChoosesTheFirstMatchingForm) {
  const DurationCase cases[] = {
      {0, "0 seconds"},
      {999, "0 seconds"},
      {1000, "1 second"},
      {1999, "1 second"},
      {2000, "2 seconds"},
      {59999, "59 seconds"},
      {60000, "1m 00s"},
      {3599999, "59m 59s"},
      {3600000, "1h 00m 00s"},
      {86399999, "23h 59m 59s"},
      {86400000, "1 day, 00h 00m 00s"},
      {90061000, "1 day, 01h 01m 01s"},
      {172800000, "2 days, 00h 00m 00s"},
      {4294967295u, "49 days, 17h 02m 47s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ms).toStdString(), c.text) << c.ms;
}

uint32_t FakeTick = 0;
uint32_t ReadFakeTick() { return FakeTick; }

class MsClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMsClock();
    TickSource = ReadFakeTick;
  }
  void TearDown() override { ResetMsClock(); }
};

// The first reading lies 6 ms before the 32-bit wrap at 4294967296, so tick 5 is 6 + 5 = 11 ms
// later and tick 100 is 106. A single wrap leaves TickEpoch at 2^32.
TEST_F(MsClockTest, KeepsCountingAcrossTheTickWrap) {
  FakeTick = 4294967290u;
  const int64_t before = MsClock();
  FakeTick = 5;  // 11 ms later, past the wrap
  const int64_t after = MsClock();
  EXPECT_EQ(after - before, 11);
  FakeTick = 100;
  EXPECT_EQ(MsClock() - before, 106);
  EXPECT_EQ(TickEpoch, int64_t(1) << 32);
}

TEST_F(MsClockTest, ElapsedOfAFreshStampIsNeverNegative) {
  FakeTick = 1234;
  const int64_t stamp = MsClock();
  EXPECT_EQ(ElapsedMs(stamp), 0);
  FakeTick = 1240;
  EXPECT_EQ(ElapsedMs(stamp), 6);
  // A stamp in the future gives a negative age, below every threshold.
  EXPECT_LT(ElapsedMs(stamp + 1000), 0);
}

TEST(MsClockReal, IsMonotonic) {
  ResetMsClock();
  int64_t last = MsClock();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = MsClock();
    // Equal readings pass, since many calls fit into one millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
