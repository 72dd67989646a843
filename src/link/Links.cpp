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
  Links.Connect = [](bool fromMenu) { Item1Click(fromMenu); };
}
