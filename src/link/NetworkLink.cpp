#include "link/NetworkLink.h"

int32_t Connecting = 0;
int32_t ConnectAbort = 0;

void SocketOpen(const QString&, int) {}
bool SocketWrite(const QByteArray&) { return false; }
void SocketClose() {}

void ResetNetworkLink() {
  Connecting = 0;
  ConnectAbort = 0;
}
