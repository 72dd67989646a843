// The serial link on Linux: the backend of link/SerialCommon.h on
// QSerialPort for the settings and line controls, with a descriptor of its
// own for reads, the port's for writes, overrun counts and the device watch.
#include "link/SerialCommon.h"

#include "app/MsClock.h"
#include "app/Window.h"
#include "link/LinkState.h"
#include "link/ModemLines.h"
#include "screen/Ring.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif

QSerialPort* SerialHandle = nullptr;

namespace {
void ReadIntoRing(bool readiness);

// The one port object, reused for every open: SerialHandle points at it
// only while it is open.
QSerialPort* Port = nullptr;
QFileSystemWatcher* DeviceWatch = nullptr;
// Counts opens and closes, so a failure handled later acts only on the port
// it was found on.
uint32_t PortGeneration = 0;
// The error code of the port's latest failure, taken as QSerialPort reports it.
int PortErrno = 0;
// On the open port's descriptor, enabled while SerialOutQueue holds bytes
// the device would not take (EAGAIN).
QSocketNotifier* WriteRoom = nullptr;
// The reading end: a descriptor of the device opened beside QSerialPort's
// (which is opened for writing only, so it never reads ahead into a buffer
// of its own), read straight into the ring's room when it is readable.
int ReadFd = -1;
QSocketNotifier* ReadReady = nullptr;

// The driver's overrun count when last asked, and whether it can be asked
// (a pseudo-terminal or a USB ACM device cannot).
int64_t OverrunsSeen = -1;
bool OverrunsCounted = true;

// The port-settings record that BuildCommDCB fills and SetCommState applies.
// What the text leaves out is 8N1 without flow control. 1.5 stop bits and
// the DSR switches are understood but not applied (termios has neither).
struct PortRecord {
  uint32_t baud = 0;
  char parity = 'n';
  int dataBits = 8;
  int stopBits = 2;                         // in halves: 2, 3 or 4
  bool xon = false;                         // XON/XOFF both ways
  bool octs = false, rtsHandshake = false;  // RTS/CTS: both are asked for
};
PortRecord Record;  // of the open in progress, or of the open port

int ErrnoFor(QSerialPort::SerialPortError e) {
  switch (e) {
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    case QSerialPort::PermissionError: return EACCES;
    case QSerialPort::OpenError: return EBUSY;
    case QSerialPort::UnsupportedOperationError: return ENOTTY;
    default: return EIO;
  }
}

// A read or write failure found outside SerialOpen: what the port had
// already taken off the wire still goes to the ring, then the link drops.
void FailLink(const char* call, int code) {
  if (LinkState == LinkOffline && ReadFd >= 0) {
    // As a read would: what the driver still holds, as far as the ring takes it.
    static uint8_t rest[RingSize];
    const int most = ReceiveRoom();
    const ssize_t n = most > 0 ? ::read(ReadFd, rest, size_t(most)) : 0;
    if (n > 0) ReceivedFromHost(reinterpret_cast<const char*>(rest), int(n));
  }
  SerialFail(call, code);
}

// A line that hung up (a device gone, the far end of a pseudo-terminal
// closed) reads as end of file without an error code.
bool HungUp() {
  pollfd p{ReadFd, POLLIN, 0};
  return ReadFd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// The device has room again: what waits goes out; a failure now is the
// link's, with the box of a failed write.
void OnWriteRoom() {
  if (LinkState != LinkSerial || !SerialHandle || SerialWriteGuard) return;
  int code = 0;
  if (!PortPushOut(code)) SerialFail("WriteFile", code);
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

void LosePort(const char* call, int failedCode);

void OnPortError(QSerialPort::SerialPortError e) {
  const int code = errno;
  if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
  PortErrno = code > 0 ? code : ErrnoFor(e);
  if (e != QSerialPort::ReadError && e != QSerialPort::ResourceError && e != QSerialPort::WriteError) return;
  // A device that went away reads as end of file, which sets no error code:
  // what errno holds then is stale. A hung-up line is an I/O error.
  pollfd p{int(Port->handle()), POLLIN | POLLOUT, 0};
  if (p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) PortErrno = EIO;
  if (SerialWriteGuard) return;  // SerialWrite's to handle
  LosePort(e == QSerialPort::WriteError ? "WriteFile" : "ReadFile", PortErrno);
}

// A lost device repeats its error (or its readiness) as long as the port
// stays open, at full speed. The port is given up now, so this acts once;
// the close waits until the notifier that found it has returned.
void LosePort(const char* call, int failedCode) {
  if (!SerialHandle) return;
  const uint32_t generation = PortGeneration;
  if (LinkState == LinkSerial) {
    SetLinkState(LinkOffline);
    QTimer::singleShot(0, Port, [call, failedCode, generation] {
      if (generation == PortGeneration) FailLink(call, failedCode);
    });
  } else if (SerialOpenInProgress) {
    // Lost while SerialOpen shows a box: the open ends when the box does.
    SerialHandle = nullptr;
    SerialOpenLostCode = failedCode;
    QTimer::singleShot(0, Port, [generation] {
      if (generation == PortGeneration) PortClose();
    });
  }
}

void EnsurePort() {
  if (Port) return;
  Port = new QSerialPort;
  QObject::connect(Port, &QSerialPort::errorOccurred, Port, OnPortError);
}

// The reading end is readable: bytes go to the ring as soon as they are
// there, not at the next poll. While the port is still opening (a step's box
// may be up) they wait until PortOpened listens again; a device that goes
// meanwhile ends the open.
void OnReadReady() {
  if (LinkState == LinkSerial && SerialHandle) {
    ReadIntoRing(true);
    return;
  }
  if (ReadReady) ReadReady->setEnabled(false);
  if (SerialHandle && HungUp()) LosePort("ReadFile", EIO);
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
      if (value != QLatin1String("on") && value != QLatin1String("off")) return false;
      if (key == QLatin1String("xon")) record.xon = value == QLatin1String("on");
      if (key == QLatin1String("octs")) record.octs = value == QLatin1String("on");
    } else if (key == QLatin1String("dtr")) {
      if (value != QLatin1String("on") && value != QLatin1String("off") && value != QLatin1String("hs")) return false;
    } else if (key == QLatin1String("rts")) {
      if (value != QLatin1String("on") && value != QLatin1String("off") && value != QLatin1String("hs") &&
          value != QLatin1String("tg"))
        return false;
      record.rtsHandshake = value == QLatin1String("hs");
    } else {
      return false;
    }
  }
  return true;
}

// Whether the port's termios holds the record's framing and flow control.
bool FramingTaken(const PortRecord& record, QSerialPort::FlowControl flow) {
  termios t{};
  if (::tcgetattr(int(Port->handle()), &t) != 0) return true;  // nothing to compare with: as set
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  const bool parity = record.parity != 'n';
  bool ok = (t.c_cflag & CSIZE) == sizes[std::clamp(record.dataBits, 5, 8) - 5] && bool(t.c_cflag & PARENB) == parity &&
            bool(t.c_cflag & CSTOPB) == (record.stopBits == 4) &&
            bool(t.c_cflag & CRTSCTS) == (flow == QSerialPort::HardwareControl) &&
            bool(t.c_iflag & IXON) == (flow == QSerialPort::SoftwareControl);
#ifdef CMSPAR
  if (parity) ok = ok && bool(t.c_cflag & CMSPAR) == (record.parity == 'm' || record.parity == 's');
#endif
  if (parity) ok = ok && bool(t.c_cflag & PARODD) == (record.parity == 'o' || record.parity == 'm');
  return ok;
}

bool ApplyRecord(const PortRecord& record, int& code, bool lowerLines = true) {
  // Baud 0 would hang the line up instead of setting a speed; QSerialPort
  // takes a signed baud.
  if (record.baud == 0 || record.baud > 0x7FFFFFFFu) {
    code = EINVAL;
    return false;
  }
  PortErrno = 0;
  const QSerialPort::Parity parity = record.parity == 'e'   ? QSerialPort::EvenParity
                                     : record.parity == 'o' ? QSerialPort::OddParity
                                     : record.parity == 'm' ? QSerialPort::MarkParity
                                     : record.parity == 's' ? QSerialPort::SpaceParity
                                                            : QSerialPort::NoParity;
  const QSerialPort::FlowControl flow = record.octs && record.rtsHandshake ? QSerialPort::HardwareControl
                                        : record.xon                       ? QSerialPort::SoftwareControl
                                                                           : QSerialPort::NoFlowControl;
  const bool ok = Port->setBaudRate(qint32(record.baud)) &&
                  Port->setDataBits(QSerialPort::DataBits(std::clamp(record.dataBits, 5, 8))) &&
                  Port->setParity(parity) &&
                  Port->setStopBits(record.stopBits == 4 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
                  Port->setFlowControl(flow);
  if (!ok) {
    code = PortErrno ? PortErrno : ErrnoFor(Port->error());
    Port->clearError();
    return false;
  }
  // A device may keep other bits than asked without a word (a pseudo
  // terminal drops parity and small data sizes on recent kernels): what it
  // holds now must be the framing asked for, or the step fails.
  if (!FramingTaken(record, flow)) {
    code = EINVAL;
    Port->clearError();
    return false;
  }
  // Linux raises both lines when a tty opens; they stay down until the
  // user raises them (RTS under RTS/CTS flow control is the driver's). A
  // pseudo-terminal has no modem lines: ignored.
  if (lowerLines) {
    Port->setDataTerminalReady(false);
    if (flow != QSerialPort::HardwareControl) Port->setRequestToSend(false);
  }
  Port->clearError();
  return true;
}

}  // namespace

void PortClose() {
  ++PortGeneration;
  SerialHandle = nullptr;
  SerialQueueClear();
  for (QSocketNotifier** n : {&WriteRoom, &ReadReady})
    if (*n) {
      // Possibly inside its own signal: deleted once that has returned.
      (*n)->setEnabled(false);
      (*n)->deleteLater();
      *n = nullptr;
    }
  if (ReadFd >= 0) {
    ::close(ReadFd);
    ReadFd = -1;
  }
  if (!Port || !Port->isOpen()) return;
  try {
    Port->close();
  } catch (...) {}
  Port->clearError();
}

// CreateFile: read/write and exclusive. The descriptor opened here gives
// the true error code, is open before QSerialPort holds the device, so the
// device is never closed in between (a last close drops DTR), and stays
// open as the port's reading end.
bool PortCreateFile(const QString& path, int& code) {
  EnsurePort();
  Record = PortRecord{};
  const QByteArray local = QFile::encodeName(path);
  const int fd = ::open(local.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    code = errno;
    return false;
  }
  // A port is a character device that answers the terminal calls, and not
  // a multiplexer: /dev/ptmx (or a link to it) opens as a new pseudo
  // terminal's master, which no board is behind.
  struct stat st {};
  termios t{};
  unsigned int ptyNumber = 0;
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &t) != 0 ||
      ::ioctl(fd, TIOCGPTN, &ptyNumber) == 0) {
    ::close(fd);
    code = ENOTTY;
    return false;
  }
  Port->setPortName(path);
  Port->setReadBufferSize(0);
  PortErrno = 0;
  errno = 0;
  const bool ok = Port->open(QIODevice::WriteOnly);
  if (!ok) {
    code = PortErrno ? PortErrno : ErrnoFor(Port->error());
    Port->clearError();
    ::close(fd);
    return false;
  }
  // Opened for writing, QSerialPort leaves the receiver as it found it.
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0 && !(tio.c_cflag & CREAD)) {
    tio.c_cflag |= CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  ReadFd = fd;
  ReadReady = new QSocketNotifier(fd, QSocketNotifier::Read, Port);
  QObject::connect(ReadReady, &QSocketNotifier::activated, ReadReady, OnReadReady);
  SerialHandle = Port;
  return true;
}

