#include "services/LogFile.h"

#include "app/Messages.h"
#include "app/RegularFile.h"
#include "app/Window.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cstring>

bool LoggingOn = false;
bool ExtendedLog = false;
QString LastLogFile;

static QFile LogFileHandle;
// Our own buffer over an unbuffered file: QFile's buffer would only report
// a full disk at close, and a flush per plain byte would cost a system call
// per character. A plain array: PutChar and PutChars log every byte they show.
static char LogBuffer[LogBufferSize];
static int LogBuffered = 0;

// A failed or short write ends logging silently, the file keeping what
// reached it.
static bool LogWrite(const char* p, qint64 n) {
  if (n == 0 || LogFileHandle.write(p, n) == n) return true;
  CloseLogFile();
  return false;
}

static bool FlushLogBuffer() {
  const int n = LogBuffered;
  LogBuffered = 0;
  return LogWrite(LogBuffer, n);
}

bool OpenLogFile(const QString& path, bool append) {
  CloseLogFile();
  const QIODevice::OpenMode mode =
      QIODevice::WriteOnly | QIODevice::Unbuffered | (append ? QIODevice::Append : QIODevice::Truncate);
  LoggingOn = OpenRegularFile(LogFileHandle, path, mode);
  if (!LoggingOn) LogFileHandle.close();
  // The replay draws in the font of the session, also of an appended part.
  else if (ExtendedLog) LogSettingMarker(LogSettingScreenFont, FontIndex);
  return LoggingOn;
}

void CloseLogFile() {
  if (LoggingOn) {
    LoggingOn = false;  // first, so the flush below cannot come back here
    if (LogBuffered > 0) LogFileHandle.write(LogBuffer, LogBuffered);  // errors while closing are ignored
  }
  LogBuffered = 0;
  if (LogFileHandle.isOpen()) LogFileHandle.close();
}

void LogPlainByte(char ch) {
  if (!LoggingOn || ExtendedLog) return;
  LogBuffer[LogBuffered++] = ch;
  if (LogBuffered == LogBufferSize) FlushLogBuffer();
}

void LogPlainBytes(const char* bytes, int n) {
  // The buffer is written at the very bytes LogPlainByte would write it at.
  while (n > 0 && LoggingOn && !ExtendedLog) {
    const int k = std::min(n, LogBufferSize - LogBuffered);
    std::memcpy(LogBuffer + LogBuffered, bytes, size_t(k));
    LogBuffered += k;
    bytes += k;
    n -= k;
    if (LogBuffered == LogBufferSize) FlushLogBuffer();
  }
}

// The time of day as a block header starts it.
static QByteArray LogTimeStamp() {
  const QTime now = QTime::currentTime();
  return QString::asprintf("%.2dh %.2dm %.2ds %.4dms   ", now.hour(), now.minute(), now.second(), now.msec())
      .toLatin1();
}

void LogBlock(const QByteArray& block) {
  // Plain bytes before the switch to this format go first.
  if (!LoggingOn || !FlushLogBuffer()) return;
  QByteArray out = LogTimeStamp() + QByteArray::number(qlonglong(block.size())) + " bytes\r\n";
  for (const char c : block) {
    const uint8_t b = uint8_t(c);
    switch (b) {
      case 7: out += "<BEL>"; break;
      case 8: out += "<BS>"; break;
      case 9: out += "<TAB>"; break;
      case 10: out += "<LF>"; break;
      case 13: out += "<CR>"; break;
      case 27: out += "<ESC>"; break;
      default:
        if (b < 32) out += QString::asprintf("<%.2X>", b).toLatin1();
        else out += c;
    }
  }
  out += "\r\n\r\n";
  // Blocks come a read at a time, rarely enough to write each one out: the
  // file then follows the link as it happens.
  LogWrite(out.constData(), out.size());
}

QString LogDialogFolder() {
  if (!LastLogFile.isEmpty()) return QFileInfo(LastLogFile).absolutePath();
  return StartFolder.isEmpty() ? QDir::currentPath() : StartFolder;
}

void Item2Click(bool fromMenu) {
  const QString last = LastLogFile;
  const bool resume = !fromMenu && !last.isEmpty() && QFileInfo::exists(last);
  if (LoggingOn) {
    CloseLogFile();
    return;
  }
  QString path = last;
  if (!resume) {
    path = Window.ChooseLogFile ? Window.ChooseLogFile(LogDialogFolder()) : QString();
    if (path.isEmpty()) return;
    LastLogFile = path;
  }
  if (!OpenLogFile(path, resume))
    QueueMessage(QStringLiteral("Could not open file:\r") + QFileInfo(path).fileName() + QStringLiteral("\r"),
                 MsgWarning);
}

void ResetLogFile() {
  CloseLogFile();
  ExtendedLog = false;
  LastLogFile.clear();
}

void LogLossMarker(int64_t n) {
  if (!LoggingOn || !ExtendedLog || n <= 0 || !FlushLogBuffer()) return;
  const QByteArray out = LogTimeStamp() + LogLossWord + ' ' + QByteArray::number(qlonglong(n)) + " bytes\r\n\r\n";
  LogWrite(out.constData(), out.size());
}

void LogSettingMarker(int setting, int value) {
  if (!LoggingOn || !ExtendedLog || setting < 1 || setting > 99 || value < 0 || value > 9999 || !FlushLogBuffer())
    return;
  const QByteArray out =
      QString::asprintf("%.2dh %.2dm 00s %.4dms   0 bytes\r\n\r\n\r\n", LogSettingHours, setting, value).toLatin1();
  LogWrite(out.constData(), out.size());
}

void SetExtendedLog(bool on) {
  if (on == ExtendedLog) return;
  ExtendedLog = on;
  if (on) LogSettingMarker(LogSettingScreenFont, FontIndex);
}

void LogFlushTick() {
  if (LoggingOn && LogBuffered > 0) FlushLogBuffer();
}
