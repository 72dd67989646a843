#include "link/NetworkLink.h"

#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Window.h"
#include "link/LinkState.h"
#include "screen/Ring.h"
#include "vt/VtFilter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_WIN
#include "link/SerialLink.h"  // SystemErrorText: FormatMessage's text

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mstcpip.h>
#else
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

QTcpSocket* ClientSocket1 = nullptr;
int32_t Connecting = 0;
int32_t ConnectAbort = 0;
int64_t SocketWaitLimitMs = 30000;
bool WaitEndedByQuit = false;
KeepAliveTimes KeepAlive;

namespace {

// What Qt reads ahead of the ring. Once it is full Qt stops reading the
// socket, the kernel's receive buffer fills and TCP closes the window, so a
// fast host is slowed down instead of losing bytes. Many rings' worth, so a
// drain that tops the ring up within its tick is not held to one ring.
constexpr qint64 ReadAheadBytes = 1 << 20;

// Bytes the socket had received but the ring had no room for when the
// socket was closed or reused; they go into the ring before anything newer.
QByteArray HeldBytes;

// The attempt's addresses (a name can give several) and the one being tried.
std::vector<QHostAddress> Addresses;
size_t AddressIndex = 0;
quint16 AttemptPort = 0;
uint32_t AttemptSerial = 0;  // counts attempts, so a late step of one cannot touch the next
bool Established = false;    // the socket has connected since the attempt began
bool Sending = false;        // inside SocketWrite: a failure now is a send failure
QEventLoop* WaitLoop = nullptr;

// A name lookup on its own thread, so the wait keeps handling events and
// the resolver's own code and text are at hand when it fails. An attempt
// that ends first simply drops its reference.
struct NameLookup {
  std::atomic<bool> done{false};
  int code = 0;  // the resolver's, or errno when system is set
  bool system = false;
  std::vector<QHostAddress> addresses;
};
std::shared_ptr<NameLookup> PendingLookup;

void StartLookup(const QString& host) {
  auto lookup = std::make_shared<NameLookup>();
  PendingLookup = lookup;
  QByteArray name = QUrl::toAce(host);
  if (name.isEmpty()) name = host.toUtf8();
#ifdef Q_OS_WIN
  // getaddrinfo needs Winsock started; the socket may not exist yet.
  static const bool winsock = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)winsock;
#endif
  std::thread([lookup, name] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (rc == 0) {
      for (addrinfo* p = list; p; p = p->ai_next) {
        QHostAddress address(p->ai_addr);
        if (!address.isNull()) lookup->addresses.push_back(address);
      }
      freeaddrinfo(list);
    } else {
#ifdef EAI_SYSTEM
      lookup->code = rc == EAI_SYSTEM ? errno : rc;
      lookup->system = rc == EAI_SYSTEM;
#else
      lookup->code = rc;  // a Winsock code, whose text is FormatMessage's
#endif
    }
    lookup->done.store(true, std::memory_order_release);
  }).detach();
}

QString TrimSystemText(QString text) {
  while (!text.isEmpty() && (text.back() == u'.' || text.back() < u'!')) text.chop(1);
  return text;
}

// A peer that has gone without a word (power cut, cable) answers no probe:
// the kernel then fails the socket with ETIMEDOUT, and the error event
// takes the link down. The user timeout covers a peer that vanishes while
// sent bytes wait for its acknowledgement, where probes are not sent.
void SetKeepAlive(QTcpSocket* socket) {
  socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_WIN
  // Windows takes the idle time and the interval (it sends 10 probes).
  const qintptr s = socket->socketDescriptor();
  if (s == -1) return;
  tcp_keepalive values{1, ULONG(KeepAlive.idleS) * 1000u, ULONG(KeepAlive.intervalS) * 1000u};
  DWORD returned = 0;
  WSAIoctl(SOCKET(s), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr);
#elif defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  const int fd = int(socket->socketDescriptor());
  if (fd < 0) return;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAlive.idleS, sizeof KeepAlive.idleS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAlive.intervalS, sizeof KeepAlive.intervalS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAlive.count, sizeof KeepAlive.count);
