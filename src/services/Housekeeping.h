// The window-free part of the 15 ms housekeeping tick: blink phase and the
// texts and colours of the status row.
#pragma once
#include <QColor>
#include <QString>
#include <cstdint>

extern bool BlinkPhase;
extern bool PrevBlinkPhase;
extern int32_t ShownLinkState;
extern bool AppActive;

// "12.3s", "05:23" or " >1h " for an elapsed time in milliseconds.
QString ElapsedText(int64_t ms);
QString Label1Text();    // last screen char, row, column, last key
QString RingLabelText(int percent);
QColor RingLabelColour(int percent);
QString MouseLabelText();
QString PasteLabelText();
QString WindowCaption();  // for the current LinkState

// Step 1: updates BlinkPhase from the tick; returns true on a phase change
// and then sets CursorLabelVisible and clears CursorMoved.
bool BlinkStep(uint32_t tick);

void ResetHousekeeping();
