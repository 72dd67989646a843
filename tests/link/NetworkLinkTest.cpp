// The network link against loopback servers that each test starts itself.
#include "app/Messages.h"
#include "app/MsClock.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "input/Keyboard.h"
#include "link/ConnectCommand.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "screen/Drain.h"
#include "screen/Ring.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The predicate runs before the limit is looked at, so a condition that already holds returns true
// without touching the event loop. The loop has to process events because the Qt sockets of the
// tests, client and server side alike, live in this one thread. A predicate may do work of its own
// on each pass, such as collecting bytes.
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
  // The port in the address is still 0 from the zero initialisation, which asks the kernel for any
  // free port. On failure the result is -1 and the caller's port stays as it was.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  // Reads the address back, since the port was chosen by the bind and is known nowhere else yet.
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
  // Client sockets that occupy the queue. They stay open for the life of the listener, because
  // closing them would undo the stall that the tests rely on.
  std::vector<int> fillers;
  // Set once an attempt has been seen to hang. Tests assert it first, as without it a connection
  // could succeed and there would be no wait to examine.
  bool stalled = false;

  StalledListener() {
    fd = BoundSocket(port);
    // A backlog of 0 still leaves the queue a little room on Linux, so the loop below probes for
    // the full state instead of counting connections.
    if (fd < 0 || ::listen(fd, 0) != 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    for (int i = 0; i < 64 && !stalled; ++i) {
      // Non-blocking, so that the attempt which finally hangs does not hang the constructor with
      // it.
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      fillers.push_back(c);
      if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
      pollfd p{c, POLLOUT, 0};
      // A poll result of 0 means that 300 ms passed with neither a connection nor an error, which
      // marks the queue as full. A completed connection makes the socket writable, poll gives 1,
      // and the loop adds another filler, up to 64.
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
  // The tick is stored before the source is switched, so the first frozen reading continues from
  // the present time and not from a value left by an earlier test.
  FrozenTick = PlatformTick();
  TickSource = Frozen;
}

// Shapes passed to the cursor hook, in order. One busy shape is recorded for each pass of the
// connection wait, which lets the tests count passes as well as check the pictures.
std::vector<Qt::CursorShape> CursorsSeen;
void RecordCursor(Qt::CursorShape shape) { CursorsSeen.push_back(shape); }

class NetworkLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLinks();
    ResetAll();
    // The list is a global shared by all the tests, so it must start empty here. Tests that need
    // to act inside the wait put their own hook in PanelCursor afterwards, and those hooks still
    // call RecordCursor.
    CursorsSeen.clear();
    Window.PanelCursor = RecordCursor;
  }
  void TearDown() override { ResetAll(); }

  // Connects to a fresh loopback server and returns the server's side.
  QTcpSocket* ConnectToServer(QTcpServer& server, const QString& host = QStringLiteral("127.0.0.1")) {
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    // SocketOpen comes back with the attempt decided, which is why the state can be checked on the
    // very next line without waiting.
    SocketOpen(host, server.serverPort());
    EXPECT_EQ(LinkState, LinkNetwork) << PendingMessage.toStdString();
    // The kernel completes the handshake by itself, so the client can be connected before
    // QTcpServer has noticed. Events must run until it has. If that fails, the function returns
    // null, hence the callers' ASSERT_NE. The returned socket belongs to the server object and
    // must not be used after it is destroyed.
    EXPECT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    return server.nextPendingConnection();
  }
};

// Four shapes form a ring: rising diagonal, horizontal, falling diagonal, vertical, and back to
// the rising diagonal. The arrow and the wait cursor lie outside the ring and enter it at the
// rising diagonal.
TEST_F(NetworkLinkTest, BusyCursorTurnsByAnEighthFromTheRisingDiagonal) {
  const std::vector<std::pair<Qt::CursorShape, Qt::CursorShape>> steps = {
      {Qt::ArrowCursor, Qt::SizeBDiagCursor},   {Qt::SizeBDiagCursor, Qt::SizeHorCursor},
      {Qt::SizeHorCursor, Qt::SizeFDiagCursor}, {Qt::SizeFDiagCursor, Qt::SizeVerCursor},
      {Qt::SizeVerCursor, Qt::SizeBDiagCursor}, {Qt::WaitCursor, Qt::SizeBDiagCursor}};
  for (auto [from, to] : steps) EXPECT_EQ(NextBusyCursor(from), to) << from;
}

