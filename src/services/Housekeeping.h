// The 15 ms housekeeping tick without its window: HousekeepingTick does the
// steps in their order and returns what the window must show.
#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <cstdint>

extern bool BlinkPhase;
extern bool PrevBlinkPhase;
extern int32_t ShownLinkState;
extern bool ShownWaiting;  // the caption shows the wait for a device
extern bool AppActive;     // the application is active; the window says so
void ApplicationActivated(bool active);

// "12.3s", "05:23" or " >1h " for an elapsed time in milliseconds.
QString ElapsedText(int64_t ms);
QString Label1Text();  // last screen char, row, column, last key
QString RingLabelText(int percent);
QColor RingLabelColour(int percent);
// The ring label's colour once the connection has lost data, whatever the
// fill: the count is in its tool tip.
extern const QColor LossColour;
QString MouseLabelText();
QString PasteLabelText();  // "[000123]": characters still to send
// Label7: "[000123] 37%" during a paste, the summary of a long one after it.
QString PasteStatusText();
QString WindowCaption();         // for the current LinkState, or the awaited device
QString ApplicationTitleText();  // likewise

// Step 1: updates BlinkPhase from the tick; returns true on a phase change
// and then sets CursorLabelVisible and clears CursorMoved.
bool BlinkStep(uint32_t tick);

// One status label as the tick leaves it. The window writes the text only
// when it changed and the colour only when recolour is set.
struct StatusLabel {
  QString text;
  bool textChanged = false;
  bool recolour = false;
  QColor colour;
  bool visible = true;
  bool retip = false;  // set the tool tip to tip
  QString tip;
};

// The slots of the status row, left to right: the window's Label1 ..
// Label8 in this order.
enum class StatusSlot : int {
  Cursor,   // Label1: last screen character, cursor, last key
  RxAge,    // Label2: time since data was received
  TxAge,    // Label3: time since data was sent
  Ring,     // Label4: receive ring use, or the loss colour
  Online,   // Label5: "online", coloured by the link
  Logging,  // Label6: "logging"
  Paste,    // Label7: characters of the paste still to send
  Mouse,    // Label8: cell under the mouse pointer
};
constexpr int StatusSlots = 8;

struct HousekeepingView {
  bool captionChanged = false;  // caption and title follow a new LinkState
  QString caption, title;
  StatusLabel labels[StatusSlots];  // by StatusSlot
  StatusLabel& label(StatusSlot s) { return labels[int(s)]; }
  const StatusLabel& label(StatusSlot s) const { return labels[int(s)]; }
  bool wideLabel1 = false;     // Label1 holds a file transfer's line and spans Label2 and Label3 too
  bool cursorVisible = false;  // the cursor block, in Panel1's pixels
  QRect cursorRect;
  bool traceStatus = false;  // refresh the trace window's status label
  bool keepFocus = false;    // give the screen panel the focus if nothing else of ours holds it
  // The modem lines' lamps (link/ModemLines.h bits): active and known lines;
  // modemChanged when they differ from the last tick's, with the tool tip.
  bool modemChanged = false;
  int modemActive = 0, modemKnown = 0;
  QString modemTip;
};

// The texts the status labels show, as the tick last wrote them, by StatusSlot.
extern QString ShownLabelText[StatusSlots];

// The whole tick: blink and network watchdog, caption, a file transfer's
// time-outs, the status row, the
// cursor mark, the trace status, serial poll, break signal, start-up
// connection, focus.
HousekeepingView HousekeepingTick();

// Step 13: the break signal's timing on the open serial port.
void BreakStep();

constexpr int HousekeepingIntervalMs = 15;
constexpr int BreakHoldMs = 200;
constexpr int StartUpConnectDelayMs = 250;

// The caption and title are written again at the next tick (the open
// link's name changed, such as its baud).
void RefreshCaption();

void ResetHousekeeping();
