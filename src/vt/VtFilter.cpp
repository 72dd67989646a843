#include "vt/VtFilter.h"

#include "app/MsClock.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"

#include <cstring>

bool EscActive = false;
CountedString EscBuffer;
int64_t LastEscTime = 0;

// A sequence is cut off when it reaches this many bytes (opening ESC included).
static constexpr int EscLimit = 251;

static inline bool IsParamByte(uint8_t b) { return (b >= '0' && b <= '9') || b == ';' || b == '?'; }

// The trace line of the sequence being ended: the mark and every byte after
// the opening ESC, exactly as received.
static void TraceSequence(const char (&mark)[12]) {
  if (!TraceVisible) return;   // the only cost while the window is hidden
  AddTraceLine(mark, 11, reinterpret_cast<const char*>(EscBuffer.bytes) + 1, EscBuffer.len > 0 ? EscBuffer.len - 1 : 0);
}

void EscPass() {
  TraceSequence("PASS: <ESC>");
  EscBuffer.clear();
  EscActive = false;
  LastEscTime = RecentMsClock();  // the drain's latest reading: fresh enough for its half-second uses
}

void EscFail(CountedString& result) {
  TraceSequence("FAIL: <ESC>");
  result.assign(EscBuffer.bytes, EscBuffer.len);
  EscBuffer.clear();
  EscActive = false;
}

void VtFilter(uint8_t byte, CountedString& result) {
  if (byte == 0x1B) EscActive = true;
  if (!EscActive) {
    result.set(byte);
    return;
  }
  result.clear();
  EscBuffer.append(byte);   // never full here: the sequence ends at EscLimit bytes
  const int len = EscBuffer.len;
  if (len == 1) return;
  if (len == EscLimit) {
    EscFail(result);
    return;
  }
  if (EscBuffer.bytes[1] == '[') {
    if (len == 2 || IsParamByte(byte)) return;
    // The parameter text stays in EscBuffer's storage until the handler is done
    // with it: ending a sequence only resets the length.
    const QByteArray params = QByteArray::fromRawData(reinterpret_cast<const char*>(EscBuffer.bytes) + 2, len - 3);
    DispatchControlSequence(byte, params, result);
    return;
  }
  DispatchTwoByteSequence(byte, result);
}

// Parsing works on raw ranges so that the handlers can walk a field list in
// one pass; the QByteArray entry points below wrap them.
bool ParseDecimal(const char* p, int n, int32_t& value) {
  if (n <= 0) return false;
  int64_t v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = p[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return false;
  }
  value = int32_t(v);
  return true;
}

std::optional<int32_t> SingleParam(const QByteArray& text) {
  if (text.isEmpty()) return 0;
  int32_t v = 0;
  if (!ParseDecimal(text.constData(), int(text.size()), v)) return std::nullopt;
  return v;
}

int CountParams(const QByteArray& text) {
  if (text.isEmpty()) return 0;
  int fields = 1;
  for (const char c : text) {
    if (c == ';') ++fields;
    else if (c < '0' || c > '9') return -1;
  }
  return fields;
}

int32_t ParamValue(const QByteArray& text, int n) {
  if (n < 1) return 0;
  const char* p = text.constData();
  const int size = int(text.size());
  int start = 0;
  for (int field = 1; field < n; ++field) {
    const void* semi = std::memchr(p + start, ';', size - start);
    if (!semi) return 0;
    start = int(static_cast<const char*>(semi) - p) + 1;
  }
  const void* semi = std::memchr(p + start, ';', size - start);
  const int end = semi ? int(static_cast<const char*>(semi) - p) : size;
  int32_t v = 0;
  return ParseDecimal(p + start, end - start, v) ? v : 0;
}

void ResetVtFilter() {
  EscActive = false;
  EscBuffer.clear();
  LastEscTime = 0;
}
