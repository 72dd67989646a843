// The XMODEM machine against a scripted other end and a clock of our own.
#include "services/Xmodem.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <vector>

using namespace xmodem;

namespace {

// Builds pseudo-random bytes over the full 0 to 255 range. The same seed gives the same bytes, so
// a test can call it again for its expected data and a failure repeats.
QByteArray Bytes(int n, uint32_t seed = 1) {
  QByteArray b(n, '\0');
  QRandomGenerator g(seed);
  for (char& c : b) c = char(g.bounded(256));
  return b;
}

// A block as a sender puts it on the line.
QByteArray Frame(uint8_t n, QByteArray body, bool crc, bool oneK = false) {
  // The body must fit the block. "hi" gets 126 SUBs, and an empty tail slice would become a block
  // of nothing but SUB.
  body.append((oneK ? 1024 : 128) - body.size(), SUB);
  QByteArray f;
  f += oneK ? STX : SOH;
  f += char(n);
  // The number and its complement add up to 255: block 1 carries 0x01 0xFE, and block 0 after the
  // wrap carries 0x00 0xFF.
  f += char(255 - n);
  f += body;
  if (crc) {
    // The check covers the body with its padding but not the three header bytes, and the CRC goes
    // high byte first. A small block is therefore 133 bytes with a CRC and 132 with a checksum.
    const uint16_t c = Crc16(body.constData(), int(body.size()));
    f += char(c >> 8);
    f += char(c & 0xFF);
  } else {
    f += char(Checksum(body.constData(), int(body.size())));
  }
  return f;
}

// The caller passes the time, so these tests never sleep and a time-out falls on an exact
// millisecond.
XmodemStep Feed(Xmodem& x, const QByteArray& b, int64_t now) {
  return XmodemFeed(x, b.constData(), int(b.size()), now);
}
XmodemStep Feed(Xmodem& x, char c, int64_t now) { return XmodemFeed(x, &c, 1, now); }

// Runs a sender against a receiver that ACKs every block, recording the blocks.
struct SenderRun {
  std::vector<QByteArray> frames;
  bool eot = false;
};
SenderRun RunSender(const QByteArray& data, bool oneK, char start) {
  Xmodem x;
  SenderRun r;
  // Starting puts no block in the record: the first one comes from the step that feeds the start
  // character, NAK for checksum or 'C' for CRC.
  XmodemStartSending(x, data, oneK, 0);
  XmodemStep s = Feed(x, start, 0);
  // Each pass files what the previous step sent, then ACKs it, so the ACK that answers EOT ends
  // the loop with nothing left to file. The clock stays at 0, which keeps time-outs out of it, and
  // the guard stops a sender that never finishes.
  for (int guard = 0; guard < 100000 && XmodemActive(x); ++guard) {
    if (s.toSend == QByteArray(1, EOT)) r.eot = true;
    else r.frames.push_back(s.toSend);
    s = Feed(x, ACK, 0);
  }
  EXPECT_EQ(x.phase, XmodemPhase::Done);
  // The byte count is that of the file, without the padding.
  EXPECT_EQ(x.bytes, data.size());
  return r;
}

}  // namespace

TEST(XmodemTest, ChecksumAndCrcAreTheProtocolsOwn) {
  EXPECT_EQ(Crc16("123456789", 9), 0x31C3);  // CRC-16/XMODEM check value
  EXPECT_EQ(Crc16("", 0), 0);
  // The sum keeps its low eight bits: 0xFF + 0x02 = 0x101 gives 0x01.
  EXPECT_EQ(Checksum("\xff\x02", 2), 0x01);
}

