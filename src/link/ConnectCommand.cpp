#include "link/ConnectCommand.h"

void ResetConnectCommand() {}
