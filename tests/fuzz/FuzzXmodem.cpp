// libFuzzer target: the XMODEM machine fed by a hostile far end. The first
// byte chooses the side (receiving, or sending a fixed file, with 128- or
// 1024-byte blocks, CRC or checksum); then each byte gives the length of
// the next piece from the far end and how far the clock moves before it.
// The machine must end within its tries, never take more than its bound,
// and hand on, on a good end, exactly the bytes it counted.
#include "services/Xmodem.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const bool sending = mode & 1;
  Xmodem x;
  x.maxBytes = 8 * 1024;  // small, so that the bound is within reach
  if (mode & 4) x.times.crcTries = 0;
  QByteArray file(3000 + (mode >> 3) * 37, 'f');
  int64_t now = 0;
  QByteArray written;
  XmodemStep s = sending ? XmodemStartSending(x, file, mode & 2, now) : XmodemStartReceiving(x, mode & 2, now);
  size_t at = 1;
  while (XmodemActive(x) && at < size) {
    const uint8_t control = data[at++];
    const size_t piece = std::min<size_t>(size - at, (control & 0x1F) + 1);
    now += (control >> 5) * 700;  // up to 4.9 s: time-outs come
    s = XmodemClock(x, now);
    written += s.toWrite;
    if (!XmodemActive(x)) break;
    s = XmodemFeed(x, reinterpret_cast<const char*>(data + at), int(piece), now);
    Check(s.consumed >= 0 && size_t(s.consumed) <= piece);
    written += s.toWrite;
    at += piece;
  }
  // A far end that falls silent: the machine ends by itself, within its tries.
  for (int i = 0; XmodemActive(x) && i < 200; ++i) {
    now += 11000;
    written += XmodemClock(x, now).toWrite;
  }
  Check(!XmodemActive(x));
  Check(x.retries <= x.times.retries);
  if (!sending) {
    Check(written.size() <= x.maxBytes);
    if (x.phase == XmodemPhase::Done) Check(written.size() == x.bytes && x.blocks > 0);
  } else {
    Check(x.bytes <= file.size());
    if (x.phase == XmodemPhase::Done) Check(x.bytes == file.size());
  }
  return 0;
}
