// Serial port link on Windows, on the Win32 communications calls directly:
// each opening step is the call it is named after, so a failure shows that
// call's GetLastError code and FormatMessage text. Reads never wait
// (ReadIntervalTimeout MAXDWORD): ReadFile returns at once with what the
// driver holds, which the housekeeping tick collects. The same interface as
// the Linux backend (SerialLink.cpp); CMake builds one of the two.
#include "link/SerialLink.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Window.h"
#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/NetworkLink.h"
#include "link/Reconnect.h"
#include "screen/Ring.h"

#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

void* SerialHandle = nullptr;
bool SerialReadGuard = false;
bool SerialWriteGuard = false;
QString SerialFaultStep;
int SerialFaultCount = 0;
int SerialFaultCode = 0;

const char* const SerialUsbAdvice =
    "\r\rIf you are using a USB to serial bridge,     \rplease check that the USB cable has not      \rbeen unplugged.";

namespace {

int AskOnStandardError(const QString& text) {
  std::fprintf(stderr, "vantrel: %s\n", qPrintable(QString(text).replace('\r', ' ')));
  return SerialAbort;
}

void ErrorOnStandardError(const QString& text) { ShowMessageNow(text, MsgError); }

int AskSerialStep(const QString& text) {
  return Window.AskAbortRetryIgnore ? Window.AskAbortRetryIgnore(text) : AskOnStandardError(text);
}

void ShowSerialError(const QString& text) {
  if (Window.SerialError) Window.SerialError(text);
  else ErrorOnStandardError(text);
}

HANDLE Port = INVALID_HANDLE_VALUE;
// The driver's buffers: what arrives between two housekeeping ticks waits there.
constexpr DWORD DriverBufferBytes = 32768;
// A write returns after this long with what the driver took; the rest
// waits in OutQueue (flow control, not a failure) and goes out at the next
// poll. Short, as the write runs on the window's thread.
constexpr DWORD WriteTimeoutMs = 20;
// Bytes for the device that it has not taken yet; bounded by SerialQueueLimit.
QByteArray OutQueue;
// The open link's name and settings, kept for its reconnection.
QString OpenName, OpenSettings;
uint32_t OpenBaud = 0;
// Probes the awaited device while ReconnectWaiting; made on first use.
QTimer* RetryTimer = nullptr;

QString FailedText(const char* call, int code) {
  return QStringLiteral("Serial I/O error: %1 failed  (%2)").arg(QLatin1String(call)).arg(code) +
         QLatin1String(SerialUsbAdvice);
}

void ClosePort() {
  SerialHandle = nullptr;
  OutQueue.clear();
  if (Port == INVALID_HANDLE_VALUE) return;
  CloseHandle(Port);
  Port = INVALID_HANDLE_VALUE;
}

QString PortKeyName(const QString& portName);

// Whether the system knows the device name now: QueryDosDevice, which opens
// nothing (an open only to look would drop DTR).
bool DevicePresent(const QString& portName) {
  const QString name = PortKeyName(portName);
  wchar_t target[1024];
  return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(name.utf16()), target, 1024) != 0;
}

// Waits for the device of OpenName: the retry timer, and the window's
// device-change message in between.
void StartWaiting(const QString& entry) {
  ReconnectBegin(OpenName, OpenSettings, OpenBaud, entry);
  if (!RetryTimer) {
    RetryTimer = new QTimer;
    RetryTimer->setInterval(ReconnectRetryMs);
    QObject::connect(RetryTimer, &QTimer::timeout, RetryTimer, SerialReconnectTick);
  }
  RetryTimer->start();
}

// The link has just been lost, its port closed. With "reconnect
// automatically" the device is waited for, without a box; else the message.
void LinkLost(const QString& message) {
  if (AutoReconnect && !OpenName.isEmpty()) StartWaiting(QString());
  else QueueMessage(message, MsgError);
}

void Fail(const char* call, int code) {
  LinkState = LinkOffline;
  ClosePort();
  LinkLost(FailedText(call, code));
}

