#include "services/Intake.h"

#include "link/LinkState.h"
#include "screen/Ring.h"
#include "services/LogFile.h"
#include "services/XmodemTransfer.h"

#include <QByteArray>

#include <algorithm>

IntakeResult IntakeBlock(const char* data, int size) {
  IntakeResult r;
  // A transfer's bytes are the file's, not the screen's, and the extended
  // log leaves them out too, so that its replay draws what the screen
  // showed. Hence the transfer first, the log only of what the ring kept.
  const int taken = TransferFeed(data, size);
  data += taken;
  size -= taken;
  if (size <= 0) return r;
  r.kept = std::min(size, ReceiveRoom());
  r.dropped = size - r.kept;
  RingPutBytes(reinterpret_cast<const uint8_t*>(data), r.kept);
  LogArrival(r.kept);  // for the plain log's time stamps
  // The log holds what reached the screen; the caller's loss count then
  // marks the gap where the rest lies.
  if (LoggingOn && ExtendedLog && r.kept > 0) LogBlock(QByteArray::fromRawData(data, r.kept));
  return r;
}
