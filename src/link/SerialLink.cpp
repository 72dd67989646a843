#include "link/SerialLink.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Window.h"
#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/NetworkLink.h"
#include "link/Reconnect.h"
#include "screen/Ring.h"
#include "vt/VtFilter.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif

QSerialPort* SerialHandle = nullptr;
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

// The one port object, reused for every open: SerialHandle points at it
// only while it is open.
QSerialPort* Port = nullptr;
QFileSystemWatcher* DeviceWatch = nullptr;
// Counts opens and closes, so a failure handled later acts only on the port
// it was found on.
uint32_t PortGeneration = 0;
// The error code of the port's latest failure, taken as QSerialPort reports it.
int PortErrno = 0;
// A write failure reported while SerialWrite runs is SerialWrite's to handle.
bool WriteFailed = false;
// Set while SerialOpen runs (its boxes run event loops).
bool OpenInProgress = false;
// The error code of a port lost while SerialOpen still configured it; 0 if none.
int OpenLostCode = 0;
// The open link's name and settings, kept for its reconnection (the
// housekeeping tick clears SerialPortName once the link is offline).
QString OpenName, OpenSettings;
uint32_t OpenBaud = 0;
// Probes the awaited device while ReconnectWaiting; made on first use.
QTimer* RetryTimer = nullptr;

// Bytes for the device that it has not taken yet. A full output buffer
// (EAGAIN) is flow control: the rest waits here and goes out when the
// device signals room. Bounded, so a far end that never reads cannot make
// it grow: SerialWrite refuses what does not fit, and the caller retries
// (a paste) or drops it (a reply, counted by SendToHost).
QByteArray OutQueue;
QSocketNotifier* WriteRoom = nullptr;  // on the open port's descriptor, enabled while OutQueue holds bytes

// The driver's overrun count when last asked, and whether it can be asked
// (a pseudo-terminal or a USB ACM device cannot).
int64_t OverrunsSeen = -1;
bool OverrunsCounted = true;

// The port-settings record that BuildCommDCB fills and SetCommState applies.
// The framing fields are checked, but the link always runs 8N1 without flow
// control; from the record only the baud reaches the port.
struct PortRecord {
  uint32_t baud = 0;
  char parity = 0;
  int dataBits = 0;
  int stopBits = 0;  // in halves: 2, 3 or 4
};

int ErrnoFor(QSerialPort::SerialPortError e) {
  switch (e) {
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    case QSerialPort::PermissionError: return EACCES;
    case QSerialPort::OpenError: return EBUSY;
    case QSerialPort::UnsupportedOperationError: return ENOTTY;
    default: return EIO;
  }
}

QString FailedText(const char* call, int code) {
  return QStringLiteral("Serial I/O error: %1 failed  (%2)").arg(QLatin1String(call)).arg(code) +
         QLatin1String(SerialUsbAdvice);
}

void ClosePort() {
  ++PortGeneration;
  SerialHandle = nullptr;
  OutQueue.clear();
  if (WriteRoom) {
    // Possibly inside its own signal: deleted once that has returned.
    WriteRoom->setEnabled(false);
    WriteRoom->deleteLater();
    WriteRoom = nullptr;
  }
  if (!Port || !Port->isOpen()) return;
  try {
    Port->close();
  } catch (...) {}
  Port->clearError();
}

void WatchDevice(const QString& path);

// Waits for the device of OpenName: the watch on its folders, and the
// retry timer.
void StartWaiting(const QString& entry) {
  ReconnectBegin(OpenName, OpenSettings, OpenBaud, entry);
  WatchDevice(SerialDevicePath(OpenName));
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
  if (!AutoReconnect || OpenName.isEmpty()) {
    QueueMessage(message, MsgError);
    return;
  }
  StartWaiting(QString());
  if (ElapsedMs(ConnectTime) < ReconnectBriefLinkMs) ReconnectHoldOff(MsClock());
}

// A read or write failure found outside SerialOpen: what the port had
// already taken off the wire still goes to the ring, then the link drops.
void FailLink(const char* call, int code) {
  if (Port && Port->isOpen()) {
    const QByteArray rest = Port->readAll();
    ReceivedFromHost(rest.constData(), int(rest.size()));
  }
  LinkState = LinkOffline;
  ClosePort();
  LinkLost(FailedText(call, code));
}

