#include "link/LinkState.h"

#include "input/Paste.h"

int32_t LinkState = LinkOffline;
int64_t LastRxTime = 0, LastTxTime = 0, ConnectTime = 0;
HostWriter SerialWriter = nullptr;
HostWriter SocketWriter = nullptr;

void SendToHost(const QByteArray& bytes) {
  if (PasteInProgress()) return;
  HostWriter w = LinkState == LinkSerial ? SerialWriter : LinkState == LinkNetwork ? SocketWriter : nullptr;
  if (w) w(bytes);
}

void ResetLinkState() {
  LinkState = LinkOffline;
  LastRxTime = LastTxTime = ConnectTime = 0;
}
