// The link state shared by everything that talks to the host, and the one
// way out: SendToHost.
#pragma once
#include <QByteArray>
#include <cstdint>

enum : int32_t { LinkOffline = 0, LinkSerial = 2, LinkNetwork = 4 };
extern int32_t LinkState;
extern int64_t LastRxTime, LastTxTime, ConnectTime;

// The writer of the open link. The serial and network links install
// theirs; the render tool records replies with one of its own.
using HostWriter = void (*)(const QByteArray& bytes);
extern HostWriter SerialWriter;
extern HostWriter SocketWriter;

// Sends by LinkState; dropped while offline and while a paste runs.
void SendToHost(const QByteArray& bytes);

void ResetLinkState();
