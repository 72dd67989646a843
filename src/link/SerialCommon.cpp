// The serial room's platform-neutral part (link/SerialCommon.h): both
// platforms build it beside their backend.
#include "link/SerialCommon.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Window.h"
#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/NetworkLink.h"
#include "link/Reconnect.h"
#include "screen/Ring.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

bool SerialReadGuard = false;
bool SerialWriteGuard = false;
QString SerialFaultStep;
int SerialFaultCount = 0;
int SerialFaultCode = 0;
QByteArray SerialOutQueue;
bool SerialOpenInProgress = false;
int SerialOpenLostCode = 0;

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

// The open link's name and settings, kept for its reconnection (the
// housekeeping tick clears SerialPortName once the link is offline).
QString OpenName, OpenSettings;
uint32_t OpenBaud = 0;
// Probes the awaited device while ReconnectWaiting; made on first use.
QTimer* RetryTimer = nullptr;

// Waits for the device of OpenName: the backend's watch, if it has one,
// and the retry timer.
void StartWaiting(const QString& entry) {
  ReconnectBegin(OpenName, OpenSettings, OpenBaud, entry);
  PortAwait(OpenName);
  if (!RetryTimer) {
    RetryTimer = new QTimer;
    RetryTimer->setInterval(ReconnectRetryMs);
    QObject::connect(RetryTimer, &QTimer::timeout, RetryTimer, SerialReconnectTick);
  }
  RetryTimer->start();
}

void LoseLink(const char* what) {
  SetLinkState(LinkOffline);
  PortClose();
  SerialLinkLost(QStringLiteral("Serial I/O error: ") + QLatin1String(what) + QLatin1String(SerialUsbAdvice));
}

// The injected failure of the test seam, if it names this step.
bool FaultAt(const char* step, int& code) {
  if (SerialFaultCount == 0 || SerialFaultStep != QLatin1String(step)) return false;
  if (SerialFaultCount > 0) --SerialFaultCount;
  if (SerialFaultCode < 0) throw std::runtime_error("injected");
  code = SerialFaultCode;
  return true;
}

// quiet: a reconnection, which shows no box and asks nothing; any failure
// ends it and is tried again later. True when the link is up.
bool OpenPort(const QString& portName, const QString& settings, bool quiet) {
  SetLinkState(LinkOffline);
  PortClose();
  const QString path = SerialDevicePath(portName);
  const char* step = "CreateFile";
  SerialOpenLostCode = 0;
  // One step with its box: true to go on (done or ignored), false to end.
  auto run = [&](const char* name, auto&& work) {
    step = name;
    for (;;) {
      int code = 0;
      if (!FaultAt(name, code) && work(code)) return true;
      if (quiet) return false;
      const int answer = AskSerialStep(SerialStepFailureText(QLatin1String(name), code, path));
      // The box ran an event loop: the port may have been lost, or another
      // link come up; either way this open gives way.
      if (LinkState != LinkOffline || !SerialHandle) return false;
      if (answer == SerialRetry) continue;
      return answer == SerialIgnore;
    }
  };
  try {
    int code = 0;
    if (FaultAt("CreateFile", code) || !PortCreateFile(path, code)) {
      PortClose();
      if (!quiet) ShowSerialError(SerialStepFailureText(QStringLiteral("CreateFile"), code, path));
      return false;
    }
    const bool done = run("SetupComm", PortSetupComm) &&
                      run("BuildCommDCB", [&](int& c) { return PortBuildCommDcb(settings, c); }) &&
                      run("SetCommState", PortSetCommState) && run("SetCommTimeouts", PortSetCommTimeouts);
    if (!done || !SerialHandle) {
      const bool lost = !SerialHandle && SerialOpenLostCode != 0;
      PortClose();
      if (lost && !quiet) ShowSerialError(SerialFailedText("ReadFile", SerialOpenLostCode));
      return false;
    }
  } catch (...) {
    PortClose();
    if (!quiet) ShowSerialError(QStringLiteral("Serial I/O error: %1 exception").arg(QLatin1String(step)));
    return false;
  }
  LinkOpened();
  PortOpened(path);
  DropUnreadSocketBytes();  // a new link: what an old host left unread is not this host's
  OpenName = portName;
  OpenBaud = PortBaud();
  SetSerialLinkName(OpenName, OpenBaud);
  OpenSettings = settings;
  SetLinkState(LinkSerial);
  return true;
}

}  // namespace

QString SerialFailedText(const char* call, int code) {
  return QStringLiteral("Serial I/O error: %1 failed  (%2)").arg(QLatin1String(call)).arg(code) +
         QLatin1String(SerialUsbAdvice);
}

void SerialLinkLost(const QString& message) {
  if (!AutoReconnect || OpenName.isEmpty()) {
    QueueMessage(message, MsgError);
    return;
  }
  StartWaiting(QString());
  if (ElapsedMs(ConnectTime) < ReconnectBriefLinkMs) ReconnectHoldOff(MsClock());
}

