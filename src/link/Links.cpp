#include "link/Links.h"

#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/NetworkLink.h"
#include "link/SerialLink.h"

namespace {

void ResetLinkRooms() {
  ResetSerialLink();
  ResetNetworkLink();
  ResetConnectCommand();
}

}  // namespace

void InstallLinks() {
  Links.ResetRooms = ResetLinkRooms;
  // Network link.
  Links.SocketWrite = SocketWrite;
  Links.NetworkWatchdog = NetworkWatchdog;
  Links.NetworkPoll = NetworkPoll;
  if (!Links.Disconnect) Links.Disconnect = SocketClose;
}
