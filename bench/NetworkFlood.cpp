// A host on loopback TCP that sends a corpus as fast as it can, then
// closes; the terminal takes it through the network link into the ring and
// the real drain (DrainRing and FlushTextLayer). Prints MB/s into the
// pipeline and the bytes lost (sent but never drained, or out of order).
//
//   vantrel-netflood [--mb=N] [--timers-mb=N] [--corpus=NAME]
//
// Rows: the pipeline fed straight from memory (the reference), the link
// with the drain run back to back, the link paced by the window's own
// timers (housekeeping 15 ms with NetworkPoll, drain 45 ms), and the same
// with a drain tick that refills the ring from the link within its budget.
#include "Corpus.h"

#include "app/StartUp.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "screen/Drain.h"
#include "screen/Fonts.h"
#include "screen/InstallPixels.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

QByteArray Repeat(const QByteArray& piece, qsizetype bytes) {
  QByteArray out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

// The start-up state, then 128 KB of the corpus, untimed, so that caches
// and allocations have settled before a row is measured.
void FreshTerminal(const QByteArray& data) {
  StartSession({.font = 5});
  const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
  for (qsizetype at = 0; at < std::min<qsizetype>(data.size(), 128 * 1024);) {
    const int put = int(std::min<qsizetype>(RingSize - 1, data.size() - at));
    RingPutBytes(p + at, put);
    at += put;
    DrainRing(-1);
  }
  FlushTextLayer();
}

// What the drain took out of the ring, in order.
struct DrainCount {
  QCryptographicHash hash{QCryptographicHash::Sha1};
  qsizetype bytes = 0;

  void Tick() {
    const int from = RxTail;
    const int n = DrainRing(DrainBudgetMs);
    FlushTextLayer();
    const int first = std::min(n, RingSize - from);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(ReceiveRing + from), first));
    if (n > first) hash.addData(QByteArrayView(reinterpret_cast<const char*>(ReceiveRing), n - first));
    bytes += n;
  }
};

// Sends the data once to the first connection, then closes.
struct FloodHost {
  int fd = -1;
  int port = 0;
  std::thread thread;

  explicit FloodHost(const QByteArray& data) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
      std::perror("loopback listener");
      std::exit(1);
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this, &data] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      for (qsizetype at = 0; at < data.size();) {
        const ssize_t n =
            ::send(c, data.constData() + at, size_t(std::min<qsizetype>(data.size() - at, 1 << 20)), MSG_NOSIGNAL);
        if (n <= 0) break;
        at += n;
      }
      ::close(c);
    });
  }
  ~FloodHost() {
    ::shutdown(fd, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
};

void Report(const char* row, const QByteArray& data, const DrainCount& count, qint64 ns) {
  const bool same =
      count.bytes == data.size() && count.hash.result() == QCryptographicHash::hash(data, QCryptographicHash::Sha1);
  std::printf("%-22s %9.1f MB %8.2f s %9.2f MB/s   lost %lld%s\n", row, data.size() / 1e6, ns / 1e9,
              count.bytes / (ns / 1e3), static_cast<long long>(data.size() - count.bytes),
              same ? "" : (count.bytes == data.size() ? "   (CONTENT DIFFERS)" : ""));
}

bool AllDrained(const DrainCount& count, const QByteArray& data) {
  if (count.bytes >= data.size()) return true;
  // Offline with nothing left anywhere: the rest is lost.
  return LinkState == LinkOffline && RingUsed() == 0 && ClientSocket1->bytesAvailable() == 0;
}

void FromMemory(const QByteArray& data) {
  FreshTerminal(data);
  DrainCount count;
  QElapsedTimer timer;
  timer.start();
  const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
  for (qsizetype at = 0; at < data.size() || RingUsed() > 0;) {
    const int put = int(std::min<qsizetype>(RingSize - 1 - RingUsed(), data.size() - at));
    RingPutBytes(p + at, put);
    at += put;
    count.Tick();
  }
  Report("pipeline from memory", data, count, timer.nsecsElapsed());
}

void BackToBack(const QByteArray& data) {
  FreshTerminal(data);
  FloodHost host(data);
  SocketOpen(QStringLiteral("127.0.0.1"), host.port);
  if (LinkState != LinkNetwork) {
    std::fprintf(stderr, "no connection: %s\n", qPrintable(PendingMessage));
    std::exit(1);
  }
  DrainCount count;
  QElapsedTimer timer, watch;
  timer.start();
  watch.start();
  while (!AllDrained(count, data)) {
    QCoreApplication::processEvents();
    NetworkPoll();
    if (watch.elapsed() >= 500) {
      NetworkWatchdog();
      watch.restart();
    }
    count.Tick();
  }
  Report("tcp, drain back to back", data, count, timer.nsecsElapsed());
}

// refill: the drain tick tops the ring up from the link (NetworkPoll)
// whenever it has emptied it before its budget ran out; the present drain
// tick does not, so its rate is one ring (65535 bytes) per 45 ms.
void WindowTimers(const QByteArray& data, bool refill) {
  FreshTerminal(data);
  FloodHost host(data);
  SocketOpen(QStringLiteral("127.0.0.1"), host.port);
  if (LinkState != LinkNetwork) {
    std::fprintf(stderr, "no connection: %s\n", qPrintable(PendingMessage));
    std::exit(1);
  }
  DrainCount count;
  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QTimer housekeeping, drain;
  int ticks = 0;
  QObject::connect(&housekeeping, &QTimer::timeout, [&] {
    if (++ticks % 33 == 0) NetworkWatchdog();
    NetworkPoll();
  });
  QObject::connect(&drain, &QTimer::timeout, [&] {
    QElapsedTimer budget;
    budget.start();
    do {
      count.Tick();
      if (refill) NetworkPoll();
    } while (refill && budget.elapsed() < DrainBudgetMs && RingUsed() > 0);
    if (AllDrained(count, data)) loop.quit();
  });
  housekeeping.start(15);
  drain.start(45);
  loop.exec();
  Report(refill ? "tcp, timers, refill" : "tcp, window timers", data, count, timer.nsecsElapsed());
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  double mb = 50, timersMb = 8;
  std::string corpus = "dense";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--mb=", 0) == 0) mb = std::atof(a.c_str() + 5);
    else if (a.rfind("--timers-mb=", 0) == 0) timersMb = std::atof(a.c_str() + 12);
    else if (a.rfind("--corpus=", 0) == 0) corpus = a.substr(9);
    else {
      std::fprintf(stderr, "usage: vantrel-netflood [--mb=N] [--timers-mb=N] [--corpus=NAME]\n");
      return 2;
    }
  }
  const CorpusKind* kind = nullptr;
  for (const CorpusKind& k : CorpusKinds())
    if (corpus == k.name) kind = &k;
  if (!kind) {
    std::fprintf(stderr, "no corpus named %s\n", corpus.c_str());
    return 2;
  }
  InstallPixels();
  InstallLinks();
  const QByteArray piece = kind->make(1 << 20);
  std::printf("corpus %s, font entry 5; MB are 10^6 bytes\n", kind->name);
  FromMemory(Repeat(piece, qsizetype(mb * 1e6)));
  BackToBack(Repeat(piece, qsizetype(mb * 1e6)));
  if (timersMb > 0) {
    WindowTimers(Repeat(piece, qsizetype(timersMb * 1e6)), false);
    WindowTimers(Repeat(piece, qsizetype(timersMb * 1e6)), true);
  }
  return 0;
}
