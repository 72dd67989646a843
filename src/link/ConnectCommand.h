// The CONNECT and DISCONNECT commands without their dialog: the remembered
// entries, the entry syntax, the command line's start-up connection. The
// dialog (TForm3) and the input box are the window's (Window.ConnectDialog,
// Window.InputBox); the ports and the opening and closing are the link
// rooms' (Links).
//
// Entries: serial "<port>:<baud>" with optional ":<framing>:<flow>"
// (link/LineSettings.h), network "<host>:<port>" or
// "[<IPv6 address>]:<port>"; otherwise only the first colon counts. A port is a name of the system's list (ttyUSB0) or the
// absolute path of a character device (/dev/serial/by-id/...).
#pragma once
#include <QString>
#include <QStringList>

// The command: connects when offline (asking with the dialog unless a preset
// applies), disconnects when online. fromMenu: clicked in the menu (the
// hot key and the start-up trigger pass false). The rest of the terminal
// runs it as ConnectCommand (services/Commands.h), through Links.Connect.
//
// While a device is awaited (link/Reconnect.h) CONNECT opens the dialog as
// offline, and a link chosen there ends the wait; the hot key ends it as
// DISCONNECT does. A /S entry whose device is missing is waited for with
// "reconnect automatically" on, and named in an error box with it off.
void RunConnectCommand(bool fromMenu);
// The serial entry that has just opened, stored as the last link.
void RememberSerialEntry(const QString& entry);
// The box of a /S device that is not there.
QString MissingDeviceText(const QString& port);
// The serial ports of this machine, sorted without regard to case, each
// name followed by CR LF.
QString ReadPortList();
bool ValidSerialEntry(const QString& entry);

// The ports the dialog offers: the system's list, and also `wanted` when it
// is a device path that list lacks (a pty, a by-id link), so a remembered
// or given path stays choosable. Sorted like ReadPortList.
QStringList DialogPortList(const QString& wanted);

// The first colon's split of an entry; false when there is no colon.
bool SplitEntry(const QString& entry, QString& head, QString& rest);
// A network entry's split: "[addr]:port" for an address with colons (IPv6),
// else the first colon's.
bool SplitNetworkEntry(const QString& entry, QString& host, QString& port);
// A decimal integer: optional sign and digits only, within 32 bits.
bool DecimalInt(const QString& text, int& value);

// The system's serial port names in any order (QSerialPortInfo), behind
// Links.PortNames.
QStringList AvailablePortNames();

// The line settings (link/LineSettings.h) each side of the dialog offers,
// 0 serial and 1 network, while the command runs; the dialog hands its
// groups' choices back with ChooseLineSettings.
struct LineSettings;
LineSettings OfferedLineSettings(int side);
void ChooseLineSettings(int side, const LineSettings& settings);

// The command keeps no state of its own between runs beyond the offered
// line settings (AutoConnect is the core's).
void ResetConnectCommand();
