#include "screen/Drain.h"

#include "app/MsClock.h"
#include "gfx/GfxFilter.h"
#include "link/LineSettings.h"
#include "link/LinkState.h"
#include "screen/CountedString.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextLayer.h"
#include "vt/VtFilter.h"

#include <algorithm>
#include <chrono>

int DrainClockStride = 128;
bool DrainMeasureWorst = false;
int64_t DrainWorstByteNs = 0;

// The two hand-over buffers between the stages; nothing is allocated per byte.
static CountedString VtOut;
static CountedString GfxOut;

bool DrainByte(uint8_t b) {
  // Outside sequences and command lines a printable byte passes both
  // filters unchanged: straight to the text layer, the common case.
  if (b >= 0x20 && !EscActive && !DleActive) {
    PutChar(b);
    return false;
  }
  VtFilter(b, VtOut);
  bool drew = false;
  for (int i = 0; i < VtOut.len; ++i) {
    const uint8_t v = VtOut.bytes[i];
    const bool collecting = DleActive;
    GfxFilter(v, GfxOut);
    // A command that ended without handing anything on was carried out on the
    // graphics layer: the one kind of byte that can cost milliseconds.
    if (collecting && !DleActive && GfxOut.len == 0) drew = true;
    for (int j = 0; j < GfxOut.len; ++j) {
      const uint8_t g = GfxOut.bytes[j];
      if (g == 5) {
        SendToHost(QByteArray(1, char(6)));  // answerback ACK; dropped offline or while pasting
      } else if (g == 10 || g == 13) {
        // The link's received line ends (link/LineSettings.h); the ring
        // and the extended log keep them as they came.
        uint8_t mapped[2];
        for (int k = 0, n = MapReceivedLineEnd(g, mapped); k < n; ++k) PutChar(mapped[k]);
      } else {
        PutChar(g);
      }
    }
  }
  return drew;
}

static bool DrainMeasured(uint8_t b) {
  const auto t0 = std::chrono::steady_clock::now();
  const bool work = DrainByte(b);
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  if (ns > DrainWorstByteNs) DrainWorstByteNs = ns;
  return work;
}

static bool Draining = false;

int DrainRing(int budgetMs) {
  if (Draining) return 0;
  Draining = true;
  struct Done {
    ~Done() {
      Draining = false;
      ReleaseClock();
    }
  } done;
  const int64_t start = MsClock();
  HoldClock(start);
  int taken = 0;
  int untilCheck = 0;
  for (;;) {
    if (--untilCheck <= 0) {
      HoldClock(MsClock());
      if (budgetMs >= 0 && HeldClock - start >= budgetMs) break;
      untilCheck = DrainClockStride;
    }
    if (RxHead == RxTail) break;
    const uint8_t b = ReceiveRing[RxTail];
    const bool text = !EscActive && !DleActive && b >= 0x20;
    if (!DrainMeasureWorst && (text || EscActive || b == 0x1B)) {
      // Runs of bytes that need no handler are taken in one call: printable
      // bytes go to the text layer, a control sequence's opening and
      // parameters to the interpreter. A run ends where the next clock test
      // is due, so the budget is read at the very bytes it would be read at
      // one byte at a time.
      const uint8_t* run = ReceiveRing + RxTail;
      const int limit = std::min((RxHead > RxTail ? RxHead : RingSize) - RxTail, untilCheck);
      int n = 1;
      if (text) {
        while (n < limit && run[n] >= 0x20) ++n;
      } else {
        n = VtCollect(run, limit);
      }
      if (n > 0) {
        if (text) PutChars(run, n);  // read in place, before the ring may reuse their room
        RingTake(n);
        taken += n;
        untilCheck -= n - 1;
        continue;
      }
    }
    RingTake(1);
    ++taken;
    if (DrainMeasureWorst ? DrainMeasured(b) : DrainByte(b)) untilCheck = 0;
  }
  return taken;
}

// The last drain runs that took a clock tick or more, as start and end
// times: more than a window can hold.
namespace {
constexpr int RunsKept = 64;
struct DrainRun {
  int64_t start = 0, end = 0;
};
DrainRun Runs[RunsKept];
int RunNext = 0;

int64_t DrainedSince(int64_t from) {
  int64_t used = 0;
  for (const DrainRun& r : Runs)
    if (r.end > from) used += r.end - std::max(r.start, from);
  return used;
}

void NoteRun(int64_t start, int64_t end) {
  if (end <= start) return;
  Runs[RunNext] = {start, end};
  RunNext = (RunNext + 1) % RunsKept;
}
}  // namespace

int DrainBudgetLeft() {
  const int64_t now = MsClock();
  return int(std::max<int64_t>(0, DrainBudgetMs - DrainedSince(now - DrainWindowMs)));
}

// Drains for at most budgetMs, refilling from a waiting socket or port, and notes
// the run for the window.
static void DrainFor(int budgetMs) {
  const int64_t start = MsClock();
  for (;;) {
    DrainRing(int(std::max<int64_t>(0, budgetMs - (MsClock() - start))));
    // A host held back by the full ring waits in the socket or the serial
    // driver: while the budget lasts, the room just made is filled again,
    // or the host would get one ring per tick whatever the link can do.
    void (*refill)() = LinkState == LinkNetwork  ? Links.NetworkPoll
                       : LinkState == LinkSerial ? Links.SerialPoll
                                                 : nullptr;
    if (RxHead != RxTail || !refill) break;
    if (MsClock() - start >= budgetMs) break;
    refill();
    if (RxHead == RxTail) break;
  }
  NoteRun(start, MsClock());
}

DrainSoonView DrainSoon() {
  DrainSoonView v;
  if (!PendingMessage.isEmpty()) return v;  // the tick shows it first
  const int budget = DrainBudgetLeft();
  // A run under a millisecond could not take its own budget's clock tick.
  if (budget >= 1 && RxHead != RxTail) DrainFor(budget);
  v.screenChanged = TakeScreenChanged();
  v.cursorRect = CursorMarkRect();
  if (RxHead != RxTail) v.againMs = std::max(1, DrainWindowMs - DrainBudgetMs) / 3;
  return v;
}

bool DrainTickStep(QString& text, int& kind) {
  if (TakePendingMessage(text, kind)) return true;
  // The tick's 30 ms, less what arrival drains took within the window.
  // An empty ring: nothing to do, and an idle tick should cost next to
  // nothing. A socket holding bytes is read on its ready-read and by the
  // housekeeping tick, which fill the ring first.
  if (RxHead == RxTail) return false;
  const int budget = DrainBudgetLeft();
  if (budget > 0) DrainFor(budget);
  return false;
}

DrainView DrainTick() {
  DrainView v;
  v.showMessage = DrainTickStep(v.text, v.kind);
  if (!v.showMessage) {
    v.screenChanged = TakeScreenChanged();
    v.cursorRect = CursorMarkRect();
  }
  v.bytesLeft = RxHead != RxTail;
  return v;
}

void ResetDrain() {
  Draining = false;
  for (DrainRun& r : Runs) r = {};
  RunNext = 0;
  VtOut.clear();
  GfxOut.clear();
  DrainWorstByteNs = 0;
}
