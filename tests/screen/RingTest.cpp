/*
 * Drives the receive ring through RingPut, RingPutBytes, RingClear and DrainRing, and checks what
 * they leave in its indices and bytes. Bytes enter at RxHead and leave at RxTail; both wrap at
 * RingSize, and one slot stays free. Tests that need a certain fill level set the two indices
 * directly instead of storing bytes. The same indices feed the fill percentage and the SkipDrawing
 * switch.
 */
#include "app/StartUp.h"
#include "input/Paste.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RingTest : public ::testing::Test {
 protected:
  void SetUp() override { StartSession(); }
  // Places the indices so that `used` bytes are waiting, starting at tail.
  static void Fill(int tail, int used) {
    // Only the indices move; ReceiveRing keeps its old bytes. Tail 65535 with 100 used puts the
    // head at 99, a ring that has wrapped.
    RxTail = tail;
    RxHead = (tail + used) % RingSize;
  }
};

TEST_F(RingTest, HoldsAtMost65535BytesAndTakesOneMoreAfterADrain) {
  for (int i = 0; i < 65535; ++i) RingPut(uint8_t(i));
  EXPECT_EQ(RingUsed(), 65535);
  const int head = RxHead;
  RingPut(0xAA);  // full: dropped
  EXPECT_EQ(RxHead, head);
  EXPECT_EQ(RingUsed(), 65535);
  // The consumer takes one byte; exactly one more then fits.
  RxTail = (RxTail + 1) % RingSize;
  RingPut(0xBB);
  EXPECT_EQ(RingUsed(), 65535);
  EXPECT_EQ(ReceiveRing[head], 0xBB);
  RingPut(0xCC);
  EXPECT_EQ(RingUsed(), 65535);
}

TEST_F(RingTest, BothIndicesWrap) {
  RxHead = RxTail = 65533;
  const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e'};
  RingPutBytes(bytes, 5);
  // The five bytes take slots 65533, 65534, 65535, 0 and 1, so the next free slot is 2.
  EXPECT_EQ(RxHead, 2);
  EXPECT_EQ(RingUsed(), 5);
  EXPECT_EQ(ReceiveRing[65535], 'c');
  EXPECT_EQ(ReceiveRing[0], 'd');
  EXPECT_EQ(DrainRing(-1), 5);
  EXPECT_EQ(RxTail, 2);
  EXPECT_EQ(RingUsed(), 0);
}

TEST_F(RingTest, ABlockStoresWhatFitsAcrossTheWrapAndDropsTheRest) {
  std::vector<uint8_t> block(70000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  for (const int pending : {0, 1}) {  // the copy and the counting path agree
    for (const int tail : {0, 30000, 65535}) {
      // With 100 bytes waiting there is room for 65435, so the last 4565 of the 70000 are dropped.
      Fill(tail, 100);
      const int head = RxHead;
      // The block holds a line feed once in 256 bytes, so a million pending lines cannot run out
      // halfway through it.
      PasteLinesPending = pending ? 1000000 : 0;
      RingPutBytes(block.data(), int(block.size()));
      EXPECT_EQ(RingUsed(), 65535) << tail;
      for (int i = 0; i < 65435; i += 977) EXPECT_EQ(ReceiveRing[(head + i) % RingSize], block[i]) << i;
      EXPECT_EQ(ReceiveRing[(head + 65434) % RingSize], block[65434]);
      EXPECT_EQ(RxTail, tail);
    }
  }
}

TEST_F(RingTest, StoredLineFeedsCountThePasteDown) {
  PasteLinesPending = 2;
  RingPut('x');
  RingPut(10);
  EXPECT_EQ(PasteLinesPending, 1);
  RingPut(10);
  RingPut(10);
  EXPECT_EQ(PasteLinesPending, 0);  // never below zero
  Fill(100, 65535);
  PasteLinesPending = 3;
  RingPut(10);  // dropped: not counted
  EXPECT_EQ(PasteLinesPending, 3);
}

TEST_F(RingTest, FillPercentage) {
  // The percentage is used * 100 / 65536 rounded down: 655 gives 0.9994 and so 0, 656 gives 1, and
  // a full ring stays at 99.
  const std::pair<int, int> cases[] = {{0, 0},      {655, 0},    {656, 1},    {6553, 9},   {6554, 10},  {26215, 40},
                                       {45876, 70}, {62259, 94}, {62260, 95}, {64880, 98}, {64881, 99}, {65535, 99}};
  for (const auto& [used, percent] : cases) {
    for (int tail : {0, 40000, 65535}) {  // with and without the head wrapped past the tail
      Fill(tail, used);
      EXPECT_EQ(RingUsed(), used);
      EXPECT_EQ(RingFillPercent(), percent) << used << " from " << tail;
    }
  }
}

TEST_F(RingTest, SkipDrawingOnAt99OffBelow95) {
  const std::pair<int, bool> steps[] = {
      {64880, false},                 // 98: stays off
      {64881, true},                  // 99: on
      {65535, true},  {64880, true},  // 98
      {62260, true},                  // 95: kept
      {62259, false},                 // 94: off
      {64000, false},                 // 97: kept off
      {0, false},     {65000, true},
  };
  // The steps share one flag, so their order counts: 64880 leaves it off at first, but keeps it on
  // after 64881.
  for (const auto& [used, expected] : steps) {
    Fill(1234, used);
    UpdateSkipDrawing();
    EXPECT_EQ(SkipDrawing, expected) << used;
  }
}

TEST_F(RingTest, ClearDropsWaitingBytesUndrawn) {
  const uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
  RingPutBytes(text, 5);
  const int tail = RxTail;
  // The head goes back to the tail, not the tail forward.
  RingClear();
  EXPECT_EQ(RxHead, RxTail);
  EXPECT_EQ(RxTail, tail);
  EXPECT_EQ(DrainRing(-1), 0);
  EXPECT_EQ(LastScreenChar, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ScreenChars[i], ' ');
}

}  // namespace
