// The log file of what the host sends: plain (as it reaches the screen) or
// extended (blocks as received, time-stamped).
#pragma once
#include <QByteArray>
#include <QString>

extern bool LoggingOn;
extern bool ExtendedLog;

bool OpenLogFile(const QString& path, bool append);
void CloseLogFile();
// Plain format: one byte from PutChar; a failed write stops logging.
void LogPlainByte(char ch);
// Extended format: one received block.
void LogBlock(const QByteArray& block);

void ResetLogFile();
