// Network link: one outgoing TCP connection through QTcpSocket. LinkState 4
// belongs to it.
#pragma once

void ResetNetworkLink();
