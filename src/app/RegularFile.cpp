/*
 * Opens, reads and replaces files by name, refusing types that could block or stream without end.
 * OpenRegularFile does the opening; ReadRegularFile adds a size limit to it, and
 * OpenOnlyRegularFile looks at the name before and at the open file after. A ReplacingFile goes
 * through Open, Write and Commit in that order. Its temporary name stays set for as long as there
 * is a file to remove, and Discard works from that name.
 */
#include "app/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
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
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end; it is cleared once the
  // type is accepted, so later reads and writes behave as usual. O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (writing) flags |= O_WRONLY | O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : 0);
  else flags |= O_RDONLY;
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), flags, 0666);
  if (fd < 0) return false;
  struct stat st;
  // Reads st, so it may run only after fstat has succeeded; the && chain below keeps that order.
  const auto acceptable = [&] {
    if (!writing) return S_ISREG(st.st_mode);
    return !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISDIR(st.st_mode);
  };
  // Truncation waits for the check: what is refused is left as it was.
  const bool ok = ::fstat(fd, &st) == 0 && acceptable() &&
                  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
                  (!writing || (mode & QIODevice::Append) || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) == 0);
  // Truncate is masked out because ftruncate has done it. Once this open succeeds, file owns fd
  // and closes it.
  if (!ok || !file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
#else
  // Here the name is checked, not an open handle; a missing name goes on to open, which creates it
  // when writing.
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) return false;
  return file.open(mode);
#endif
}

PathKind KindOfPath(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat st;
  // ENOTDIR means that a parent in the path is no folder, so nothing can be there. Other errors,
  // such as EACCES, leave the type unknown and count as Other, which callers refuse.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
  return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
#else
  const QFileInfo info(path);
  if (!info.exists()) return PathKind::Missing;
  return info.isFile() ? PathKind::Regular : PathKind::Other;
#endif
}

bool OpenOnlyRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode) {
  if (KindOfPath(path) == PathKind::Other) return false;
  // What appeared since the look is still refused: FIFOs and sockets by
  // OpenRegularFile, a device here.
  if (!OpenRegularFile(file, path, mode)) return false;
#ifdef Q_OS_UNIX
  struct stat st;
  if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
    file.close();
    return false;
  }
#endif
  return true;
}

ReplacingFile::~ReplacingFile() { Discard(); }

QString ReplacingFile::Open(const QString& path) {
  Discard();
  error_.clear();
  const QFileInfo info(path);
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::Other) return QStringLiteral("not a regular file");
  // The canonical path resolves links, so the rename replaces the target and not the link. It is
  // empty for a missing name, hence the absolute path there.
  final_ = kind == PathKind::Regular ? info.canonicalFilePath() : info.absoluteFilePath();
  // The rename puts the temporary file in the old one's place, so it is created with the old one's
  // permissions.
  const QFileDevice::Permissions permissions =
      kind == PathKind::Regular ? QFile::permissions(final_)
                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  // NAME.part, or NAME.2.part when that is taken (a file of the user's, or
  // one a crash left): never one that is there.
  for (int n = 1; n <= 100; ++n) {
    temporary_ = final_ + (n == 1 ? QString() : QStringLiteral(".%1").arg(n)) + QStringLiteral(".part");
    file_.setFileName(temporary_);
    // NewOnly makes the test for a free name and the creation one step, so no existing file is
    // opened.
    if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, permissions)) return {};
    const QFileInfo taken(temporary_);
    // A dangling link does not exist for QFileInfo yet still blocks NewOnly, so it counts as taken
    // too.
    if (!taken.exists() && !taken.isSymLink()) break;  // not a name clash: the folder refuses
  }
  const QString why = file_.errorString();
  temporary_.clear();
  final_.clear();
  return why;
}

// Commit keeps no record of a short write, so the caller must check this result.
bool ReplacingFile::Write(const QByteArray& bytes) { return file_.write(bytes) == bytes.size(); }

bool ReplacingFile::Commit() {
  if (!file_.isOpen()) return false;
  file_.close();
  // The temporary name is kept here, so the destructor or the next Open removes the file.
  if (file_.error() != QFileDevice::NoError) return false;
  if (KindOfPath(final_) == PathKind::Other) {  // a FIFO or a device put there meanwhile
    error_ = QStringLiteral("%1 is no longer a regular file").arg(final_);
    Discard();
    return false;
  }
#ifdef Q_OS_WIN
  const bool moved = ::MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(temporary_).utf16()),
                                   reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(final_).utf16()),
                                   MOVEFILE_REPLACE_EXISTING) != 0;
#else
  const bool moved = ::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(final_).constData()) == 0;
#endif
  if (!moved) {
    // The text is built before Discard, which clears both names.
    error_ = QStringLiteral("could not rename %1 to %2").arg(temporary_, final_);
    Discard();
    return false;
  }
  // With the names cleared, a later Discard cannot remove a file that has since taken the
  // temporary name.
  temporary_.clear();
  final_.clear();
  return true;
}

void ReplacingFile::Discard() {
  if (file_.isOpen()) file_.close();
  if (!temporary_.isEmpty()) QFile::remove(temporary_);
  temporary_.clear();
  final_.clear();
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
  // With a limit of 100, a file of 100 bytes passes, while one of 150 yields 101 and is refused
  // with out emptied.
  const bool ok = f.error() == QFileDevice::NoError && out.size() <= limit;
  if (!ok) out.clear();
  return ok;
}
