// The network link against loopback servers that each test starts itself.
#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "screen/Ring.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

bool WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  return true;
}

// A raw IPv4 socket bound to a free loopback port.
int BoundSocket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A listener whose accept queue is full and never served: the kernel drops
// further SYNs, so a connection attempt to it stays pending.
struct StalledListener {
  int fd = -1;
  int port = 0;
  std::vector<int> fillers;
  bool stalled = false;

  StalledListener() {
    fd = BoundSocket(port);
    if (fd < 0 || ::listen(fd, 0) != 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    for (int i = 0; i < 64 && !stalled; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      fillers.push_back(c);
      if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
      pollfd p{c, POLLOUT, 0};
      stalled = ::poll(&p, 1, 300) == 0;
    }
  }
  ~StalledListener() {
    for (int c : fillers) ::close(c);
    if (fd >= 0) ::close(fd);
  }
};

// Frozen time, so durations in messages are exact.
uint32_t FrozenTick = 0;
uint32_t Frozen() { return FrozenTick; }
void FreezeClock() {
  FrozenTick = PlatformTick();
  TickSource = Frozen;
}

std::vector<Qt::CursorShape> CursorsSeen;
void RecordCursor(Qt::CursorShape shape) { CursorsSeen.push_back(shape); }

class NetworkLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLinks();
    ResetAll();
    CursorsSeen.clear();
    Window.PanelCursor = RecordCursor;
  }
  void TearDown() override { ResetAll(); }

  // Connects to a fresh loopback server and returns the server's side.
  QTcpSocket* ConnectToServer(QTcpServer& server, const QString& host = QStringLiteral("127.0.0.1")) {
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    SocketOpen(host, server.serverPort());
    EXPECT_EQ(LinkState, LinkNetwork) << PendingMessage.toStdString();
    EXPECT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    return server.nextPendingConnection();
  }
};

TEST_F(NetworkLinkTest, BusyCursorTurnsByAnEighthFromTheRisingDiagonal) {
  const std::vector<std::pair<Qt::CursorShape, Qt::CursorShape>> steps = {
      {Qt::ArrowCursor, Qt::SizeBDiagCursor}, {Qt::SizeBDiagCursor, Qt::SizeHorCursor},
      {Qt::SizeHorCursor, Qt::SizeFDiagCursor}, {Qt::SizeFDiagCursor, Qt::SizeVerCursor},
      {Qt::SizeVerCursor, Qt::SizeBDiagCursor}, {Qt::WaitCursor, Qt::SizeBDiagCursor}};
  for (auto [from, to] : steps) EXPECT_EQ(NextBusyCursor(from), to) << from;
}

TEST_F(NetworkLinkTest, FailedAttemptsGiveTheConnectKindWithTheSystemsCodeAndText) {
  int refusingPort = 0;
  const int bound = BoundSocket(refusingPort);  // bound, not listening: the kernel refuses
  ASSERT_GE(bound, 0);
  struct Case {
    QString host;
    int port;
    int code;
    QString text;
  };
  const Case cases[] = {
      {QStringLiteral("127.0.0.1"), refusingPort, ECONNREFUSED, QString::fromLocal8Bit(std::strerror(ECONNREFUSED))},
      // An empty name fails in the resolver itself, without asking any server.
      {QString(), 23, EAI_NONAME, QString::fromLocal8Bit(gai_strerror(EAI_NONAME))},
      {QStringLiteral("127.0.0.1"), 70000, EINVAL, QString::fromLocal8Bit(std::strerror(EINVAL))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.toStdString() + ":" + std::to_string(c.port));
    PendingMessage.clear();
    CursorsSeen.clear();
    SocketOpen(c.host, c.port);
    EXPECT_EQ(PendingMessage, QStringLiteral("Network I/O error: locating or connecting to server failed\r(%1)  \"%2\"")
                                  .arg(c.code)
                                  .arg(c.text));
    EXPECT_EQ(PendingMessageType, MsgError);
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_EQ(Connecting, 0);
    EXPECT_EQ(ConnectAbort, 0);
    ASSERT_FALSE(CursorsSeen.empty());
    EXPECT_EQ(CursorsSeen.back(), Qt::ArrowCursor);
  }
  ::close(bound);
}

