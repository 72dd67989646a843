#include "input/Mouse.h"

int32_t MouseCol = -1, MouseRow = -1;

void ResetMouse() { MouseCol = MouseRow = -1; }
