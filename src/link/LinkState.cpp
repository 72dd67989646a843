#include "link/LinkState.h"

#include "app/MsClock.h"
#include "app/Window.h"
#include "input/Paste.h"
#include "link/ModemLines.h"
#include "link/Reconnect.h"
#include "screen/Ring.h"
#include "services/LogFile.h"
#include "services/Xmodem.h"
#include "vt/VtFilter.h"

#include <algorithm>

int32_t LinkState = LinkOffline;
int64_t LastRxTime = 0, LastTxTime = 0, ConnectTime = 0;
QString SerialPortName;
uint32_t SerialBaud = 0;
QString NetworkHost;
int32_t NetworkPort = 0;
int32_t BreakTimer = -1;
int32_t AutoConnect = 0;
QString AutoConnectTarget;
LinkHooks Links;
int64_t RingDropped = 0, DriverOverruns = 0, RepliesDropped = 0;

int64_t LostTotal() { return RingDropped + DriverOverruns + RepliesDropped; }

void CountLoss(int64_t& counter, int64_t n) {
  if (n <= 0) return;
  counter += n;
  if (&counter != &RepliesDropped && LoggingOn && ExtendedLog) LogLossMarker(n);
}

void LinkOpened() {
  LastRxTime = LastTxTime = LastEscTime = ConnectTime = MsClock();
  RingDropped = DriverOverruns = RepliesDropped = 0;
  ModemPortOpened();
}

void SendToHost(const QByteArray& bytes) {
  if (bytes.isEmpty() || PasteInProgress() || TransferRunning()) return;
  const int32_t state = LinkState;
  auto w = state == LinkSerial ? Links.SerialWrite : state == LinkNetwork ? Links.SocketWrite : nullptr;
  // Refused with the link still up: the host has not taken what was queued.
  if (w && !w(bytes) && LinkState == state) CountLoss(RepliesDropped, bytes.size());
}

void ReceivedFromHost(const char* data, int size) {
  if (size <= 0) return;
  LastRxTime = MsClock();
  // A transfer's bytes are its own, not the screen's; the extended log
  // leaves them out too, so that its replay draws what the screen showed.
  const int taken = TransferFeed(data, size);
  data += taken;
  size -= taken;
  if (size <= 0) return;
  const int kept = std::min(size, ReceiveRoom());
  RingPutBytes(reinterpret_cast<const uint8_t*>(data), kept);
  LogArrival(kept);
  // The log holds what reached the screen, then the gap where it lies.
  if (LoggingOn && ExtendedLog && kept > 0) LogBlock(QByteArray::fromRawData(data, kept));
  CountLoss(RingDropped, size - kept);
  if (kept > 0 && Window.RingFilled) Window.RingFilled();
}

int ReceiveRoom() { return RingSize - 1 - RingUsed(); }

void CloseLink() {
  // Shutdown and DISCONNECT end a wait for a lost device as well.
  ReconnectEnd();
  if (LinkState == LinkOffline) return;
  if (Links.Disconnect) Links.Disconnect();
  LinkState = LinkOffline;
}

void ResetLinkState() {
  LinkState = LinkOffline;
  LastRxTime = LastTxTime = ConnectTime = 0;
  RingDropped = DriverOverruns = RepliesDropped = 0;
  SerialPortName.clear();
  SerialBaud = 0;
  NetworkHost.clear();
  NetworkPort = 0;
  BreakTimer = -1;
  AutoConnect = 0;
  AutoConnectTarget.clear();
  if (Links.ResetRooms) Links.ResetRooms();
}
