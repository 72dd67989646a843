// Another module that writes the owner's variables: the check must report
// each line marked "reported", and no other.
#include "other/Helper.h"
#include "room/Owner.h"

#include <algorithm>
#include <cstring>
#include <utility>

static void Twice(int32_t& n) { n *= 2; }

void Write(int n) {
  Count = n;                           // reported
  Other += 2;                          // reported
  Count <<= 1;                         // reported
  ++Count;                             // reported
  Other--;                             // reported
  Cells[3] = 'x';                      // reported
  Cells[n + 1]++;                      // reported
  CurrentPen.width = 3;                // reported
  CurrentPen.colour |= 1;              // reported
  Queue.append('a');                   // reported
  Queue += "bc";                       // reported
  Kept.Append(2);                      // reported
  Table.Beep = nullptr;                // reported
  std::memset(Cells, 0, 8);            // reported
  std::fill(Cells, Cells + 4, 0);      // reported
  std::swap(n, Other);                 // reported
  int* p = &Count;                     // reported
  Pen& pen = CurrentPen;               // reported
  for (uint8_t& c : Cells) c = 0;      // reported
  auto& [width, colour] = CurrentPen;  // reported
  inner::Flag = false;                 // reported
  Other = Count = n;                   // reported
  Twice(Count);                        // reported
  Clear(Queue);                        // reported
  Bump(Other);
  *p = width + colour + pen.width;
}
