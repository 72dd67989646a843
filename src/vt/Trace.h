// Command trace: the numbered PASS/FAIL lines of the trace window and its
// status text. The window (Form2) only shows this model.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>

extern bool TraceVisible;              // Form2 is shown
extern int32_t TraceCounter;
extern std::deque<QByteArray> TraceLines;   // at most 1001 lines
extern uint64_t TraceGeneration;            // bumped on every change of TraceLines

void AddTraceLine(const QByteArray& text);
QString TraceStatusText();
void TraceClearList();        // "clear command list"
void TraceInsertBlankLine();  // "insert blank line"
QByteArray TraceAllText();    // lines joined by CR LF

void ResetTrace();
