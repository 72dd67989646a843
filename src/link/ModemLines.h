// The serial port's modem lines as the status row shows them: DTR and RTS
// (what Alt+1..4 set), CTS, DSR, DCD and RI, read on the housekeeping tick;
// and the status row's short note of what a line hot key did.
#pragma once
#include <QString>
#include <cstdint>

enum : int { ModemDtr = 1, ModemRts = 2, ModemCts = 4, ModemDsr = 8, ModemDcd = 16, ModemRi = 32 };
constexpr int ModemAll = 63;
// In what Links.ModemLines returns: DTR and RTS were read from the port (not
// every backend can read its outputs back; then they show as set).
constexpr int ModemOutputsRead = 64;

// Lines active, and lines whose state is known: a port that cannot report
// (a pseudo terminal) leaves CTS, DSR, DCD and RI unknown, and DTR and RTS
// known only as they were set. Both 0 while no serial link is up.
extern int ModemActive;
extern int ModemKnown;

// The housekeeping step: reads the lines through Links.ModemLines while the
// link is serial; true when what the status row shows has changed.
bool ModemLinesStep();
// The serial room has just opened a port (both outputs lowered) or set a
// line: what DTR and RTS were asked to be.
void ModemOutputsSet(int lines, bool raised);
void ModemPortOpened();

// "DTR on  RTS off  CTS ?  DSR ?  DCD ?  RI ?" (? unknown), for the tool tip
// and the information box.
QString ModemLinesText();

// A few words in the status row for a moment (the paste label's place while
// no paste shows): what a line hot key did.
void ShowStatusNote(const QString& text);
QString StatusNote();  // empty once its time is over
constexpr int StatusNoteMs = 2000;

void ResetModemLines();
