/*
 * Fills the core's hook table with the serial, network and connect functions, so the core can
 * reach a link through that table.
 */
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
  // After a serial close LinkState is offline, so the second test fails and the socket is left
  // alone.
  if (LinkState == LinkSerial) SerialClose();
  if (LinkState == LinkNetwork) SocketClose();
}

}  // namespace

void InstallLinks() {
  // Starting from a copy of the current table keeps hooks not assigned here when the whole table
  // is handed back.
  LinkHooks h = Links;
  h.ResetRooms = ResetLinkRooms;
  h.Disconnect = DisconnectLink;
  // Serial link.
  h.SerialWrite = SerialWrite;
  h.SerialPoll = SerialPoll;
  h.SetBreak = SerialSetBreak;
  h.SetLine = SerialSetLine;
  h.ModemLines = SerialModemLines;
  h.SerialReconfigure = SerialReconfigure;
  // Connect command.
  h.Connect = [](bool fromMenu) { RunConnectCommand(fromMenu); };
  h.PortNames = AvailablePortNames;
  h.SerialOpen = SerialOpen;
  h.SerialClose = SerialClose;
  h.SocketOpen = SocketOpen;
  h.SocketClose = SocketClose;
  // Network link.
  h.SocketWrite = SocketWrite;
  h.NetworkWatchdog = NetworkWatchdog;
  h.NetworkPoll = NetworkPoll;
  h.CancelConnectWait = CancelConnectWait;
  SetLinkHooks(h);
}
