// Serial port link: opens, reads, writes and watches a serial device, on
// QSerialPort on Linux and on Win32 calls on Windows (link/SerialCommon.h
// has how the shared part and the two backends divide it). LinkState 2
// belongs to it.
#pragma once
#include "screen/CountedString.h"

#include <QByteArray>
#include <QString>

// The open port; null from the moment it is closed, so nothing acts on a
// port that has gone.
#ifdef Q_OS_WIN
#include <QStringList>
extern void* SerialHandle;  // the port's HANDLE
// The ports the system lists (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM).
QStringList WindowsSerialPortNames();
#else
class QSerialPort;
extern QSerialPort* SerialHandle;
// Bytes the driver holds for the open port, not read yet (0 with none open).
int SerialBytesWaiting();
#endif
// Set while a SerialRead or a SerialWrite runs: a nested call returns false.
extern bool SerialReadGuard;
extern bool SerialWriteGuard;

// Opens and configures the port (a name such as ttyUSB0, or an absolute
// path of a character device) with a settings text such as
// "baud=115200 parity=n data=8 stop=1". On success LinkState is serial.
// Failures are shown at once through Window.AskAbortRetryIgnore and
// Window.SerialError.
void SerialOpen(const QString& portName, const QString& settings);
// What the port has received, up to 255 bytes and no more than the ring
// has room for; true when it read any.
bool SerialRead(CountedString& buffer);
// The same into bytes, up to capacity and the ring's room: the count, 0 for
// nothing, -1 when the read failed (the link is then dropped).
int SerialReadBlock(uint8_t* bytes, int capacity);
// Hands the bytes to the device, queueing what it cannot take yet (flow
// control, not a failure). False, with the link as it was, when the queue
// already holds bytes and these would take it past SerialQueueLimit; false,
// with the link dropped and the box queued, on a real write failure. An
// empty string does nothing. LastTxTime is stamped by each write to the
// device of at least one byte.
bool SerialWrite(const QByteArray& bytes);
constexpr qsizetype SerialQueueLimit = 4096;
// Bytes the device has not taken yet.
qsizetype SerialQueued();
// LinkState to offline first, then the port closed; errors ignored.
void SerialClose();

// Housekeeping step, the port's ready-read signal and the drain's refill:
// while the link is serial, what the port holds goes to ReceivedFromHost as
// far as the ring has room, and new overruns the driver counted are counted
// as lost (DriverOverruns).
void SerialPoll();
// Line controls and break on the open port; failures (a pseudo-terminal has
// no modem lines) are ignored, and with no port open they do nothing.
void SerialSetLine(int line, bool raised);  // 0 DTR, 1 RTS
void SerialSetBreak(bool on);
// The open port's modem lines (link/ModemLines.h bits), -1 when it cannot
// report them (a pseudo terminal) or no port is open.
int SerialModemLines();
// New baud, framing and flow control on the open port without closing it
// (a settings text as SerialOpen's); false, with the port as it was, when
// the text or the port refuses them. SerialBaud follows.
bool SerialReconfigure(const QString& settings);

// Device watch. Linux sends no device-change message; a watch on the
// device's folders calls Window.SerialDeviceChanged on every change, and the
// window restarts Timer4 there, so a burst of changes gives one probe 45 ms
// after the last. SerialWatchTick is Timer4's work once the window has
// stopped it: with the link serial, the device is probed with stat() (an
// open and close would drop DTR and reset many boards); gone means offline
// and the "Unable to Locate Device" message.
void SerialWatchTick();

// Reconnection (link/Reconnect.h has the rules). With "reconnect
// automatically" on, a lost link (a failed read or write, the device gone)
// gives no message: the device is waited for. SerialWaitFor starts such a
// wait for a device that has not been there yet (a /S entry), remembering
// entry once it opens. SerialReconnectTick is one look, run by the retry
// timer and by the device watch: stat the path and, when it is there, open
// it without boxes; a failed open is tried again on a later look.
void SerialWaitFor(const QString& portName, const QString& settings, uint32_t baud, const QString& entry);
void SerialReconnectTick();

// The answers of Window.AskAbortRetryIgnore. They have the values of
// QMessageBox::StandardButton, so the window can return what the box gave.
// Without a window the text goes to standard error and the answer is Abort.
enum SerialAnswer : int { SerialAbort = 0x00040000, SerialRetry = 0x00080000, SerialIgnore = 0x00100000 };

// The device path of a port name: the name cut to 80 characters, under
// /dev/ unless it is an absolute path.
QString SerialDevicePath(const QString& portName);
// The system's text for an error code, trailing full stops and blanks taken off.
QString SystemErrorText(int code);
// The message of a failed opening step: "Serial I/O error: <step> failed",
// CR, "(<code>)  \"<text>\"". Permission denied adds a line naming the
// group that owns the device and how to join it.
QString SerialStepFailureText(const QString& step, int code, const QString& devicePath);
// That line, or empty when the device cannot be looked at or belongs to root.
QString SerialGroupAdvice(const QString& devicePath);
// The USB advice that ends every message of a lost port.
extern const char* const SerialUsbAdvice;

// Test seam: the opening step named here fails SerialFaultCount times (a
// negative count: always) with the error code SerialFaultCode, or throws
// when that code is negative.
extern QString SerialFaultStep;
extern int SerialFaultCount;
extern int SerialFaultCode;

void ResetSerialLink();
