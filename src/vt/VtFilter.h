// Escape sequence interpreter: the first stage of the drain. Collects ESC
// sequences across reads and ticks and dispatches complete ones.
#pragma once
#include "screen/CountedString.h"
#include <QByteArray>
#include <cstdint>
#include <optional>

extern bool EscActive;
extern CountedString EscBuffer;   // the sequence so far, opening ESC included
extern int64_t LastEscTime;       // MsClock stamp of the last accepted sequence

void VtFilter(uint8_t byte, CountedString& result);
void EscPass();
void EscFail(CountedString& result);

std::optional<int32_t> SingleParam(const QByteArray& text);
int CountParams(const QByteArray& text);
int32_t ParamValue(const QByteArray& text, int n);

void ResetVtFilter();