#if defined(TCP_USER_TIMEOUT)
  const unsigned int userMs = unsigned(KeepAlive.idleS + KeepAlive.intervalS * KeepAlive.count) * 1000u;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userMs, sizeof userMs);
#endif
#endif
}

void QuitWaitPass() {
  if (WaitLoop) WaitLoop->quit();
}

void HoldSocketBytes() {
  if (ClientSocket1 && ClientSocket1->bytesAvailable() > 0) HeldBytes += ClientSocket1->readAll();
}

// Hands the ring what fits: held bytes first, then the socket's.
void TakeFromSocket() {
  static char block[RingSize];
  int room = ReceiveRoom();
  if (!HeldBytes.isEmpty()) {
    const int n = std::min<qsizetype>(room, HeldBytes.size());
    if (n <= 0) return;
    ReceivedFromHost(HeldBytes.constData(), n);
    HeldBytes.remove(0, n);
    if (!HeldBytes.isEmpty()) return;
    room -= n;
  }
  if (!ClientSocket1 || room <= 0 || ClientSocket1->bytesAvailable() <= 0) return;
  const qint64 n = ClientSocket1->read(block, std::min<qint64>(room, ClientSocket1->bytesAvailable()));
  if (n > 0) ReceivedFromHost(block, int(n));
}

// The read event: bytes that arrived, as far as the ring has room.
void ClientSocket1Read() {
  StampReceived();
  TakeFromSocket();
}

void ConnectToCurrentAddress() { ClientSocket1->connectToHost(Addresses[AddressIndex], AttemptPort); }

void ErrorEvent(int kind, int code, const QString& systemText) {
  const bool attempt = Connecting && !Established;
  QueueMessage(NetworkErrorMessage(kind, code, systemText, !attempt), MsgError);
  if (LinkState == LinkNetwork) SetLinkState(LinkOffline);
  HoldSocketBytes();
  if (ClientSocket1) ClientSocket1->abort();
  ConnectAbort = 1;
  QuitWaitPass();
}

QTcpSocket* Socket() {
  if (ClientSocket1) return ClientSocket1;
  ClientSocket1 = new QTcpSocket;
  ClientSocket1->setReadBufferSize(ReadAheadBytes);
  QObject::connect(ClientSocket1, &QTcpSocket::readyRead, ClientSocket1Read);
  QObject::connect(ClientSocket1, &QTcpSocket::errorOccurred,
                   [](QAbstractSocket::SocketError error) { ClientSocket1Error(error, ClientSocket1->errorString()); });
  QObject::connect(ClientSocket1, &QTcpSocket::connected, [] {
    Established = true;
    // Keystrokes leave at once, not when Nagle's algorithm lets them.
    ClientSocket1->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    SetKeepAlive(ClientSocket1);
    QuitWaitPass();
  });
  return ClientSocket1;
}

// One pass of the wait: events are handled for 100 ms, or until the
// connection is made or the wait is ended.
// Once the application has been told to quit (the window closed, SIGTERM),
// every event loop returns at once without handling anything: the wait ends
// there, and no pass leaves a timer behind.
void WaitPass() {
  QEventLoop loop;
  WaitLoop = &loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(100);
  if (loop.exec() == -1) {
    WaitEndedByQuit = true;
    ConnectAbort = 1;
  }
  WaitLoop = nullptr;
}

// A finished lookup starts the connection or fails the attempt.
void CheckLookup() {
  if (!PendingLookup || !PendingLookup->done.load(std::memory_order_acquire)) return;
  const std::shared_ptr<NameLookup> lookup = std::move(PendingLookup);
  if (lookup->addresses.empty()) {
#ifdef Q_OS_WIN
    ErrorEvent(NetConnect, lookup->code, SystemErrorText(lookup->code));
#else
    // strerror is not for other threads, gai_strerror's texts are constant.
    const char* text = lookup->system ? std::strerror(lookup->code) : gai_strerror(lookup->code);
    ErrorEvent(NetConnect, lookup->code, QString::fromLocal8Bit(text));
#endif
    return;
  }
  Addresses = lookup->addresses;
  AddressIndex = 0;
  ConnectToCurrentAddress();
}