TEST_F(NetworkLinkTest, FailedAttemptsGiveTheConnectKindWithTheSystemsCodeAndText) {
  // The socket stays bound through all the cases, so no other process can take the port and start
  // accepting on it in the meantime.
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
      // Hosts the user cannot have meant: an empty zone, a zone longer than
      // an interface name, digits that the resolver would read as 0.0.0.0
      // or 127.0.0.1.
      {QStringLiteral("::1%"), refusingPort, EINVAL, QString::fromLocal8Bit(std::strerror(EINVAL))},
      {QStringLiteral("::1%") + QString(300, u'a'), refusingPort, EINVAL,
       QString::fromLocal8Bit(std::strerror(EINVAL))},
      {QStringLiteral("0"), refusingPort, EINVAL, QString::fromLocal8Bit(std::strerror(EINVAL))},
      {QStringLiteral("127.1"), refusingPort, EINVAL, QString::fromLocal8Bit(std::strerror(EINVAL))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.toStdString() + ":" + std::to_string(c.port));
    // Cleared for each case, so that a message or cursor left by the one before cannot satisfy the
    // checks.
    PendingMessage.clear();
    CursorsSeen.clear();
    SocketOpen(c.host, c.port);
    // The message carries the number and the text of the same error. Port 70000, for example, lies
    // above 65535 and must give EINVAL's number in the brackets and strerror's text for it in the
    // quotes. Lines are separated by a bare carriage return.
    EXPECT_EQ(PendingMessage, QStringLiteral("Network I/O error: locating or connecting to server failed\r(%1)  \"%2\"")
                                  .arg(c.code)
                                  .arg(c.text));
    EXPECT_EQ(PendingMessageType, MsgError);
    EXPECT_EQ(LinkState, LinkOffline);
    // Both wait variables must be back at 0 after a failure too, otherwise the next case would
    // start in the state of an attempt still under way.
    EXPECT_EQ(Connecting, 0);
    EXPECT_EQ(ConnectAbort, 0);
    // An assertion that stops the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(CursorsSeen.empty());
    EXPECT_EQ(CursorsSeen.back(), Qt::ArrowCursor);
  }
  ::close(bound);
}

TEST_F(NetworkLinkTest, AnAttemptThatNeverCompletesEndsSilentlyAtTheLimit) {
  StalledListener listener;
  ASSERT_TRUE(listener.stalled) << "could not fill the accept queue";
  // Short enough for a quick test, yet long enough for the cursor to go through all four shapes
  // once.
  SocketWaitLimitMs = 350;
  SocketOpen(QStringLiteral("127.0.0.1"), listener.port);
  EXPECT_EQ(LinkState, LinkOffline);
  // Running into the limit is treated unlike a refusal: the link goes back to offline, but no
  // message is left for the user.
  EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
  EXPECT_EQ(Connecting, 0);
  EXPECT_EQ(ConnectAbort, 0);
  EXPECT_FALSE(SocketActive());
  EXPECT_EQ(ClientSocket1->state(), QAbstractSocket::UnconnectedState);  // the pending attempt is dropped
  // Four passes at least, the cursor turning, then the default cursor.
  const std::vector<Qt::CursorShape> turn = {Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeFDiagCursor,
                                             Qt::SizeVerCursor};
  ASSERT_GE(CursorsSeen.size(), 5u);
  // The last entry is left out because it is the arrow that ends the wait. The modulo allows for
  // more than four passes: entry 4, if there is one, must be the rising diagonal again.
  for (size_t i = 0; i + 1 < CursorsSeen.size(); ++i) EXPECT_EQ(CursorsSeen[i], turn[i % 4]) << i;
  EXPECT_EQ(CursorsSeen.back(), Qt::ArrowCursor);
}