// Hands the device what it takes now, stamping LastTxTime for each write of
// at least one byte; the rest stays queued until the device has room.
// False (with the code) on a real write failure.
bool PushOut(int& code) {
  const int fd = SerialHandle ? int(SerialHandle->handle()) : -1;
  if (fd < 0) {
    code = EIO;
    return false;
  }
  while (!OutQueue.isEmpty()) {
    const ssize_t n = ::write(fd, OutQueue.constData(), size_t(OutQueue.size()));
    if (n > 0) {
      OutQueue.remove(0, n);
      LastTxTime = MsClock();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      code = n < 0 ? errno : EIO;
      return false;
    }
  }
  if (WriteRoom) WriteRoom->setEnabled(!OutQueue.isEmpty());
  return true;
}

// The device has room again: what waits goes out; a failure now is the
// link's, with the box of a failed write.
void OnWriteRoom() {
  if (LinkState != LinkSerial || !SerialHandle || SerialWriteGuard) return;
  int code = 0;
  if (PushOut(code)) return;
  LinkState = LinkOffline;
  ClosePort();
  LinkLost(FailedText("WriteFile", code));
}

// New overruns the driver counted since the last look, as lost data. Only
// real UARTs count them; other devices refuse the request once and are not
// asked again.
void CheckOverruns() {
#if defined(__linux__) && defined(TIOCGICOUNT)
  if (!OverrunsCounted || !SerialHandle) return;
  serial_icounter_struct counts{};
  if (::ioctl(int(SerialHandle->handle()), TIOCGICOUNT, &counts) != 0) {
    if (errno == ENOTTY || errno == EINVAL) OverrunsCounted = false;
    return;
  }
  const int64_t total = int64_t(counts.overrun) + int64_t(counts.buf_overrun);
  if (OverrunsSeen >= 0 && total > OverrunsSeen) CountLoss(DriverOverruns, total - OverrunsSeen);
  OverrunsSeen = total;
#endif
}

void OnPortError(QSerialPort::SerialPortError e) {
  const int code = errno;
  if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
  PortErrno = code > 0 ? code : ErrnoFor(e);
  if (e != QSerialPort::ReadError && e != QSerialPort::ResourceError && e != QSerialPort::WriteError) return;
  // A device that went away reads as end of file, which sets no error code:
  // what errno holds then is stale. A hung-up line is an I/O error.
  pollfd p{int(Port->handle()), POLLIN | POLLOUT, 0};
  if (p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) PortErrno = EIO;
  if (SerialWriteGuard) {
    WriteFailed = true;
    return;
  }
  if (!SerialHandle) return;
  // A lost device repeats its error as long as the port stays open, at full
  // speed. The port is given up now, so this acts once; the close waits
  // until QSerialPort has left its notifier.
  const char* call = e == QSerialPort::WriteError ? "WriteFile" : "ReadFile";
  const int failedCode = PortErrno;
  const uint32_t generation = PortGeneration;
  if (LinkState == LinkSerial) {
    LinkState = LinkOffline;
    QTimer::singleShot(0, Port, [call, failedCode, generation] {
      if (generation == PortGeneration) FailLink(call, failedCode);
    });
  } else if (OpenInProgress) {
    // Lost while SerialOpen shows a box: the open ends when the box does.
    SerialHandle = nullptr;
    OpenLostCode = failedCode;
    QTimer::singleShot(0, Port, [generation] {
      if (generation == PortGeneration) ClosePort();
    });
  }
}

void EnsurePort() {
  if (Port) return;
  Port = new QSerialPort;
  QObject::connect(Port, &QSerialPort::errorOccurred, Port, OnPortError);
  // Bytes go to the ring as soon as they are there, not at the next poll.
  QObject::connect(Port, &QSerialPort::readyRead, Port, SerialPoll);
}

void WatchDevice(const QString& path) {
  if (!DeviceWatch) {
    DeviceWatch = new QFileSystemWatcher;
    QObject::connect(DeviceWatch, &QFileSystemWatcher::directoryChanged, DeviceWatch, [] {
      if (Window.SerialDeviceChanged) Window.SerialDeviceChanged();
    });
  }
  if (!DeviceWatch->directories().isEmpty()) DeviceWatch->removePaths(DeviceWatch->directories());
  // The device's folder, or while it is missing the nearest folder that
  // exists (a by-id folder goes with the last USB serial device).
  QString folder = QFileInfo(path).absolutePath();
  while (!QFileInfo(folder).isDir() && folder.size() > 1) folder = QFileInfo(folder).absolutePath();
  QStringList folders{QStringLiteral("/dev"), folder};
  const QString target = QFileInfo(path).canonicalFilePath();
  if (!target.isEmpty()) folders << QFileInfo(target).absolutePath();
  folders.removeDuplicates();
  DeviceWatch->addPaths(folders);
}