TEST_F(NetworkLinkTest, AnAttemptThatNeverCompletesEndsSilentlyAtTheLimit) {
  StalledListener listener;
  ASSERT_TRUE(listener.stalled) << "could not fill the accept queue";
  SocketWaitLimitMs = 350;
  SocketOpen(QStringLiteral("127.0.0.1"), listener.port);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
  EXPECT_EQ(Connecting, 0);
  EXPECT_EQ(ConnectAbort, 0);
  EXPECT_FALSE(SocketActive());
  EXPECT_EQ(ClientSocket1->state(), QAbstractSocket::UnconnectedState);  // the pending attempt is dropped
  // Four passes at least, the cursor turning, then the default cursor.
  const std::vector<Qt::CursorShape> turn = {Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeFDiagCursor,
                                             Qt::SizeVerCursor};
  ASSERT_GE(CursorsSeen.size(), 5u);
  for (size_t i = 0; i + 1 < CursorsSeen.size(); ++i) EXPECT_EQ(CursorsSeen[i], turn[i % 4]) << i;
  EXPECT_EQ(CursorsSeen.back(), Qt::ArrowCursor);
}

// Inside the wait, as the window's handlers would run there: a second
// CONNECT is refused, then Esc.
int NestedPasses = 0;
void SecondAttemptThenEsc(Qt::CursorShape shape) {
  RecordCursor(shape);
  if (shape == Qt::ArrowCursor) return;
  if (++NestedPasses == 1) SocketOpen(QStringLiteral("127.0.0.1"), 1);  // must return at once
  if (NestedPasses == 2) {
    EXPECT_TRUE(CancelConnectWait());
  }
}

TEST_F(NetworkLinkTest, EscEndsTheWaitSilentlyAndASecondAttemptIsRefused) {
  StalledListener listener;
  ASSERT_TRUE(listener.stalled) << "could not fill the accept queue";
  NestedPasses = 0;
  Window.PanelCursor = SecondAttemptThenEsc;
  SocketOpen(QStringLiteral("127.0.0.1"), listener.port);
  EXPECT_EQ(NestedPasses, 2);
  EXPECT_EQ(CursorsSeen, (std::vector<Qt::CursorShape>{Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::ArrowCursor}));
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
  EXPECT_EQ(Connecting, 0);
  EXPECT_EQ(ConnectAbort, 0);
  EXPECT_FALSE(CancelConnectWait());  // no wait left to end
}

TEST_F(NetworkLinkTest, ConnectsByAddressOrNameWithoutNagleAndStampsTheClock) {
  for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
    SCOPED_TRACE(host.toStdString());
    QTcpServer server;
    LastRxTime = LastTxTime = ConnectTime = 0;
    QTcpSocket* peer = ConnectToServer(server, host);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(SocketActive());
    EXPECT_EQ(Connecting, 0);
    EXPECT_EQ(NetworkHost, host);
    EXPECT_EQ(NetworkPort, server.serverPort());
    EXPECT_EQ(ClientSocket1->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    EXPECT_GT(ConnectTime, 0);
    EXPECT_EQ(LastRxTime, ConnectTime);
    EXPECT_EQ(LastTxTime, ConnectTime);
    EXPECT_EQ(CursorsSeen.back(), Qt::ArrowCursor);
    SocketClose();
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState || peer->atEnd(); }));
  }
}

