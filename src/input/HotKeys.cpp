#include "input/HotKeys.h"

void ResetHotKeys() {}
