// A file that defines a variable of the owner's name: the owner's variable
// would live in the wrong file, or be hidden in this one.
#include "room/Owner.h"

static int32_t Count = 1;  // reported
int32_t Other;             // reported

int Hidden() { return Count + Other; }