bool PortSetupComm(int&) { return true; }  // reads go straight to the ring: no buffer to size

bool PortBuildCommDcb(const QString& settings, int& code) { return BuildRecord(settings, Record, code); }

bool PortSetCommState(int& code) { return ApplyRecord(Record, code); }

bool PortSetCommTimeouts(int&) { return true; }  // reads never wait: nothing to set

uint32_t PortBaud() { return Record.baud; }

void PortOpened(const QString& devicePath) {
  OverrunsCounted = true;
  OverrunsSeen = -1;
  CheckOverruns();  // the count so far belongs to earlier connections
  WriteRoom = new QSocketNotifier(Port->handle(), QSocketNotifier::Write);
  WriteRoom->setEnabled(false);
  QObject::connect(WriteRoom, &QSocketNotifier::activated, WriteRoom, OnWriteRoom);
  if (ReadReady) ReadReady->setEnabled(true);
  WatchDevice(devicePath);
}

// One read of the descriptor, which never waits (the port is raw with no
// minimum count). What is not taken stays in the driver, which holds a
// pseudo-terminal's or a USB ACM device's sender back.
int PortRead(uint8_t* bytes, int most, int& code) {
  if (ReadFd < 0) {
    code = EIO;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::read(ReadFd, bytes, size_t(most));
    if (n > 0) return int(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n < 0) {
      code = errno;
      return -1;
    }
    if (!HungUp()) return 0;  // nothing there
    code = EIO;
    return -1;
  }
}

