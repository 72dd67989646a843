#include "link/SerialLink.h"

void ResetSerialLink() {}