// Inside the wait, as the window's handlers would run there: a second
// CONNECT is refused, then Esc.
int NestedPasses = 0;
void SecondAttemptThenEsc(Qt::CursorShape shape) {
  RecordCursor(shape);
  // The arrow is set when the wait is over, so it must neither count as a pass nor trigger an
  // action.
  if (shape == Qt::ArrowCursor) return;
  // This runs inside the outer SocketOpen. Were the nested call to start a wait of its own, it
  // would call this hook again and add shapes to CursorsSeen.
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
  // The exact list proves two things: the refused attempt did not touch the cursor, and the wait
  // ended after the pass in which it was cancelled, with no third busy shape.
  EXPECT_EQ(CursorsSeen, (std::vector<Qt::CursorShape>{Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::ArrowCursor}));
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
  EXPECT_EQ(Connecting, 0);
  EXPECT_EQ(ConnectAbort, 0);
  EXPECT_FALSE(CancelConnectWait());  // no wait left to end
}

// Esc as the window hands it over, inside the wait: it reaches the link
// through Links and ends the wait, and is not typed.
void EscPressedInTheWait(Qt::CursorShape shape) {
  RecordCursor(shape);
  // The key is sent on the first busy pass only. The test then expects a count of 1, so the wait
  // has to end before it turns the cursor a second time.
  if (shape != Qt::ArrowCursor && ++NestedPasses == 1) WindowKeyPress(Qt::Key_Escape, Qt::NoModifier, "\x1b");
}

TEST_F(NetworkLinkTest, EscOfTheWindowsKeyEntryEndsTheWait) {
  StalledListener listener;
  ASSERT_TRUE(listener.stalled) << "could not fill the accept queue";
  NestedPasses = 0;
  Window.PanelCursor = EscPressedInTheWait;
  SocketOpen(QStringLiteral("127.0.0.1"), listener.port);
  EXPECT_EQ(NestedPasses, 1);
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
  EXPECT_EQ(Connecting, 0);
  EXPECT_EQ(LastKeyCode, 0);  // not typed
}

TEST_F(NetworkLinkTest, ConnectsByAddressOrNameWithoutNagleAndStampsTheClock) {
  for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
    SCOPED_TRACE(host.toStdString());
    QTcpServer server;
    // Zeroed so that the checks below can pass only if this connection set the times, and not the
    // one from the previous round.
    LastRxTime = LastTxTime = ConnectTime = 0;
    QTcpSocket* peer = ConnectToServer(server, host);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(SocketActive());
    EXPECT_EQ(Connecting, 0);
    // The host is kept as it was entered: for the second round this is the name, not the address
    // it resolves to.
    EXPECT_EQ(NetworkHost, host);
    EXPECT_EQ(NetworkPort, server.serverPort());
    // Qt maps this option to TCP_NODELAY. With it, single keystrokes leave at once instead of
    // waiting for earlier data to be acknowledged.
    EXPECT_EQ(ClientSocket1->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    EXPECT_GT(ConnectTime, 0);
    // Both traffic times start at the moment of connection, so a duration since the last byte
    // makes sense even before any byte has passed.
    EXPECT_EQ(LastRxTime, ConnectTime);
    EXPECT_EQ(LastTxTime, ConnectTime);
    EXPECT_EQ(CursorsSeen.back(), Qt::ArrowCursor);
    SocketClose();
    EXPECT_EQ(LinkState, LinkOffline);
    EXPECT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState || peer->atEnd(); }));
  }
}

