// Keyboard translation state.
#pragma once
#include <cstdint>

extern uint8_t LastKeyCode;   // last character typed

void ResetKeyboard();
