// Serial port link on Windows, on the Win32 communications calls directly:
// each opening step is the call it is named after, so a failure shows that
// call's GetLastError code and FormatMessage text. Reads never wait
// (ReadIntervalTimeout MAXDWORD): ReadFile returns at once with what the
// driver holds, which the housekeeping tick collects. The backend of
// link/SerialCommon.h, as the Linux one (SerialLink.cpp) is; CMake builds
// one of the two.
#include "link/SerialCommon.h"

#include "app/MsClock.h"
#include "link/LinkState.h"
#include "link/ModemLines.h"

#include <QRegularExpression>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

void* SerialHandle = nullptr;

namespace {

HANDLE Port = INVALID_HANDLE_VALUE;
// The driver's buffers: what arrives between two housekeeping ticks waits there.
constexpr DWORD DriverBufferBytes = 32768;
// A write returns after this long with what the driver took; the rest
// waits in SerialOutQueue (flow control, not a failure) and goes out at the
// next poll. Short, as the write runs on the window's thread.
constexpr DWORD WriteTimeoutMs = 20;
// The record BuildCommDCB fills and SetCommState applies, of the open in
// progress or of the open port.
DCB Dcb{};
// The flow control the settings text asked for ("xon=on", "octs=on"): only
// those reach the port, whatever the driver's record held before.
bool XonXoff = false, RtsCts = false;

bool Asks(const QString& settings, const char* token) {
  return settings.toLower()
      .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)
      .contains(QLatin1String(token));
}

int LastError() { return int(GetLastError()); }

// The driver reports an overrun (the UART's or its own buffer's) as a flag
// that ClearCommError reads and clears: one loss per flagged look.
void CheckOverruns() {
  DWORD errors = 0;
  if (!ClearCommError(Port, &errors, nullptr)) return;
  if (errors & (CE_OVERRUN | CE_RXOVER)) CountLoss(DriverOverruns, 1);
}

QString PortKeyName(const QString& portName) {
  QString name = portName.left(80);
  if (name.startsWith(QLatin1String("\\\\.\\"))) name = name.mid(4);
  return name;
}

}  // namespace

void PortClose() {
  SerialHandle = nullptr;
  SerialQueueClear();
  if (Port == INVALID_HANDLE_VALUE) return;
  CloseHandle(Port);
  Port = INVALID_HANDLE_VALUE;
}

bool PortCreateFile(const QString& path, int& code) {
  Dcb = DCB{};
  Port = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                     OPEN_EXISTING, 0, nullptr);
  if (Port == INVALID_HANDLE_VALUE) {
    code = LastError();
    return false;
  }
  if (GetFileType(Port) != FILE_TYPE_CHAR) {
    PortClose();
    code = ERROR_INVALID_HANDLE;
    return false;
  }
  SerialHandle = Port;
  return true;
}

bool PortSetupComm(int& code) {
  if (SetupComm(Port, DriverBufferBytes, DriverBufferBytes)) return true;
  code = LastError();
  return false;
}

// BuildCommDCB checks the settings text the Windows way; of its record the
// baud and the framing reach the port, and the flow control the text asks
// for; DTR stays down until the user raises it, and so does RTS unless
// RTS/CTS flow control drives it.
bool PortBuildCommDcb(const QString& settings, int& code) {
  Dcb = DCB{};
  XonXoff = Asks(settings, "xon=on");
  RtsCts = Asks(settings, "octs=on");
  Dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(Port, &Dcb)) {
    code = LastError();
    return false;
  }
  if (!BuildCommDCBW(reinterpret_cast<const wchar_t*>(settings.utf16()), &Dcb)) {
    code = LastError();
    return false;
  }
  return true;
}

bool PortSetCommState(int& code) {
  if (Dcb.BaudRate == 0) {
    code = ERROR_INVALID_PARAMETER;
    return false;
  }
  DCB dcb = Dcb;
  dcb.fBinary = TRUE;
  dcb.fParity = Dcb.Parity != NOPARITY;
  dcb.fOutxCtsFlow = RtsCts;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = dcb.fInX = XonXoff;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.XonLim = DriverBufferBytes / 4;
  dcb.XoffLim = DriverBufferBytes / 4;
  dcb.fErrorChar = dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
  if (SetCommState(Port, &dcb)) return true;
  code = LastError();
  return false;
}