TEST_F(NetworkLinkTest, SocketWriteDeliversEveryByteAndStampsOnlyWhenConnected) {
  LastTxTime = 123;
  EXPECT_FALSE(SocketWrite("x"));
  EXPECT_EQ(LastTxTime, 123);

  QTcpServer server;
  QTcpSocket* peer = ConnectToServer(server);
  ASSERT_NE(peer, nullptr);
  QByteArray sent;
  for (int i = 0; i < 256; ++i) sent += char(i);
  for (int i = 0; i < 1 << 20; ++i) sent += char(i * 7 + (i >> 9));
  FreezeClock();
  LastTxTime = 0;
  EXPECT_TRUE(SocketWrite(sent.left(256)));
  EXPECT_EQ(LastTxTime, MsClock());
  EXPECT_TRUE(SocketWrite(sent.mid(256)));
  QByteArray got;
  EXPECT_TRUE(WaitFor([&] {
    got += peer->readAll();
    return got.size() >= sent.size();
  }));
  EXPECT_EQ(got, sent);
}

TEST_F(NetworkLinkTest, APeerThatClosesIsTakenOfflineByTheWatchdogWithAMessageOnlyAfterFiveSeconds) {
  struct Case {
    int64_t connectedMs;
    QString message;
  };
  const Case cases[] = {
      {3000, QString()},
      {5000, QString()},
      {10000, QStringLiteral("Network I/O error: connection to server is no longer active\r\rconnected for 10 seconds\r"
                             "last RxD was 4 seconds ago\rlast TxD was 1m 01s ago")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connectedMs);
    ResetAll();
    QTcpServer server;
    QTcpSocket* peer = ConnectToServer(server);
    ASSERT_NE(peer, nullptr);
    NetworkWatchdog();
    EXPECT_EQ(LinkState, LinkNetwork);  // still active: nothing to do
    peer->close();
    ASSERT_TRUE(WaitFor([] { return !SocketActive(); }));
    EXPECT_EQ(LinkState, LinkNetwork);  // the close itself does nothing
    EXPECT_TRUE(PendingMessage.isEmpty());
    FreezeClock();
    ConnectTime = MsClock() - c.connectedMs;
    LastRxTime = MsClock() - 4000;
    LastTxTime = MsClock() - 61000;
    NetworkWatchdog();
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_EQ(PendingMessage, c.message);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(PendingMessageType, MsgInformation);
    }
    ResetMsClock();
  }
}

TEST_F(NetworkLinkTest, AnErrorOnTheEstablishedLinkReportsTheTimingsAndDropsIt) {
  QTcpServer server;
  QTcpSocket* peer = ConnectToServer(server);
  ASSERT_NE(peer, nullptr);
  FreezeClock();
  ConnectTime = MsClock() - 3661000;
  LastRxTime = MsClock() - 5999;
  LastTxTime = MsClock() - 1000;
  // The text QTcpSocket gives a failed read: strerror's.
  ClientSocket1Error(QAbstractSocket::NetworkError, QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
  EXPECT_EQ(PendingMessage, QStringLiteral("Network I/O error: reading from the socket failed\r(%1)  \"%2\"\r\r"
                                           "connected for 1h 01m 01s\rlast RxD was 5 seconds ago\r"
                                           "last TxD was 1 second ago")
                                .arg(ETIMEDOUT)
                                .arg(QString::fromLocal8Bit(std::strerror(ETIMEDOUT))));
  EXPECT_EQ(PendingMessageType, MsgError);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_FALSE(SocketActive());
  ResetMsClock();
  EXPECT_TRUE(WaitFor([&] {
    peer->readAll();
    return peer->state() == QAbstractSocket::UnconnectedState;
  }));
}

TEST_F(NetworkLinkTest, BytesReceivedBeforeTheSocketClosesStillReachTheRingInOrder) {
  QByteArray sent;
  for (int i = 0; i < 300000; ++i) sent += char(i * 31 + (i >> 11));
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "error" : "disconnect");
    ResetAll();
    QTcpServer server;
    QTcpSocket* peer = ConnectToServer(server);
    ASSERT_NE(peer, nullptr);
    peer->write(sent);
    // The ring fills up; the rest waits in the socket.
    ASSERT_TRUE(WaitFor([&] { return RingUsed() + ClientSocket1->bytesAvailable() == sent.size(); }));
    EXPECT_EQ(RingUsed(), RingSize - 1);
    if (way == 0) {
      ClientSocket1Error(QAbstractSocket::NetworkError, QString::fromLocal8Bit(std::strerror(EIO)));
    } else {
      SocketClose();
    }
    EXPECT_EQ(LinkState, LinkOffline);
    QByteArray got;
    for (int round = 0; round < 100 && got.size() < sent.size(); ++round) {
      while (RxTail != RxHead) {
        got += char(ReceiveRing[RxTail]);
        RxTail = (RxTail + 1) & (RingSize - 1);
      }
      NetworkPoll();
    }
    EXPECT_EQ(got, sent);
  }
}

