/*
 * Runs a batch as a chain of XMODEM block machines, one for each header, file body or closing
 * block. YmodemFeed and YmodemClock pass bytes and time to the current machine, and Absorb turns
 * its outcome into file data, a failure or the next phase. A start call must come first, because
 * an idle batch ignores both. The caller has to send and store what each returned step holds.
 */
#include "services/Ymodem.h"

#include <algorithm>

using namespace xmodem;

namespace {

// Only records the end; bytes that tell the other side must be added to the step by the caller.
void Fail(Ymodem& y, const QString& why, int64_t now) {
  y.phase = YmodemPhase::Failed;
  y.failure = why;
  y.endMs = now;
}

// The next phase's block machine; the retries so far are kept for the result.
void NextMachine(Ymodem& y) {
  // Added before the reset below, which would lose the old machine's count.
  y.totalRetries += y.x.totalRetries;
  y.x = Xmodem();
  y.x.times = y.times;
}

// Serves both the file's header and the empty one that closes the batch. The header flag and block
// number 0 are set after the start call, on the fresh machine.
void SendHeader(Ymodem& y, YmodemStep& s, const QByteArray& header, int64_t now) {
  NextMachine(y);
  s.toSend += XmodemStartSending(y.x, header, true, now).toSend;
  y.x.header = true;
  y.x.blockNo = 0;
}

void CallForHeader(Ymodem& y, YmodemStep& s, int64_t now) {
  NextMachine(y);
  s.toSend += XmodemStartReceiving(y.x, false, now).toSend;
  y.x.header = true;
  y.x.blockNo = 0;
  y.phase = YmodemPhase::Header;
}

// The block 0 taken: the batch's end, or the next file.
void TakeHeader(Ymodem& y, YmodemStep& s, const QByteArray& block, int64_t now) {
  const qsizetype nul = block.indexOf('\0');
  const QByteArray name = block.left(nul < 0 ? block.size() : nul);
  // A block that begins with NUL has no name and ends the batch. This comes before the file-count
  // check, so a batch of exactly maxFiles files still ends normally.
  if (name.isEmpty()) {
    s.toSend += ACK;
    y.phase = YmodemPhase::Done;
    y.endMs = now;
    return;
  }
  const QString safe = YmodemSafeName(name);
  if (safe.isEmpty()) {
    Fail(y, QStringLiteral("the sender's file name \"%1\" is refused").arg(QString::fromUtf8(name).left(80)), now);
    s.toSend += QByteArray("\x18\x18\x18", 3);
    return;
  }
  // The size: decimal digits after the name's NUL, up to a space or NUL.
  int64_t size = -1;
  if (nul >= 0) {
    qsizetype i = nul + 1;
    int64_t v = 0;
    bool digits = false;
    // Stops once the value passes the limit, so a long digit string cannot overflow: with a limit
    // of 1000, "123456" stops at 1234, which is still refused below.
    while (i < block.size() && block[i] >= '0' && block[i] <= '9' && v <= y.sizeLimit) {
      v = v * 10 + (block[i] - '0');
      digits = true;
      ++i;
    }
    if (digits) size = v;
  }
  if (size > y.sizeLimit) {
    Fail(y, QStringLiteral("%1 is larger than %2 MB").arg(safe).arg(y.sizeLimit >> 20), now);
    s.toSend += QByteArray("\x18\x18\x18", 3);
    return;
  }
  if (y.files >= y.maxFiles) {
    Fail(y, QStringLiteral("more than %1 files in one batch").arg(y.maxFiles), now);
    s.toSend += QByteArray("\x18\x18\x18", 3);
    return;
  }
  y.fileName = safe;
  y.fileSize = size;
  y.fileBytes = 0;
  // Makes YmodemFeed return here, so the caller can open the file before any of its data arrives.
  s.fileStarts = true;
  s.toSend += ACK;
  NextMachine(y);
  s.toSend += XmodemStartReceiving(y.x, false, now).toSend;
  y.x.afterHeader = true;
  y.phase = YmodemPhase::Data;
}

// What one step of the block machine means for the batch.
void Absorb(Ymodem& y, YmodemStep& s, const XmodemStep& xs, int64_t now) {
  s.toSend += xs.toSend;
  // A failed block machine fails the whole batch, in either direction.
  if (y.x.phase == XmodemPhase::Failed) {
    Fail(y, y.x.failure, now);
    return;
  }
  if (y.sending) {
    if (y.x.phase != XmodemPhase::Done) return;
    if (y.phase == YmodemPhase::Header) {
      NextMachine(y);
      s.toSend += XmodemStartSending(y.x, y.data, true, now).toSend;
      y.phase = YmodemPhase::Data;
    } else if (y.phase == YmodemPhase::Data) {
      y.bytes = y.data.size();
      y.files = 1;
      y.phase = YmodemPhase::End;
      // 128 NULs are a header with an empty name, which the receiver takes as the end.
      SendHeader(y, s, QByteArray(128, '\0'), now);
    } else {
      y.phase = YmodemPhase::Done;
      y.endMs = now;
    }
    return;
  }
  if (y.phase == YmodemPhase::Header) {
    if (y.x.phase == XmodemPhase::Done) TakeHeader(y, s, xs.toWrite, now);
    return;
  }
  // Data: what is past the announced size is the last block's padding. A
  // file without a size is held to the bound as it grows.
  QByteArray data = xs.toWrite;
  // With 1234 bytes announced and 1024 taken, a second 1024-byte block is cut to 210; anything
  // after that is cut to nothing.
  if (y.fileSize >= 0) data.truncate(qsizetype(std::max<int64_t>(0, y.fileSize - y.fileBytes)));
  if (y.fileSize < 0 && y.fileBytes + data.size() > y.sizeLimit) {
    // The empty reason does no harm, since Fail sets the message shown for the batch.
    s.toSend += XmodemAbort(y.x, QString(), now).toSend;
    Fail(y, QStringLiteral("%1 is larger than %2 MB").arg(y.fileName).arg(y.sizeLimit >> 20), now);
    return;
  }
  y.fileBytes += data.size();
  y.bytes += data.size();
  s.toWrite += data;
  if (y.x.phase != XmodemPhase::Done) return;
  // The sender finished early, so the file is neither counted nor reported as ended.
  if (y.fileSize >= 0 && y.fileBytes < y.fileSize) {
    Fail(y, QStringLiteral("%1 ended after %2 of %3 bytes").arg(y.fileName).arg(y.fileBytes).arg(y.fileSize), now);
    return;
  }
  ++y.files;
  s.fileEnds = true;
  CallForHeader(y, s, now);
}

}  // namespace