bool PortSetCommTimeouts(int& code) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;  // with both totals 0: return at once with what is there
  t.WriteTotalTimeoutConstant = WriteTimeoutMs;
  if (SetCommTimeouts(Port, &t)) return true;
  code = LastError();
  return false;
}

uint32_t PortBaud() { return Dcb.BaudRate; }

void PortOpened(const QString&) {
  PurgeComm(Port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  CheckOverruns();  // a flag left from before belongs to no one
}

int PortRead(uint8_t* bytes, int most, int& code) {
  DWORD n = 0;
  if (ReadFile(Port, bytes, DWORD(most), &n, nullptr)) return int(n);
  code = LastError();
  return -1;
}

// What the time-out leaves waits for the next poll.
bool PortPushOut(int& code) {
  while (!SerialOutQueue.isEmpty()) {
    DWORD written = 0;
    if (!WriteFile(Port, SerialOutQueue.constData(), DWORD(SerialOutQueue.size()), &written, nullptr)) {
      code = LastError();
      return false;
    }
    if (written == 0) break;  // the time-out ran out: the device is full
    SerialQueueTaken(written);
    StampSent();
  }
  return true;
}

// Whether the system knows the device name now: QueryDosDevice, which opens
// nothing.
bool PortPresent(const QString& portName) {
  const QString name = PortKeyName(portName);
  wchar_t target[1024];
  return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(name.utf16()), target, 1024) != 0;
}

// After a device-change message: the port is gone when its handle no longer
// answers, or when the system's list of ports no longer names it. Nothing is
// opened, so DTR stays where it is.
bool PortGone() {
  if (!SerialHandle) return false;
  DWORD errors = 0;
  COMSTAT status{};
  return !ClearCommError(Port, &errors, &status) || !PortPresent(SerialPortName);
}

// No watch: the window's device-change message (SerialWatchTick) and the
// retry timer look for the device.
void PortAwait(const QString&) {}

QString PortSystemText(int code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const QString text =
      n && buffer ? QString::fromWCharArray(buffer, int(n)) : QStringLiteral("Unknown error %1").arg(code);
  if (buffer) LocalFree(buffer);
  return text;
}

void PortReset() {}

QString SerialDevicePath(const QString& portName) {
  const QString name = portName.left(80);
  // COM1 to COM9 are names of the DOS device space; from COM10 on only the
  // device path opens them.
  static const QRegularExpression highCom(QStringLiteral("^COM([1-9][0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (highCom.match(name).hasMatch()) return QStringLiteral("\\\\.\\") + name;
  return name;
}

// Device files have no owning group on Windows.
QString SerialGroupAdvice(const QString&) { return {}; }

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

void SerialPoll() {
  if (LinkState != LinkSerial || !SerialHandle) return;
  CheckOverruns();
  if (!SerialOutQueue.isEmpty() && !SerialWriteGuard) {
    int code = 0;
    if (!PortPushOut(code)) {
      SerialFail("WriteFile", code);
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

// GetCommModemStatus gives the inputs; DTR and RTS cannot be read back, so
// they are shown as set.
int SerialModemLines() {
  if (!SerialHandle) return -1;
  DWORD status = 0;
  if (!GetCommModemStatus(Port, &status)) return -1;
  return (status & MS_CTS_ON ? ModemCts : 0) | (status & MS_DSR_ON ? ModemDsr : 0) |
         (status & MS_RLSD_ON ? ModemDcd : 0) | (status & MS_RING_ON ? ModemRi : 0);
}

bool SerialReconfigure(const QString& settings) {
  if (!SerialHandle) return false;
  const DCB before = Dcb;
  const bool xon = XonXoff, cts = RtsCts;
  int code = 0;
  if (PortBuildCommDcb(settings, code) && PortSetCommState(code)) {
    SetSerialLinkName(SerialPortName, Dcb.BaudRate);
    return true;
  }
  Dcb = before;
  XonXoff = xon;
  RtsCts = cts;
  return false;
}
