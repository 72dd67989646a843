// Another module that only reads: nothing here is a write.
#include "other/Helper.h"
#include "room/Owner.h"

#include <cstring>

struct Local {
  int Count = 0;
};

int Read(Local& local, Local* p, const QByteArray& text) {
  local.Count = 4;  // a member of its own that has the name
  p->Count += 1;
  int sum = Count + Other * 2;
  if (Count == 3 || Other != 2 || Count <= 1 || Other >= 7) sum += Cells[Count];
  sum += int(Queue.size()) + (Queue.isEmpty() ? 1 : 0) + Queue.at(0);
  sum += CurrentPen.width + Kept.Size() + Fixed;
  if (Table.Beep) Table.Beep(440);  // an entry of a hook table is called, not changed
  std::memcpy(&sum, Cells, 1);      // read from, written to a local
  const Pen& pen = CurrentPen;
  for (const uint8_t c : Cells) sum += c;
  const char* chars = "Count = 1; ++Other";  // text, not code
  char c = ':';
  // Count = 5; in a comment
  sum += pen.colour + chars[0] + c + (inner::Flag ? 1 : 0) + int(text.size());
  SetCount(sum + Length(Queue));
  return sum > 1'000 ? 1 : 0;
}
