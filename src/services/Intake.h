// The intake of a received block: the one place where the link's way in
// (ReceivedFromHost) hands what came in to the services, before and after
// the ring.
#pragma once

struct IntakeResult {
  int kept = 0;     // bytes the ring took
  int dropped = 0;  // bytes that found the ring full
};

// A running transfer takes its bytes first; the rest goes to the ring as
// far as it has room, and an extended log records what the ring kept.
IntakeResult IntakeBlock(const char* data, int size);