TEST_F(NetworkLinkTest, SocketWriteDeliversEveryByteAndStampsOnlyWhenConnected) {
  // An arbitrary mark: a write refused for want of a link must leave the time of the last
  // transmission alone.
  LastTxTime = 123;
  EXPECT_FALSE(SocketWrite("x"));
  EXPECT_EQ(LastTxTime, 123);

  QTcpServer server;
  QTcpSocket* peer = ConnectToServer(server);
  ASSERT_NE(peer, nullptr);
  QByteArray sent;
  // First each byte value once, 0 and 255 included, so nothing on the way may treat a byte as
  // special. Then 1 MiB of a pattern that shifts by one every 512 bytes, so that a lost or
  // repeated block shows up in the comparison.
  for (int i = 0; i < 256; ++i) sent += char(i);
  for (int i = 0; i < 1 << 20; ++i) sent += char(i * 7 + (i >> 9));
  // With time standing still, the stamp can be compared with MsClock() for equality.
  FreezeClock();
  LastTxTime = 0;
  EXPECT_TRUE(SocketWrite(sent.left(256)));
  EXPECT_EQ(LastTxTime, MsClock());
  EXPECT_TRUE(SocketWrite(sent.mid(256)));
  QByteArray got;
  EXPECT_TRUE(WaitFor([&] {
    // The predicate itself collects the data. It has to keep reading while it waits, since a
    // megabyte arrives in many pieces.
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
  // The limit is exclusive: a link of exactly 5000 ms still ends silently. In the last case 10000
  // ms, 4000 ms and 61000 ms become "10 seconds", "4 seconds" and "1m 01s".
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
    // The clock is frozen before the three times are derived from it, so the watchdog computes
    // exactly these differences however long the steps between take.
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
  // The three offsets cover the forms of a duration. 3661000 ms is 3600 + 60 + 1 seconds, shown as
  // "1h 01m 01s". 5999 ms is cut to 5 seconds, not rounded to 6. 1000 ms gives the singular "1
  // second".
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

// What the socket still holds when the link ends: after an error or a
// host that closed, every byte is shown, in order; after DISCONNECT only
// what the ring already held (the rest belongs to a link the user ended).
TEST_F(NetworkLinkTest, BytesReceivedBeforeTheLinkEndsReachTheRingUnlessTheUserDisconnected) {
  QByteArray sent;
  // The shift term changes the pattern every 2048 bytes, so swapped or missing blocks do not
  // compare equal.
  for (int i = 0; i < 300000; ++i) sent += char(i * 31 + (i >> 11));
  enum Way { Error, PeerCloses, Disconnect };
  struct Case {
    const char* name;
    Way way;
    qsizetype shown;
  };
  const Case cases[] = {{"error", Error, sent.size()},
                        {"peer closes", PeerCloses, sent.size()},
                        {"disconnect", Disconnect, RingSize - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    QTcpServer server;
    QTcpSocket* peer = ConnectToServer(server);
    ASSERT_NE(peer, nullptr);
    peer->write(sent);
    // The ring fills up; the rest waits in the socket.
    ASSERT_TRUE(WaitFor([&] { return RingUsed() + ClientSocket1->bytesAvailable() == sent.size(); }));
    // One slot of the ring stays empty, because head equal to tail means that it holds nothing.
    // Full is therefore RingSize - 1, which is also what the disconnect case expects to be shown.
    EXPECT_EQ(RingUsed(), RingSize - 1);
    if (c.way == Error) {
      ClientSocket1Error(QAbstractSocket::NetworkError, QString::fromLocal8Bit(std::strerror(EIO)));
      EXPECT_EQ(LinkState, LinkOffline);
    } else if (c.way == PeerCloses) {
      peer->disconnectFromHost();
      ASSERT_TRUE(WaitFor([] { return !SocketActive(); }));
    } else {
      CloseLink();
      EXPECT_EQ(LinkState, LinkOffline);
    }
    // The housekeeping tick's steps, with a drain between them.
    QByteArray got;
    // The disconnect case never reaches the full size, so the bound of 100 rounds is what ends its
    // loop. Each round can take at most one ringful.
    for (int round = 0; round < 100 && got.size() < sent.size(); ++round) {
      // The watchdog runs first on purpose. After the peer's close it takes the link down while
      // the ring is full and the socket still holds the rest, and those bytes must survive it.
      NetworkWatchdog();
      while (RxTail != RxHead) {
        got += char(ReceiveRing[RxTail]);
        // Wrapping with a mask requires RingSize to be a power of two.
        RxTail = (RxTail + 1) & (RingSize - 1);
      }
      // Moves what the socket still holds into the room just made. Without this step the loop
      // would get the first ringful and nothing more.
      NetworkPoll();
    }
    EXPECT_EQ(got.size(), c.shown);
    EXPECT_TRUE(got == sent.left(c.shown));
    NetworkWatchdog();
    EXPECT_EQ(LinkState, LinkOffline);
    // Bytes without room have to wait in the socket; none may be pushed at a full ring and counted
    // as lost.
    EXPECT_EQ(RingDropped, 0);
  }
}

TEST_F(NetworkLinkTest, AReadEventStampsLastRxTimeAlsoWhenTheRingHasNoRoom) {
  QTcpServer server;
  QTcpSocket* peer = ConnectToServer(server);
  ASSERT_NE(peer, nullptr);
  // Fills the ring to its last usable slot, so the ten bytes sent next have to remain in the
  // socket.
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
  // Reads from tail to head without moving the tail. The head may be the smaller index when the
  // ten bytes wrap round the end.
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
  // NetworkError alone does not settle the kind: it is NetConnect during an attempt, NetSend while
  // sending and NetReceive otherwise. An access error is general even during an attempt.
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
  // Four rows share NetworkError, so the code has to be found from the text. Qt's wording is not
  // always strerror's: "Host unreachable" must lead to EHOSTUNREACH, and the text handed back is
  // the system's own.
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
  // A text that matches no known error must be reported by the return value, not by an invented
  // code.
  int code = 0;
  QString text;
  EXPECT_FALSE(SocketErrorCode(E::UnknownSocketError, QStringLiteral("Unknown error"), code, text));
}

TEST_F(NetworkLinkTest, MessagesTrimTheSystemTextAndNameEveryKind) {
  // Dots, blanks and line ends after the system's text are all cut, so "Input/output error.. \r\n"
  // is quoted as "Input/output error". With false as the last argument no timings follow.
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
  // The thread keeps a reference to the data instead of copying it, so the array must outlive this
  // object. The test declares it first for that reason.
  FloodServer(const QByteArray& data) {
    fd = BoundSocket(port);
    ::listen(fd, 1);
    thread = std::thread([this, &data] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      for (qsizetype at = 0; at < data.size();) {
        const ssize_t n =
            ::send(c, data.constData() + at, size_t(std::min<qsizetype>(data.size() - at, 1 << 20)), MSG_NOSIGNAL);
        if (n <= 0) break;
        // send may take less than it was offered, so the position advances by what was really
        // accepted.
        at += n;
      }
      ::close(c);
    });
  }
  ~FloodServer() {
    ::shutdown(fd, SHUT_RDWR);
    // Destroying a thread that is still joinable terminates the process. The shutdown before this
    // wakes a thread still blocked in accept, so the join can return even if no client ever came.
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
};

TEST_F(NetworkLinkTest, AFloodReachesTheRingWholeAndInOrder) {
  QByteArray data(50 << 20, Qt::Uninitialized);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (qsizetype i = 0; i < data.size(); ++i) {
    // A xorshift generator, whose state must not start at 0 or it would stay there. The 50 MiB it
    // yields have no short repeats, so a lost, doubled or moved block changes the digest.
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
      // At most up to the physical end of the array. With 16384 bytes to take and the tail 100
      // before the end, the first run is 100, the tail wraps to 0 and the second run is 16284.
      const int run = std::min(n, RingSize - RxTail);
      got.addData(QByteArrayView(reinterpret_cast<const char*>(ReceiveRing + RxTail), run));
      RxTail = (RxTail + run) & (RingSize - 1);
      total += run;
      n -= run;
    }
  }
  // Checked apart from the digest, so a failure tells missing bytes from altered ones.
  EXPECT_EQ(total, data.size());
  EXPECT_EQ(got.result(), QCryptographicHash::hash(data, QCryptographicHash::Sha1));
  // The reading loop may stop on the last byte, before the close of the host has been noticed, so
  // the watchdog gets further turns here.
  EXPECT_TRUE(WaitFor([] {
    NetworkPoll();
    NetworkWatchdog();
    return LinkState == LinkOffline;
  }));
  EXPECT_EQ(RingUsed(), 0);
}

// The application told to quit (the window closed, SIGTERM) while the wait
// runs: every later event loop would return at once, so the wait must end
// now instead of spinning until its limit.
int PassesAfterQuit = 0;
void QuitOnFirstPass(Qt::CursorShape shape) {
  RecordCursor(shape);
  if (shape == Qt::ArrowCursor) return;
  // The count is raised on every busy pass, but quit is called on the first alone. The later
  // passes show how long the wait goes on after it.
  if (PassesAfterQuit++ == 0) QCoreApplication::quit();
}

TEST_F(NetworkLinkTest, QuittingTheApplicationEndsTheWaitAtOnce) {
  StalledListener listener;
  ASSERT_TRUE(listener.stalled) << "could not fill the accept queue";
  PassesAfterQuit = 0;
  Window.PanelCursor = QuitOnFirstPass;
  int dialogs = 0;
  // The dialog hook is a lambda without captures, so it reaches the local counter through a static
  // pointer.
  static int* counted;
  counted = &dialogs;
  Window.ConnectDialog = [](QString&, QString&, bool) {
    ++*counted;
    return 0;
  };
  // Stays at -1 if the timer's function never finishes, which the first check after the loop would
  // then show.
  qint64 waited = -1;
  // As in the program: the attempt runs inside the application's loop,
  // started by the command line's connection.
  QTimer::singleShot(0, [&] {
    QElapsedTimer timer;
    timer.start();
    AutoConnect = 2;
    AutoConnectTarget = QStringLiteral("127.0.0.1:%1").arg(listener.port);
    RunConnectCommand(false);
    waited = timer.elapsed();
  });
  QCoreApplication::exec();
  EXPECT_GE(waited, 0);
  EXPECT_LT(waited, 5000);  // not the 30 s limit
  // One pass to call quit and at most one more. A wait that kept spinning would run up a far
  // higher count.
  EXPECT_LE(PassesAfterQuit, 2);
  EXPECT_TRUE(WaitEndedByQuit);
  EXPECT_EQ(dialogs, 0);  // the command asks nothing more once the application quits
  EXPECT_EQ(LinkState, LinkOffline);
  EXPECT_EQ(Connecting, 0);
  EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
  EXPECT_EQ(ClientSocket1->state(), QAbstractSocket::UnconnectedState);
  // The application's loop has ended: loops after it run again.
  QEventLoop probe;
  QTimer::singleShot(10, &probe, [&] { probe.exit(7); });
  ASSERT_EQ(probe.exec(), 7);
}

// The real program, told to quit (SIGTERM) while it waits for a connection
// that never completes: it ends promptly, its memory flat.
int64_t ResidentKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

TEST_F(NetworkLinkTest, TheProgramTerminatedDuringTheConnectionWaitExitsPromptly) {
  StalledListener listener;
  ASSERT_TRUE(listener.stalled) << "could not fill the accept queue";
  // The program under test gets an empty configuration directory of its own, so it neither reads
  // nor changes the settings of whoever runs the tests. The offscreen platform below spares it a
  // display.
  QTemporaryDir config;
  QProcess app;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::MergedChannels);
  app.start(QStringLiteral(VANTREL_APP), {QStringLiteral("/N"), QStringLiteral("127.0.0.1:%1").arg(listener.port)});
  ASSERT_TRUE(app.waitForStarted(10000));
  QThread::msleep(3000);  // well into the wait (it starts 250 ms after the window)
  ASSERT_EQ(app.state(), QProcess::Running);
  const int64_t before = ResidentKb(app.processId());
  ASSERT_GT(before, 0);
  ::kill(pid_t(app.processId()), SIGTERM);
  QElapsedTimer timer;
  timer.start();
  int64_t most = before;
  while (app.state() == QProcess::Running && timer.elapsed() < 10000) {
    most = std::max(most, ResidentKb(app.processId()));
    // Sets the sampling interval of 20 ms and also lets QProcess notice the exit, without which
    // state() would stay at Running.
    app.waitForFinished(20);
  }
  // Taken before the forced kill, so that the time needed for cleaning up does not count.
  const qint64 took = timer.elapsed();
  if (app.state() == QProcess::Running) {
    app.kill();
    app.waitForFinished(5000);
  }
  EXPECT_LT(took, 3000);
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_LT(most - before, 50 * 1024) << "kB resident: " << before << " then " << most;
}

// A host that asks and asks (ESC[6n, ENQ) and never reads: the replies the
// socket cannot hand on are dropped beyond a small bound and counted;
// DISCONNECT frees what still waits.
struct AskingHost {
  int fd = -1;
  int port = 0;
  // Written by the destructor and read by the thread, hence atomic.
  std::atomic<bool> stop{false};
  std::thread thread;
  explicit AskingHost(QByteArray question) {
    fd = BoundSocket(port);
    const int small = 4096;  // inherited by the accepted socket: the kernel holds little
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::listen(fd, 1);
    thread = std::thread([this, question] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      const QByteArray burst = question.repeated(256);
      while (!stop) {
        pollfd p{c, POLLOUT, 0};
        // The timeout brings the thread back to the stop flag every 20 ms even when the client
        // takes no more data.
        if (::poll(&p, 1, 20) <= 0) continue;
        if (::send(c, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL) < 0) break;
      }
      ::close(c);
    });
  }
  ~AskingHost() {
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
};

TEST_F(NetworkLinkTest, RepliesToAHostThatNeverReadsAreBoundedAndCounted) {
  for (const QByteArray& question : {QByteArray("\x1b[6n"), QByteArray("\x05")}) {
    SCOPED_TRACE(question.toHex().toStdString());
    ResetAll();
    AskingHost host(question);
    SocketOpen(QStringLiteral("127.0.0.1"), host.port);
    ASSERT_EQ(LinkState, LinkNetwork) << PendingMessage.toStdString();
    // With little room in the kernel on this side as well, the replies soon pile up in the socket
    // object's own queue, the one that has the bound.
    const int small = 4096;
    ::setsockopt(int(ClientSocket1->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    QElapsedTimer timer;
    timer.start();
    qint64 mostQueued = 0;
    while (timer.elapsed() < 2500) {
      QCoreApplication::processEvents();
      NetworkPoll();
      QString text;
      int kind = 0;
      DrainTickStep(text, kind);
      // Sampled after every round, because the bound must hold throughout and not just at the end.
      mostQueued = std::max(mostQueued, SocketQueued());
    }
    // Dropping replies is no reason to end the link or to show a message.
    EXPECT_EQ(LinkState, LinkNetwork);
    EXPECT_TRUE(PendingMessage.isEmpty()) << PendingMessage.toStdString();
    EXPECT_LE(mostQueued, SocketQueueLimit);
    EXPECT_GT(RepliesDropped, 0);
    EXPECT_EQ(RingDropped, 0);
    CloseLink();
    EXPECT_EQ(SocketQueued(), 0);
  }
}

// A host that streams without end, then DISCONNECT and a link to another
// host: the ring keeps what it held, but nothing else of the first host
// comes after it.
struct EndlessHost {
  int fd = -1;
  int port = 0;
  std::thread thread;
  EndlessHost() {
    fd = BoundSocket(port);
    ::listen(fd, 1);
    thread = std::thread([this] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      const QByteArray block(1 << 16, 'A');
      // Runs until send fails, which happens once the client has closed its side. MSG_NOSIGNAL
      // turns the broken connection into an error result instead of a signal that would end the
      // test process.
      while (::send(c, block.constData(), size_t(block.size()), MSG_NOSIGNAL) > 0) {}
      ::close(c);
    });
  }
  ~EndlessHost() {
    ::shutdown(fd, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
};

TEST_F(NetworkLinkTest, AfterDisconnectTheNextHostsBytesComeFirstAndOnly) {
  EndlessHost first;
  SocketOpen(QStringLiteral("127.0.0.1"), first.port);
  ASSERT_EQ(LinkState, LinkNetwork);
  // Both places must hold data of the first host: a full ring, and over 100000 bytes in the socket
  // that could turn up on the next link if they were not discarded.
  ASSERT_TRUE(WaitFor([] { return RingUsed() == RingSize - 1 && ClientSocket1->bytesAvailable() > 100000; }));
  CloseLink();
  EXPECT_EQ(RingUsed(), RingSize - 1);  // the ring keeps what it had
  RingClear();                          // the drain shows it

  QTcpServer second;
  ASSERT_TRUE(second.listen(QHostAddress::LocalHost));
  SocketOpen(QStringLiteral("127.0.0.1"), second.serverPort());
  ASSERT_EQ(LinkState, LinkNetwork);
  ASSERT_TRUE(WaitFor([&] { return second.hasPendingConnections(); }));
  QTcpSocket* peer = second.nextPendingConnection();
  peer->write("SECOND HOST\r\n");
  peer->disconnectFromHost();
  QByteArray got;
  // The result is not needed, as the comparison after it decides. The ring is emptied after the
  // poll and before the state is tested, so the bytes of the last round are included.
  WaitFor([&] {
    NetworkPoll();
    NetworkWatchdog();
    while (RxTail != RxHead) {
      got += char(ReceiveRing[RxTail]);
      RxTail = (RxTail + 1) & (RingSize - 1);
    }
    return LinkState == LinkOffline;
  });
  EXPECT_EQ(got, QByteArray("SECOND HOST\r\n"));
}

TEST_F(NetworkLinkTest, TheEstablishedSocketProbesASilentPeerWithShortTimes) {
  QTcpServer server;
  QTcpSocket* peer = ConnectToServer(server);
  ASSERT_NE(peer, nullptr);
  const int fd = int(ClientSocket1->socketDescriptor());
  auto option = [fd](int level, int name) {
    // Stays -1 if the option cannot be read, a value that none of the expectations accepts.
    int value = -1;
    socklen_t len = sizeof value;
    ::getsockopt(fd, level, name, &value, &len);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  // The idle time and the interval are in seconds: 10 + 6 * 5 gives 40 seconds until a silent peer
  // is given up. TCP_USER_TIMEOUT is in milliseconds, so its 40000 is the same span for data that
  // is not acknowledged.
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 6);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 40000);
}

// A peer that stops answering without a word: in a network namespace of the
// test's own (tests/CMakeLists.txt starts this one under unshare), a
// firewall rule drops what the terminal sends, so keepalive probes go
// unanswered and the link fails within the keepalive times.
TEST_F(NetworkLinkTest, KeepaliveNoticesAPeerThatStopsAnswering) {
  if (qEnvironmentVariable("VANTREL_TEST_NETNS") != QLatin1String("1"))
    GTEST_SKIP() << "runs only in a private network namespace (ctest: link.KeepaliveInANamespace)";
  // Much shorter than the times checked in the test above, whose 40 seconds would exceed both
  // limits below.
  KeepAlive = {1, 1, 3};
  QTcpServer server;
  QTcpSocket* peer = ConnectToServer(server);
  ASSERT_NE(peer, nullptr);
  // The rule matches the server's port as destination, so it drops what the client sends, while
  // packets from the server still pass. It is added after the connection is made, since it would
  // block the handshake too.
  const QString rule = QStringLiteral(
                           "nft add table inet vantreltest && "
                           "nft add chain inet vantreltest out '{ type filter hook output priority 0; }' && "
                           "nft add rule inet vantreltest out tcp dport %1 drop")
                           .arg(server.serverPort());
  ASSERT_EQ(std::system(rule.toLocal8Bit().constData()), 0);
  QElapsedTimer timer;
  timer.start();
  // The watchdog is not called here: the socket's own error, delivered by the event loop, has to
  // take the link down.
  EXPECT_TRUE(WaitFor([] { return LinkState == LinkOffline; }, 20000));
  EXPECT_LT(timer.elapsed(), 15000);
  EXPECT_EQ(PendingMessage.left(PendingMessage.indexOf(u'\r')),
            QStringLiteral("Network I/O error: reading from the socket failed"));
  EXPECT_TRUE(PendingMessage.contains(QStringLiteral("(%1)").arg(ETIMEDOUT))) << PendingMessage.toStdString();
  std::system("nft delete table inet vantreltest");
}

// An IPv6 literal in brackets, from the command line as from the dialog.
TEST_F(NetworkLinkTest, ABracketedIpv6AddressConnects) {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHostIPv6)) GTEST_SKIP() << "this machine has no ::1";
  const QString entry = QStringLiteral("[::1]:%1").arg(server.serverPort());
  AutoConnect = 2;
  AutoConnectTarget = entry;
  RunConnectCommand(false);
  ASSERT_EQ(LinkState, LinkNetwork) << PendingMessage.toStdString();
  // The brackets stay part of the stored host, so host and port can be joined by a colon again
  // without ambiguity.
  EXPECT_EQ(NetworkHost, QStringLiteral("[::1]"));
  EXPECT_EQ(NetworkPort, server.serverPort());
  EXPECT_EQ(ReadSettingString(QStringLiteral("HostInfo")).value_or(QString()), entry);
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  QTcpSocket* peer = server.nextPendingConnection();
  EXPECT_EQ(peer->peerAddress(), QHostAddress(QHostAddress::LocalHostIPv6));
  CloseLink();

  // The real program's command line.
  QTemporaryDir config;
  QProcess app;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  app.setProcessEnvironment(env);
  app.start(QStringLiteral(VANTREL_APP), {QStringLiteral("/N"), entry});
  ASSERT_TRUE(app.waitForStarted(10000));
  // The connection of the first half has already been taken from the server's queue, so a pending
  // one here can only come from the started program.
  EXPECT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }, 15000));
  app.terminate();
  app.waitForFinished(10000);
}

}  // namespace
