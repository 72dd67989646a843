#include "vt/Trace.h"

#include "screen/TextLayer.h"
#include "vt/EscSet.h"

bool TraceVisible = false;

void TraceWindowShown(bool shown) { TraceVisible = shown; }
int32_t TraceCounter = 0;
std::deque<QByteArray> TraceLines;
uint64_t TraceGeneration = 0;
uint64_t TraceFirstLine = 0;

void AddTraceLine(const QByteArray& text) { AddTraceLine(text.constData(), int(text.size()), nullptr, 0); }

void AddTraceLine(const char* mark, int markLen, const char* bytes, int len) {
  if (!TraceVisible) return;
  // The counter wraps like the 32-bit integer it is (without undefined
  // behaviour); the shown number stays in 0..999999 even then.
  TraceCounter = int32_t(uint32_t(TraceCounter) + 1u);
  // Under a flood every new line pushes out an old one; its buffer is
  // reused, so a full list costs no allocation per line.
  QByteArray line;
  while (TraceLines.size() > size_t(TraceKeepLines)) {
    line = std::move(TraceLines.front());
    TraceLines.pop_front();
    ++TraceFirstLine;
  }
  int number = TraceCounter % 1000000;
  if (number < 0) number += 1000000;
  // "%.6d  " by hand: six digits and two blanks.
  char prefix[8] = {'0', '0', '0', '0', '0', '0', ' ', ' '};
  for (int i = 5; i >= 0 && number > 0; --i, number /= 10) prefix[i] = char('0' + number % 10);
  line.resize(0);
  line.reserve(8 + markLen + len);
  line.append(prefix, 8);
  line.append(mark, markLen);
  if (len > 0) line.append(bytes, len);
  TraceLines.push_back(std::move(line));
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
  TraceLines.clear();
  ++TraceGeneration;
}
