#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "vt/VtFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A flood drained as it arrives: the window calls DrainSoon again and again
// (and the 45 ms tick runs too), yet in no 45 ms is more than 30 ms spent
// draining, and the flood still gets most of that share.
TEST_F(DrainTest, ArrivalDrainsKeepThirtyMsInAnyFortyFive) {
  DrainClockStride = 1;
  CostMs = 1;
  CostBytes = 1000;  // 1 ms per 1000 bytes: a full ring is 65 ms of work
  TickSource = WorkTick;
  const QByteArray flood(RingSize, 'f');
  struct Busy {
    int64_t start, end;
  };
  std::vector<Busy> runs;
  uint32_t now = 100000, nextTick = now + 45;
  for (int call = 0; call < 400; ++call) {
    RingPutBytes(reinterpret_cast<const uint8_t*>(flood.constData()), ReceiveRoom());
    ClockBase = now;
    ClockTail = RxTail;
    if (now >= nextTick) {
      DrainTick();
      nextTick += 45;
    } else {
      const DrainSoonView v = DrainSoon();
      EXPECT_GE(v.againMs, 0);  // bytes remain: the window asks again
      EXPECT_LE(v.againMs, 15);
    }
    const uint32_t end = WorkTick();
    if (end > now) runs.push_back({now, end});
    now = end + uint32_t(call % 3);  // the event loop's other work between calls
  }
  int64_t busy = 0;
  for (const Busy& r : runs) {
    busy += r.end - r.start;
    int64_t window = 0;
    for (const Busy& o : runs) window += std::max<int64_t>(0, std::min(o.end, r.end) - std::max(o.start, r.end - 45));
    ASSERT_LE(window, 30) << "45 ms up to " << r.end;
  }
  const int64_t span = now - 100000;
  EXPECT_GE(busy * 45, span * 27) << busy << " of " << span << " ms";  // at least 90 % of the 30-of-45 share
}

TEST_F(DrainTest, DrainSoonLeavesAPendingMessageToTheTickAndStopsWhenEmpty) {
  Put("AB");
  QueueMessage("first", MsgWarning);
  DrainSoonView v = DrainSoon();
  EXPECT_EQ(RingUsed(), 2);
  EXPECT_FALSE(v.screenChanged);
  QString text;
  int kind = -1;
  ASSERT_TRUE(DrainTickStep(text, kind));
  ScreenChanged = false;
  v = DrainSoon();
  EXPECT_EQ(RingUsed(), 0);
  EXPECT_EQ(LastScreenChar, 'B');
  EXPECT_TRUE(v.screenChanged);
  EXPECT_EQ(v.againMs, -1);
  EXPECT_FALSE(ScreenChanged);
}

// Bytes put in by a reader ask the window for a drain; the ring's other
// writers (the render tool, tests) do not go through it.
int DrainRequests = 0;
TEST_F(DrainTest, ReceivedBytesAskForADrainOncePerArrival) {
  DrainRequests = 0;
  Window.RingFilled = [] { ++DrainRequests; };
  ReceivedFromHost("abc", 3);
  ReceivedFromHost("", 0);
  EXPECT_EQ(DrainRequests, 1);
  RxHead = (RxTail + RingSize - 1) % RingSize;  // full
  ReceivedFromHost("d", 1);
  EXPECT_EQ(DrainRequests, 1);  // nothing was put in
  EXPECT_EQ(RingDropped, 1);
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
  Put("A\x05"
      "BC");
  EXPECT_EQ(DrainRing(-1), 4);
  EXPECT_EQ(InnerTaken, 0);
  EXPECT_EQ(LastScreenChar, 'C');
  Put("D");
  EXPECT_EQ(DrainRing(-1), 1);  // the guard is released afterwards
}

}  // namespace
