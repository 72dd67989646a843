// One XMODEM transfer through the real link rooms, as the program runs it
// (events, the housekeeping tick every 15 ms), with no window:
//
//   vantrel-xmodem-bench send|receive serial DEVICE BAUD FILE [1k]
//   vantrel-xmodem-bench send|receive tcp PORT - FILE [1k]
//
// Prints one line: result, bytes, seconds, bytes/s and the process's CPU
// time (user + system) over the transfer, as a share of the wall time.
#include "app/StartUp.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/NetworkLink.h"
#include "link/SerialLink.h"
#include "screen/InstallPixels.h"
#include "services/Housekeeping.h"
#include "services/XmodemTransfer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s send|receive serial DEVICE BAUD FILE [1k] | send|receive tcp PORT - FILE [1k]\n",
                 argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  InstallPixels();
  InstallLinks();
  ResetAll();
  const bool send = std::strcmp(argv[1], "send") == 0;
  const bool serial = std::strcmp(argv[2], "serial") == 0;
  TransferUse1K = argc > 6 && std::strcmp(argv[6], "1k") == 0;
  if (serial)
    SerialOpen(QString::fromLocal8Bit(argv[3]), QStringLiteral("baud=%1 parity=n data=8 stop=1").arg(argv[4]));
  else SocketOpen(QStringLiteral("127.0.0.1"), std::atoi(argv[3]));
  if (LinkState == LinkOffline) {
    std::fprintf(stderr, "no link\n");
    return 1;
  }
  const QString file = QString::fromLocal8Bit(argv[5]);
  const double cpu0 = CpuSeconds();
  QElapsedTimer t;
  t.start();
  const QString why = send ? TransferSend(file) : TransferReceive(file);
  if (!why.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
  }
  // The window's loop: events as they come, the housekeeping tick at 15 ms.
  QTimer housekeeping;
  housekeeping.setTimerType(Qt::PreciseTimer);
  QObject::connect(&housekeeping, &QTimer::timeout, [] { HousekeepingTick(); });
  housekeeping.start(HousekeepingIntervalMs);
  while (TransferRunning()) app.processEvents(QEventLoop::WaitForMoreEvents);
  const double s = double(t.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%s %lld B in %.2f s: %.0f B/s, CPU %.2f s (%.1f %% of one core), %d retries\n",
              Transfer.phase == XmodemPhase::Done ? "ok" : qPrintable(Transfer.failure), (long long)Transfer.bytes, s,
              double(Transfer.bytes) / s, cpu, 100.0 * cpu / s, Transfer.totalRetries);
  CloseLink();
  return Transfer.phase == XmodemPhase::Done ? 0 : 1;
}
