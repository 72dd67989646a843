// The CONNECT and DISCONNECT commands without their dialog: the remembered
// entries, the entry syntax, the command line's start-up connection. The
// dialog (TForm3) reaches it through hooks.
#pragma once

void ResetConnectCommand();
