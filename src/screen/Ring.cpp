/*
 * Keeps received bytes in a fixed ring: writers advance RxHead, the drain advances RxTail, and
 * equal indices mean empty. One slot therefore stays unused, and bytes that do not fit are dropped
 * silently. A single deferred message is held beside it, a newer one replacing the older.
 */
#include "screen/Ring.h"

#include "input/Paste.h"

#include <algorithm>
#include <cstring>

uint8_t ReceiveRing[RingSize];
int32_t RxHead = 0;
int32_t RxTail = 0;
bool SkipDrawing = false;
QString PendingMessage;
uint8_t PendingMessageType = 4;

void QueueMessage(const QString& text, int kind) {
  PendingMessageType = uint8_t(kind);
  PendingMessage = text;
}

bool TakePendingMessage(QString& text, int& kind) {
  if (PendingMessage.isEmpty()) return false;
  text = PendingMessage;
  kind = PendingMessageType;
  PendingMessage.clear();
  return true;
}

void RingPut(uint8_t b) {
  const int32_t next = (RxHead + 1) & (RingSize - 1);
  if (next == RxTail) return;  // full: dropped
  if (b == 10 && PasteLinesPending > 0) PasteLineEchoed();
  ReceiveRing[RxHead] = b;
  RxHead = next;
}

void RingPutBytes(const uint8_t* p, int n) {
  if (PasteLinesPending > 0) {
    for (int i = 0; i < n; ++i) RingPut(p[i]);
    return;
  }
  // No LF to count: copy what fits in at most two runs; the rest is dropped.
  const int fits = std::min(n, RingSize - 1 - RingUsed());
  // With RxHead at 65530 and 10 bytes fitting, 6 go to the end, 4 to the start, and RxHead becomes
  // 4.
  const int first = std::min(fits, RingSize - RxHead);
  std::memcpy(ReceiveRing + RxHead, p, size_t(std::max(first, 0)));
  if (fits > first) std::memcpy(ReceiveRing, p + first, size_t(fits - first));
  if (fits > 0) RxHead = (RxHead + fits) & (RingSize - 1);
}

void RingClear() { RxHead = RxTail; }

int RingUsed() {
  int used = RxHead - RxTail;
  if (used < 0) used += RingSize;
  return used;
}

int RingFillPercent() { return std::min(99, RingUsed() * 100 / RingSize); }

void UpdateSkipDrawing() {
  const int percent = RingFillPercent();
  // Percentages are whole numbers, so this turns on at 99 (64881 bytes); from 95 to 98 the flag
  // keeps its state, which stops it flickering.
  if (percent > 98) SkipDrawing = true;
  if (percent < 95) SkipDrawing = false;
}

void ResetRing() {
  std::memset(ReceiveRing, 0, sizeof ReceiveRing);
  RxHead = RxTail = 0;
  SkipDrawing = false;
  PendingMessage.clear();
  PendingMessageType = 4;
}
