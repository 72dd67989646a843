#include "input/Keyboard.h"

uint8_t LastKeyCode = 0;

void ResetKeyboard() { LastKeyCode = 0; }
