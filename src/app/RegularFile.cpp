/*
 * Opens files by checking the opened descriptor rather than the path, so the file checked is the
 * file used. ReadRegularFile builds on OpenRegularFile and adds a size limit.
 */
#include "app/RegularFile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool OpenRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode) {
  if (file.isOpen()) file.close();
  file.setFileName(path);
#ifdef Q_OS_UNIX
  const bool writing = mode & QIODevice::WriteOnly;
  // O_NONBLOCK is needed only for the open and is cleared once the check has passed, so later
  // reads and writes behave normally. O_NOCTTY keeps a terminal device from becoming the
  // controlling terminal.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (writing) flags |= O_WRONLY | O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : 0);
  else flags |= O_RDONLY;
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), flags, 0666);
  if (fd < 0) return false;
  struct stat st;
  const auto acceptable = [&] {
    if (!writing) return S_ISREG(st.st_mode);
    return !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISDIR(st.st_mode);
  };
  // Truncation waits for the check: what is refused is left as it was.
  const bool ok = ::fstat(fd, &st) == 0 && acceptable() &&
                  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
                  (!writing || (mode & QIODevice::Append) || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) == 0);
  // Truncate is taken out of the mode because ftruncate has already done it. On success the QFile
  // owns the descriptor and closes it.
  if (!ok || !file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
#else
  const QFileInfo info(path);
  // A missing path passes here, since a write may create it.
  if (info.exists() && !info.isFile()) return false;
  return file.open(mode);
#endif
}

void IgnoreFileSizeSignal() {
#ifdef Q_OS_UNIX
  ::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool ReadRegularFile(const QString& path, qint64 limit, QByteArray& out) {
  out.clear();
  QFile f;
  if (!OpenRegularFile(f, path, QIODevice::ReadOnly)) return false;
  // One byte past the limit tells a file that is too large from one that fits.
  out = f.read(limit + 1);
  // A file of exactly `limit` bytes still fits. On failure `out` is emptied, so no partial content
  // reaches the caller.
  const bool ok = f.error() == QFileDevice::NoError && out.size() <= limit;
  if (!ok) out.clear();
  return ok;
}
