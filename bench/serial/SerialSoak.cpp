// Serial link soak: the serial poll and the drain tick as the window runs
// them, on a pseudo-terminal, with no window. Three modes:
//
//   vantrel-serial-soak write DEVICE BYTES_PER_SECOND SECONDS
//       the host: writes text lines to DEVICE at that pace (0: as fast as
//       the device takes them), then prints the count written and its rate
//   vantrel-serial-soak receive DEVICE BAUD SECONDS
//       the terminal: SerialOpen on DEVICE, a 15 ms poll and a 45 ms drain
//       tick (DrainTickStep: 30 ms, refilled from the port), the port's
//       ready-read reading too; prints bytes read off the port, stored in
//       the ring and dropped, bytes per second, the link's lost count (ring
//       and driver) and the program's CPU use
//   vantrel-serial-soak replug CYCLES FOLDER
//       CYCLES times: socat makes a pair in FOLDER, the link opens and
//       receives, socat is stopped; prints the message count, open
//       descriptors and VmRSS after each cycle
#include "app/StartUp.h"
#include "app/Window.h"
#include "link/LinkState.h"
#include "link/Links.h"
#include "link/SerialLink.h"
#include "screen/Drain.h"
#include "screen/InstallPixels.h"
#include "screen/Ring.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int OpenFds() {
  return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

long VmRssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

uint64_t Read = 0, Stored = 0;
QElapsedTimer Wall;
int64_t FirstByteMs = -1, LastByteMs = -1;

// The housekeeping tick's serial poll, counting what the ring kept.
void CountingPoll() {
  CountedString chunk;
  while (LinkState == LinkSerial && SerialRead(chunk)) {
    const int before = RingUsed();
    ReceivedFromHost(reinterpret_cast<const char*>(chunk.bytes), chunk.len);
    Read += chunk.len;
    LastByteMs = Wall.elapsed();
    if (FirstByteMs < 0) FirstByteMs = LastByteMs;
    Stored += uint64_t(RingUsed() - before);
  }
}

// The event loop for ms milliseconds, or until done() holds (tested every 10 ms).
void RunFor(int ms, bool (*done)() = nullptr) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  QTimer check;
  if (done) {
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (done()) loop.quit();
    });
    check.start(10);
  }
  loop.exec();
}

int Write(const char* device, long rate, int seconds) {
  const int fd = ::open(device, O_WRONLY | O_NOCTTY);
  if (fd < 0) {
    std::perror(device);
    return 1;
  }
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  // A program listing with colour and cursor sequences, as a BASIC board sends it.
  QByteArray text;
  for (int i = 0; text.size() < 65536; ++i)
    text += QByteArrayLiteral("\x1b[33m") + QByteArray::number(10 * i) + QByteArrayLiteral("\x1b[0m PRINT \"LINE ") +
            QByteArray::number(i) + QByteArrayLiteral("\": GOTO ") + QByteArray::number(10 * i + 10) + "\r\n";
  QElapsedTimer clock;
  clock.start();
  uint64_t sent = 0, pos = 0;
  while (clock.elapsed() < seconds * 1000LL) {
    if (rate <= 0) {
      // No pace: a blocking write returns when the device has taken it.
      const ssize_t w = ::write(fd, text.constData() + pos, size_t(text.size()) - pos);
      if (w <= 0 && errno != EINTR) {
        std::perror("write");
        break;
      }
      if (w > 0) {
        sent += uint64_t(w);
        pos = (pos + uint64_t(w)) % uint64_t(text.size());
      }
      continue;
    }
    const uint64_t due = uint64_t(clock.elapsed()) * uint64_t(rate) / 1000;
    while (sent < due) {
      const size_t n = size_t(qMin<uint64_t>(due - sent, uint64_t(text.size()) - pos));
      const ssize_t w = ::write(fd, text.constData() + pos, n);
      if (w <= 0) {
        if (errno == EINTR) continue;
        std::perror("write");
        std::printf("written %llu\n", (unsigned long long)sent);
        return 1;
      }
      sent += uint64_t(w);
      pos = (pos + uint64_t(w)) % uint64_t(text.size());
    }
    ::usleep(5000);
  }
  std::printf("written %llu MB/s %.2f\n", (unsigned long long)sent,
              double(sent) / 1e6 / (double(clock.elapsed()) / 1000.0));
  ::close(fd);
  return 0;
}

// Every put into the ring, whichever reader made it (the port's ready-read,
// the poll, the drain's refill): what the ring kept.
int32_t SeenHead = 0;
void CountStored() {
  Stored += uint64_t((RxHead - SeenHead) & (RingSize - 1));
  SeenHead = RxHead;
  LastByteMs = Wall.elapsed();
  if (FirstByteMs < 0) FirstByteMs = LastByteMs;
}

