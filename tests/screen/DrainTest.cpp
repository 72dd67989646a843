#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "vt/VtFilter.h"

#include <gtest/gtest.h>

namespace {

QByteArray SerialSent, SocketSent;
bool RecordSerial(const QByteArray& b) {
  SerialSent += b;
  return true;
}
bool RecordSocket(const QByteArray& b) {
  SocketSent += b;
  return true;
}

// A clock that moves with the work done: every byte the drain takes costs
// CostMs / CostBytes milliseconds, however often the clock is read.
uint32_t ClockBase = 0;
int32_t ClockTail = 0;
uint32_t CostMs = 1, CostBytes = 1;
uint32_t WorkTick() {
  const uint32_t drained = uint32_t((RxTail - ClockTail + RingSize) % RingSize);
  return ClockBase + uint32_t(uint64_t(drained) * CostMs / CostBytes);
}

class DrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    SerialSent.clear();
    SocketSent.clear();
    Links.SerialWrite = RecordSerial;
    Links.SocketWrite = RecordSocket;
  }
  void TearDown() override {
    ResetMsClock();
    DrainClockStride = DefaultStride;
    ResetAll();
  }
  static void Put(const QByteArray& bytes) {
    for (const char c : bytes) RingPut(uint8_t(c));
  }
  static void PutMany(int n, char c) {
    for (int i = 0; i < n; ++i) RingPut(uint8_t(c));
  }
  static inline const int DefaultStride = DrainClockStride;
};

TEST_F(DrainTest, TickShowsAPendingMessageInsteadOfDraining) {
  Put("AB");
  QueueMessage("lost", MsgInformation);
  DrainView v = DrainTick();
  EXPECT_TRUE(v.showMessage);
  EXPECT_EQ(v.text, "lost");
  EXPECT_EQ(v.kind, MsgInformation);
  EXPECT_EQ(RingUsed(), 2);
  ScreenChanged = false;
  v = DrainTick();
  EXPECT_FALSE(v.showMessage);
  EXPECT_EQ(RingUsed(), 0);
  EXPECT_TRUE(v.screenChanged);
  EXPECT_FALSE(ScreenChanged);
  EXPECT_FALSE(DrainTick().screenChanged);
}

int Refills = 0;
void RefillRing() {
  if (Refills == 0) return;
  --Refills;
  for (int i = 0; i < 1000; ++i) RingPut('r');
}

// A network host held back by a full ring gets the room the drain makes
// again within the same tick; other links do not.
TEST_F(DrainTest, TickRefillsFromAWaitingSocketWhileTheBudgetLasts) {
  Links.NetworkPoll = RefillRing;
  for (const int32_t state : {LinkNetwork, LinkSerial}) {
    LinkState = state;
    Refills = 5;
    PutMany(1000, 'x');
    QString text;
    int kind = 0;
    EXPECT_FALSE(DrainTickStep(text, kind));
    EXPECT_EQ(Refills, state == LinkNetwork ? 0 : 5) << state;
    EXPECT_EQ(RingUsed(), 0);
  }
  LinkState = LinkOffline;
}

TEST_F(DrainTest, BudgetIsTestedBeforeEachByte) {
  struct Case {
    const char* name;
    uint32_t base, ms, bytes;
    int waiting, taken;
  };
  const Case cases[] = {
      {"1 ms per 1000 bytes", 1000, 1, 1000, 40000, 30000},
      {"tick wraps during the drain", 0xFFFFFFF0u, 1, 1000, 40000, 30000},
      {"10 ms per byte", 5000, 10, 1, 100, 3},
      {"a byte that overruns the budget is finished", 5000, 31, 1, 100, 1},
      {"ring empties first", 5000, 1, 1000, 2000, 2000},
  };
  DrainClockStride = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RingClear();
    PutMany(c.waiting, 'A');
    ClockBase = c.base;
    ClockTail = RxTail;
    CostMs = c.ms;
    CostBytes = c.bytes;
    TickSource = WorkTick;
    EXPECT_EQ(DrainRing(30), c.taken);
    EXPECT_EQ(RingUsed(), c.waiting - c.taken);
  }
}

