#include "services/LogFile.h"

#include "app/Messages.h"
#include "app/RegularFile.h"
#include "app/Settings.h"
#include "app/Window.h"
#include "link/LineSettings.h"
#include "screen/Fonts.h"
#include "screen/Ring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <cstring>

bool LoggingOn = false;
bool ExtendedLog = false;
QString LastLogFile;
bool LogTimeStamps = false;

static QFile LogFileHandle;
// Our own buffer over an unbuffered file: QFile's buffer would only report
// a full disk at close, and a flush per plain byte would cost a system call
// per character. A plain array: PutChar and PutChars log every byte they show.
static char LogBuffer[LogBufferSize];
static int LogBuffered = 0;

// The plain log's time stamps: whether the next byte starts a line, and
// when the bytes still in the ring arrived, as the ends of their blocks in
// the count of all bytes received (the ring's unread bytes are the last
// RingUsed() of them). Bounded: a flood of tiny blocks shares the newest
// mark, which can only make a stamp early.
static bool LogLineStart = true;
static int64_t ArrivedTotal = 0;
struct ArrivalMark {
  int64_t end;  // ArrivedTotal after the block
  int msOfDay;
};
static constexpr int ArrivalMarksKept = 4096;
static ArrivalMark ArrivalMarks[ArrivalMarksKept];
static int MarkFirst = 0, MarkCount = 0;

// The extended log's received-line-end setting as its reader will take it
// at this point of the file, -1 unknown; and whether this session wrote a
// setting other than the default into the file, which a resumed log must
// then state again.
static int LoggedRxEnds = 0;
static bool LoggedRxEndsChanged = false;

static int MsOfDayNow() { return QTime::currentTime().msecsSinceStartOfDay(); }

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
  LogLineStart = true;
  if (!append) LoggedRxEndsChanged = false;
  LoggedRxEnds = append && LoggedRxEndsChanged ? -1 : 0;
  // The replay draws in the font of the session, also of an appended part.
  if (LoggingOn && ExtendedLog) LogSettingMarker(LogSettingScreenFont, FontIndex);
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

static void LogPlainStamp() {
  // The byte at the ring's consumer is the (ArrivedTotal - RingUsed())th
  // received; its block is the first mark ending after it.
  const int64_t at = ArrivedTotal - RingUsed();
  while (MarkCount > 0 && ArrivalMarks[MarkFirst].end <= at) {
    MarkFirst = (MarkFirst + 1) % ArrivalMarksKept;
    --MarkCount;
  }
  const int ms = MarkCount > 0 ? ArrivalMarks[MarkFirst].msOfDay : MsOfDayNow();
  char stamp[32];
  const int n = std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d] ", ms / 3600000, ms / 60000 % 60,
                              ms / 1000 % 60, ms % 1000);
  for (int i = 0; i < n && LoggingOn; ++i) {
    LogBuffer[LogBuffered++] = stamp[i];
    if (LogBuffered == LogBufferSize) FlushLogBuffer();
  }
}

void LogPlainByte(char ch) {
  if (!LoggingOn || ExtendedLog) return;
  if (LogTimeStamps && LogLineStart) LogPlainStamp();
  if (!LoggingOn) return;
  LogLineStart = ch == '\n';
  LogBuffer[LogBuffered++] = ch;
  if (LogBuffered == LogBufferSize) FlushLogBuffer();
}

void LogArrival(int n) {
  if (n <= 0) return;
  ArrivedTotal += n;
  if (!LoggingOn || ExtendedLog || !LogTimeStamps) return;
  const int ms = MsOfDayNow();
  if (MarkCount == ArrivalMarksKept) {
    ArrivalMarks[(MarkFirst + MarkCount - 1) % ArrivalMarksKept].end = ArrivedTotal;
    return;
  }
  ArrivalMarks[(MarkFirst + MarkCount) % ArrivalMarksKept] = {ArrivedTotal, ms};
  ++MarkCount;
}

void SetLogTimeStamps(bool on) {
  LogTimeStamps = on;
  if (on) WriteSettingInt(QStringLiteral("LogTimeStamps"), 1);
  else DeleteSetting(QStringLiteral("LogTimeStamps"));
}

void ReadLogTimeStamps() { LogTimeStamps = ReadSettingInt(QStringLiteral("LogTimeStamps")).value_or(0) == 1; }

void LogPlainBytes(const char* bytes, int n) {
  // The buffer is written at the very bytes LogPlainByte would write it at.
  if (n <= 0 || !LoggingOn || ExtendedLog) return;
  if (LogTimeStamps) {
    // Line by line, each start stamped.
    for (int i = 0; i < n; ++i) LogPlainByte(bytes[i]);
    return;
  }
  LogLineStart = bytes[n - 1] == '\n';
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

void LogMarker(const QByteArray& word, const QByteArray& text) {
  if (!LoggingOn || !ExtendedLog || !FlushLogBuffer()) return;
  const QByteArray out = LogTimeStamp() + word + ' ' + text + "\r\n\r\n";
  LogWrite(out.constData(), out.size());
}

void LogBlock(const QByteArray& block) {
  // Plain bytes before the switch to this format go first.
  if (!LoggingOn || !FlushLogBuffer()) return;
  // The received line ends from here on, where they are not what the
  // reader takes already; the block's bytes stay as they came.
  const int ends = int(ActiveLine.rxEnds);
  if (ends != LoggedRxEnds) {
    LogSettingMarker(LogSettingRxLineEnds, ends);
    if (!LoggingOn) return;
    LoggedRxEnds = ends;
    if (ends != 0) LoggedRxEndsChanged = true;
  }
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
  LogTimeStamps = false;
  LogLineStart = true;
  ArrivedTotal = 0;
  MarkFirst = MarkCount = 0;
  LoggedRxEnds = 0;
  LoggedRxEndsChanged = false;
}

void LogLossMarker(int64_t n) {
  if (n <= 0) return;
  LogMarker(LogLossWord, QByteArray::number(qlonglong(n)) + " bytes");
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