TEST(XmodemTest, SenderBlocksCoverEveryLengthWithSubPadding) {
  struct Case {
    int size;
    bool oneK;
    std::vector<int> lengths;  // of the blocks, in order
  };
  // With 1K on, the size is chosen block by block from what is left: up to 896 bytes (seven small
  // blocks) go in 128s, more goes in a 1024. So 2100 gives 1024, 1024 and then 128 for the last 52
  // bytes, while 1023 gives one padded 1024.
  const Case cases[] = {
      {0, false, {}},           {1, false, {128}},
      {127, false, {128}},      {128, false, {128}},
      {129, false, {128, 128}}, {1023, false, std::vector<int>(8, 128)},
      {1024, true, {1024}},     {1025, true, {1024, 128}},
      {1023, true, {1024}},     {896, true, std::vector<int>(7, 128)},
      {897, true, {1024}},      {2100, true, {1024, 1024, 128}},
  };
  for (const Case& c : cases) {
    for (const char start : {NAK, CRC}) {
      SCOPED_TRACE(testing::Message() << c.size << (c.oneK ? " 1K " : " ") << (start == CRC ? "crc" : "checksum"));
      const QByteArray data = Bytes(c.size);
      const SenderRun r = RunSender(data, c.oneK, start);
      EXPECT_TRUE(r.eot);
      ASSERT_EQ(r.frames.size(), c.lengths.size());
      QByteArray joined;
      int64_t at = 0;
      for (size_t i = 0; i < r.frames.size(); ++i) {
        const int len = c.lengths[i];
        // mid() returns fewer than len bytes at the end of the file, and Frame pads them as the
        // sender should.
        const QByteArray want = Frame(uint8_t(i + 1), data.mid(at, len), start == CRC, len == 1024);
        EXPECT_EQ(r.frames[i].toHex(), want.toHex()) << "block " << i + 1;
        at += len;
      }
    }
  }
}

TEST(XmodemTest, BlockNumbersWrapAt256) {
  const QByteArray data = Bytes(300 * 128);
  const SenderRun r = RunSender(data, false, CRC);
  ASSERT_EQ(r.frames.size(), 300u);
  // Frames count from 0 and blocks from 1, so index 254 is block 255. The next number is 0, not 1,
  // although the first block of a file is 1.
  EXPECT_EQ(uint8_t(r.frames[254][1]), 255);
  EXPECT_EQ(uint8_t(r.frames[255][1]), 0);
  EXPECT_EQ(uint8_t(r.frames[255][2]), 255);
  EXPECT_EQ(uint8_t(r.frames[256][1]), 1);
}

TEST(XmodemTest, SenderWaitsIgnoringNoiseThenRetriesAndGivesUp) {
  Xmodem x;
  x.times.blockMs = 100;
  XmodemStartSending(x, "hello", false, 0);
  // The board's prompt before its end starts is not an answer.
  EXPECT_TRUE(Feed(x, QByteArray("\r\nok>"), 10).toSend.isEmpty());
  // The prompt holds neither 'C' nor NAK, the two characters that start a sender.
  EXPECT_EQ(x.phase, XmodemPhase::Start);
  XmodemStep s = Feed(x, CRC, 20);
  const QByteArray block = s.toSend;
  ASSERT_EQ(block.size(), 133);
  // A NAK, a time-out, and a 'C' while block 1 is unanswered all resend it.
  EXPECT_EQ(Feed(x, NAK, 30).toSend, block);
  // The resend at 30 restarted the 100 ms wait, so it runs out at 130 and not at 120, counted from
  // the first sending.
  EXPECT_EQ(XmodemClock(x, 129).toSend, QByteArray());
  EXPECT_EQ(XmodemClock(x, 130).toSend, block);
  EXPECT_EQ(Feed(x, CRC, 140).toSend, block);
  EXPECT_EQ(x.totalRetries, 3);
  // Seven more are allowed; the eleventh gives up with CANs.
  int64_t t = 140;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Feed(x, NAK, ++t).toSend, block);
  EXPECT_TRUE(XmodemActive(x));
  EXPECT_EQ(Feed(x, NAK, ++t).toSend, QByteArray("\x18\x18\x18"));
  EXPECT_EQ(x.phase, XmodemPhase::Failed);
  // The count takes in every kind of retry: the NAK, the time-out and the 'C', then seven NAKs,
  // then the one that went over the limit.
  EXPECT_EQ(x.failure, QStringLiteral("the receiver refused block 1 11 times"));
}

TEST(XmodemTest, SenderResendsEotUntilAckedAndAnAckResetsTheRetries) {
  Xmodem x;
  x.times.blockMs = 100;
  XmodemStartSending(x, "abc", false, 0);
  Feed(x, NAK, 0);
  for (int i = 0; i < 9; ++i) Feed(x, NAK, 0);  // nine retries of block 1
  EXPECT_EQ(Feed(x, ACK, 0).toSend, QByteArray(1, EOT));
  // Without this reset the two EOT retries below would come on top of the nine and make eleven,
  // one more than allowed. totalRetries is not reset and does reach 11.
  EXPECT_EQ(x.retries, 0);
  EXPECT_EQ(Feed(x, NAK, 1).toSend, QByteArray(1, EOT));  // rx NAKs a first EOT
  EXPECT_EQ(XmodemClock(x, 101).toSend, QByteArray(1, EOT));
  EXPECT_EQ(Feed(x, QByteArray("\x06PROMPT>"), 102).consumed, 1);  // the rest is the host's again
  EXPECT_EQ(x.phase, XmodemPhase::Done);
  EXPECT_EQ(x.bytes, 3);
  EXPECT_EQ(x.totalRetries, 11);
}

