#include "input/HotKeys.h"

void HotKeyUp(int, Qt::KeyboardModifiers) {}

void ResetHotKeys() {}
