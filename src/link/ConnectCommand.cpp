#include "link/ConnectCommand.h"

void Item1Click(bool) {}
QString ReadPortList() { return QString(); }
bool ValidSerialEntry(const QString&) { return false; }
void StartUpConnection() {}

void ResetConnectCommand() {}