TEST(XmodemTest, TwoCansInARowCancelEitherEndButOneDoesNot) {
  for (const bool sending : {true, false}) {
    SCOPED_TRACE(sending ? "sender" : "receiver");
    Xmodem x;
    if (sending) {
      XmodemStartSending(x, Bytes(1000), false, 0);
      Feed(x, CRC, 0);
    } else {
      XmodemStartReceiving(x, false, 0);
    }
    Feed(x, CAN, 1);
    // Any other byte between two CANs starts the count again, so a single CAN made by line noise
    // cannot end a transfer.
    Feed(x, 'x', 1);
    EXPECT_TRUE(XmodemActive(x));
    // The literal is split because "a" and "f" are hex digits and would otherwise be read as part
    // of the second \x18. Two bytes consumed shows that the earlier lone CAN no longer counted;
    // had it done so, the first of these would have ended the transfer.
    const XmodemStep s = Feed(x,
                              QByteArray("\x18\x18"
                                         "after"),
                              2);
    EXPECT_EQ(s.consumed, 2);
    EXPECT_EQ(x.phase, XmodemPhase::Failed);
    EXPECT_EQ(x.failure, QStringLiteral("cancelled by the other end"));
  }
}

TEST(XmodemTest, ReceiverCallsWithCThenFallsBackToChecksum) {
  Xmodem x;
  x.times.startMs = 50;
  x.times.blockMs = 200;
  EXPECT_EQ(XmodemStartReceiving(x, false, 0).toSend, QByteArray(1, CRC));
  EXPECT_EQ(XmodemClock(x, 50).toSend, QByteArray(1, CRC));
  EXPECT_EQ(XmodemClock(x, 100).toSend, QByteArray(1, CRC));
  EXPECT_EQ(XmodemClock(x, 150).toSend, QByteArray(1, NAK));
  // The first NAK went at 150 and the wait is now blockMs, so the next would be due at 350. The
  // block at 300 comes before it.
  EXPECT_EQ(XmodemClock(x, 200).toSend, QByteArray());  // NAKs are a block time apart
  // The sender answers the NAK: a checksum block.
  const XmodemStep s = Feed(x, Frame(1, "hi", false), 300);
  EXPECT_EQ(s.toSend, QByteArray(1, ACK));
  // The ACK goes out when the block arrives, but its data is handed over only with the EOT. Until
  // then the receiver cannot know that this is the last block, the one whose trailing SUBs may be
  // stripped.
  EXPECT_EQ(Feed(x, EOT, 301).toWrite, Frame(1, "hi", false).mid(3, 128));
  EXPECT_EQ(x.phase, XmodemPhase::Done);
}

TEST(XmodemTest, ReceiverGivesUpOnASilentSender) {
  Xmodem x;
  x.times = {.blockMs = 10, .charMs = 5, .startMs = 10, .purgeMs = 5, .retries = 10, .crcTries = 3};
  XmodemStartReceiving(x, false, 0);
  int64_t t = 0;
  QByteArray sent;
  while (XmodemActive(x) && t < 10000) sent += XmodemClock(x, ++t).toSend;
  // Only two 'C's are collected because the first was in the step returned by
  // XmodemStartReceiving, which is not kept here.
  EXPECT_EQ(sent, QByteArray("CC") + QByteArray(10, NAK) + "\x18\x18\x18");
  EXPECT_EQ(x.failure, QStringLiteral("no answer from the sender: time-out after 10 retries"));
}