void SetPanelCursor(Qt::CursorShape shape) {
  if (Window.PanelCursor) Window.PanelCursor(shape);
}

// The longest interface name the system takes (IF_NAMESIZE less the NUL).
#ifdef IF_NAMESIZE
constexpr qsizetype ZoneLimit = IF_NAMESIZE - 1;
#else
constexpr qsizetype ZoneLimit = 255;  // Windows: the zone is a number
#endif

// A host the user cannot have meant: an address with an empty zone or one
// longer than an interface name ("::1%", "fe80::1%" and 300 letters), or
// digits and dots that are not a whole dotted address ("0", "127.1", which
// the resolver reads as 0.0.0.0 and 127.0.0.1).
bool HostTextUsable(const QString& host) {
  const qsizetype percent = host.indexOf(u'%');
  if (percent >= 0) {
    const qsizetype zone = host.size() - percent - 1;
    return zone >= 1 && zone <= ZoneLimit;
  }
  bool numeric = !host.isEmpty();
  for (const QChar c : host) numeric = numeric && (c.isDigit() || c == u'.');
  return !numeric || host.count(u'.') == 3;
}

}  // namespace

Qt::CursorShape NextBusyCursor(Qt::CursorShape current) {
  switch (current) {
    case Qt::SizeHorCursor: return Qt::SizeFDiagCursor;
    case Qt::SizeFDiagCursor: return Qt::SizeVerCursor;
    case Qt::SizeBDiagCursor: return Qt::SizeHorCursor;
    default: return Qt::SizeBDiagCursor;
  }
}

bool SocketActive() { return ClientSocket1 && ClientSocket1->state() == QAbstractSocket::ConnectedState; }

void SocketOpen(const QString& host, int port) {
  // The wait handles events: no attempt inside another, none over an open link.
  if (Connecting || LinkState != LinkOffline) return;
  QTcpSocket* socket = Socket();
  ConnectAbort = 0;
  Connecting = 1;
  ++AttemptSerial;
  Established = false;
  DropUnreadSocketBytes();  // a new link: what the old host left unread is not this host's
  PendingLookup.reset();
  Addresses.clear();
  AddressIndex = 0;
  if (port < 0 || port > 65535 || !HostTextUsable(host)) {
    // QTcpSocket's port is 16 bits: such a port would silently become another;
    // and such a host another host.
    ErrorEvent(NetConnect, EINVAL, QString::fromLocal8Bit(std::strerror(EINVAL)));
  } else {
    AttemptPort = quint16(port);
    QHostAddress literal;
    if (literal.setAddress(host)) {
      Addresses.push_back(literal);
      ConnectToCurrentAddress();
    } else {
      StartLookup(host);
    }
  }
  StampAllTimes(MsClock());

  Qt::CursorShape cursor = Qt::ArrowCursor;
  for (;;) {
    WaitPass();
    CheckLookup();
    cursor = NextBusyCursor(cursor);
    SetPanelCursor(cursor);
    if (ElapsedMs(LastRxTime) > SocketWaitLimitMs || SocketActive() || ConnectAbort) break;
  }
  SetPanelCursor(Qt::ArrowCursor);

  if (SocketActive()) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    LinkOpened();
    // The caption's "host:port" keeps an IPv6 address readable as entered.
    SetNetworkLinkName(host.contains(u':') ? u'[' + host + u']' : host, port);
    SetLinkState(LinkNetwork);
  } else {
    // A time-out or Esc: a connection made later would belong to nobody.
    PendingLookup.reset();
    socket->abort();
  }
  ConnectAbort = 0;
  Connecting = 0;
}

