#include "vt/Trace.h"

#include "screen/TextLayer.h"
#include "vt/EscSet.h"

#include <algorithm>
#include <cstring>

bool TraceVisible = false;

void TraceWindowShown(bool shown) { TraceVisible = shown; }
int32_t TraceCounter = 0;
TraceList TraceLines;
uint64_t TraceGeneration = 0;
uint64_t TraceFirstLine = 0;

void TraceList::pop_front() {
  if (++first_ == slots_.size()) first_ = 0;
  --count_;
}

QByteArray& TraceList::Append() {
  if (count_ == slots_.size()) {
    // Full: the ring grows, its lines in order from the start.
    std::vector<QByteArray> grown(std::max<size_t>(16, slots_.size() * 2));
    for (size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[Slot(i)]);
    slots_ = std::move(grown);
    first_ = 0;
  }
  ++count_;
  return slots_[Slot(count_ - 1)];
}

void TraceList::clear() {
  first_ = 0;
  count_ = 0;
}

void TraceList::release() {
  std::vector<QByteArray>().swap(slots_);
  first_ = 0;
  count_ = 0;
}

void AddTraceLine(const QByteArray& text) { AddTraceLine(text.constData(), int(text.size()), nullptr, 0); }

void AddTraceLine(const char* mark, int markLen, const char* bytes, int len) {
  if (!TraceVisible) return;
  // The counter wraps like the 32-bit integer it is (without undefined
  // behaviour); the shown number stays in 0..999999 even then.
  TraceCounter = int32_t(uint32_t(TraceCounter) + 1u);
  // Under a flood every new line pushes out an old one and is written into
  // its buffer, so a full list costs no allocation per line.
  while (TraceLines.size() > size_t(TraceKeepLines)) {
    TraceLines.pop_front();
    ++TraceFirstLine;
  }
  int number = TraceCounter % 1000000;
  if (number < 0) number += 1000000;
  QByteArray& line = TraceLines.Append();
  line.resize(8 + markLen + std::max(len, 0));  // keeps the buffer's room
  char* d = line.data();
  // "%.6d  " by hand: six digits and two blanks.
  for (int i = 5; i >= 0; --i, number /= 10) d[i] = char('0' + number % 10);
  d[6] = d[7] = ' ';
  std::memcpy(d + 8, mark, size_t(markLen));
  if (len > 0) std::memcpy(d + 8 + markLen, bytes, size_t(len));
  ++TraceGeneration;
}

static const char* MouseModeText(int32_t mode) {
  switch (mode) {
    case 0: return " mouse=off";
    case 0x0001: return " X10";
    case 0x0010: return " VT200";
    case 0x0101: return " X10+SGR";
    case 0x0110: return " VT200+SGR";
    case 0x1001: return " X10+URXVT";
    case 0x1010: return " VT200+URXVT";
    default: return " ???";
  }
}

QString TraceStatusText() {
  return QString::asprintf("FG=%.1d BG=%.1d TM=%.2d BM=%.2d", int(CurFg), int(CurBg), int(MarginTop),
                           int(MarginBottom)) +
         QLatin1String(InsertMode ? " ins" : " ovr") + QLatin1String(MouseModeText(MouseMode));
}

void TraceClearList() {
  TraceFirstLine += TraceLines.size();
  TraceLines.clear();
  ++TraceGeneration;
}

void TraceInsertBlankLine() {
  TraceLines.push_back(QByteArray(24, '_'));
  TraceLines.push_back(QByteArray());
  ++TraceGeneration;
}

QByteArray TraceAllText() {
  QByteArray all;
  for (size_t i = 0; i < TraceLines.size(); ++i) {
    if (i) all.append("\r\n", 2);
    all.append(TraceLines[i]);
  }
  return all;
}

void ResetTrace() {
  TraceVisible = false;
  TraceCounter = 0;
  // TraceFirstLine only grows, so a view never mistakes new lines for old ones.
  TraceFirstLine += TraceLines.size();
  TraceLines.release();
  ++TraceGeneration;
}
