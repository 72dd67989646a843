#include "link/LinkState.h"

#include "app/MsClock.h"
#include "app/Window.h"
#include "input/Paste.h"
#include "link/ModemLines.h"
#include "link/Reconnect.h"
#include "screen/Ring.h"
#include "services/Intake.h"
#include "services/LogFile.h"
#include "services/XmodemTransfer.h"
#include "vt/VtFilter.h"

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

void SetLinkHooks(const LinkHooks& hooks) { Links = hooks; }
int64_t RingDropped = 0, DriverOverruns = 0, RepliesDropped = 0;

int64_t LostTotal() { return RingDropped + DriverOverruns + RepliesDropped; }

void CountLoss(int64_t& counter, int64_t n) {
  if (n <= 0) return;
  counter += n;
  if (&counter != &RepliesDropped && LoggingOn && ExtendedLog) LogLossMarker(n);
}

void SetLinkState(int32_t state) { LinkState = state; }
void StampReceived() { LastRxTime = MsClock(); }
void StampSent() { LastTxTime = MsClock(); }

void StampAllTimes(int64_t now) {
  LastRxTime = LastTxTime = ConnectTime = now;
  StampEscTime(now);
}

void SetSerialLinkName(const QString& portName, uint32_t baud) {
  SerialPortName = portName;
  SerialBaud = baud;
}

void ForgetSerialLinkName() {
  SerialPortName.clear();
  SerialBaud = 0;
}

void SetNetworkLinkName(const QString& host, int32_t port) {
  NetworkHost = host;
  NetworkPort = port;
}

void SetAutoConnect(int32_t mode, const QString& target) {
  AutoConnect = mode;
  AutoConnectTarget = target;
}

void ClearAutoConnect() { AutoConnect = 0; }

void LinkOpened() {
  StampAllTimes(MsClock());
  RingDropped = DriverOverruns = RepliesDropped = 0;
  ModemPortOpened();
}

bool SendToHost(const QByteArray& bytes, Sender from) {
  if (bytes.isEmpty()) return true;
  if (from == Sender::Terminal && (PasteInProgress() || TransferRunning())) return false;
  const int32_t state = LinkState;
  auto w = state == LinkSerial ? Links.SerialWrite : state == LinkNetwork ? Links.SocketWrite : nullptr;
  const bool taken = w && w(bytes);
  // Refused with the link still up: the host has not taken what was queued.
  if (w && !taken && LinkState == state && from == Sender::Terminal) CountLoss(RepliesDropped, bytes.size());
  return taken;
}

void ReceivedFromHost(const char* data, int size) {
  if (size <= 0) return;
  LastRxTime = MsClock();
  // The services come between the link and the screen: a running transfer
  // takes its blocks, the extended log records what the screen gets. They
  // are reached from here through this one call, so that the link's way in
  // depends on services/ at one place only.
  const IntakeResult in = IntakeBlock(data, size);
  CountLoss(RingDropped, in.dropped);
  if (in.kept > 0 && Window.RingFilled) Window.RingFilled();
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