int SerialBytesWaiting() {
  int n = 0;
  return ReadFd >= 0 && ::ioctl(ReadFd, FIONREAD, &n) == 0 ? n : 0;
}

// The rest stays queued until the device has room.
bool PortPushOut(int& code) {
  const int fd = SerialHandle ? int(SerialHandle->handle()) : -1;
  if (fd < 0) {
    code = EIO;
    return false;
  }
  while (!SerialOutQueue.isEmpty()) {
    const ssize_t n = ::write(fd, SerialOutQueue.constData(), size_t(SerialOutQueue.size()));
    if (n > 0) {
      SerialQueueTaken(n);
      StampSent();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      code = n < 0 ? errno : EIO;
      return false;
    }
  }
  if (WriteRoom) WriteRoom->setEnabled(!SerialOutQueue.isEmpty());
  return true;
}

// stat, as the device watch does.
bool PortPresent(const QString& portName) {
  struct stat st {};
  return ::stat(QFile::encodeName(SerialDevicePath(portName)).constData(), &st) == 0;
}

bool PortGone() {
  struct stat st {};
  return ::stat(QFile::encodeName(SerialDevicePath(SerialPortName)).constData(), &st) != 0 && errno == ENOENT;
}

void PortAwait(const QString& portName) { WatchDevice(SerialDevicePath(portName)); }

