// Receive ring: every byte the host sends passes through here.
#pragma once
#include <QString>
#include <cstdint>

constexpr int RingSize = 65536;
extern uint8_t ReceiveRing[RingSize];
extern int32_t RxHead;  // producer: where the next byte is written
extern int32_t RxTail;  // consumer: the next byte to drain
// The drain has taken n bytes from RxTail on.
inline void RingTake(int n) { RxTail = (RxTail + n) & (RingSize - 1); }
// The ring is nearly full (on above 98 %, off below 95 %): the status shows
// it. Every cell is still drawn.
extern bool SkipDrawing;

// A deferred message box, shown by the next drain tick.
extern QString PendingMessage;
extern uint8_t PendingMessageType;  // MessageKind
void QueueMessage(const QString& text, int kind);
// When a message is pending, empties it and returns true with its text and
// kind.
bool TakePendingMessage(QString& text, int& kind);

void RingPut(uint8_t b);
void RingPutBytes(const uint8_t* p, int n);
void RingClear();       // drops every unread byte
int RingUsed();         // unread bytes, 0..65535
int RingFillPercent();  // min(99, used * 100 / 65536)
// Re-evaluates SkipDrawing from the fill percentage (on above 98, off below 95).
void UpdateSkipDrawing();

void ResetRing();
