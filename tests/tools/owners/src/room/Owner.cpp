// The owner writes its own variables in every way.
#include "room/Owner.h"

#include <cstring>

int32_t Count = 0, Other = 0;
uint8_t Cells[80];
QByteArray Queue;
const int Fixed = 3;
Pen CurrentPen;
Hooks Table;
Lines Kept;
namespace inner {
bool Flag = false;
}

void Bump(int32_t& counter) { ++counter; }

void SetCount(int32_t n) {
  Count = n;
  ++Other;
  Cells[0] = 1;
  std::memset(Cells, 0, sizeof Cells);
  Queue.clear();
  CurrentPen.width = 2;
  Kept.Append(1);
  inner::Flag = true;
}
