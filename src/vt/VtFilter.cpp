#include "vt/VtFilter.h"

#include "app/MsClock.h"
#include "vt/EscSet.h"
#include "vt/Trace.h"

#include <algorithm>

bool EscActive = false;
CountedString EscBuffer;
int64_t LastEscTime = 0;

// A sequence is cut off when it reaches this many bytes (opening ESC included).
static constexpr int EscLimit = 251;

// The parameters of a control sequence, converted as their bytes arrive: a
// list of plain numbers is handed to its handler without a second look at
// the text. Anything else (a '?', a field beyond INT32_MAX, more fields
// than kept here) goes the way of the text.
namespace {
constexpr int FieldsKept = 16;
int32_t Fields[FieldsKept];
int FieldsDone = 0;      // fields ended by ';'
int64_t FieldValue = 0;  // the field being read
bool FieldsPlain = true;

void StartFields() {
  FieldsDone = 0;
  FieldValue = 0;
  FieldsPlain = true;
}
}  // namespace

// The trace line of the sequence being ended: the mark and every byte after
// the opening ESC, exactly as received.
static void TraceSequence(const char (&mark)[12]) {
  if (!TraceVisible) return;  // the only cost while the window is hidden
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
  // Parameter bytes are taken as a run of one.
  if (EscBuffer.len >= 2 && EscBuffer.bytes[1] == '[' && VtCollect(&byte, 1) == 1) return;
  EscBuffer.append(byte);  // never full here: the sequence ends at EscLimit bytes
  const int len = EscBuffer.len;
  if (len == 1) return;
  if (len == EscLimit) {
    EscFail(result);
    return;
  }
  if (EscBuffer.bytes[1] == '[') {
    if (len == 2) {
      StartFields();
      return;
    }
    // The parameter text stays in EscBuffer's storage until the handler is done
    // with it: ending a sequence only resets the length.
    const QByteArray params = QByteArray::fromRawData(reinterpret_cast<const char*>(EscBuffer.bytes) + 2, len - 3);
    bool passed;
    if (FieldsPlain && FieldsDone < FieldsKept) {
      Fields[FieldsDone] = int32_t(FieldValue);
      passed = DispatchControlFields(byte, Fields, FieldsDone + 1, params);
    } else {
      passed = DispatchControlSequence(byte, params);
    }
    if (passed) EscPass();
    else EscFail(result);
    return;
  }
  if (DispatchTwoByteSequence(byte)) EscPass();
  else EscFail(result);
}

int VtCollect(const uint8_t* p, int n) {
  int i = 0;
  if (!EscActive) {
    if (n < 2 || p[0] != 0x1B || p[1] != '[') return 0;
    EscActive = true;
    EscBuffer.bytes[0] = 0x1B;
    EscBuffer.bytes[1] = '[';
    EscBuffer.len = 2;
    StartFields();
    i = 2;
  } else if (EscBuffer.len < 2 || EscBuffer.bytes[1] != '[') {
    return 0;
  }
  // A byte that brings the sequence to EscLimit cuts it off: VtFilter's.
  const int end = std::min(n, i + (EscLimit - 1 - EscBuffer.len));
  uint8_t* out = EscBuffer.bytes + EscBuffer.len;
  const int from = i;
  bool plain = FieldsPlain;
  int64_t value = FieldValue;
  for (; i < end; ++i) {
    const uint8_t b = p[i];
    if (unsigned(b - '0') <= 9u) {
      if (plain && (value = value * 10 + (b - '0')) > INT32_MAX) plain = false;
    } else if (b == ';') {
      if (FieldsDone < FieldsKept) Fields[FieldsDone] = int32_t(value);
      else plain = false;
      ++FieldsDone;
      value = 0;
    } else if (b == '?') {
      plain = false;
    } else {
      break;
    }
    *out++ = b;
  }
  EscBuffer.len = uint8_t(EscBuffer.len + (i - from));
  FieldsPlain = plain;
  FieldValue = value;
  return i;
}

void ResetVtFilter() {
  EscActive = false;
  EscBuffer.clear();
  LastEscTime = 0;
}
