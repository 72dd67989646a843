// The program's one time base: a monotonic 64-bit millisecond clock built on
// a 32-bit millisecond tick that wraps about every 49.7 days.
#pragma once
#include <QString>
#include <cstdint>

extern uint32_t LastTick;  // tick seen by the previous MsClock call
extern int64_t TickEpoch;  // 2^32 times the number of wraps seen

// The 32-bit tick source. Tests replace it to drive the wrap.
using TickFunction = uint32_t (*)();
extern TickFunction TickSource;
uint32_t PlatformTick();  // milliseconds of a monotonic system clock, low 32 bits

int64_t MsClock();

// Reading the clock costs a large share of a character's time, so a run of
// work that stamps often (the drain) holds its own latest reading here while
// it runs; RecentMsClock returns that reading, or a fresh one when none is held.
extern bool ClockHeld;
extern int64_t HeldClock;
inline void HoldClock(int64_t now) {
  HeldClock = now;
  ClockHeld = true;
}
inline void ReleaseClock() { ClockHeld = false; }
int64_t RecentMsClock();
int64_t ElapsedMs(int64_t stamp);
QString FormatDuration(uint32_t ms);

void ResetMsClock();