bool CancelConnectWait() {
  if (!Connecting) return false;
  ConnectAbort = 1;
  QuitWaitPass();
  return true;
}

bool SocketWrite(const QByteArray& bytes) {
  if (!SocketActive()) return false;
  if (bytes.isEmpty()) return true;  // nothing to send: nothing happens, nothing is stamped
  const qint64 queued = ClientSocket1->bytesToWrite();
  // A host that does not read: the kernel's buffer is full and Qt's holds
  // the rest. Beyond a small bound the bytes are refused (the caller counts
  // them as dropped) instead of piling up.
  if (queued > 0 && queued + bytes.size() > SocketQueueLimit) return false;
  Sending = true;
  ClientSocket1->write(bytes);
  // Onto an empty queue, flushing hands the bytes to the kernel now, so a
  // send failure is reported (and the link dropped) before this returns.
  // Behind waiting bytes a write now would only fail again: they go out
  // when the socket signals room.
  if (queued == 0) ClientSocket1->flush();
  Sending = false;
  StampSent();
  return true;
}

qint64 SocketQueued() { return ClientSocket1 ? ClientSocket1->bytesToWrite() : 0; }

void DropUnreadSocketBytes() {
  HeldBytes.clear();
  if (!ClientSocket1) return;
  if (ClientSocket1->bytesAvailable() > 0) ClientSocket1->skip(ClientSocket1->bytesAvailable());
}

void SocketClose() {
  SetLinkState(LinkOffline);
  if (!ClientSocket1) return;
  DropUnreadSocketBytes();
  // What the kernel takes now still goes; the rest (a host that does not
  // read) is given up with the socket, rather than kept waiting.
  if (ClientSocket1->state() == QAbstractSocket::ConnectedState && ClientSocket1->bytesToWrite() > 0)
    ClientSocket1->flush();
  ClientSocket1->abort();
}

void ClientSocket1Error(QAbstractSocket::SocketError error, const QString& socketText) {
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  const bool attempt = Connecting && !Established;
  const int kind = SocketErrorKind(error, attempt, Sending);
  if (attempt && kind == NetConnect && AddressIndex + 1 < Addresses.size()) {
    // The name gave another address: try it as well before giving up.
    // Not from inside the socket's own signal; and not at all once this
    // attempt has ended, or the connection would belong to nobody.
    ++AddressIndex;
    QMetaObject::invokeMethod(
        ClientSocket1,
        [serial = AttemptSerial] {
          if (Connecting && !ConnectAbort && serial == AttemptSerial) ConnectToCurrentAddress();
        },
        Qt::QueuedConnection);
    return;
  }
  int code = 0;
  QString text;
  if (!SocketErrorCode(error, socketText, code, text)) text = socketText;
  ErrorEvent(kind, code, text);
}

void NetworkWatchdog() {
  if (LinkState != LinkNetwork || SocketActive()) return;
  // A host that sent and then closed: what it sent is shown first.
  if (!HeldBytes.isEmpty() || (ClientSocket1 && ClientSocket1->bytesAvailable() > 0)) return;
  SetLinkState(LinkOffline);
  if (ElapsedMs(ConnectTime) > 5000)
    QueueMessage(
        QStringLiteral("Network I/O error: connection to server is no longer active\r\r") + ConnectionTimings(),
        MsgInformation);
}

void NetworkPoll() {
  if (!HeldBytes.isEmpty() || (ClientSocket1 && ClientSocket1->bytesAvailable() > 0)) TakeFromSocket();
}

int SocketErrorKind(QAbstractSocket::SocketError error, bool attempt, bool sending) {
  using E = QAbstractSocket;
  if (attempt) {
    switch (error) {
      case E::ConnectionRefusedError:
      case E::HostNotFoundError:
      case E::SocketTimeoutError:
      case E::NetworkError:  // timed out, host or network unreachable
        return NetConnect;
      default: return NetGeneral;
    }
  }
  if (error == E::NetworkError || error == E::SocketTimeoutError) return sending ? NetSend : NetReceive;
  return NetGeneral;
}

