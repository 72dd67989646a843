#include "gfx/GfxFilter.h"

#include "gfx/DleCommands.h"
#include "gfx/GfxState.h"
#include "screen/TextLayer.h"
#include "vt/Trace.h"

#include <QByteArray>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

bool DleActive = false;
CountedString DleBuffer;
bool SkipNextLF = false;

namespace {

constexpr uint8_t DLE = 0x10, CR = 0x0D, LF = 0x0A;
constexpr int MaxCommandBytes = 251;

bool IsSeparator(uint8_t c) { return c <= 0x20 || c == ',' || c == ';'; }

// The locale's decimal separator as one byte of the command text, or 0
// when it cannot appear there. Read only for a number that is more than a
// sign and digits, and again only after the default locale changed.
uint8_t DecimalSeparatorByte() {
  static QLocale readFrom;
  static uint8_t separator = 0;
  static bool known = false;
  const QLocale now;
  if (known && now == readFrom) return separator;
  const QString sep = now.decimalPoint();
  separator = sep.size() != 1 || sep[0].unicode() > 0xFF ? 0 : uint8_t(sep[0].unicode());
  readFrom = now;
  known = true;
  return separator;
}

constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

// A number: optional sign, digits with an optional fraction (at least one
// digit in all), optional exponent. Truncated toward zero; values beyond
// the 32-bit range are held at its ends. A sign and digits alone, the
// usual case, are read here; anything else goes through strtod.
bool ParseNumber(const uint8_t* token, int n, int32_t& out) {
  int i = 0;
  const bool negative = n > 0 && token[0] == '-';
  if (n > 0 && (token[0] == '+' || token[0] == '-')) ++i;
  const int first = i;
  int64_t v = 0;
  while (i < n && token[i] >= '0' && token[i] <= '9') {
    v = std::min<int64_t>(v * 10 + (token[i] - '0'), int64_t(1) << 40);
    ++i;
  }
  if (i == n && i > first) {
    if (negative) v = -v;
    out = int32_t(std::clamp<int64_t>(v, Int32Min, Int32Max));
    return true;
  }
  // The same number in the C locale's notation, for strtod.
  const uint8_t decimal = DecimalSeparatorByte();
  char c[MaxCommandBytes + 2];
  int k = 0;
  i = 0;
  if (i < n && (token[i] == '+' || token[i] == '-')) c[k++] = char(token[i++]);
  int digits = 0;
  while (i < n && token[i] >= '0' && token[i] <= '9') {
    c[k++] = char(token[i++]);
    ++digits;
  }
  if (i < n && decimal && token[i] == decimal) {
    c[k++] = '.';
    ++i;
    while (i < n && token[i] >= '0' && token[i] <= '9') {
      c[k++] = char(token[i++]);
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    c[k++] = 'e';
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) c[k++] = char(token[i++]);
    int expDigits = 0;
    while (i < n && token[i] >= '0' && token[i] <= '9') {
      c[k++] = char(token[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  c[k] = 0;
  const double d = std::trunc(std::strtod(c, nullptr));
  if (std::isnan(d)) return false;
  if (d >= double(Int32Max)) out = Int32Max;
  else if (d <= double(Int32Min)) out = Int32Min;
  else out = int32_t(d);
  return true;
}

// The text between the first and the last byte of DleBuffer.
QByteArray TraceText(const char* mark) {
  QByteArray t(mark);
  if (DleBuffer.len >= 2) t.append(reinterpret_cast<const char*>(DleBuffer.bytes + 1), DleBuffer.len - 2);
  return t;
}

void EndCommand() {
  DleBuffer.clear();
  DleActive = false;
}

// Parses the complete command in DleBuffer where it lies; false when it
// cannot be carried out. Runs of separators part the fields; the word ends
// at the first separator or sign, and a sign stays with the first number.
bool ParseAndRun() {
  const uint8_t* const b = DleBuffer.bytes;
  const int n = DleBuffer.len;
  int i = 0;
  while (i < n && IsSeparator(b[i])) ++i;
  if (i == n) return false;
  const int wordStart = i;
  while (i < n && !IsSeparator(b[i]) && b[i] != '-' && b[i] != '+') ++i;
  const int wordLen = i - wordStart;

  const DleCommand* cmd = FindDleCommand(b + wordStart, wordLen);
  if (!cmd) return false;

  int32_t numbers[DleMaxNumbers] = {};
  for (int k = 0; k < cmd->count; ++k) {
    while (i < n && IsSeparator(b[i])) ++i;
    if (i >= n) return false;
    const int start = i;
    while (i < n && !IsSeparator(b[i])) ++i;
    if (!ParseNumber(b + start, i - start, numbers[k])) return false;
  }
  RunDleCommand(*cmd, numbers);
  return true;
}

}  // namespace

void GfxFilter(uint8_t byte, CountedString& result) {
  if (SkipNextLF && byte == LF) {
    SkipNextLF = false;
    result.clear();
    return;
  }
  if (byte == DLE) DleActive = true;
  if (!DleActive) {
    result.set(byte);
    return;
  }
  result.clear();
  DleBuffer.append(byte);
  if (DleBuffer.len >= MaxCommandBytes) {
    DleFail(result);
    return;
  }
  if (byte != CR) return;
  if (ParseAndRun()) DlePass();
  else DleFail(result);
}

void DlePass() {
  if (TraceVisible) AddTraceLine(TraceText("PASS: <DLE>"));
  if (!GfxVisible) {
    SetGfxVisible(true);
    MarkScreenChanged();
  }
  EndCommand();
  SkipNextLF = true;
}

void DleFail(CountedString& result) {
  if (TraceVisible) AddTraceLine(TraceText("FAIL: <DLE>"));
  result.assign(DleBuffer.bytes, DleBuffer.len);
  EndCommand();
}

void ResetGfxFilter() {
  DleActive = false;
  DleBuffer.clear();
  SkipNextLF = false;
}
