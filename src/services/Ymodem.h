// YMODEM batch transfer, window-free: fed with the received bytes and a
// millisecond clock, returning the bytes to send and the file data, as the
// XMODEM machine is, whose block code it runs for every phase. Block 0
// carries a file's name and size ("PROG.BAS", NUL, "1234", ...); the data
// follows as XMODEM-1K blocks, then EOT; an empty block 0 ends the batch.
// The sender sends one file; the receiver takes every file of the batch,
// each cut to its exact size.
#pragma once
#include "services/Xmodem.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

enum class YmodemPhase : uint8_t { Idle, Header, Data, End, Done, Failed };

struct Ymodem {
  XmodemTimes times;
  bool sending = false;
  YmodemPhase phase = YmodemPhase::Idle;
  Xmodem x;  // the block machine of the current phase
  QString failure;
  int64_t startMs = 0, endMs = 0;
  int totalRetries = 0;  // of the phases before the current one
  int files = 0;         // files sent or taken whole
  int64_t bytes = 0;     // file bytes sent (ACKed) or taken, over the batch
  // Sender: the one file.
  QString name;
  QByteArray data;
  // Receiver: the file being taken.
  int64_t sizeLimit = 0;  // a file announced larger is refused
  int maxFiles = 0;       // a batch with more files is cut off
  QString fileName;       // its name, any folder part stripped
  int64_t fileSize = -1;  // announced; -1: not given (all that arrives is kept)
  int64_t fileBytes = 0;  // taken so far
};

struct YmodemStep {
  QByteArray toSend;   // for the link
  QByteArray toWrite;  // receiver: data of the current file, in order
  int consumed = 0;    // received bytes taken; the rest is the host's again (or the next step's)
  // Receiver: a file begins (fileName, fileSize; before toWrite), or the
  // current one is whole (after toWrite). A step holds one of them at most.
  bool fileStarts = false;
  bool fileEnds = false;
};

YmodemStep YmodemStartSending(Ymodem& y, const QString& name, QByteArray data, int64_t nowMs);
YmodemStep YmodemStartReceiving(Ymodem& y, int64_t sizeLimit, int maxFiles, int64_t nowMs);
// Received bytes: stops after a file boundary, so call again with the rest.
YmodemStep YmodemFeed(Ymodem& y, const char* bytes, int size, int64_t nowMs);
YmodemStep YmodemClock(Ymodem& y, int64_t nowMs);
YmodemStep YmodemAbort(Ymodem& y, const QString& reason, int64_t nowMs);

inline bool YmodemActive(const Ymodem& y) {
  return y.phase != YmodemPhase::Idle && y.phase != YmodemPhase::Done && y.phase != YmodemPhase::Failed;
}

// Block 0 for a file: name, NUL, size in decimal, NUL padding (128 bytes,
// or 1024 for a long name).
QByteArray YmodemHeader(const QString& name, int64_t size);
// The name a received file gets: the sender's without any folder part
// (up to the last '/', '\' or ':'); empty when nothing usable is left
// ("", ".", "..", a control character).
QString YmodemSafeName(const QByteArray& senderName);

QString YmodemProgressText(const Ymodem& y, int64_t nowMs);
QString YmodemResultText(const Ymodem& y);
