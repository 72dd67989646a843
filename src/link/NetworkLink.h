// Network link: one outgoing TCP connection through QTcpSocket. LinkState 4
// belongs to it.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

extern int32_t Connecting;    // 1 while SocketOpen waits for the connection
extern int32_t ConnectAbort;  // set to 1 (Esc) to end that wait

// Connects and waits (handling events) until the link is up, the attempt
// fails or times out, or ConnectAbort is set. On success LinkState is network.
void SocketOpen(const QString& host, int port);
bool SocketWrite(const QByteArray& bytes);
// LinkState to offline first, then the socket closed; errors ignored.
void SocketClose();

void ResetNetworkLink();
