// Placeholder until the trace lands.
#include "vt/Trace.h"

bool TraceVisible = false;
int32_t TraceCounter = 0;
std::deque<QByteArray> TraceLines;
uint64_t TraceGeneration = 0;

void AddTraceLine(const QByteArray&) {}
QString TraceStatusText() { return QString(); }
void TraceClearList() {}
void TraceInsertBlankLine() {}
QByteArray TraceAllText() { return QByteArray(); }
void ResetTrace() { TraceVisible = false; TraceCounter = 0; TraceLines.clear(); ++TraceGeneration; }
