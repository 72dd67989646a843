// libFuzzer target: the YMODEM machine fed by a hostile far end. The first
// byte chooses the side (receiving a batch, or sending a fixed file); then
// each byte gives the length of the next piece from the far end and how far
// the clock moves before it, as for the XMODEM target. The machine must end
// within its tries, take no name that leaves the folder, no file past its
// announced size or the bound, no more files than allowed, and on a good end
// have written exactly what it counted.
#include "services/Ymodem.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr int64_t Bound = 8 * 1024;
constexpr int MaxFiles = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const bool sending = mode & 1;
  Ymodem y;
  const QByteArray file(3000 + (mode >> 1) * 37, 'f');
  int64_t now = 0;
  int64_t written = 0, fileWritten = 0;
  const auto take = [&](const YmodemStep& s) {
    if (s.fileStarts) {
      Check(!y.fileName.isEmpty() && !y.fileName.contains('/') && !y.fileName.contains('\\') &&
            y.fileName != QLatin1String("..") && y.fileName != QLatin1String("."));
      Check(y.fileSize <= Bound);
      fileWritten = 0;
    }
    written += s.toWrite.size();
    fileWritten += s.toWrite.size();
    Check(fileWritten <= Bound && (y.fileSize < 0 || fileWritten <= y.fileSize));
  };
  take(sending ? YmodemStartSending(y, QStringLiteral("f.bin"), file, now)
               : YmodemStartReceiving(y, Bound, MaxFiles, now));
  size_t at = 1;
  while (YmodemActive(y) && at < size) {
    const uint8_t control = data[at++];
    const size_t piece = std::min<size_t>(size - at, (control & 0x1F) + 1);
    now += (control >> 5) * 700;
    take(YmodemClock(y, now));
    size_t fed = 0;
    while (YmodemActive(y) && fed < piece) {
      const YmodemStep s = YmodemFeed(y, reinterpret_cast<const char*>(data + at + fed), int(piece - fed), now);
      Check(s.consumed >= 0 && size_t(s.consumed) <= piece - fed);
      take(s);
      if (s.consumed == 0) break;
      fed += size_t(s.consumed);
    }
    at += piece;
  }
  for (int i = 0; YmodemActive(y) && i < 400; ++i) take(YmodemClock(y, now += 11000));
  Check(!YmodemActive(y));
  Check(y.files <= (sending ? 1 : MaxFiles));
  if (sending) {
    Check(y.bytes <= file.size());
    if (y.phase == YmodemPhase::Done) Check(y.bytes == file.size() && y.files == 1);
  } else if (y.phase == YmodemPhase::Done) {
    Check(written == y.bytes);
  }
  return 0;
}