void SerialFail(const char* call, int code) {
  SetLinkState(LinkOffline);
  PortClose();
  SerialLinkLost(SerialFailedText(call, code));
}

QString SystemErrorText(int code) {
  QString text = PortSystemText(code).left(256);
  while (!text.isEmpty() && (text.back() == '.' || text.back() < '!')) text.chop(1);
  return text;
}

QString SerialStepFailureText(const QString& step, int code, const QString& devicePath) {
  QString text =
      QStringLiteral("Serial I/O error: %1 failed\r(%2)  \"%3\"").arg(step).arg(code).arg(SystemErrorText(code));
#ifndef Q_OS_WIN
  // Windows codes are not errno values, and its devices have no group.
  if (code == EACCES) {
    const QString advice = SerialGroupAdvice(devicePath);
    if (!advice.isEmpty()) text += QLatin1Char('\r') + advice;
  }
#else
  Q_UNUSED(devicePath);
#endif
  return text;
}

void SerialOpen(const QString& portName, const QString& settings) {
  if (SerialOpenInProgress) return;  // a box of an open in progress runs its own event loop
  // A link chosen while a device is awaited ends the wait.
  ReconnectEnd();
  SerialOpenInProgress = true;
  OpenPort(portName, settings, false);
  SerialOpenInProgress = false;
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
  if (SerialOpenInProgress) return;
  if (ReconnectStep(MsClock(), PortPresent(ReconnectPort)) != ReconnectOpen) return;
  SerialOpenInProgress = true;
  const bool up = OpenPort(ReconnectPort, ReconnectSettings, true);
  SerialOpenInProgress = false;
  if (!up) {
    ReconnectOpenFailed(MsClock());
    return;
  }
  if (RetryTimer) RetryTimer->stop();
  const QString entry = ReconnectOpened();
  if (!entry.isEmpty()) RememberSerialEntry(entry);
}

int SerialReadBlock(uint8_t* bytes, int capacity) {
  if (SerialReadGuard || LinkState != LinkSerial || !SerialHandle) return 0;
  SerialReadGuard = true;
  int got = 0;
  try {
    // No more than the ring has room for: the rest waits in the driver,
    // which holds the sender back.
    const int most = std::min(capacity, ReceiveRoom());
    int code = 0;
    const int n = most > 0 ? PortRead(bytes, most, code) : 0;
    if (n < 0) {
      SerialFail("ReadFile", code);
      got = -1;
    } else if (n > 0) {
      StampReceived();
      got = n;
    }
  } catch (...) {
    LoseLink("ReadFile exception");
    got = -1;
  }
  SerialReadGuard = false;
  return got;
}

bool SerialRead(CountedString& buffer) {
  const int n = SerialReadBlock(buffer.bytes, 255);
  if (n > 0) buffer.len = uint8_t(n);
  return n > 0;
}

bool SerialWrite(const QByteArray& bytes) {
  if (SerialWriteGuard || LinkState != LinkSerial || !SerialHandle) return false;
  if (bytes.isEmpty()) return true;  // nothing to send: nothing happens, nothing is stamped
  // Refused, not failed: the device has not taken what waits. One write is
  // always accepted onto an empty queue, whatever its size.
  if (!SerialOutQueue.isEmpty() && SerialOutQueue.size() + bytes.size() > SerialQueueLimit) return false;
  SerialWriteGuard = true;
  int code = 0;
  bool ok = true;
  try {
    SerialOutQueue += bytes;
    ok = PortPushOut(code);
  } catch (...) {
    LoseLink("WriteFile exception");
    SerialWriteGuard = false;
    return false;
  }
  if (!ok) SerialFail("WriteFile", code);
  SerialWriteGuard = false;
  return ok;
}

qsizetype SerialQueued() { return SerialOutQueue.size(); }
void SerialQueueTaken(qsizetype n) { SerialOutQueue.remove(0, n); }
void SerialQueueClear() { SerialOutQueue.clear(); }

void SerialClose() {
  SetLinkState(LinkOffline);
  PortClose();
  ReconnectEnd();
}

void SerialWatchTick() {
  // While a device is awaited, a device change is the moment to look.
  if (ReconnectWaiting && LinkState == LinkOffline) {
    SerialReconnectTick();
    return;
  }
  if (LinkState != LinkSerial || !PortGone()) return;
  LoseLink("Unable to Locate Device");
}

void ResetSerialLink() {
  PortClose();
  SerialReadGuard = SerialWriteGuard = false;
  SerialOpenLostCode = 0;
  SerialFaultStep.clear();
  SerialFaultCount = 0;
  SerialFaultCode = 0;
  OpenName.clear();
  OpenSettings.clear();
  OpenBaud = 0;
  if (RetryTimer) RetryTimer->stop();
  PortReset();
}
