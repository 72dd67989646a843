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

// The wait's next busy cursor (shown through Window.PanelCursor): a line turning by 45 degrees, rising diagonal,
// horizontal, falling diagonal, vertical.
Qt::CursorShape NextBusyCursor(Qt::CursorShape current);

// Connects and waits (handling events) until the link is up, the attempt
// fails or times out, or ConnectAbort is set. On success LinkState is network.
// Refused while an attempt is already waiting.
void SocketOpen(const QString& host, int port);
bool SocketWrite(const QByteArray& bytes);
// LinkState to offline first, then the socket closed; errors ignored.
void SocketClose();
// The connection is established.
bool SocketActive();

// The window's key-down handler calls it for Esc: ends a waiting SocketOpen
// at once. Returns false when no attempt was waiting.
bool CancelConnectWait();

// Housekeeping, at each blink phase change: a network link whose socket is
// no longer active goes offline, with a message when it had lasted more than
// 5000 ms.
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
