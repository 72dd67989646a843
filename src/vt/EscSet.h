// Escape sequence set: the handlers VtFilter dispatches to, and the
// conversion of their parameters. Window-free and unaware of the filter.
#pragma once
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

extern int32_t MouseMode;  // low byte protocol (0x01 X10, 0x10 VT200), high byte encoding (0x01 SGR, 0x10 URXVT)
extern bool CursorEnabled;

struct SavedCursorState {
  int32_t col = -1, row = -1;
  int32_t fg = 7, bg = 0;
  uint8_t style = 0;
  bool dim = false, reverse = false;
};
extern SavedCursorState SavedCursor;

// Control sequence ESC [ params final, and two-byte sequence ESC b: carried
// out, true, or left untouched, false (an unknown sequence, or parameters
// the handler refuses). The caller ends the sequence by the answer.
bool DispatchControlSequence(uint8_t finalByte, const QByteArray& params);
bool DispatchTwoByteSequence(uint8_t secondByte);
// DispatchControlSequence for a parameter text that is count >= 1 fields
// of digits (each may be empty, none above INT32_MAX; an empty text is one
// empty field), given also as their values: the common finals (CUP, HVP,
// ED, EL, SGR) take the values, the others the text. Same effect and answer.
bool DispatchControlFields(uint8_t finalByte, const int32_t* fields, int count, const QByteArray& params);

// The set as lists, in table order, for the host programmer's reference
// and the test that holds it to the set: the final bytes of the control
// sequences, the second bytes of the two-byte sequences, and the mode
// texts that h and l take.
QByteArray ControlSequenceFinals();
QByteArray TwoByteSequenceSeconds();
QList<QByteArray> ModeTexts();

// Parameter conversion of the handlers.
// Whole text a number 0..2147483647 (leading zeros allowed); empty gives 0.
std::optional<int32_t> SingleParam(const QByteArray& text);
// Fields of a list of numbers: 0 for an empty text, -1 when it holds "?".
int CountParams(const QByteArray& text);
// The n-th field (from 1); empty, missing or unconvertible fields give 0.
int32_t ParamValue(const QByteArray& text, int n);
// All-digit text of n > 0 bytes that fits a signed 32-bit integer.
bool ParseDecimal(const char* p, int n, int32_t& value);

// The terminal reset's part: no mouse reports, the cursor mark enabled.
// SavedCursor is not this part: see TerminalReset.
void ResetEscModes();
void SetCursorEnabled(bool on);  // ?25 h / l, and Alt+U
void ResetEscSet();
