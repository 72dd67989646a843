#include "link/NetworkLink.h"

void ResetNetworkLink() {}
