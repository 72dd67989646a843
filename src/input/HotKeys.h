// Hot keys: the Alt and Ctrl combinations acted on at key release.
#pragma once
#include <Qt>

// A key released with exactly one of Alt and Ctrl held and no Shift; does
// the hot key's work, if the key has one. Hot keys send nothing.
void HotKeyUp(int qtKey, Qt::KeyboardModifiers modifiers);

void ResetHotKeys();
