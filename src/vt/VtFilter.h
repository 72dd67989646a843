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

// Whole text a number 0..2147483647 (leading zeros allowed); empty gives 0.
std::optional<int32_t> SingleParam(const QByteArray& text);
// Fields of a list of numbers: 0 for an empty text, -1 when it holds "?".
int CountParams(const QByteArray& text);
// The n-th field (from 1); empty, missing or unconvertible fields give 0.
int32_t ParamValue(const QByteArray& text, int n);

// All-digit text of n > 0 bytes that fits a signed 32-bit integer.
bool ParseDecimal(const char* p, int n, int32_t& value);

void ResetVtFilter();