// The injected failure of the test seam, if it names this step.
bool FaultAt(const char* step, int& code) {
  if (SerialFaultCount == 0 || SerialFaultStep != QLatin1String(step)) return false;
  if (SerialFaultCount > 0) --SerialFaultCount;
  if (SerialFaultCode < 0) throw std::runtime_error("injected");
  code = SerialFaultCode;
  return true;
}

bool BuildRecord(const QString& settings, PortRecord& record, int& code) {
  code = EINVAL;
  const QStringList tokens = settings.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
  for (const QString& token : tokens) {
    const qsizetype eq = token.indexOf('=');
    if (eq <= 0) return false;
    const QString key = token.left(eq).toLower();
    const QString value = token.mid(eq + 1).toLower();
    if (key == QLatin1String("baud")) {
      if (value.isEmpty() || value.size() > 10) return false;
      for (QChar c : value)
        if (c < '0' || c > '9') return false;
      const qulonglong baud = value.toULongLong();
      if (baud > 0xFFFFFFFFull) return false;
      record.baud = uint32_t(baud);
    } else if (key == QLatin1String("parity")) {
      if (value.size() != 1 || !QStringLiteral("neoms").contains(value)) return false;
      record.parity = value[0].toLatin1();
    } else if (key == QLatin1String("data")) {
      if (value.size() != 1 || value[0] < '5' || value[0] > '8') return false;
      record.dataBits = value[0].toLatin1() - '0';
    } else if (key == QLatin1String("stop")) {
      if (value == QLatin1String("1")) record.stopBits = 2;
      else if (value == QLatin1String("1.5")) record.stopBits = 3;
      else if (value == QLatin1String("2")) record.stopBits = 4;
      else return false;
    } else if (key == QLatin1String("xon") || key == QLatin1String("odsr") || key == QLatin1String("octs") ||
               key == QLatin1String("idsr") || key == QLatin1String("to")) {
      // Flow control and time-out switches are understood but the link
      // always runs without them.
      if (value != QLatin1String("on") && value != QLatin1String("off")) return false;
    } else if (key == QLatin1String("dtr")) {
      if (value != QLatin1String("on") && value != QLatin1String("off") && value != QLatin1String("hs")) return false;
    } else if (key == QLatin1String("rts")) {
      if (value != QLatin1String("on") && value != QLatin1String("off") && value != QLatin1String("hs") &&
          value != QLatin1String("tg"))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ApplyRecord(const PortRecord& record, int& code) {
  // Baud 0 would hang the line up instead of setting a speed; QSerialPort
  // takes a signed baud.
  if (record.baud == 0 || record.baud > 0x7FFFFFFFu) {
    code = EINVAL;
    return false;
  }
  PortErrno = 0;
  const bool ok = Port->setBaudRate(qint32(record.baud)) && Port->setDataBits(QSerialPort::Data8) &&
                  Port->setParity(QSerialPort::NoParity) && Port->setStopBits(QSerialPort::OneStop) &&
                  Port->setFlowControl(QSerialPort::NoFlowControl);
  if (!ok) {
    code = PortErrno ? PortErrno : ErrnoFor(Port->error());
    Port->clearError();
    return false;
  }
  // Linux raises both lines when a tty opens; they stay down until the
  // user raises them. A pseudo-terminal has no modem lines: ignored.
  Port->setDataTerminalReady(false);
  Port->setRequestToSend(false);
  Port->clearError();
  return true;
}

// CreateFile: read/write and exclusive. The descriptor opened here gives
// the true error code and stays open until QSerialPort holds the device, so
// the device is never closed in between (a last close drops DTR).
bool CreateFileStep(const QString& path, int& code) {
  const QByteArray local = QFile::encodeName(path);
  const int fd = ::open(local.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    code = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(fd);
    code = ENOTTY;
    return false;
  }
  Port->setPortName(path);
  Port->setReadBufferSize(0);
  PortErrno = 0;
  errno = 0;
  const bool ok = Port->open(QIODevice::ReadWrite);
  if (!ok) {
    code = PortErrno ? PortErrno : ErrnoFor(Port->error());
    Port->clearError();
  }
  ::close(fd);
  return ok;
}

}  // namespace

QString SerialDevicePath(const QString& portName) {
  const QString name = portName.left(80);
  return name.startsWith('/') ? name : QStringLiteral("/dev/") + name;
}

QString SystemErrorText(int code) {
  QString text = QString::fromLocal8Bit(std::strerror(code)).left(256);
  while (!text.isEmpty() && (text.back() == '.' || text.back() < '!')) text.chop(1);
  return text;
}

QString SerialGroupAdvice(const QString& devicePath) {
  struct stat st {};
  if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0 || st.st_gid == 0) return {};
  const group* g = ::getgrgid(st.st_gid);
  if (!g || !g->gr_name) return {};
  const QString name = QString::fromLocal8Bit(g->gr_name);
  return QStringLiteral("The device belongs to the group %1: sudo usermod -aG %1 $USER, then log in again.").arg(name);
}

QString SerialStepFailureText(const QString& step, int code, const QString& devicePath) {
  QString text =
      QStringLiteral("Serial I/O error: %1 failed\r(%2)  \"%3\"").arg(step).arg(code).arg(SystemErrorText(code));
  if (code == EACCES) {
    const QString advice = SerialGroupAdvice(devicePath);
    if (!advice.isEmpty()) text += QLatin1Char('\r') + advice;
  }
  return text;
}

namespace {

// quiet: a reconnection, which shows no box and asks nothing; any failure
// ends it and is tried again later. True when the link is up.
bool OpenPort(const QString& portName, const QString& settings, bool quiet) {
  LinkState = LinkOffline;
  EnsurePort();
  ClosePort();
  const QString path = SerialDevicePath(portName);
  PortRecord record;
  const char* step = "CreateFile";
  OpenLostCode = 0;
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
    if (FaultAt("CreateFile", code) || !CreateFileStep(path, code)) {
      ClosePort();
      if (!quiet) ShowSerialError(SerialStepFailureText(QStringLiteral("CreateFile"), code, path));
      return false;
    }
    SerialHandle = Port;
    const bool done = run("SetupComm",
                          [](int&) {
                            Port->setReadBufferSize(32768);
                            return true;
                          }) &&
                      run("BuildCommDCB", [&](int& c) { return BuildRecord(settings, record, c); }) &&
                      run("SetCommState", [&](int& c) { return ApplyRecord(record, c); }) &&
                      run("SetCommTimeouts", [](int&) { return true; });  // reads never wait: nothing to set
    if (!done || !SerialHandle) {
      const bool lost = !SerialHandle && OpenLostCode != 0;
      ClosePort();
      if (lost && !quiet) ShowSerialError(FailedText("ReadFile", OpenLostCode));
      return false;
    }
  } catch (...) {
    ClosePort();
    if (!quiet) ShowSerialError(QStringLiteral("Serial I/O error: %1 exception").arg(QLatin1String(step)));
    return false;
  }
  LinkOpened();
  OverrunsCounted = true;
  OverrunsSeen = -1;
  CheckOverruns();  // the count so far belongs to earlier connections
  WriteRoom = new QSocketNotifier(Port->handle(), QSocketNotifier::Write);
  WriteRoom->setEnabled(false);
  QObject::connect(WriteRoom, &QSocketNotifier::activated, WriteRoom, OnWriteRoom);
  DropUnreadSocketBytes();  // a new link: what an old host left unread is not this host's
  SerialPortName = OpenName = portName;
  SerialBaud = OpenBaud = record.baud;
  OpenSettings = settings;
  WatchDevice(path);
  LinkState = LinkSerial;
  return true;
}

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
  // stat, as the device watch does: an open only to look would drop DTR.
  const QString path = SerialDevicePath(ReconnectPort);
  struct stat st {};
  const bool present = ::stat(QFile::encodeName(path).constData(), &st) == 0;
  if (ReconnectStep(MsClock(), present) != ReconnectOpen) return;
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
  try {
    // What QSerialPort's notifier has taken from the device so far, as far
    // as the ring has room: no system call, nothing waits. What is not
    // taken stays in QSerialPort's bounded buffer and then in the driver,
    // which holds a pseudo-terminal's or a USB ACM device's sender back.
    const qint64 waiting = std::min<qint64>(SerialHandle->bytesAvailable(), ReceiveRoom());
    if (waiting > 0) {
      const qint64 n = SerialHandle->read(reinterpret_cast<char*>(buffer.bytes), qMin<qint64>(255, waiting));
      if (n < 0) {
        const int code = PortErrno ? PortErrno : EIO;
        LinkState = LinkOffline;
        ClosePort();
        LinkLost(FailedText("ReadFile", code));
      } else if (n > 0) {
        buffer.len = uint8_t(n);
        LastRxTime = MsClock();
        got = true;
      }
    }
  } catch (...) {
    LinkState = LinkOffline;
    ClosePort();
    LinkLost(QStringLiteral("Serial I/O error: ReadFile exception") + QLatin1String(SerialUsbAdvice));
    got = false;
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
  WriteFailed = false;
  int code = 0;
  bool ok = true;
  try {
    OutQueue += bytes;
    ok = PushOut(code);
  } catch (...) {
    LinkState = LinkOffline;
    ClosePort();
    LinkLost(QStringLiteral("Serial I/O error: WriteFile exception") + QLatin1String(SerialUsbAdvice));
    SerialWriteGuard = false;
    return false;
  }
  if (!ok) {
    LinkState = LinkOffline;
    ClosePort();
    LinkLost(FailedText("WriteFile", code));
  }
  SerialWriteGuard = false;
  return ok;
}

qsizetype SerialQueued() { return OutQueue.size(); }

void SerialClose() {
  LinkState = LinkOffline;
  ClosePort();
  ReconnectEnd();
}

void SerialPoll() {
  static bool polling = false;
  if (polling) return;  // the ready-read of a top-up below
  polling = true;
  CheckOverruns();
  CountedString chunk;
  for (int topUps = 0; LinkState == LinkSerial;) {
    while (LinkState == LinkSerial && SerialRead(chunk))
      ReceivedFromHost(reinterpret_cast<const char*>(chunk.bytes), chunk.len);
    // Room left and QSerialPort's buffer empty: what the driver holds is
    // fetched now (a zero wait), not at the event loop's next turn, so a
    // drain that tops the ring up is not held to one buffer per tick.
    if (!SerialHandle || ReceiveRoom() == 0 || SerialHandle->bytesAvailable() > 0 || ++topUps > 8) break;
    if (!SerialHandle->waitForReadyRead(0)) break;
  }
  polling = false;
}

void SerialSetLine(int line, bool raised) {
  if (!SerialHandle) return;
  try {
    if (line == 0) SerialHandle->setDataTerminalReady(raised);
    else if (line == 1) SerialHandle->setRequestToSend(raised);
    SerialHandle->clearError();
  } catch (...) {}
}

void SerialSetBreak(bool on) {
  if (!SerialHandle) return;
  try {
    SerialHandle->setBreakEnabled(on);
    SerialHandle->clearError();
  } catch (...) {}
}

void SerialWatchTick() {
  // While a device is awaited, a change in its folders is the moment to look.
  if (ReconnectWaiting && LinkState == LinkOffline) {
    SerialReconnectTick();
    return;
  }
  if (LinkState != LinkSerial) return;
  struct stat st {};
  const bool gone =
      ::stat(QFile::encodeName(SerialDevicePath(SerialPortName)).constData(), &st) != 0 && errno == ENOENT;
  if (!gone) return;
  LinkState = LinkOffline;
  ClosePort();
  LinkLost(QStringLiteral("Serial I/O error: Unable to Locate Device") + QLatin1String(SerialUsbAdvice));
}

void ResetSerialLink() {
  ClosePort();
  SerialReadGuard = SerialWriteGuard = false;
  WriteFailed = false;
  PortErrno = 0;
  OpenLostCode = 0;
  OverrunsSeen = -1;
  OverrunsCounted = true;
  SerialFaultStep.clear();
  SerialFaultCount = 0;
  SerialFaultCode = 0;
  OpenName.clear();
  OpenSettings.clear();
  OpenBaud = 0;
  if (RetryTimer) RetryTimer->stop();
  if (DeviceWatch && !DeviceWatch->directories().isEmpty()) DeviceWatch->removePaths(DeviceWatch->directories());
}
