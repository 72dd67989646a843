// Escape sequence interpreter: the first stage of the drain. Collects ESC
// sequences across reads and ticks and dispatches complete ones.
#pragma once
#include "screen/CountedString.h"
#include <QByteArray>
#include <cstdint>

extern bool EscActive;
extern CountedString EscBuffer;  // the sequence so far, opening ESC included
extern int64_t LastEscTime;      // MsClock stamp of the last accepted sequence
// Stamps LastEscTime from outside a sequence: a link coming up, a paste
// starting (its pacing counts from there).
inline void StampEscTime(int64_t now) { LastEscTime = now; }

void VtFilter(uint8_t byte, CountedString& result);
// The ends of a dispatched sequence, by what its handler returned: a pass
// is traced and stamps LastEscTime; a fail is traced and hands the
// sequence's bytes on to the screen as text.
void EscPass();
void EscFail(CountedString& result);

// The bytes VtFilter would take one by one without handing anything on or
// running a handler: the opening ESC [ of a control sequence and its
// parameter bytes, from the n bytes at p. Takes them the same way and
// returns how many (0 when p's first byte needs VtFilter).
int VtCollect(const uint8_t* p, int n);

void ResetVtFilter();