QByteArray YmodemHeader(const QString& name, int64_t size) {
  QByteArray h = name.toUtf8() + '\0' + QByteArray::number(size);
  // "PROG.BAS" with size 1234 makes 13 bytes and gets 115 NULs. Exactly 128 bytes already goes to
  // 1024, so a NUL still follows the digits.
  h.append((h.size() < 128 ? 128 : 1024) - h.size(), '\0');
  return h.left(1024);
}

QString YmodemSafeName(const QByteArray& senderName) {
  qsizetype cut = -1;
  for (qsizetype i = 0; i < senderName.size(); ++i)
    if (senderName[i] == '/' || senderName[i] == '\\' || senderName[i] == ':') cut = i;
  const QByteArray base = senderName.mid(cut + 1);
  if (base.isEmpty() || base == "." || base == "..") return {};
  // Without the cast, bytes above 127 would be negative where char is signed, and UTF-8 names
  // would be refused.
  for (const char c : base)
    if (uint8_t(c) < 32 || c == 0x7F) return {};
  return QString::fromUtf8(base);
}

YmodemStep YmodemStartSending(Ymodem& y, const QString& name, QByteArray data, int64_t now) {
  const XmodemTimes t = y.times;
  y = Ymodem();
  y.times = t;
  y.sending = true;
  y.name = name;
  y.data = std::move(data);
  y.startMs = now;
  y.phase = YmodemPhase::Header;
  YmodemStep s;
  // The size comes from y.data because the parameter has been moved from.
  SendHeader(y, s, YmodemHeader(name, y.data.size()), now);
  return s;
}

