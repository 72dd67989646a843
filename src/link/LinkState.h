// The link as the rest of the terminal sees it: the state, the time stamps,
// the one way out (SendToHost) and the one way in (ReceivedFromHost). The
// serial and network rooms live in the link library (QtSerialPort,
// QtNetwork); the core reaches them only through LinkHooks, which
// InstallLinks() fills, so the core runs headless without them.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

enum : int32_t { LinkOffline = 0, LinkSerial = 2, LinkNetwork = 4 };
extern int32_t LinkState;
extern int64_t LastRxTime, LastTxTime, ConnectTime;
// The link rooms say what happened through these; LinkState and the stamps
// are written here only.
void SetLinkState(int32_t state);
void StampReceived();  // bytes came in: LastRxTime is now
void StampSent();      // bytes went out: LastTxTime is now
// Every time stamp (LastEscTime too) at now: a session's start, a connection attempt.
void StampAllTimes(int64_t now);

// Of the open link, for the caption, the title and paste pacing. The serial
// room sets the first two when a port comes up, the network room the other
// two; the housekeeping tick clears them when the link has gone.
extern QString SerialPortName;
extern uint32_t SerialBaud;
extern QString NetworkHost;
extern int32_t NetworkPort;
void SetSerialLinkName(const QString& portName, uint32_t baud);
void ForgetSerialLinkName();  // the link has gone
void SetNetworkLinkName(const QString& host, int32_t port);

// Milliseconds of break held; -1 when no break runs. The break hot key sets
// it to 0, the housekeeping tick's break step counts it up.
extern int32_t BreakTimer;
inline void StartBreak() { BreakTimer = 0; }
inline void AdvanceBreak(int32_t ms) { BreakTimer += ms; }
inline void EndBreak() { BreakTimer = -1; }

// Data lost on the current connection, for the status row, the information
// box and the extended log; cleared by LinkOpened. RingDropped: received
// bytes that found the ring full. DriverOverruns: overruns the serial driver
// counted since the port opened. RepliesDropped: bytes for the host dropped
// because it had not taken what was already queued.
extern int64_t RingDropped, DriverOverruns, RepliesDropped;
int64_t LostTotal();
// Adds n lost bytes to one of the counts above; a loss of received bytes
// also marks the gap in the extended log at this point of the stream
// (LogLossMarker). Dropped replies leave no gap in what was received.
void CountLoss(int64_t& counter, int64_t n);

// A link has just come up: stamps the times and starts the loss counts anew.
void LinkOpened();

// The connection asked for on the command line: 0 none, 1 serial (/S),
// 2 network (/N), and its entry. Consumed by the connect command.
extern int32_t AutoConnect;
extern QString AutoConnectTarget;
void SetAutoConnect(int32_t mode, const QString& target);
void ClearAutoConnect();  // taken by the connect command: the target stays

// The link rooms as the core calls them. An unset entry does nothing (a
// writer that is unset drops the bytes), so tests and tools install only
// what they need.
struct LinkHooks {
  bool (*SerialWrite)(const QByteArray& bytes) = nullptr;  // while LinkState is serial
  bool (*SocketWrite)(const QByteArray& bytes) = nullptr;  // while LinkState is network
  void (*NetworkWatchdog)() = nullptr;                     // housekeeping: a network link that is no longer active
  void (*SerialPoll)() = nullptr;   // housekeeping, drain: what the port received, as far as the ring has room
  void (*NetworkPoll)() = nullptr;  // housekeeping, drain: socket bytes left waiting for ring room
  // Esc: ends the wait for a network connection; false when none runs
  // (unset: false).
  bool (*CancelConnectWait)() = nullptr;
  void (*SetBreak)(bool on) = nullptr;               // break signal on the open serial port
  void (*SetLine)(int line, bool raised) = nullptr;  // 0 DTR, 1 RTS on the open serial port
  // The open serial port's modem lines (ModemDtr ... ModemRi of
  // link/ModemLines.h), or -1 when the port cannot report them.
  int (*ModemLines)() = nullptr;
  // New speed, framing and flow control for the open serial port, without
  // closing it (a settings text as SerialOpen takes); false when refused.
  bool (*SerialReconfigure)(const QString& settings) = nullptr;
  void (*Connect)(bool fromMenu) = nullptr;  // the CONNECT command
  // The connect command's own reach: the system's serial port names (unset:
  // none), opening and closing a port or a socket (each close sets LinkState
  // to offline first).
  QStringList (*PortNames)() = nullptr;
  void (*SerialOpen)(const QString& portName, const QString& settings) = nullptr;
  void (*SocketOpen)(const QString& host, int port) = nullptr;
  void (*SerialClose)() = nullptr;
  void (*SocketClose)() = nullptr;
  void (*Disconnect)() = nullptr;  // LinkState to offline, then the port or socket closed
  void (*ResetRooms)() = nullptr;  // the link rooms' own state to start-up values
};
extern LinkHooks Links;
// Puts a filled table in place (InstallLinks; tests set entries directly).
void SetLinkHooks(const LinkHooks& hooks);

// Who sends. The terminal's own bytes (keys, mouse reports, replies) are
// dropped while a paste or a file transfer runs, and what the link refuses
// because the host has not taken what waits is counted in RepliesDropped.
// A paste's characters and a transfer's blocks are the only bytes that pass
// while they run; they are not counted, as each sends again what the link
// refused (the paste at its next tick, the transfer on its time-out).
enum class Sender { Terminal, Paste, Transfer };

// The one way out: sends by LinkState (nothing while offline). An empty
// string does nothing. True when the link took the bytes.
bool SendToHost(const QByteArray& bytes, Sender from = Sender::Terminal);

// The way in for both readers: LastRxTime is stamped and the block goes
// through IntakeBlock (services/Intake.h: a running transfer's bytes to the
// transfer, the rest into the ring and, with extended logging on, into the
// log as received). What finds the ring full is dropped and counted in
// RingDropped (a marker in the extended log after the kept part);
// Window.RingFilled then asks for a drain.
void ReceivedFromHost(const char* data, int size);

// Ring bytes still free: a reader that must lose nothing takes no more.
int ReceiveRoom();

// Takes the link down (through Links.Disconnect), as shutdown and
// DISCONNECT do, and ends a wait for a lost device; nothing else happens
// while offline.
void CloseLink();

void ResetLinkState();
