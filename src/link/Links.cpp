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

// Closes whichever link is open; each close sets LinkState to offline first.
void DisconnectLink() {
  if (LinkState == LinkSerial) SerialClose();
  if (LinkState == LinkNetwork) SocketClose();
}

}  // namespace

void InstallLinks() {
  Links.ResetRooms = ResetLinkRooms;
  Links.Disconnect = DisconnectLink;
  // Serial link.
  Links.SerialWrite = SerialWrite;
  Links.SerialPoll = SerialPoll;
  Links.SetBreak = SerialSetBreak;
  Links.SetLine = SerialSetLine;
  Links.ModemLines = SerialModemLines;
  Links.SerialReconfigure = SerialReconfigure;
  // Connect command.
  Links.Connect = [](bool fromMenu) { RunConnectCommand(fromMenu); };
  Links.PortNames = AvailablePortNames;
  Links.SerialOpen = SerialOpen;
  Links.SerialClose = SerialClose;
  Links.SocketOpen = SocketOpen;
  Links.SocketClose = SocketClose;
  // Network link.
  Links.SocketWrite = SocketWrite;
  Links.NetworkWatchdog = NetworkWatchdog;
  Links.NetworkPoll = NetworkPoll;
}