// Limits are set after the reset, which would clear them; a maxFiles of 0 refuses the first file.
YmodemStep YmodemStartReceiving(Ymodem& y, int64_t sizeLimit, int maxFiles, int64_t now) {
  const XmodemTimes t = y.times;
  y = Ymodem();
  y.times = t;
  y.sizeLimit = sizeLimit;
  y.maxFiles = maxFiles;
  y.startMs = now;
  YmodemStep s;
  CallForHeader(y, s, now);
  return s;
}

YmodemStep YmodemFeed(Ymodem& y, const char* bytes, int size, int64_t now) {
  YmodemStep s;
  // Loops because Absorb may swap the machine in mid-buffer, and the remaining bytes belong to the
  // new one.
  while (s.consumed < size && YmodemActive(y) && !s.fileStarts && !s.fileEnds) {
    const XmodemStep xs = XmodemFeed(y.x, bytes + s.consumed, size - s.consumed, now);
    s.consumed += xs.consumed;
    Absorb(y, s, xs, now);
    // Without progress the same bytes would be offered forever.
    if (xs.consumed == 0) break;
  }
  return s;
}

YmodemStep YmodemClock(Ymodem& y, int64_t now) {
  YmodemStep s;
  if (!YmodemActive(y)) return s;
  Absorb(y, s, XmodemClock(y.x, now), now);
  return s;
}

YmodemStep YmodemAbort(Ymodem& y, const QString& reason, int64_t now) {
  YmodemStep s;
  // A batch that has already ended keeps its result.
  if (!YmodemActive(y)) return s;
  s.toSend = XmodemAbort(y.x, reason, now).toSend;
  Fail(y, reason, now);
  return s;
}

QString YmodemProgressText(const Ymodem& y, int64_t now) {
  QString t = y.sending ? QStringLiteral("YMODEM send ") : QStringLiteral("YMODEM receive ");
  if (y.phase == YmodemPhase::Header && y.x.phase == XmodemPhase::Start && y.files == 0)
    return t + (y.sending ? QStringLiteral("waiting") : QStringLiteral("calling"));
  int64_t bytes = y.bytes;
  // y.bytes is set only when the whole file is through, so the live count comes from the block
  // machine.
  if (y.sending && y.phase == YmodemPhase::Data) bytes = y.x.bytes;
  if (!y.sending) {
    const int files = y.files + (y.phase == YmodemPhase::Data ? 1 : 0);  // the one arriving counts
    t += QStringLiteral("%1 file%2 ").arg(files).arg(files == 1 ? "" : "s");
  }
  t += QStringLiteral("%1 B").arg(bytes);
  if (y.sending && !y.data.isEmpty()) t += QStringLiteral(" %1%").arg(bytes * 100 / y.data.size());
  const int64_t ms = now - y.startMs;
  // Bytes per millisecond equal kB/s: 51200 bytes in 10000 ms show as 5.1.
  return t + ' ' + QString::number(ms > 0 ? double(bytes) / double(ms) : 0.0, 'f', 1) + QStringLiteral(" kB/s");
}

QString YmodemResultText(const Ymodem& y) {
  const QString what = y.sending ? QStringLiteral("YMODEM send of ") + y.name : QStringLiteral("YMODEM receive");
  if (y.phase == YmodemPhase::Failed) return what + QStringLiteral(" failed: ") + y.failure;
  const double s = double(y.endMs - y.startMs) / 1000.0;
  return QStringLiteral("%1: %2 file%3, %4 B in %5 s, %6 retries")
      .arg(y.sending ? QStringLiteral("sent ") + y.name : QStringLiteral("received"))
      .arg(y.files)
      .arg(y.files == 1 ? "" : "s")
      .arg(y.bytes)
      .arg(s, 0, 'f', 1)
      .arg(y.totalRetries + y.x.totalRetries);
}