TEST(XmodemTest, ReceiverTakesBothSizesDropsRepeatsAndKeepsSubUnlessAsked) {
  const QByteArray text = QByteArray("10 PRINT \"HI\"\r\n") + QByteArray(3, SUB);  // a text ending in SUB
  const QByteArray big = Bytes(1024) + QByteArray(2, SUB);                         // SUBs mid-file stay
  struct Case {
    bool strip;
    QByteArray want;
  };
  // The text is 15 bytes and three SUBs, so 110 more fill the block. Stripping takes all 113, the
  // text's own included.
  const QByteArray padded = text + QByteArray(128 - text.size(), SUB);
  const Case cases[] = {
      {false, big + QByteArray(126, 0) + padded},
      {true, big + QByteArray(126, 0) + QByteArray("10 PRINT \"HI\"\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strip ? "strip" : "keep");
    Xmodem x;
    XmodemStartReceiving(x, c.strip, 0);
    QByteArray file, sent;
    auto feed = [&](const QByteArray& b) {
      const XmodemStep s = Feed(x, b, 1);
      file += s.toWrite;
      sent += s.toSend;
    };
    feed(Frame(1, big.left(1024), true, true));
    feed(Frame(2, big.mid(1024) + QByteArray(126, 0), true));
    feed(Frame(2, big.mid(1024) + QByteArray(126, 0), true));  // our ACK was lost: taken already
    feed(Frame(3, text, true));
    feed(QByteArray(1, EOT));
    // Five ACKs for three blocks: the repeated block 2 is answered too, or its sender would go on
    // resending it, but it is neither written nor counted.
    EXPECT_EQ(sent, QByteArray(5, ACK));
    EXPECT_EQ(file.toHex(), c.want.toHex());
    EXPECT_EQ(x.bytes, c.want.size());
    EXPECT_EQ(x.blocks, 3);
  }
}

TEST(XmodemTest, ReceiverNaksDamagedBlocksOnceTheLineIsQuiet) {
  struct Case {
    const char* name;
    QByteArray bytes;  // what arrives instead of a good block 1
  };
  QByteArray flipped = Frame(1, "data", true);
  // Index 40 lies in the body, after the three header bytes, so only the CRC can show the damage.
  flipped[40] = char(flipped[40] ^ 0x08);
  QByteArray badNumber = Frame(1, "data", true);
  badNumber[2] = 0x00;
  const Case cases[] = {
      {"bit flipped", flipped},
      {"byte dropped", Frame(1, "data", true).remove(50, 1)},
      {"complement wrong", badNumber},
      {"checksum where CRC is due", Frame(1, "data", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Xmodem x;
    x.times.charMs = 20;
    x.times.purgeMs = 30;
    XmodemStartReceiving(x, false, 0);
    XmodemStep s = Feed(x, c.bytes, 100);
    EXPECT_TRUE(s.toSend.isEmpty());
    EXPECT_TRUE(s.toWrite.isEmpty());
    // Whether the block ended short or bad, no NAK goes while bytes still come.
    QByteArray sent;
    // The dropped byte and the checksum block both leave 132 bytes where 133 are due, so they end
    // by the gap between characters; the flipped bit is found in a full block. Stepping every
    // millisecond would also catch a second NAK.
    for (int64_t t = 101; t < 200; ++t) sent += XmodemClock(x, t).toSend;
    EXPECT_EQ(sent, QByteArray(1, NAK));
    EXPECT_EQ(x.totalRetries, 1);
    s = Feed(x, Frame(1, "data", true), 300);
    EXPECT_EQ(s.toSend, QByteArray(1, ACK));
    EXPECT_EQ(x.blocks, 1);
  }
}

TEST(XmodemTest, ReceiverCancelsABlockOutOfSequence) {
  Xmodem x;
  XmodemStartReceiving(x, false, 0);
  Feed(x, Frame(1, "a", true), 1);
  // A repeat of the last block is harmless, but block 3 means the sender believes block 2 was
  // taken. A NAK would only bring block 3 again, so the receiver cancels.
  const XmodemStep s = Feed(x, Frame(3, "c", true), 2);
  EXPECT_EQ(s.toSend, QByteArray("\x18\x18\x18"));
  EXPECT_EQ(x.failure, QStringLiteral("block 3 came when 2 was due"));
}

// An EOT before the first block is noise (or a sender with nothing to give):
// it is asked again, never taken as an empty file; blocks that follow are
// the file, and EOTs alone spend the tries and fail.
TEST(XmodemTest, AnEotBeforeAnyBlockIsAskedAgainNotAnEmptyFile) {
  Xmodem x;
  XmodemStartReceiving(x, false, 0);
  XmodemStep s = Feed(x, EOT, 1);
  EXPECT_EQ(s.toSend, QByteArray(1, CRC));
  EXPECT_TRUE(s.toWrite.isEmpty());
  EXPECT_EQ(x.phase, XmodemPhase::Start);
  EXPECT_EQ(Feed(x, Frame(1, "10 PRINT", true), 2).toSend, QByteArray(1, ACK));
  s = Feed(x, EOT, 3);
  EXPECT_EQ(s.toSend, QByteArray(1, ACK));
  EXPECT_EQ(s.toWrite, Frame(1, "10 PRINT", true).mid(3, 128));
  EXPECT_EQ(x.phase, XmodemPhase::Done);

  Xmodem empty;
  XmodemStartReceiving(empty, false, 0);
  QByteArray answers;
  for (int i = 1; i < 100 && XmodemActive(empty); ++i) answers += Feed(empty, EOT, i).toSend;
  EXPECT_EQ(empty.phase, XmodemPhase::Failed);
  EXPECT_EQ(empty.failure, QStringLiteral("no answer from the sender: time-out after 10 retries"));
  // 'C' while CRC is asked for, NAK after, then the CANs; within the tries.
  EXPECT_EQ(answers, QByteArray("CC") + QByteArray(10, NAK) + "\x18\x18\x18");
  EXPECT_EQ(empty.bytes, 0);
}

// A block that would take the file past the bound cancels the transfer
// with its reason; what came before it is the caller's to drop.
TEST(XmodemTest, AReceiveStopsAtItsBound) {
  Xmodem x;
  x.maxBytes = 256;
  XmodemStartReceiving(x, false, 0);
  EXPECT_EQ(Feed(x, Frame(1, "a", true), 1).toSend, QByteArray(1, ACK));
  EXPECT_EQ(Feed(x, Frame(2, "b", true), 2).toSend, QByteArray(1, ACK));
  const XmodemStep s = Feed(x, Frame(3, "c", true), 3);
  EXPECT_EQ(s.toSend, QByteArray("\x18\x18\x18"));
  EXPECT_EQ(x.phase, XmodemPhase::Failed);
  EXPECT_EQ(x.failure, QStringLiteral("the file is larger than 256 bytes"));
  EXPECT_EQ(x.bytes, 256);
  // The bound outlives a restart, as the times do; 256 MB by default.
  XmodemStartReceiving(x, false, 10);
  EXPECT_EQ(x.maxBytes, 256);
  EXPECT_EQ(Xmodem().maxBytes, int64_t(256) << 20);
}

// Our sender and our receiver through a line that loses, damages and
// repeats bytes: every file arrives whole (padded to its blocks).
TEST(XmodemTest, SenderAndReceiverRecoverFromANoisyLine) {
  for (const bool oneK : {false, true}) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (oneK ? " 1K" : ""));
      QRandomGenerator g(seed);
      const QByteArray data = Bytes(int(g.bounded(6000)), seed);
      Xmodem tx, rx;
      // The receiver's charMs and purgeMs together are well below the sender's blockMs, so a NAK
      // for a damaged block normally goes out before the sender times out and resends by itself.
      const XmodemTimes t{.blockMs = 100, .charMs = 10, .startMs = 30, .purgeMs = 15, .retries = 10, .crcTries = 3};
      tx.times = rx.times = t;
      XmodemStartSending(tx, data, oneK, 0);
      QByteArray toTx = XmodemStartReceiving(rx, false, 0).toSend, toRx, file;
      auto noisy = [&](QByteArray b) {
        // About one block in eight is hit. Single bytes such as EOT pass unharmed, and the answers
        // to the sender do not go through here at all.
        if (b.size() > 1 && g.bounded(8) == 0) {
          const int at = int(g.bounded(int(b.size())));
          switch (g.bounded(3)) {
            case 0: b.remove(at, 1); break;
            case 1: b[at] = char(b[at] ^ (1 << g.bounded(8))); break;
            default: b += b; break;  // a block repeated
          }
        }
        return b;
      };
      for (int64_t now = 0; now < 200000 && (XmodemActive(tx) || XmodemActive(rx)); ++now) {
        const XmodemStep a = Feed(tx, toTx, now);
        toTx.clear();
        // Only blocks sent in answer to the receiver meet the noise; those resent on a time-out
        // are added undamaged.
        toRx += noisy(a.toSend) + XmodemClock(tx, now).toSend;
        const XmodemStep b = Feed(rx, toRx, now);
        toRx.clear();
        file += b.toWrite;
        toTx += b.toSend + XmodemClock(rx, now).toSend;
      }
      ASSERT_EQ(tx.phase, XmodemPhase::Done) << tx.failure.toStdString() << " / " << rx.failure.toStdString();
      ASSERT_EQ(rx.phase, XmodemPhase::Done) << rx.failure.toStdString();
      // This must hold before the padding is checked, because the size difference is used as a
      // length below.
      ASSERT_GE(file.size(), data.size());
      EXPECT_EQ(file.left(data.size()), data);
      EXPECT_EQ(file.mid(data.size()), QByteArray(file.size() - data.size(), SUB));
      EXPECT_EQ(file.size() % 128, 0);
    }
  }
}
