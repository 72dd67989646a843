// The drain: takes bytes out of the ring and feeds them through the three
// stages VtFilter -> GfxFilter -> PutChar, answering ENQ in between.
#pragma once
#include <QRect>
#include <QString>
#include <cstdint>

// Feeds one received byte through the stages (the body of the drain loop).
// Returns true when the byte completed a graphics command, work that may
// cost far more than a character.
bool DrainByte(uint8_t b);

// Drains until the ring is empty or budgetMs has elapsed (budgetMs < 0: no
// budget). Returns the number of ring bytes taken. A call made while another
// is running (a box opened by a stage runs its own event loop, where the
// next tick fires) takes nothing, so the stage buffers are never clobbered.
int DrainRing(int budgetMs);

// Reading the clock costs a large share of a character's time, so the
// budget is tested before every DrainClockStride-th byte (a few
// microseconds of text at most) and before the byte after each completed
// graphics command.
extern int DrainClockStride;

// While it runs, the drain holds its latest clock reading (never more than
// DrainClockStride bytes old) for RecentMsClock (app/MsClock.h).

// Step 1 of the drain tick is TakePendingMessage (screen/Ring.h): the
// caller shows the box and drains nothing in that tick.

// The drain tick without its box: returns true with the pending message
// (the caller shows it, nothing is drained), otherwise drains the ring for
// the 30 ms budget and returns false.
bool DrainTickStep(QString& text, int& kind);
constexpr int DrainBudgetMs = 30;

// The whole drain tick and what the window must do after it: show the
// pending message (and nothing else), or repaint when the screen changed.
struct DrainView {
  bool showMessage = false;
  QString text;
  int kind = 4;
  bool screenChanged = false;  // cleared in ScreenChanged; the window repaints
  QRect cursorRect;            // where the cursor mark goes now (CursorMarkRect)
  bool bytesLeft = false;      // the ring still holds bytes: the next tick matters
};
DrainView DrainTick();

// Draining when bytes arrive, not only on the 45 ms tick: a reader that has
// put bytes into the ring asks for DrainSoon at the next turn of the event
// loop (coalesced by the window). Every drain, tick or not, keeps to at most
// DrainBudgetMs of draining in any DrainWindowMs: a flood runs at the tick's
// duty cycle and input stays responsive.
constexpr int DrainWindowMs = 45;
// Milliseconds of draining still allowed now.
int DrainBudgetLeft();

struct DrainSoonView {
  bool screenChanged = false;  // the window repaints
  // The cursor mark goes with the drawn cells at once: left where the tick
  // put it, it would cover the character just echoed there until the next
  // tick.
  QRect cursorRect;
  int againMs = -1;  // bytes remain: ask again after this many ms
};
// Drains what the ring holds within what the window allows. A pending
// message is left to the tick, so it still comes before later bytes.
DrainSoonView DrainSoon();

// Longest time one ring byte took, in nanoseconds, while DrainMeasureWorst
// is set (for the render tool and fuzzing).
extern bool DrainMeasureWorst;
extern int64_t DrainWorstByteNs;

void ResetDrain();
