// Escape sequence interpreter: the first stage of the drain. Collects ESC
// sequences across reads and ticks and dispatches complete ones.
#pragma once
#include "screen/CountedString.h"
#include <QByteArray>
#include <cstdint>

extern bool EscActive;
extern CountedString EscBuffer;  // the sequence so far, opening ESC included
extern int64_t LastEscTime;      // MsClock stamp of the last accepted sequence

void VtFilter(uint8_t byte, CountedString& result);
// The ends of a dispatched sequence, by what its handler returned: a pass
// is traced and stamps LastEscTime; a fail is traced and hands the
// sequence's bytes on to the screen as text.
void EscPass();
void EscFail(CountedString& result);

void ResetVtFilter();
