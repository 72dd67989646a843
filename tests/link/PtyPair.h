// A pair of connected pseudo terminals made by socat in a temporary folder:
// a serial device of our own for tests that need a real one.
#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

class PtyPair {
 public:
  PtyPair() {
    a_ = dir_.filePath("ttyA");
    b_ = dir_.filePath("ttyB");
    socat_.start("socat", {"-d", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_});
    if (!socat_.waitForStarted(5000)) return;
    // socat makes the links once both ptys are open.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && !(QFileInfo::exists(a_) && QFileInfo::exists(b_)))
      socat_.waitForFinished(20);
  }
  ~PtyPair() {
    socat_.terminate();
    if (!socat_.waitForFinished(2000)) socat_.kill();
    socat_.waitForFinished(2000);
  }
  bool Ready() const { return QFileInfo::exists(a_) && QFileInfo::exists(b_); }
  // Paths of the two ends (links to /dev/pts/N).
  const QString& A() const { return a_; }
  const QString& B() const { return b_; }
  QString Dir() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QProcess socat_;
  QString a_, b_;
};
