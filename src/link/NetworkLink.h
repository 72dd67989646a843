// Network link: one outgoing TCP connection through QTcpSocket. LinkState 4
// belongs to it.
#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <cstdint>

class QTcpSocket;
// The socket, made at the first attempt and kept for the whole run.
extern QTcpSocket* ClientSocket1;

extern int32_t Connecting;    // 1 while SocketOpen waits for the connection
extern int32_t ConnectAbort;  // set to 1 (Esc) to end that wait

// How long SocketOpen waits for the connection, in milliseconds.
extern int64_t SocketWaitLimitMs;
// Set when the wait ended because the application is quitting; the connect
// command then tries nothing more.
extern bool WaitEndedByQuit;

// TCP keepalive of the established socket: probes after idleS seconds of
// silence, every intervalS seconds, count unanswered ones fail the link
// (about 40 s in all).
struct KeepAliveTimes {
  int idleS = 10;
  int intervalS = 5;
  int count = 6;
};
extern KeepAliveTimes KeepAlive;

// The wait's next busy cursor (shown through Window.PanelCursor): a line turning by 45 degrees, rising diagonal,
// horizontal, falling diagonal, vertical.
Qt::CursorShape NextBusyCursor(Qt::CursorShape current);

// Connects and waits (handling events) until the link is up, the attempt
// fails or times out, or ConnectAbort is set. On success LinkState is network.
// Refused while an attempt is already waiting.
void SocketOpen(const QString& host, int port);
// Queues the bytes on the socket. False when not connected, or when bytes
// already wait for a host that is not reading and these would take them
// past SocketQueueLimit (refused; the link stays). An empty string does
// nothing and stamps nothing.
bool SocketWrite(const QByteArray& bytes);
constexpr qint64 SocketQueueLimit = 4096;
// Bytes written but not yet taken by the kernel.
qint64 SocketQueued();
// LinkState to offline first; what the socket still holds unread is
// dropped (the ring keeps what it has), then the socket closed at once with
// anything unsent; errors ignored.
void SocketClose();
// What the socket (or the hold) still has of an earlier host, dropped; the
// other link's open calls it too.
void DropUnreadSocketBytes();
// The connection is established.
bool SocketActive();

// The window's key-down handler calls it for Esc: ends a waiting SocketOpen
// at once. Returns false when no attempt was waiting.
bool CancelConnectWait();

// Housekeeping, at each blink phase change: a network link whose socket is
// no longer active, and whose received bytes have all gone to the ring,
// goes offline, with a message when it had lasted more than 5000 ms.
void NetworkWatchdog();
// Housekeeping, every tick: socket bytes that were left waiting for ring room.
void NetworkPoll();

// The socket's error signal (the error event). A peer that closes or resets
// is left to the watchdog.
void ClientSocket1Error(QAbstractSocket::SocketError error, const QString& socketText);

// The error event's parts.
// Kinds: 0 general, 1 send, 2 receive, 3 connect.
enum NetworkErrorKind : int { NetGeneral = 0, NetSend = 1, NetReceive = 2, NetConnect = 3 };
int SocketErrorKind(QAbstractSocket::SocketError error, bool attempt, bool sending);
// The errno matching a socket error and the socket's text for it, with the
// system's text for that code; false when none matches.
bool SocketErrorCode(QAbstractSocket::SocketError error, const QString& socketText, int& code, QString& text);
// The whole message: kind text, code, system text and, on an established
// link (withTimings), the three timings.
QString NetworkErrorMessage(int kind, int code, const QString& systemText, bool withTimings);
// "connected for ...\rlast RxD was ... ago\rlast TxD was ... ago"
QString ConnectionTimings();

void ResetNetworkLink();
