// Escape sequence set: the handlers VtFilter dispatches to.
#pragma once
#include "screen/CountedString.h"
#include <QByteArray>
#include <cstdint>

extern int32_t MouseMode;       // low byte protocol (0x01 X10, 0x10 VT200), high byte encoding (0x01 SGR, 0x10 URXVT)
extern bool CursorEnabled;

struct SavedCursorState {
  int32_t col = -1, row = -1;
  int32_t fg = 7, bg = 0;
  uint8_t style = 0;
  bool dim = false, reverse = false;
};
extern SavedCursorState SavedCursor;

// Control sequence ESC [ params final; ends with EscPass or EscFail.
void DispatchControlSequence(uint8_t finalByte, const QByteArray& params, CountedString& result);
// Two-byte sequence ESC b.
void DispatchTwoByteSequence(uint8_t secondByte, CountedString& result);

void ResetEscSet();
