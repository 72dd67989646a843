// The serial room's inside: SerialCommon.cpp holds what does not depend on
// the platform (the opening steps' frame with their boxes, the send queue,
// losing a link and the reconnection's retry timer) and calls the platform
// backend declared below, SerialLink.cpp (QSerialPort) or SerialLinkWin.cpp
// (Win32); CMake builds one of the two. Only these three files include it.
#pragma once
#include "link/SerialLink.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Bytes for the device that it has not taken yet. A full output buffer is
// flow control: the rest waits here and goes out when the device has room.
// Bounded, so a far end that never reads cannot make it grow: SerialWrite
// refuses what does not fit, and the caller retries (a paste) or drops it
// (a reply, counted by SendToHost).
extern QByteArray SerialOutQueue;
void SerialQueueTaken(qsizetype n);  // the device took the first n bytes
void SerialQueueClear();             // the port has closed
// Set while SerialOpen or a reconnection's open runs (its boxes run event loops).
extern bool SerialOpenInProgress;
// The error code of a port lost while SerialOpen still configured it; 0 if
// none. The backend sets it when it finds the loss.
extern int SerialOpenLostCode;

// "Serial I/O error: <call> failed  (<code>)" and the USB advice.
QString SerialFailedText(const char* call, int code);
// The link has just been lost, its port closed. With "reconnect
// automatically" the device is waited for, without a box; else the message.
void SerialLinkLost(const QString& message);
// A failed read or write: offline, the port closed, the link lost.
void SerialFail(const char* call, int code);

// The backend. Its port is open from a successful PortCreateFile (which
// sets SerialHandle) until PortClose.
// Closes the port if it is open; SerialHandle null and SerialOutQueue empty
// afterwards; errors ignored.
void PortClose();
// The opening steps, each named after the Win32 call it is on Windows;
// false with the system's error code when the step failed.
bool PortCreateFile(const QString& devicePath, int& code);
bool PortSetupComm(int& code);
bool PortBuildCommDcb(const QString& settings, int& code);
bool PortSetCommState(int& code);
bool PortSetCommTimeouts(int& code);
// The baud of the settings the last PortBuildCommDcb read.
uint32_t PortBaud();
// The port has opened and LinkOpened has run: what the backend sets up for
// an open link.
void PortOpened(const QString& devicePath);
// Reads what the port holds, at most `most` bytes, without waiting: the
// count (0: nothing there), or -1 with the error code.
int PortRead(uint8_t* bytes, int most, int& code);
// Hands the device what it takes now from SerialOutQueue, stamping
// LastTxTime for each write of at least one byte; false (with the code) on
// a real write failure.
bool PortPushOut(int& code);
// Whether the device of a port name is there, found without opening it (an
// open only to look would drop DTR).
bool PortPresent(const QString& portName);
// Whether the open link's device has gone.
bool PortGone();
// A device is awaited from now on: a backend that can watch for it does.
void PortAwait(const QString& portName);
// The system's text for an error code, as the system gives it.
QString PortSystemText(int code);
// The backend's own state to the start-up state (part of ResetSerialLink).
void PortReset();
