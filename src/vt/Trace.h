// Command trace: the numbered PASS/FAIL lines of the trace window and its
// status text. The window (Form2) only shows this model.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>

extern bool TraceVisible;  // Form2 is shown
// The trace window says when it is shown or hidden: lines are made only
// while it is shown.
void TraceWindowShown(bool shown);
extern int32_t TraceCounter;
extern std::deque<QByteArray> TraceLines;  // at most 1001 lines after an append
extern uint64_t TraceGeneration;           // bumped on every change of TraceLines
// Position of TraceLines.front() in the sequence of all lines ever added
// (trimmed and cleared lines count), so a view can follow the list by
// dropping and appending instead of rebuilding.
extern uint64_t TraceFirstLine;

constexpr int TraceKeepLines = 1000;  // lines kept before an append

// Does nothing while the window is hidden.
void AddTraceLine(const QByteArray& text);
// The same for a text in two pieces (a mark and the bytes of a sequence),
// without building it first.
void AddTraceLine(const char* mark, int markLen, const char* bytes, int len);
QString TraceStatusText();
void TraceClearList();        // "clear command list"
void TraceInsertBlankLine();  // "insert blank line"
QByteArray TraceAllText();    // lines joined by CR LF

void ResetTrace();
