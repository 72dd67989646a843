// The CONNECT and DISCONNECT commands without their dialog: the remembered
// entries, the entry syntax, the command line's start-up connection. The
// dialog (TForm3) and the input box reach it through hooks.
#pragma once
#include <QString>

// The command: connects when offline (asking with the dialog unless a preset
// applies), disconnects when online. fromMenu: clicked in the menu (the
// hot key and the start-up trigger pass false).
void Item1Click(bool fromMenu);
// The serial ports of this machine, each name followed by CR LF.
QString ReadPortList();
bool ValidSerialEntry(const QString& entry);
// Housekeeping step: the connection asked for on the command line, once,
// after 250 ms.
void StartUpConnection();

void ResetConnectCommand();