TEST_F(NetworkLinkTest, AReadEventStampsLastRxTimeAlsoWhenTheRingHasNoRoom) {
  QTcpServer server;
  QTcpSocket* peer = ConnectToServer(server);
  ASSERT_NE(peer, nullptr);
  const QByteArray fill(RingSize - 1, 'x');
  RingPutBytes(reinterpret_cast<const uint8_t*>(fill.constData()), int(fill.size()));
  LastRxTime = 0;
  peer->write("0123456789");
  ASSERT_TRUE(WaitFor([] { return ClientSocket1->bytesAvailable() == 10; }));
  EXPECT_GT(LastRxTime, 0);
  EXPECT_EQ(RingUsed(), RingSize - 1);
  RxTail = RxHead;  // the drain has made room
  NetworkPoll();
  QByteArray got;
  for (int i = RxTail; i != RxHead; i = (i + 1) & (RingSize - 1)) got += char(ReceiveRing[i]);
  EXPECT_EQ(got, "0123456789");
}

TEST_F(NetworkLinkTest, ErrorKindsFollowTheSocketErrorAndWhereItHappened) {
  using E = QAbstractSocket;
  struct Case {
    E::SocketError error;
    bool attempt, sending;
    int kind;
  };
  const Case cases[] = {
      {E::ConnectionRefusedError, true, false, NetConnect}, {E::HostNotFoundError, true, false, NetConnect},
      {E::SocketTimeoutError, true, false, NetConnect},     {E::NetworkError, true, false, NetConnect},
      {E::SocketAccessError, true, false, NetGeneral},      {E::NetworkError, false, true, NetSend},
      {E::NetworkError, false, false, NetReceive},          {E::SocketResourceError, false, false, NetGeneral},
  };
  for (const Case& c : cases) EXPECT_EQ(SocketErrorKind(c.error, c.attempt, c.sending), c.kind) << c.error;
}

TEST_F(NetworkLinkTest, ErrorCodesAreTheMatchingErrnoWithTheSystemsText) {
  using E = QAbstractSocket;
  struct Case {
    E::SocketError error;
    const char* socketText;
    int code;
  };
  const Case cases[] = {
      {E::ConnectionRefusedError, "Connection refused", ECONNREFUSED},
      {E::NetworkError, "Connection timed out", ETIMEDOUT},
      {E::NetworkError, "Host unreachable", EHOSTUNREACH},
      {E::NetworkError, "Network unreachable", ENETUNREACH},
      {E::NetworkError, std::strerror(EIO), EIO},
      {E::SocketTimeoutError, "Socket operation timed out", ETIMEDOUT},
  };
  for (const Case& c : cases) {
    int code = 0;
    QString text;
    ASSERT_TRUE(SocketErrorCode(c.error, QString::fromLatin1(c.socketText), code, text)) << c.socketText;
    EXPECT_EQ(code, c.code) << c.socketText;
    EXPECT_EQ(text, QString::fromLocal8Bit(std::strerror(c.code)));
  }
  int code = 0;
  QString text;
  EXPECT_FALSE(SocketErrorCode(E::UnknownSocketError, QStringLiteral("Unknown error"), code, text));
}

