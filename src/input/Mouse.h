// Mouse reporting state.
#pragma once
#include <cstdint>

extern int32_t MouseCol, MouseRow;   // cell under the pointer, -1 before the first event

void ResetMouse();
