// The owning module of the check's fixture: one variable of each shape.
#pragma once
#include <QByteArray>
#include <cstdint>

extern int32_t Count, Other;
extern uint8_t Cells[80];
extern QByteArray Queue;
extern const int Fixed;  // never written: not a variable of the check

struct Pen {
  int width = 1;
  int colour = 0;
};
extern Pen CurrentPen;

struct Hooks {
  void (*Beep)(int hz) = nullptr;
};
extern Hooks Table;

class Lines {
 public:
  int Size() const { return n_; }
  void Append(int line) { n_ += line; }

 private:
  int n_ = 0;
};
extern Lines Kept;

namespace inner {
extern bool Flag;
}

void SetCount(int32_t n);
void Bump(int32_t& counter);  // the owner's: it may change what it is given
