// Serial port link: opens, reads, writes and watches a serial device through
// QSerialPort. LinkState 2 belongs to it.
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
#endif
// Set while a SerialRead or a SerialWrite runs: a nested call returns false.
extern bool SerialReadGuard;
extern bool SerialWriteGuard;

// Opens and configures the port (a name such as ttyUSB0, or an absolute
// path of a character device) with a settings text such as
// "baud=115200 parity=n data=8 stop=1". On success LinkState is serial.
// Failures are shown at once through SerialAskHook and SerialErrorHook.
void SerialOpen(const QString& portName, const QString& settings);
// What the port has received, up to 255 bytes; true when it read any.
bool SerialRead(CountedString& buffer);
bool SerialWrite(const QByteArray& bytes);
// LinkState to offline first, then the port closed; errors ignored.
void SerialClose();

// Housekeeping step: while the link is serial, every chunk the port holds
// goes to ReceivedFromHost.
void SerialPoll();
// Line controls and break on the open port; failures (a pseudo-terminal has
// no modem lines) are ignored, and with no port open they do nothing.
void SerialSetLine(int line, bool raised);  // 0 DTR, 1 RTS
void SerialSetBreak(bool on);

// Device watch. Linux sends no device-change message; a watch on the
// device's folders calls SerialDeviceChangedHook on every change, and the
// window restarts Timer4 there, so a burst of changes gives one probe 45 ms
// after the last. SerialWatchTick is Timer4's work once the window has
// stopped it: with the link serial, the device is probed with stat() (an
// open and close would drop DTR and reset many boards); gone means offline
// and the "Unable to Locate Device" message.
extern void (*SerialDeviceChangedHook)();
void SerialWatchTick();

// The immediate boxes of SerialOpen, installed by the window. The answers
// have the values of QMessageBox::StandardButton, so the window can return
// what the box gave. Without a window the text goes to standard error and
// the answer is Abort.
enum SerialAnswer : int { SerialAbort = 0x00040000, SerialRetry = 0x00080000, SerialIgnore = 0x00100000 };
using SerialAskFunction = int (*)(const QString& text);    // warning box, Abort, Retry and Ignore
using SerialErrorFunction = void (*)(const QString& text);  // error box, OK
extern SerialAskFunction SerialAskHook;
extern SerialErrorFunction SerialErrorHook;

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