TEST_F(DrainTest, DefaultStrideKeepsTheBudgetForPlainText) {
  ASSERT_GT(DrainClockStride, 1);
  PutMany(40000, 'A');
  ClockBase = 777;
  ClockTail = RxTail;
  CostMs = 1;
  CostBytes = 1000;
  TickSource = WorkTick;
  const int taken = DrainRing(30);
  EXPECT_GE(taken, 30000);
  EXPECT_LT(taken, 30000 + DrainClockStride);
}

TEST_F(DrainTest, SequencesAreStampedWithTheDrainsLatestReading) {
  // 1 ms per 10 bytes: a stamp lags the true time by at most one stride.
  ClockBase = 50000;
  ClockTail = RxTail;
  CostMs = 1;
  CostBytes = 10;
  ResetMsClock();
  TickSource = WorkTick;
  for (const int budget : {30, -1}) {  // the render tool drains without a budget
    RingClear();
    ClockTail = RxTail;
    PutMany(250, 'x');  // 25 ms: the sequence still fits the budget
    Put("\x1b[A");
    EXPECT_EQ(DrainRing(budget), 253);
    const int64_t now = MsClock();
    EXPECT_LE(LastEscTime, now);
    EXPECT_GE(LastEscTime, now - (DrainClockStride + 9) / 10) << budget;
  }
  // Outside a drain the stamp is a fresh reading.
  EXPECT_EQ(RecentMsClock(), MsClock());
}

TEST_F(DrainTest, NoBudgetDrainsEverything) {
  PutMany(65535, 'z');
  EXPECT_EQ(DrainRing(-1), 65535);
  EXPECT_EQ(RingUsed(), 0);
  EXPECT_EQ(LastScreenChar, 'z');
}

TEST_F(DrainTest, EnquiryIsAnsweredWithOneAckAndNotDrawn) {
  struct Case {
    const char* name;
    int link;
    bool pasting;
    const char* serial;
    const char* socket;
  };
  const Case cases[] = {
      {"serial", LinkSerial, false, "\x06", ""},
      {"network", LinkNetwork, false, "", "\x06"},
      {"offline", LinkOffline, false, "", ""},
      {"serial while pasting", LinkSerial, true, "", ""},
      {"network while pasting", LinkNetwork, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialSent.clear();
    SocketSent.clear();
    LinkState = c.link;
    PasteBuffer = "text";
    PasteNext = c.pasting ? 1 : 0;
    LastScreenChar = 0;
    Put("\x05");
    EXPECT_EQ(DrainRing(-1), 1);
    EXPECT_EQ(SerialSent, QByteArray(c.serial));
    EXPECT_EQ(SocketSent, QByteArray(c.socket));
    EXPECT_EQ(LastScreenChar, 0);  // ENQ never reaches the screen
    Put("Q");
    DrainRing(-1);
    EXPECT_EQ(LastScreenChar, 'Q');
  }
}

TEST_F(DrainTest, PendingMessageIsTakenOnceAndNothingDrainedInThatTick) {
  Put("AB");
  QueueMessage("first", 1);
  QueueMessage("second", 2);  // replaces the first
  QString text;
  int kind = -1;
  ASSERT_TRUE(DrainTickStep(text, kind));
  EXPECT_EQ(text, "second");
  EXPECT_EQ(kind, 2);
  EXPECT_TRUE(PendingMessage.isEmpty());
  EXPECT_EQ(RingUsed(), 2);
  EXPECT_EQ(LastScreenChar, 0);
  text.clear();
  EXPECT_FALSE(DrainTickStep(text, kind));
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(RingUsed(), 0);
  EXPECT_EQ(LastScreenChar, 'B');
}

// A stage that runs an event loop (a modal box) lets the next drain tick in;
// that inner drain must not take bytes from under the outer one.
int InnerTaken = -1;
bool ReenterDrain(const QByteArray&) {
  InnerTaken = DrainRing(-1);
  return true;
}

TEST_F(DrainTest, NestedDrainTakesNothing) {
  LinkState = LinkSerial;
  Links.SerialWrite = ReenterDrain;
  Put("A\x05" "BC");
  EXPECT_EQ(DrainRing(-1), 4);
  EXPECT_EQ(InnerTaken, 0);
  EXPECT_EQ(LastScreenChar, 'C');
  Put("D");
  EXPECT_EQ(DrainRing(-1), 1);  // the guard is released afterwards
}

}  // namespace