// The injected failure of the test seam, if it names this step.
bool FaultAt(const char* step, int& code) {
  if (SerialFaultCount == 0 || SerialFaultStep != QLatin1String(step)) return false;
  if (SerialFaultCount > 0) --SerialFaultCount;
  if (SerialFaultCode < 0) throw std::runtime_error("injected");
  code = SerialFaultCode;
  return true;
}

int LastError() { return int(GetLastError()); }

// Hands the driver what it takes now, stamping LastTxTime for each write of
// at least one byte. False (with the code) on a real write failure.
bool PushOut(int& code) {
  while (!OutQueue.isEmpty()) {
    DWORD written = 0;
    if (!WriteFile(Port, OutQueue.constData(), DWORD(OutQueue.size()), &written, nullptr)) {
      code = LastError();
      return false;
    }
    if (written == 0) break;  // the time-out ran out: the device is full
    OutQueue.remove(0, written);
    LastTxTime = MsClock();
  }
  return true;
}

// The driver reports an overrun (the UART's or its own buffer's) as a flag
// that ClearCommError reads and clears: one loss per flagged look.
void CheckOverruns() {
  DWORD errors = 0;
  if (!ClearCommError(Port, &errors, nullptr)) return;
  if (errors & (CE_OVERRUN | CE_RXOVER)) CountLoss(DriverOverruns, 1);
}

bool CreateFileStep(const QString& path, int& code) {
  Port = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                     OPEN_EXISTING, 0, nullptr);
  if (Port == INVALID_HANDLE_VALUE) {
    code = LastError();
    return false;
  }
  if (GetFileType(Port) != FILE_TYPE_CHAR) {
    ClosePort();
    code = ERROR_INVALID_HANDLE;
    return false;
  }
  return true;
}

bool SetupCommStep(int& code) {
  if (SetupComm(Port, DriverBufferBytes, DriverBufferBytes)) return true;
  code = LastError();
  return false;
}

// BuildCommDCB checks the settings text the Windows way; of its record the
// baud reaches the port: the link always runs 8N1 without flow control,
// with DTR and RTS down until the user raises them.
bool BuildCommDcbStep(const QString& settings, DCB& dcb, int& code) {
  dcb = DCB{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(Port, &dcb)) {
    code = LastError();
    return false;
  }
  if (!BuildCommDCBW(reinterpret_cast<const wchar_t*>(settings.utf16()), &dcb)) {
    code = LastError();
    return false;
  }
  return true;
}

bool SetCommStateStep(DCB dcb, int& code) {
  if (dcb.BaudRate == 0) {
    code = ERROR_INVALID_PARAMETER;
    return false;
  }
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = dcb.fInX = FALSE;
  dcb.fErrorChar = dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  if (SetCommState(Port, &dcb)) return true;
  code = LastError();
  return false;
}

bool SetCommTimeoutsStep(int& code) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;  // with both totals 0: return at once with what is there
  t.WriteTotalTimeoutConstant = WriteTimeoutMs;
  if (SetCommTimeouts(Port, &t)) return true;
  code = LastError();
  return false;
}

QString PortKeyName(const QString& portName) {
  QString name = portName.left(80);
  if (name.startsWith(QLatin1String("\\\\.\\"))) name = name.mid(4);
  return name;
}

}  // namespace