QString PortSystemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

void PortReset() {
  PortErrno = 0;
  OverrunsSeen = -1;
  OverrunsCounted = true;
  if (DeviceWatch && !DeviceWatch->directories().isEmpty()) DeviceWatch->removePaths(DeviceWatch->directories());
}

QString SerialDevicePath(const QString& portName) {
  const QString name = portName.left(80);
  return name.startsWith('/') ? name : QStringLiteral("/dev/") + name;
}

QString SerialGroupAdvice(const QString& devicePath) {
  struct stat st {};
  if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0 || st.st_gid == 0) return {};
  const group* g = ::getgrgid(st.st_gid);
  if (!g || !g->gr_name) return {};
  const QString name = QString::fromLocal8Bit(g->gr_name);
  return QStringLiteral("The device belongs to the group %1: sudo usermod -aG %1 $USER, then log in again.").arg(name);
}

namespace {
// Whether the line discipline holds bytes a read would take at once. A read
// that finds it empty waits in the kernel until its worker has moved what
// the sender wrote into it (4 KB at a time); inside a drain that wait
// counted against the drain's budget, a third of a pty flood's time.
bool DriverHoldsBytes() {
  int n = 0;
  return ::ioctl(ReadFd, FIONREAD, &n) != 0 || n > 0;  // when it cannot tell, the read does
}

// Straight from the descriptor into the ring's room, read after read until
// one comes back short (the driver had no more) or the ring is full; a
// pseudo-terminal hands out at most 4 KB a read. Only a readiness reads an
// empty driver (which then tells of an end or an error); a refill or a tick
// takes what is there and leaves the rest to the next readiness. A bound
// keeps a producer as fast as the reads from holding the event loop.
void ReadIntoRing(bool readiness) {
  static bool polling = false;
  if (polling) return;  // a box shown by a read's failure runs the event loop
  polling = true;
  CheckOverruns();
  static uint8_t block[RingSize];
  for (int reads = 0; LinkState == LinkSerial && reads < 64; ++reads) {
    if ((reads > 0 || !readiness) && !DriverHoldsBytes()) break;
    const int room = ReceiveRoom();
    const int n = SerialReadBlock(block, int(sizeof block));
    if (n <= 0) break;
    ReceivedFromHost(reinterpret_cast<const char*>(block), n);
    if (n < room) break;  // the driver had no more
  }
  // A full ring leaves the rest in the driver: readiness is not listened to
  // until a drain (whose refill polls here) or the next tick has made room.
  if (ReadReady) ReadReady->setEnabled(SerialHandle && LinkState == LinkSerial && ReceiveRoom() > 0);
  polling = false;
}
}  // namespace

void SerialPoll() { ReadIntoRing(false); }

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

int SerialModemLines() {
  if (!SerialHandle) return -1;
  int bits = 0;
  if (::ioctl(int(SerialHandle->handle()), TIOCMGET, &bits) != 0) return -1;
  return ModemOutputsRead | (bits & TIOCM_DTR ? ModemDtr : 0) | (bits & TIOCM_RTS ? ModemRts : 0) |
         (bits & TIOCM_CTS ? ModemCts : 0) | (bits & TIOCM_DSR ? ModemDsr : 0) | (bits & TIOCM_CAR ? ModemDcd : 0) |
         (bits & TIOCM_RNG ? ModemRi : 0);
}

bool SerialReconfigure(const QString& settings) {
  if (!SerialHandle || LinkState != LinkSerial) return false;
  PortRecord record;
  int code = 0;
  if (!BuildRecord(settings, record, code)) return false;
  const PortRecord before = Record;
  // The lines stay as the user set them: the port is not opened again.
  if (!ApplyRecord(record, code, false)) {
    ApplyRecord(before, code, false);
    return false;
  }
  Record = record;
  SetSerialLinkName(SerialPortName, record.baud);
  return true;
}
