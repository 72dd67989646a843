// Placeholder until the screen fonts land.
#include "screen/FontMenu.h"

#include "screen/Fonts.h"

bool Item4Click(int tag, QWidget*) {
  if (tag >= 1 && tag <= 10) {
    ChooseBuiltinFont(tag);
    return true;
  }
  return false;
}
