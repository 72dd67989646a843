// Reads an extended-format log back into the bytes the host sent, so that a
// user's log can be fed through the pipeline again.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

struct LogReplayError {
  qint64 line = 0;  // 1-based line of the file where the fault was found
  QString what;
};

// Decodes one block's byte line (without its CR LF) into exactly count
// bytes. A literal "<ESC>" from the host is written as the spelling of ESC,
// so the line alone is ambiguous: the reading whose length is count wins,
// and of several such readings the one that reads control bytes earliest.
// False when no reading gives count bytes or the line holds a byte below 32.
bool DecodeLogBlockLine(QByteArrayView line, qint64 count, QByteArray& out);

// A place where the terminal lost received bytes while logging: a marker
// line ("00h 00m 00s 0000ms   LOST n bytes", then an empty line).
struct LogReplayGap {
  qint64 line = 0;   // 1-based line of the marker
  qint64 bytes = 0;  // as the marker counts them
};

// Decodes a whole log: its blocks' bytes appended to out, in order. The log
// must hold extended blocks only (header, byte line, empty line, each ended
// by CR LF) and loss markers, which are skipped and listed in gaps; on the
// first fault returns false with its line and leaves out as it was. Work
// and memory stay within the file's size whatever the headers claim.
bool DecodeExtendedLog(QByteArrayView log, QByteArray& out, LogReplayError* error = nullptr,
                       QList<LogReplayGap>* gaps = nullptr);
