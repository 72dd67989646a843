// libFuzzer target: the extended-log decoder of vantrel-render --log. The
// first byte chooses the size of the pieces the reader is fed; the rest is
// the log. Read in pieces it must give what the whole file gives (the
// bytes, the loss markers, the fault and its line), and never more bytes
// than the file could spell.
#include "services/LogReplay.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t pieceSize = size_t(data[0] % 64) + 1;
  const QByteArrayView log(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  QByteArray whole;
  LogReplayError wholeError;
  QList<LogReplayGap> wholeGaps;
  const bool wholeOk = DecodeExtendedLog(log, whole, &wholeError, &wholeGaps);

  ExtendedLogReader reader;
  QByteArray pieces;
  QList<LogReplayGap> pieceGaps;
  bool ok = true;
  for (qsizetype at = 0; ok && at < log.size(); at += qsizetype(pieceSize))
    ok = reader.feed(log.sliced(at, std::min<qsizetype>(qsizetype(pieceSize), log.size() - at)), pieces, &pieceGaps);
  ok = ok && reader.finish();

  Check(ok == wholeOk);
  if (wholeOk) {
    Check(pieces == whole);
    Check(pieceGaps.size() == wholeGaps.size());
    for (qsizetype i = 0; i < wholeGaps.size(); ++i)
      Check(pieceGaps[i].line == wholeGaps[i].line && pieceGaps[i].bytes == wholeGaps[i].bytes);
    Check(whole.size() <= log.size());  // every byte is spelled by at least one character
  } else {
    Check(whole.isEmpty());  // a failed decode leaves out as it was
    Check(reader.error.line == wholeError.line && reader.error.what == wholeError.what);
  }
  return 0;
}
