// XMODEM file transfer. The protocol is a window-free machine (Xmodem, fed
// with the received bytes and a millisecond clock, returning the bytes to
// send and the file data taken); the transfer room around it reads the file
// to send, writes the received one through a ReplacingFile (NAME.part beside
// it, renamed into place only when the transfer ends well) and talks to the
// link.
//
// Sender: waits for NAK (checksum) or 'C' (CRC-16), sends SOH 128-byte or
// STX 1024-byte blocks numbered from 1 (mod 256), the last padded with SUB,
// resends on NAK or a time-out, then EOT until it is ACKed. Receiver: 'C'
// first, NAK after a few unanswered tries, takes SOH and STX blocks, ACKs a
// repeated block and drops it; an EOT before the first block is noise and
// asked again, a block that would take the file past maxBytes cancels. CAN
// CAN from the other end cancels.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace xmodem {
constexpr char SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, SUB = 0x1A, CRC = 'C';
uint16_t Crc16(const char* data, int size);  // XMODEM's CRC-16: poly 0x1021, init 0
uint8_t Checksum(const char* data, int size);
}  // namespace xmodem

struct XmodemTimes {
  int blockMs = 10000;  // waiting for a block, an answer or the first NAK / 'C'
  int charMs = 1000;    // between two bytes of one block
  int startMs = 3000;   // receiver: between two 'C's
  int purgeMs = 1000;   // receiver: quiet line awaited after a bad block before the NAK
  int retries = 10;     // at most this many retries in a row
  int crcTries = 3;     // receiver: 'C's before it falls back to NAK
};

// The largest file either way: a sent file is held whole, and a received
// one must not fill the disk unasked.
constexpr int64_t XmodemMaxBytes = int64_t(256) << 20;

enum class XmodemPhase : uint8_t { Idle, Start, Block, Eot, Done, Failed };

// The protocol's state, plain. One instance per transfer.
struct Xmodem {
  XmodemTimes times;
  int64_t maxBytes = XmodemMaxBytes;  // receiver: a block past this cancels the transfer
  bool sending = false;
  bool oneK = false;      // sender: 1024-byte blocks
  bool stripSub = false;  // receiver: trailing SUBs of the last block go
  bool crc = false;       // the receiver asked for (or we asked for) CRC-16
  XmodemPhase phase = XmodemPhase::Idle;
  QString failure;  // why it failed
  int64_t startMs = 0, endMs = 0, deadline = 0;
  int retries = 0;       // in a row, now
  int totalRetries = 0;  // over the whole transfer
  int blocks = 0;        // blocks acknowledged (sender) or taken (receiver)
  int64_t bytes = 0;     // file bytes acknowledged / taken
  uint8_t blockNo = 1;   // the block being sent, or expected
  bool lastWasCan = false;
  // YMODEM's block 0 (set right after the start): blocks are numbered from
  // 0, and the one block, sent and ACKed or taken (then not answered: its
  // reader decides), ends the machine. A receiver waiting for it ACKs a
  // repeated EOT of the file before.
  bool header = false;
  // YMODEM's data after block 0: a repeated block 0 (our ACK was lost) is
  // ACKed and dropped.
  bool afterHeader = false;
  // Sender.
  QByteArray data;     // the whole file
  int64_t offset = 0;  // start of the current block in data
  int blockLen = 0;    // of the current block
  // Receiver.
  QByteArray frame;      // the block being collected, header byte first
  int frameLen = 0;      // its whole length
  bool purging = false;  // discarding bytes until the line is quiet
  int starts = 0;        // 'C' / NAK sent while waiting for the first block
  QByteArray held;       // the last good block's data, written when the next block or EOT shows it is not the last
};

struct XmodemStep {
  QByteArray toSend;   // for the link
  QByteArray toWrite;  // receiver: file data, in order
  int consumed = 0;    // received bytes taken; the rest is the host's again
};

// Starts a transfer at nowMs; the first step (a receiver's 'C') is returned.
XmodemStep XmodemStartSending(Xmodem& x, QByteArray data, bool oneK, int64_t nowMs);
XmodemStep XmodemStartReceiving(Xmodem& x, bool stripSub, int64_t nowMs);
// Received bytes. Once the transfer has ended nothing more is consumed.
XmodemStep XmodemFeed(Xmodem& x, const char* bytes, int size, int64_t nowMs);
// The clock: time-outs and their retries.
XmodemStep XmodemClock(Xmodem& x, int64_t nowMs);
// Ends the transfer as failed with this reason; the CANs for the other end
// are returned (none when the transfer had already ended).
XmodemStep XmodemAbort(Xmodem& x, const QString& reason, int64_t nowMs);

inline bool XmodemActive(const Xmodem& x) {
  return x.phase != XmodemPhase::Idle && x.phase != XmodemPhase::Done && x.phase != XmodemPhase::Failed;
}
// "XMODEM send 15% 1536 B 10.9 kB/s", "XMODEM receive 1536 B 10.9 kB/s"
// and the like, for the status row.
QString XmodemProgressText(const Xmodem& x, int64_t nowMs);
// "sent 1536 B in 1.4 s, 0 retries" or "receive failed: ...".
QString XmodemResultText(const Xmodem& x, const QString& fileName);