TEST_F(NetworkLinkTest, MessagesTrimTheSystemTextAndNameEveryKind) {
  EXPECT_EQ(NetworkErrorMessage(NetGeneral, 5, QStringLiteral("Input/output error.. \r\n"), false),
            QStringLiteral("Network I/O error: a general socket error has occurred\r(5)  \"Input/output error\""));
  EXPECT_EQ(NetworkErrorMessage(NetSend, 32, QStringLiteral("Broken pipe"), false),
            QStringLiteral("Network I/O error: writing to the socket failed\r(32)  \"Broken pipe\""));
  EXPECT_EQ(NetworkErrorMessage(4, 1, QStringLiteral("x"), false),
            QStringLiteral("Network I/O error: closing connection to server failed\r(1)  \"x\""));
  EXPECT_EQ(NetworkErrorMessage(5, 1, QStringLiteral("x"), false),
            QStringLiteral("Network I/O error: (local) failure to accept a connection\r(1)  \"x\""));
  EXPECT_EQ(NetworkErrorMessage(9, 1, QStringLiteral("x"), false),
            QStringLiteral("Network I/O error: an unknown type of error has occurred\r(1)  \"x\""));
}

// A host that sends as fast as it can, then closes.
struct FloodServer {
  int fd = -1;
  int port = 0;
  std::thread thread;
  FloodServer(const QByteArray& data) {
    fd = BoundSocket(port);
    ::listen(fd, 1);
    thread = std::thread([this, &data] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::send(c, data.constData() + at, size_t(std::min<qsizetype>(data.size() - at, 1 << 20)), MSG_NOSIGNAL);
        if (n <= 0) break;
        at += n;
      }
      ::close(c);
    });
  }
  ~FloodServer() {
    ::shutdown(fd, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
};

TEST_F(NetworkLinkTest, AFloodReachesTheRingWholeAndInOrder) {
  QByteArray data(50 << 20, Qt::Uninitialized);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (qsizetype i = 0; i < data.size(); ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    data[i] = char(x);
  }
  FloodServer host(data);
  SocketOpen(QStringLiteral("127.0.0.1"), host.port);
  ASSERT_EQ(LinkState, LinkNetwork) << PendingMessage.toStdString();

  // A reader slower than the host: at most 16 KiB a round, so the ring
  // keeps filling up. The watchdog takes the link down once the host has
  // closed; what was sent before must still come through.
  QCryptographicHash got(QCryptographicHash::Sha1);
  qsizetype total = 0;
  QElapsedTimer timer;
  timer.start();
  while (total < data.size() && timer.elapsed() < 120000) {
    QCoreApplication::processEvents();
    NetworkPoll();
    NetworkWatchdog();
    // Offline with nothing left anywhere: whatever is missing is lost.
    if (LinkState == LinkOffline && RingUsed() == 0 && ClientSocket1->bytesAvailable() == 0) break;
    int n = std::min(RingUsed(), 16384);
    while (n > 0) {
      const int run = std::min(n, RingSize - RxTail);
      got.addData(QByteArrayView(reinterpret_cast<const char*>(ReceiveRing + RxTail), run));
      RxTail = (RxTail + run) & (RingSize - 1);
      total += run;
      n -= run;
    }
  }
  EXPECT_EQ(total, data.size());
  EXPECT_EQ(got.result(), QCryptographicHash::hash(data, QCryptographicHash::Sha1));
  EXPECT_TRUE(WaitFor([] {
    NetworkPoll();
    NetworkWatchdog();
    return LinkState == LinkOffline;
  }));
  EXPECT_EQ(RingUsed(), 0);
}

}  // namespace
