#include "services/LogFile.h"

#include <QFile>
#include <QTime>

bool LoggingOn = false;
bool ExtendedLog = false;
static QFile LogFileHandle;

bool OpenLogFile(const QString& path, bool append) {
  CloseLogFile();
  LogFileHandle.setFileName(path);
  LoggingOn = LogFileHandle.open(append ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate));
  if (!LoggingOn) LogFileHandle.close();
  return LoggingOn;
}

void CloseLogFile() {
  LoggingOn = false;
  if (LogFileHandle.isOpen()) LogFileHandle.close();
}

static bool LogWrite(const char* p, qint64 n) {
  if (LogFileHandle.write(p, n) == n) return true;
  CloseLogFile();  // a failed write ends logging silently
  return false;
}

void LogPlainByte(char ch) {
  if (LoggingOn && !ExtendedLog) LogWrite(&ch, 1);
}

void LogBlock(const QByteArray& block) {
  if (!LoggingOn) return;
  const QTime now = QTime::currentTime();
  QByteArray out = QString::asprintf("%.2dh %.2dm %.2ds %.4dms   %d bytes\r\n", now.hour(), now.minute(), now.second(),
                                     now.msec(), int(block.size())).toLatin1();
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
  LogWrite(out.constData(), out.size());
}

void ResetLogFile() {
  CloseLogFile();
  ExtendedLog = false;
}
