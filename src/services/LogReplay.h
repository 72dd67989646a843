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

// Any other marker line (LogFile.h: "00h 00m 00s 0000ms   WORD text", then
// an empty line), a later program's: its word and text, and where it stands
// in the bytes the reader gives out. Or a setting
// block (LogSettingMarker: a block of no bytes at the hour 99, the setting's
// number in its minutes, its value in its milliseconds), which every reader
// of the format takes: word empty, setting and value set.
struct LogReplayMarker {
  qint64 line = 0;  // 1-based line of the marker
  QByteArray word, text;
  qsizetype at = 0;  // the size of `out` (of the feed call that completed it) at the marker
  int setting = 0;   // a setting block's number (LogSetting), 0 for a marker line
  int value = 0;
};

// A setting block of the link's own (LogSettingRxLineEnds), applied as the
// replay needs it; false for any other marker (the screen font's blocks are
// the render tool's).
bool ApplyLogSetting(const LogReplayMarker& marker);

// Decodes an extended log as it is read, in pieces of any size: a block's
// bytes come out when its empty line has arrived, a loss marker when its
// empty line has. Only the current line is held, a byte line no longer than
// its header's count allows (no byte takes more than 5 characters) and a
// header line up to 4 KB (longer is no header), so memory stays within the
// largest block however long the file. Faults are those of
// DecodeExtendedLog, on the same lines.
struct ExtendedLogReader {
  // Appends the bytes of each block that piece completes to out, and each
  // loss marker to gaps; false at the first fault (then error holds it and
  // nothing more is taken).
  bool feed(QByteArrayView piece, QByteArray& out, QList<LogReplayGap>* gaps = nullptr);
  // The file ended: false when it ends inside a block or a line.
  bool finish();
  LogReplayError error;
  // Markers other than losses, in order, as feed completes them; the
  // caller takes them out (and clears the list) as it goes.
  QList<LogReplayMarker> markers;

 private:
  bool endLine(QByteArray& out, QList<LogReplayGap>* gaps);
  bool fail(const QString& what);
  enum class Expect : uint8_t { Header, Bytes, Blank, MarkerBlank, OtherBlank };
  LogReplayMarker pending_;
  Expect expect_ = Expect::Header;
  bool failed_ = false;
  qint64 lineNo_ = 0;      // lines completed
  QByteArray line_;        // the current line, CR included, while it is kept
  qsizetype size_ = 0;     // its length so far
  qsizetype keep_ = 0;     // the longest that can still be read
  int control_ = -1;       // its first byte below 32 that is not its final CR
  bool cr_ = false;        // its last byte so far is CR
  qint64 count_ = 0;       // the block's or marker's count, from its header
  qint64 headerLine_ = 0;  // the line of that header
  QByteArray digits_;      // the count as written
  QByteArray block_;       // the block's bytes, until its empty line
  int setting_ = 0;        // the block is a setting block of this number (0: none)
  int settingValue_ = 0;
};

// Decodes a whole log: its blocks' bytes appended to out, in order. The log
// must hold extended blocks only (header, byte line, empty line, each ended
// by CR LF) and marker lines, which are skipped (loss markers listed in gaps); on the
// first fault returns false with its line and leaves out as it was. Work
// and memory stay within the file's size whatever the headers claim.
bool DecodeExtendedLog(QByteArrayView log, QByteArray& out, LogReplayError* error = nullptr,
                       QList<LogReplayGap>* gaps = nullptr);