int Receive(const QString& device, int baud, int seconds) {
  Wall.start();
  SeenHead = RxHead;
  Window.RingFilled = CountStored;
  SerialOpen(device, QStringLiteral("baud=%1 parity=n data=8 stop=1").arg(baud));
  if (LinkState != LinkSerial) return 1;
  QTimer poll, drain;
  poll.setTimerType(Qt::PreciseTimer);
  drain.setTimerType(Qt::PreciseTimer);
  QObject::connect(&poll, &QTimer::timeout, [] { Links.SerialPoll(); });
  QObject::connect(&drain, &QTimer::timeout, [] {
    QString text;
    int kind = 0;
    DrainTickStep(text, kind);
  });
  poll.start(15);
  drain.start(45);
  const double cpu0 = CpuSeconds();
  RunFor(seconds * 1000);
  Links.SerialPoll();
  // What the link took off the port: kept by the ring, or counted as lost there.
  Read = Stored + uint64_t(RingDropped);
  const double cpu = CpuSeconds() - cpu0, secs = double(Wall.elapsed()) / 1000.0;
  // The rate over the time data flowed; the CPU share over the whole run.
  const double flowing = double(qMax<int64_t>(1, LastByteMs - FirstByteMs)) / 1000.0;
  std::printf(
      "seconds %.1f read %llu stored %llu dropped %llu bytes/s %.0f lost %lld cpu %.2f%% link %s message \"%s\"\n",
      secs, (unsigned long long)Read, (unsigned long long)Stored, (unsigned long long)(Read - Stored),
      double(Read) / flowing, (long long)(RingDropped + DriverOverruns), 100.0 * cpu / secs,
      LinkState == LinkSerial ? "up" : "down", qPrintable(QString(PendingMessage).replace('\r', ' ')));
  SerialClose();
  return 0;
}

int Replug(int cycles, const QString& folder) {
  const QString a = folder + QStringLiteral("/a"), b = folder + QStringLiteral("/b");
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, CountingPoll);
  poll.start(15);
  int messages = 0;
  std::printf("before: fds %d, VmRSS %ld kB\n", OpenFds(), VmRssKb());
  for (int i = 1; i <= cycles; ++i) {
    QProcess socat;
    socat.setStandardOutputFile(QProcess::nullDevice());
    socat.setStandardErrorFile(QProcess::nullDevice());
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
    QDeadlineTimer made(5000);
    while (!(QFile::exists(a) && QFile::exists(b)) && !made.hasExpired()) QThread::msleep(2);
    SerialOpen(a, QStringLiteral("baud=115200 parity=n data=8 stop=1"));
    const int far = ::open(QFile::encodeName(b).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (LinkState != LinkSerial || far < 0) {
      std::printf("cycle %d: open failed\n", i);
      return 1;
    }
    const QByteArray hello = QByteArrayLiteral("READY\r\n");
    if (::write(far, hello.constData(), size_t(hello.size())) != hello.size())
      std::printf("cycle %d: far write short\n", i);
    RunFor(100);
    ::close(far);
    socat.terminate();
    socat.waitForFinished(5000);
    QFile::remove(a);
    QFile::remove(b);
    QElapsedTimer noticed;
    noticed.start();
    RunFor(5000, [] { return !PendingMessage.isEmpty(); });
    if (!PendingMessage.isEmpty()) ++messages;
    std::printf("cycle %2d: message after %lld ms, link %s, fds %d, VmRSS %ld kB, \"%s\"\n", i,
                (long long)noticed.elapsed(), LinkState == LinkSerial ? "up" : "down", OpenFds(), VmRssKb(),
                qPrintable(PendingMessage.left(40).replace('\r', ' ')));
    PendingMessage.clear();
    DrainRing(-1);
  }
  std::printf("cycles %d messages %d\n", cycles, messages);
  return messages == cycles ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && QByteArray(argv[1]) == "write") return Write(argv[2], atol(argv[3]), atoi(argv[4]));
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  InstallPixels();
  InstallLinks();
  StartSession();
  if (argc == 5 && QByteArray(argv[1]) == "receive")
    return Receive(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));
  if (argc == 4 && QByteArray(argv[1]) == "replug") return Replug(atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
  std::fprintf(stderr,
               "usage: %s write DEVICE BYTES_PER_SECOND SECONDS | receive DEVICE BAUD SECONDS | replug CYCLES FOLDER\n",
               argv[0]);
  return 2;
}
