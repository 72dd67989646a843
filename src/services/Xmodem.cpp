#include "services/Xmodem.h"

#include <algorithm>

using namespace xmodem;

uint16_t xmodem::Crc16(const char* data, int size) {
  uint16_t crc = 0;
  for (int i = 0; i < size; ++i) {
    crc ^= uint16_t(uint8_t(data[i])) << 8;
    // Each byte enters at the top and is shifted out bit by bit: 0x01 becomes 0x8000 after seven
    // shifts, and the eighth drops that bit and leaves 0x1021.
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

uint8_t xmodem::Checksum(const char* data, int size) {
  uint8_t sum = 0;
  for (int i = 0; i < size; ++i) sum = uint8_t(sum + uint8_t(data[i]));
  return sum;
}

namespace {

// A 1K sender sends the tail in 128-byte blocks once a 1024-byte block
// would be mostly padding.
constexpr int SmallTail = 7 * 128;

const QByteArray Cancel3("\x18\x18\x18", 3);

void Fail(Xmodem& x, const QString& why, int64_t now) {
  x.phase = XmodemPhase::Failed;
  x.failure = why;
  x.endMs = now;
}

QString SizeLimitText(const Xmodem& x) {
  if (x.maxBytes % (1 << 20) == 0) return QStringLiteral("the file is larger than %1 MB").arg(x.maxBytes >> 20);
  return QStringLiteral("the file is larger than %1 bytes").arg(x.maxBytes);
}

QString RetriesText(const Xmodem& x) { return QStringLiteral("time-out after %1 retries").arg(x.times.retries); }

// One more retry in a row; false (and the transfer failed) when the
// allowance is spent.
bool Retry(Xmodem& x, XmodemStep& s, const QString& why, int64_t now) {
  // With 10 retries allowed, ten calls pass and the eleventh fails, which is why the texts about
  // bad blocks count retries + 1.
  if (x.retries >= x.times.retries) {
    Fail(x, why, now);
    s.toSend += Cancel3;
    return false;
  }
  ++x.retries;
  ++x.totalRetries;
  return true;
}

// Two CANs in a row from the other end end the transfer.
bool CancelledByPeer(Xmodem& x, char c, int64_t now) {
  if (c != CAN) {
    x.lastWasCan = false;
    return false;
  }
  if (!x.lastWasCan) {
    x.lastWasCan = true;
    return false;
  }
  Fail(x, QStringLiteral("cancelled by the other end"), now);
  return true;
}

// ---------------------------------------------------------------- sender

QByteArray Block(Xmodem& x) {
  const int64_t left = x.data.size() - x.offset;
  // Chosen anew for each block: with oneK, 1920 bytes go as one 1024-byte block and then, with 896
  // left, seven of 128.
  x.blockLen = x.oneK && left > SmallTail ? 1024 : 128;
  QByteArray b;
  b.reserve(x.blockLen + 5);
  b += x.blockLen == 1024 ? STX : SOH;
  b += char(x.blockNo);
  b += char(255 - x.blockNo);
  QByteArray body = x.data.mid(x.offset, x.blockLen);
  body.append(x.blockLen - body.size(), SUB);
  b += body;
  if (x.crc) {
    const uint16_t c = Crc16(body.constData(), int(body.size()));
    b += char(c >> 8);
    b += char(c & 0xFF);
  } else {
    b += char(Checksum(body.constData(), int(body.size())));
  }
  return b;
}

// The next thing to send after a block was taken (or at the start).
void SendNext(Xmodem& x, XmodemStep& s, int64_t now) {
  x.deadline = now + x.times.blockMs;
  // offset moves by whole blocks and so can pass the end: a 100-byte file leaves it at 128. An
  // empty file goes straight to EOT.
  if (x.offset >= x.data.size()) {
    x.phase = XmodemPhase::Eot;
    s.toSend += EOT;
  } else {
    x.phase = XmodemPhase::Block;
    s.toSend += Block(x);
  }
}

// offset and blockNo move only on an ACK, so Block builds the same bytes again.
void Resend(Xmodem& x, XmodemStep& s, int64_t now) {
  x.deadline = now + x.times.blockMs;
  s.toSend += x.phase == XmodemPhase::Eot ? QByteArray(1, EOT) : Block(x);
}

void SenderByte(Xmodem& x, XmodemStep& s, char c, int64_t now) {
  if (CancelledByPeer(x, c, now)) return;
  switch (x.phase) {
    case XmodemPhase::Start:
      if (c == NAK || c == CRC) {
        x.crc = c == CRC;
        x.retries = 0;
        SendNext(x, s, now);
      }
      return;
    case XmodemPhase::Block:
    case XmodemPhase::Eot:
      if (c == ACK) {
        x.retries = 0;
        if (x.phase == XmodemPhase::Eot || x.header) {
          x.phase = XmodemPhase::Done;
          x.endMs = now;
          return;
        }
        x.bytes += std::min<int64_t>(x.blockLen, x.data.size() - x.offset);
        x.offset += x.blockLen;
        ++x.blocks;
        ++x.blockNo;
        SendNext(x, s, now);
      } else if (c == NAK || (c == CRC && x.blocks == 0 && x.phase == XmodemPhase::Block)) {
        // A receiver still asking for the first block missed it.
        if (Retry(x, s,
                  QStringLiteral("the receiver refused block %1 %2 times").arg(x.blocks + 1).arg(x.times.retries + 1),
                  now))
          Resend(x, s, now);
      }
      return;
    default: return;
  }
}

// ---------------------------------------------------------------- receiver

void SendStartChar(Xmodem& x, XmodemStep& s, int64_t now) {
  ++x.starts;
  // With crcTries at 3, the first three starts ask with 'C' and later ones with NAK. x.crc must
  // match the last request sent, as ReceiverByte sizes the frame by it.
  x.crc = x.starts <= x.times.crcTries;
  s.toSend += x.crc ? CRC : NAK;
  x.deadline = now + (x.crc ? x.times.startMs : x.times.blockMs);
}

// The call for the first block once more; the transfer fails when the
// calls are spent.
void CallAgain(Xmodem& x, XmodemStep& s, int64_t now) {
  if (x.starts >= x.times.crcTries + x.times.retries) {
    Fail(x, QStringLiteral("no answer from the sender: ") + RetriesText(x), now);
    s.toSend += Cancel3;
  } else {
    SendStartChar(x, s, now);
  }
}

// A bad block or a broken one: wait for a quiet line, then NAK.
void BadBlock(Xmodem& x, XmodemStep& s, const QString& why, int64_t now) {
  x.frame.clear();
  if (!Retry(x, s, why, now)) return;
  x.purging = true;
  x.deadline = now + x.times.purgeMs;
}

void TakeFrame(Xmodem& x, XmodemStep& s, int64_t now) {
  const QByteArray f = x.frame;
  x.frame.clear();
  const int len = f[0] == STX ? 1024 : 128;
  const uint8_t n = uint8_t(f[1]), cn = uint8_t(f[2]);
  const char* body = f.constData() + 3;
  bool good = uint8_t(n + cn) == 255;
  if (good && x.crc) {
    const uint16_t c = Crc16(body, len);
    good = uint8_t(f[3 + len]) == (c >> 8) && uint8_t(f[4 + len]) == (c & 0xFF);
  } else if (good) {
    good = uint8_t(f[3 + len]) == Checksum(body, len);
  }
  const QString why = QStringLiteral("block %1 bad %2 times").arg(x.blocks + 1).arg(x.times.retries + 1);
  if (!good) return BadBlock(x, s, why, now);
  if (n == x.blockNo && x.header) {
    s.toWrite = QByteArray(body, len);
    ++x.blocks;
    x.bytes += len;
    x.phase = XmodemPhase::Done;
    x.endMs = now;
  } else if (n == x.blockNo && x.bytes + len > x.maxBytes) {
    Fail(x, SizeLimitText(x), now);
    s.toSend += Cancel3;
  } else if (n == x.blockNo) {
    s.toWrite += x.held;
    x.held = QByteArray(body, len);
    ++x.blocks;
    x.bytes += len;
    ++x.blockNo;
    x.retries = 0;
    x.phase = XmodemPhase::Block;
    x.deadline = now + x.times.blockMs;
    s.toSend += ACK;
  } else if ((x.blocks > 0 && n == uint8_t(x.blockNo - 1)) || (x.afterHeader && x.blocks == 0 && n == 0)) {
    // Our ACK was lost and the sender repeats: taken already.
    x.deadline = now + x.times.blockMs;
    s.toSend += ACK;
  } else {
    Fail(x, QStringLiteral("block %1 came when %2 was due").arg(n).arg(x.blockNo), now);
    s.toSend += Cancel3;
  }
}

void ReceiverByte(Xmodem& x, XmodemStep& s, char c, int64_t now) {
  if (x.purging) {
    x.deadline = now + x.times.purgeMs;
    return;
  }
  if (!x.frame.isEmpty()) {
    x.frame += c;
    x.deadline = now + x.times.charMs;
    if (x.frame.size() == x.frameLen) TakeFrame(x, s, now);
    return;
  }
  if (CancelledByPeer(x, c, now)) return;
  if (c == SOH || c == STX) {
    x.frame += c;
    x.frameLen = 3 + (c == STX ? 1024 : 128) + (x.crc ? 2 : 1);
    x.frame.reserve(x.frameLen);
    x.deadline = now + x.times.charMs;
  } else if (c == EOT && x.header) {
    s.toSend += ACK;  // the file before's EOT again: our ACK was lost
    x.deadline = now + x.times.startMs;
  } else if (c == EOT && x.afterHeader && x.blocks == 0) {
    // YMODEM: an empty file's data is its EOT alone (block 0 said so).
    s.toSend += ACK;
    x.phase = XmodemPhase::Done;
    x.endMs = now;
  } else if (c == EOT && x.blocks == 0) {
    // Before the first block an EOT is noise (or a sender with nothing to
    // give): answered with the call for the first block, which spends one
    // try, so a transfer without a block fails instead of ending as an
    // empty file.
    CallAgain(x, s, now);
  } else if (c == EOT) {
    if (x.stripSub) {
      qsizetype end = x.held.size();
      while (end > 0 && x.held[end - 1] == SUB) --end;
      x.bytes -= x.held.size() - end;
      x.held.truncate(end);
    }
    s.toWrite += x.held;
    x.held.clear();
    s.toSend += ACK;
    x.phase = XmodemPhase::Done;
    x.endMs = now;
  }
  // Anything else between blocks is line noise (or the board's echo before
  // the sender started).
}

QString Rate(double bytes, int64_t ms) {
  const double kbs = ms > 0 ? bytes / ms : 0.0;  // bytes per ms = kB/s
  return QString::number(kbs, 'f', 1) + QStringLiteral(" kB/s");
}

}  // namespace

namespace {

// A fresh transfer that keeps the caller's times and bound.
void Restart(Xmodem& x) {
  Xmodem fresh;
  fresh.times = x.times;
  fresh.maxBytes = x.maxBytes;
  x = std::move(fresh);
}

}  // namespace

XmodemStep XmodemStartSending(Xmodem& x, QByteArray data, bool oneK, int64_t now) {
  Restart(x);
  const XmodemTimes& t = x.times;
  x.sending = true;
  x.oneK = oneK;
  x.data = std::move(data);
  x.phase = XmodemPhase::Start;
  x.startMs = now;
  x.deadline = now + t.blockMs;
  return {};
}

XmodemStep XmodemStartReceiving(Xmodem& x, bool stripSub, int64_t now) {
  Restart(x);
  x.stripSub = stripSub;
  x.phase = XmodemPhase::Start;
  x.startMs = now;
  XmodemStep s;
  SendStartChar(x, s, now);
  return s;
}

XmodemStep XmodemFeed(Xmodem& x, const char* bytes, int size, int64_t now) {
  XmodemStep s;
  // Stops at the byte that ends the transfer; consumed then tells the caller where the rest
  // begins.
  while (s.consumed < size && XmodemActive(x)) {
    const char c = bytes[s.consumed++];
    if (x.sending) {
      SenderByte(x, s, c, now);
      // What came in the same read as the answer was sent before the other
      // end saw the block just sent: a second ACK of a repeated block, more
      // 'C's. It cannot be about that block.
      if (!s.toSend.isEmpty() && XmodemActive(x)) s.consumed = size;
    } else {
      ReceiverByte(x, s, c, now);
    }
  }
  return s;
}

XmodemStep XmodemClock(Xmodem& x, int64_t now) {
  XmodemStep s;
  if (!XmodemActive(x) || now < x.deadline) return s;
  if (x.sending) {
    if (x.phase == XmodemPhase::Start) {
      if (Retry(x, s, QStringLiteral("no answer from the receiver: ") + RetriesText(x), now))
        x.deadline = now + x.times.blockMs;
    } else if (Retry(x, s, RetriesText(x), now)) {
      Resend(x, s, now);
    }
    return s;
  }
  if (x.purging) {
    x.purging = false;
    s.toSend += NAK;
    x.deadline = now + x.times.blockMs;
  } else if (!x.frame.isEmpty()) {
    // The block stopped short: a byte was lost.
    BadBlock(x, s, QStringLiteral("block %1 incomplete %2 times").arg(x.blocks + 1).arg(x.times.retries + 1), now);
    if (XmodemActive(x)) {
      x.purging = false;  // the line is quiet already
      s.toSend += NAK;
      x.deadline = now + x.times.blockMs;
    }
  } else if (x.phase == XmodemPhase::Start) {
    CallAgain(x, s, now);
  } else if (Retry(x, s, RetriesText(x), now)) {
    s.toSend += NAK;
    x.deadline = now + x.times.blockMs;
  }
  return s;
}

XmodemStep XmodemAbort(Xmodem& x, const QString& reason, int64_t now) {
  XmodemStep s;
  if (!XmodemActive(x)) return s;
  Fail(x, reason, now);
  s.toSend = Cancel3;
  return s;
}

QString XmodemProgressText(const Xmodem& x, int64_t now) {
  QString t = x.sending ? QStringLiteral("XMODEM send ") : QStringLiteral("XMODEM receive ");
  if (x.phase == XmodemPhase::Start) return t + (x.sending ? QStringLiteral("waiting") : QStringLiteral("calling"));
  // Short enough for the status row's room with the largest figures (a
  // 16 MiB file at 9999.9 kB/s); the blocks are the bytes over again.
  if (x.sending && !x.data.isEmpty()) t += QStringLiteral("%1% ").arg(x.bytes * 100 / x.data.size());
  return t + QStringLiteral("%1 B ").arg(x.bytes) + Rate(double(x.bytes), now - x.startMs);
}

// Meant for an ended transfer: endMs is set only at the end, so the seconds would be wrong before
// it.
QString XmodemResultText(const Xmodem& x, const QString& fileName) {
  if (x.phase == XmodemPhase::Failed)
    return (x.sending ? QStringLiteral("XMODEM send of %1 failed: %2")
                      : QStringLiteral("XMODEM receive of %1 failed: %2"))
        .arg(fileName, x.failure);
  const double s = double(x.endMs - x.startMs) / 1000.0;
  return QStringLiteral("%1 %2: %3 B in %4 s, %5 retries")
      .arg(x.sending ? QStringLiteral("sent") : QStringLiteral("received"), fileName)
      .arg(x.bytes)
      .arg(s, 0, 'f', 1)
      .arg(x.totalRetries);
}
