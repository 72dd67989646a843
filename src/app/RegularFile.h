// Opening files that the user names or that sit beside the program. A FIFO
// would block open() until someone opened its other end, and a device such
// as /dev/zero streams without end: files are opened in a way that never
// blocks, reads take regular files only, and writes refuse FIFOs and
// sockets (a device such as /dev/null or /dev/full takes writes as a file
// does).
#pragma once
#include <QFile>
#include <QIODevice>
#include <QString>

// Opens `path` into `file` (ReadOnly, or WriteOnly with Append or Truncate)
// as above; anything else fails without waiting. A write-open creates a
// missing file and truncates only after the check.
bool OpenRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode);

// Reads a regular file whole, failing when it is not one or is larger than
// `limit` bytes.
bool ReadRegularFile(const QString& path, qint64 limit, QByteArray& out);

// Past a file-size limit (ulimit -f) a write then fails with EFBIG, as on a
// full disk, instead of the signal ending the program.
void IgnoreFileSizeSignal();
