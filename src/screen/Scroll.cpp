// Placeholder until the text layer lands.
#include "screen/Scroll.h"

void ScrollRows(int, int, int, int, int) {}
void ShiftCells(int, int, int, int) {}