#ifdef Q_OS_WIN
// Qt words its socket errors its own way on Windows: the code is Winsock's
// for the kind of failure, the text FormatMessage's for that code.
bool SocketErrorCode(QAbstractSocket::SocketError error, const QString&, int& code, QString& text) {
  using E = QAbstractSocket;
  switch (error) {
    case E::ConnectionRefusedError: code = WSAECONNREFUSED; break;
    case E::RemoteHostClosedError: code = WSAECONNRESET; break;
    case E::SocketTimeoutError: code = WSAETIMEDOUT; break;
    case E::SocketAccessError: code = WSAEACCES; break;
    case E::AddressInUseError: code = WSAEADDRINUSE; break;
    case E::SocketAddressNotAvailableError: code = WSAEADDRNOTAVAIL; break;
    case E::HostNotFoundError: code = WSAHOST_NOT_FOUND; break;
    case E::NetworkError: code = WSAENETUNREACH; break;
    default: code = 0; return false;
  }
  text = SystemErrorText(code);
  return true;
}
#else
bool SocketErrorCode(QAbstractSocket::SocketError error, const QString& socketText, int& code, QString& text) {
  code = 0;
  // Read and write failures carry strerror's own text.
  for (int e = 1; e < 256; ++e) {
    if (socketText == QString::fromLocal8Bit(std::strerror(e))) {
      code = e;
      break;
    }
  }
  if (!code) {
    using E = QAbstractSocket;
    switch (error) {
      case E::ConnectionRefusedError: code = ECONNREFUSED; break;
      case E::RemoteHostClosedError: code = ECONNRESET; break;
      case E::SocketTimeoutError: code = ETIMEDOUT; break;
      case E::SocketAccessError: code = EACCES; break;
      case E::AddressInUseError: code = EADDRINUSE; break;
      case E::SocketAddressNotAvailableError: code = EADDRNOTAVAIL; break;
      case E::NetworkError:
        // Qt words these connect failures its own way.
        if (socketText == QLatin1String("Host unreachable")) code = EHOSTUNREACH;
        else if (socketText == QLatin1String("Network unreachable")) code = ENETUNREACH;
        else if (socketText == QLatin1String("Connection timed out")) code = ETIMEDOUT;
        break;
      default: break;
    }
  }
  if (!code) return false;
  text = QString::fromLocal8Bit(std::strerror(code));
  return true;
}
#endif

QString ConnectionTimings() {
  auto since = [](int64_t stamp) { return FormatDuration(uint32_t(ElapsedMs(stamp))); };
  return QStringLiteral("connected for ") + since(ConnectTime) + QStringLiteral("\rlast RxD was ") + since(LastRxTime) +
         QStringLiteral(" ago\rlast TxD was ") + since(LastTxTime) + QStringLiteral(" ago");
}

QString NetworkErrorMessage(int kind, int code, const QString& systemText, bool withTimings) {
  static const char* const texts[] = {
      "a general socket error has occurred", "writing to the socket failed",
      "reading from the socket failed",      "locating or connecting to server failed",
      "closing connection to server failed", "(local) failure to accept a connection",
  };
  QString message = QStringLiteral("Network I/O error: ");
  message += QLatin1String(kind >= 0 && kind < 6 ? texts[kind] : "an unknown type of error has occurred");
  message += QStringLiteral("\r(%1)  \"%2\"").arg(code).arg(TrimSystemText(systemText));
  if (withTimings) message += QStringLiteral("\r\r") + ConnectionTimings();
  return message;
}

void ResetNetworkLink() {
  if (ClientSocket1) ClientSocket1->abort();
  Connecting = 0;
  ConnectAbort = 0;
  SocketWaitLimitMs = 30000;
  WaitEndedByQuit = false;
  KeepAlive = KeepAliveTimes();
  HeldBytes.clear();
  PendingLookup.reset();
  Addresses.clear();
  AddressIndex = 0;
  AttemptPort = 0;
  Established = false;
  Sending = false;
}
