// Opening files that the user names or that sit beside the program. A FIFO
// would block open() until someone opened its other end, and a device such
// as /dev/zero streams without end: files are opened in a way that never
// blocks, reads take regular files only, and the log's writes refuse FIFOs
// and sockets (a device such as /dev/null or /dev/full takes writes as a
// file does). What replaces a file (a received file, the screen picture,
// the settings) takes regular files only, so a device or a FIFO at the
// name is never replaced.
#pragma once
#include <QFile>
#include <QIODevice>
#include <QString>

// Opens `path` into `file` (ReadOnly, or WriteOnly with Append or Truncate)
// as above; anything else fails without waiting. A write-open creates a
// missing file and truncates only after the check.
bool OpenRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode);

// What a name is, following links: missing (a dangling link too), a
// regular file, or anything else (a folder, a device, a FIFO, a socket).
enum class PathKind { Missing, Regular, Other };
PathKind KindOfPath(const QString& path);

// As OpenRegularFile for writing, but a name that is there and is not a
// regular file (through links) is refused before it is opened: opening a
// serial device would already raise its modem lines.
bool OpenOnlyRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode);

// A file written under a temporary name beside the final one, where the user
// sees it grow, and renamed onto the final name only by Commit; otherwise
// the temporary file goes when this goes. The final name must be missing or
// a regular file; a link to one stays a link, and its file is replaced.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();
  // Empty when open, else why not ("not a regular file", the system's reason).
  QString Open(const QString& path);
  // Unbuffered: a write the disk (or a file-size limit) cuts short fails at once.
  bool Write(const QByteArray& bytes);
  qint64 Size() const { return file_.size(); }
  QString ErrorString() const { return error_.isEmpty() ? file_.errorString() : error_; }
  QString TemporaryPath() const { return temporary_; }
  bool Commit();

 private:
  void Discard();
  QFile file_;
  QString final_, temporary_, error_;
};

// Reads a regular file whole, failing when it is not one or is larger than
// `limit` bytes.
bool ReadRegularFile(const QString& path, qint64 limit, QByteArray& out);

// Past a file-size limit (ulimit -f) a write then fails with EFBIG, as on a
// full disk, instead of the signal ending the program.
void IgnoreFileSizeSignal();
