/*
 * Extends a wrapping 32-bit tick to 64 bits by comparing each reading with the one before, and
 * formats durations as text. LastTick and TickEpoch carry the state between calls, so MsClock has
 * to run at least once per wrap period or a wrap goes uncounted.
 */
#include "app/MsClock.h"

#include <chrono>

uint32_t LastTick = 0;
int64_t TickEpoch = 0;
TickFunction TickSource = PlatformTick;

uint32_t PlatformTick() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t MsClock() {
  const uint32_t t = TickSource();
  // A smaller tick means one wrap: after 4294967290 a tick of 5 gives 4294967296 + 5 = 4294967301,
  // which is 11 ms later.
  if (t < LastTick) TickEpoch += int64_t(1) << 32;
  LastTick = t;
  return TickEpoch + t;
}

bool ClockHeld = false;
int64_t HeldClock = 0;

int64_t RecentMsClock() { return ClockHeld ? HeldClock : MsClock(); }

int64_t ElapsedMs(int64_t stamp) { return MsClock() - stamp; }

// Milliseconds are cut off, not rounded: 1999 gives "1 second", and 90061000 gives "1 day, 01h 01m
// 01s".
QString FormatDuration(uint32_t ms) {
  const uint32_t days = ms / 86400000u;
  uint32_t r = ms % 86400000u;
  const uint32_t hours = r / 3600000u;
  r %= 3600000u;
  const uint32_t minutes = r / 60000u;
  r %= 60000u;
  const uint32_t seconds = r / 1000u;
  if (days == 1) return QString::asprintf("%u day, %.2uh %.2um %.2us", days, hours, minutes, seconds);
  if (days > 1) return QString::asprintf("%u days, %.2uh %.2um %.2us", days, hours, minutes, seconds);
  if (hours > 0) return QString::asprintf("%uh %.2um %.2us", hours, minutes, seconds);
  if (minutes > 0) return QString::asprintf("%um %.2us", minutes, seconds);
  if (seconds == 1) return QStringLiteral("1 second");
  return QString::number(seconds) + QStringLiteral(" seconds");
}

void ResetMsClock() {
  ClockHeld = false;
  HeldClock = 0;
  LastTick = 0;
  TickEpoch = 0;
  TickSource = PlatformTick;
}