QString SerialDevicePath(const QString& portName) {
  const QString name = portName.left(80);
  // COM1 to COM9 are names of the DOS device space; from COM10 on only the
  // device path opens them.
  static const QRegularExpression highCom(QStringLiteral("^COM([1-9][0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (highCom.match(name).hasMatch()) return QStringLiteral("\\\\.\\") + name;
  return name;
}

QString SystemErrorText(int code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  QString text = n && buffer ? QString::fromWCharArray(buffer, int(n)) : QStringLiteral("Unknown error %1").arg(code);
  if (buffer) LocalFree(buffer);
  text = text.left(256);
  while (!text.isEmpty() && (text.back() == '.' || text.back() < '!')) text.chop(1);
  return text;
}

// Device files have no owning group on Windows.
QString SerialGroupAdvice(const QString&) { return {}; }

QString SerialStepFailureText(const QString& step, int code, const QString&) {
  return QStringLiteral("Serial I/O error: %1 failed\r(%2)  \"%3\"").arg(step).arg(code).arg(SystemErrorText(code));
}

QStringList WindowsSerialPortNames() {
  QStringList names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    DWORD nameLength = 256;
    wchar_t data[256];
    DWORD dataBytes = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc =
        RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    data[dataBytes / sizeof(wchar_t)] = 0;
    const QString port = QString::fromWCharArray(data).trimmed();
    if (!port.isEmpty() && !names.contains(port, Qt::CaseInsensitive)) names << port;
  }
  RegCloseKey(key);
  return names;
}

namespace {

// quiet: a reconnection, which shows no box and asks nothing; any failure
// ends it and is tried again later. True when the link is up.
bool OpenPort(const QString& portName, const QString& settings, bool quiet) {
  LinkState = LinkOffline;
  ClosePort();
  const QString path = SerialDevicePath(portName);
  DCB dcb{};
  const char* step = "CreateFile";
  // One step with its box: true to go on (done or ignored), false to end.
  auto run = [&](const char* name, auto&& work) {
    step = name;
    for (;;) {
      int code = 0;
      if (!FaultAt(name, code) && work(code)) return true;
      if (quiet) return false;
      const int answer = AskSerialStep(SerialStepFailureText(QLatin1String(name), code, path));
      // The box ran an event loop: another link may have come up.
      if (LinkState != LinkOffline || !SerialHandle) return false;
      if (answer == SerialRetry) continue;
      return answer == SerialIgnore;
    }
  };
  try {
    int code = 0;
    if (FaultAt("CreateFile", code) || !CreateFileStep(path, code)) {
      ClosePort();
      if (!quiet) ShowSerialError(SerialStepFailureText(QStringLiteral("CreateFile"), code, path));
      return false;
    }
    SerialHandle = Port;
    const bool done = run("SetupComm", [](int& c) { return SetupCommStep(c); }) &&
                      run("BuildCommDCB", [&](int& c) { return BuildCommDcbStep(settings, dcb, c); }) &&
                      run("SetCommState", [&](int& c) { return SetCommStateStep(dcb, c); }) &&
                      run("SetCommTimeouts", [](int& c) { return SetCommTimeoutsStep(c); });
    if (!done || !SerialHandle) {
      ClosePort();
      return false;
    }
  } catch (...) {
    ClosePort();
    if (!quiet) ShowSerialError(QStringLiteral("Serial I/O error: %1 exception").arg(QLatin1String(step)));
    return false;
  }
  PurgeComm(Port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  LinkOpened();
  CheckOverruns();          // a flag left from before belongs to no one
  DropUnreadSocketBytes();  // a new link: what an old host left unread is not this host's
  SerialPortName = OpenName = portName;
  SerialBaud = OpenBaud = dcb.BaudRate;
  OpenSettings = settings;
  LinkState = LinkSerial;
  return true;
}

bool OpenInProgress = false;

}  // namespace

void SerialOpen(const QString& portName, const QString& settings) {
  if (OpenInProgress) return;  // a box of an open in progress runs its own event loop
  // A link chosen while a device is awaited ends the wait.
  ReconnectEnd();
  OpenInProgress = true;
  OpenPort(portName, settings, false);
  OpenInProgress = false;
}

void SerialWaitFor(const QString& portName, const QString& settings, uint32_t baud, const QString& entry) {
  OpenName = portName;
  OpenSettings = settings;
  OpenBaud = baud;
  StartWaiting(entry);
}

void SerialReconnectTick() {
  if (!ReconnectWaiting || LinkState != LinkOffline) {
    // Another link came up, or the wait was ended.
    ReconnectEnd();
    if (RetryTimer) RetryTimer->stop();
    return;
  }
  if (OpenInProgress) return;
  if (ReconnectStep(MsClock(), DevicePresent(ReconnectPort)) != ReconnectOpen) return;
  OpenInProgress = true;
  const bool up = OpenPort(ReconnectPort, ReconnectSettings, true);
  OpenInProgress = false;
  if (!up) {
    ReconnectOpenFailed(MsClock());
    return;
  }
  if (RetryTimer) RetryTimer->stop();
  const QString entry = ReconnectOpened();
  if (!entry.isEmpty()) RememberSerialEntry(entry);
}

bool SerialRead(CountedString& buffer) {
  if (SerialReadGuard || LinkState != LinkSerial || !SerialHandle) return false;
  SerialReadGuard = true;
  bool got = false;
  DWORD n = 0;
  // No more than the ring has room for: the rest waits in the driver.
  const DWORD want = DWORD(qMin(255, ReceiveRoom()));
  if (want == 0) {
    SerialReadGuard = false;
    return false;
  }
  if (!ReadFile(Port, buffer.bytes, want, &n, nullptr)) {
    Fail("ReadFile", LastError());
  } else if (n > 0) {
    buffer.len = uint8_t(n);
    LastRxTime = MsClock();
    got = true;
  }
  SerialReadGuard = false;
  return got;
}

bool SerialWrite(const QByteArray& bytes) {
  if (SerialWriteGuard || LinkState != LinkSerial || !SerialHandle) return false;
  if (bytes.isEmpty()) return true;  // nothing to send: nothing happens, nothing is stamped
  // Refused, not failed: the device has not taken what waits. One write is
  // always accepted onto an empty queue, whatever its size.
  if (!OutQueue.isEmpty() && OutQueue.size() + bytes.size() > SerialQueueLimit) return false;
  SerialWriteGuard = true;
  OutQueue += bytes;
  int code = 0;
  const bool ok = PushOut(code);
  SerialWriteGuard = false;
  if (!ok) Fail("WriteFile", code);
  return ok;
}

qsizetype SerialQueued() { return OutQueue.size(); }

void SerialClose() {
  LinkState = LinkOffline;
  ClosePort();
  ReconnectEnd();
}

void SerialPoll() {
  if (LinkState != LinkSerial || !SerialHandle) return;
  CheckOverruns();
  if (!OutQueue.isEmpty() && !SerialWriteGuard) {
    int code = 0;
    if (!PushOut(code)) {
      Fail("WriteFile", code);
      return;
    }
  }
  CountedString chunk;
  while (LinkState == LinkSerial && SerialRead(chunk))
    ReceivedFromHost(reinterpret_cast<const char*>(chunk.bytes), chunk.len);
}

void SerialSetLine(int line, bool raised) {
  if (!SerialHandle) return;
  if (line == 0) EscapeCommFunction(Port, raised ? SETDTR : CLRDTR);
  else if (line == 1) EscapeCommFunction(Port, raised ? SETRTS : CLRRTS);
}

void SerialSetBreak(bool on) {
  if (!SerialHandle) return;
  if (on) SetCommBreak(Port);
  else ClearCommBreak(Port);
}

// After a device-change message: the port is gone when its handle no longer
// answers, or when the system's list of ports no longer names it. Nothing is
// opened, so DTR stays where it is.
void SerialWatchTick() {
  // While a device is awaited, a device change is the moment to look.
  if (ReconnectWaiting && LinkState == LinkOffline) {
    SerialReconnectTick();
    return;
  }
  if (LinkState != LinkSerial || !SerialHandle) return;
  DWORD errors = 0;
  COMSTAT status{};
  const bool gone = !ClearCommError(Port, &errors, &status) || !DevicePresent(SerialPortName);
  if (!gone) return;
  LinkState = LinkOffline;
  ClosePort();
  LinkLost(QStringLiteral("Serial I/O error: Unable to Locate Device") + QLatin1String(SerialUsbAdvice));
}

void ResetSerialLink() {
  ClosePort();
  SerialReadGuard = SerialWriteGuard = false;
  SerialFaultStep.clear();
  SerialFaultCount = 0;
  SerialFaultCode = 0;
  OpenName.clear();
  OpenSettings.clear();
  OpenBaud = 0;
  if (RetryTimer) RetryTimer->stop();
}
