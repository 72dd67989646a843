// A serial device for tests: a pseudo-terminal pair made by socat in a
// temporary folder. The program opens end "a"; the test holds end "b".
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <functional>
#include <ostream>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

// Readable failures: CR shown as \r.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << QString(s).replace(QLatin1Char('\r'), QLatin1String("\\r")).toStdString() << '"';
}

// Runs the event loop until done() holds or timeoutMs has passed; the
// result is done()'s last value.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Runs the event loop for ms milliseconds.
inline void RunEvents(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

#ifdef _WIN32
// Windows has no pseudo-terminals: the tests that need a device skip.
#define REQUIRE_PTY(pty) GTEST_SKIP() << "needs a pseudo-terminal pair (Linux only)"
class PtyPair {
 public:
  bool ok() const { return false; }
  QString a() const { return dir_.filePath(QStringLiteral("a")); }
  QString b() const { return dir_.filePath(QStringLiteral("b")); }
  QString folder() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};
#else
#define REQUIRE_PTY(pty) ASSERT_TRUE((pty).ok())
class PtyPair {
 public:
  PtyPair() {
    socat_.setProgram(QStringLiteral("socat"));
    socat_.setArguments({QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=%1").arg(a()),
                         QStringLiteral("pty,raw,echo=0,link=%1").arg(b())});
    socat_.setStandardOutputFile(QProcess::nullDevice());
    socat_.setStandardErrorFile(QProcess::nullDevice());
    socat_.start();
    if (!socat_.waitForStarted(5000)) return;
    // socat makes the links once both ends exist; end b is opened when it is there.
    WaitFor([this] { return QFile::exists(a()) && QFile::exists(b()); });
    far_ = ::open(QFile::encodeName(b()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (far_ >= 0) {
      termios t{};
      if (::tcgetattr(far_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(far_, TCSANOW, &t);
      }
    }
  }
  ~PtyPair() { Unplug(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return far_ >= 0; }
  QString a() const { return dir_.filePath(QStringLiteral("a")); }
  QString b() const { return dir_.filePath(QStringLiteral("b")); }
  QString folder() const { return dir_.path(); }
  int far() const { return far_; }

  // Writes all of bytes at the far end, running the event loop whenever the
  // pseudo-terminal is full.
  bool Send(const QByteArray& bytes, int timeoutMs = 10000) {
    qsizetype done = 0;
    QDeadlineTimer deadline(timeoutMs);
    while (done < bytes.size()) {
      const ssize_t n = ::write(far_, bytes.constData() + done, size_t(bytes.size() - done));
      if (n > 0) {
        done += n;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
      }
    }
    return true;
  }

  // What arrives at the far end until count bytes are there or the time is up.
  QByteArray Receive(qsizetype count, int timeoutMs = 5000) {
    QByteArray got;
    WaitFor(
        [&] {
          char buf[4096];
          ssize_t n;
          while ((n = ::read(far_, buf, sizeof buf)) > 0) got.append(buf, n);
          return got.size() >= count;
        },
        timeoutMs);
    return got;
  }

  // Pulls the plug: socat ends on SIGTERM and both links go.
  void Unplug() {
    if (far_ >= 0) ::close(far_);
    far_ = -1;
    if (socat_.state() != QProcess::NotRunning) {
      socat_.terminate();
      if (!socat_.waitForFinished(5000)) {
        socat_.kill();
        socat_.waitForFinished(5000);
      }
    }
    QFile::remove(a());
    QFile::remove(b());
  }

 private:
  QTemporaryDir dir_;
  QProcess socat_;
  int far_ = -1;
};
#endif
