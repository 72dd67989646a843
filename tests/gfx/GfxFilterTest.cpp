// The graphics command interpreter: command lines in, what is carried out,
// handed on, traced and replied.
#include "app/StartUp.h"
#include "gfx/GfxFilter.h"
#include "gfx/GfxLayer.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"
#include "vt/Trace.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

// Collects what the interpreter sends back to the host, across several commands, until a test or
// SetUp clears it.
QByteArray Replies;
bool CaptureReply(const QByteArray& bytes) {
  Replies += bytes;
  return true;
}

// Starts a session that is online over the network with the trace on, since replies and trace
// lines are not made otherwise. Commands go straight into GfxFilter through feed, without the ring
// or the screen.
class GfxFilterTest : public ::testing::Test {
 protected:
  // Table tests also call this between cases, so it has to bring back the full start state and not
  // rely on a fresh process. The default locale is fixed because it decides how fractions are
  // read.
  void SetUp() override {
    StartSession();
    QLocale::setDefault(QLocale::c());
    TraceVisible = true;
    Replies.clear();
    Links.SocketWrite = CaptureReply;
    LinkState = LinkNetwork;
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
  // Everything GfxFilter hands on for the bytes, in order.
  static QByteArray feed(const QByteArray& bytes) {
    // One byte in may give nothing, itself, or a whole failed command out. The result object is
    // used again for each byte, so its content is copied before the next call.
    QByteArray out;
    CountedString result;
    for (char c : bytes) {
      GfxFilter(uint8_t(c), result);
      out.append(reinterpret_cast<const char*>(result.bytes), result.len);
    }
    return out;
  }
  // Leaves out the first eight characters, which stand before PASS or FAIL in each trace line.
  // With no lines yet the result is empty.
  static QByteArray lastTrace() { return TraceLines.empty() ? QByteArray() : TraceLines.back().mid(8); }
  static QByteArray sizeReply() { return QByteArray::number(GfxWidth) + ", " + QByteArray::number(GfxHeight) + "\r"; }
};

// One command and its expected outcome. A case without a position leaves the drawing position
// unchecked.
struct CommandCase {
  const char* line;  // after the opening DLE, up to and without the CR
  bool pass;
  std::optional<std::pair<int, int>> position = std::nullopt;  // the drawing position afterwards
  bool reply = false;
};

// MOVETO shows how the numbers were read: it sets the position and draws nothing.
const CommandCase CommandCases[] = {
    {"PLOT 10 20", true, std::pair{0, 0}},
    {"plot,10;20", true},
    {"P 10 20", true},
    {"p 10 20", true},
    {"PLOT 10", false},
    {"PLOT 10 20 30", true},
    {"MOVETO 10.9 -3.9", true, std::pair{10, -3}},
    {"M-5 7", true, std::pair{-5, 7}},
    {"M+3 +4", true, std::pair{3, 4}},
    {"M+3+4", false},
    {"moveto 1e1 -2E+0", true, std::pair{10, -2}},
    {"MoveTo .5 -0.9", true, std::pair{0, 0}},
    {"M 7. 8", true, std::pair{7, 8}},
    {"M 1e20 -1e20", true, std::pair{INT_MAX, INT_MIN}},
    {"M 99999999999 -99999999999", true, std::pair{INT_MAX, INT_MIN}},
    {"M 1e999999 5", true, std::pair{INT_MAX, 5}},
    {"M 2147483647 -2147483648", true, std::pair{INT_MAX, INT_MIN}},
    {"M 2147483646 -2147483647", true, std::pair{INT_MAX - 1, INT_MIN + 1}},
    {"M 2147483648 -2147483649", true, std::pair{INT_MAX, INT_MIN}},
    {"M 00000000000000000000000000012 -0007", true, std::pair{12, -7}},
    {"M -0 +0", true, std::pair{0, 0}},
    {"M 12-3 4", false},
    {"M 3 4-", false},
    {"M 3 4 junk", true, std::pair{3, 4}},
    {"\t\t M;;,3\x10\x01 4  ", true, std::pair{3, 4}},
    {"M 1x 2", false},
    {"M . 2", false},
    {"M - 2", false},
    {"M 1e 2", false},
    {"M 0x10 2", false},
    {"M nan 2", false},
    {"M inf 2", false},
    {"MOVE 3 4", false},
    {"MOVETOO 3 4", false},
    {"-5 3", false},
    {"", false},
    {"   ", false},
    {"HELLO 1 2", false},
    {"X 1 2", false},
    {"CLEAR", false},
    {"I 1 2 3", false},
    {"?", true, std::nullopt, true},
    {"? 1 2", true, std::nullopt, true},
    {"?x", false},
    {"C 0 0 1 1", true},
    {"A 0 0 9 9 0 90", true},
    {"A 0 0 9 9 0", false},
    {"S 0 0 9 9 1 1", true},
    {"F 1 1", true},
    {"DRAWTO 4 5", true, std::pair{4, 5}},
    {"LINE 1 2 3 4", true, std::pair{3, 4}},
};

TEST_F(GfxFilterTest, CommandLines) {
  for (const CommandCase& c : CommandCases) {
    SetUp();
    const QByteArray text(c.line);
    const QByteArray command = "\x10" + text + "\r";
    const QByteArray out = feed(command);
    // An accepted command disappears from the stream. A failed one is handed on whole, with its
    // DLE and CR, so it can still be shown as text.
    EXPECT_EQ(out, c.pass ? QByteArray() : command) << c.line;
    EXPECT_EQ(lastTrace(), (c.pass ? "PASS: <DLE>" : "FAIL: <DLE>") + text) << c.line;
    EXPECT_EQ(GfxVisible, c.pass) << c.line;
    // Acceptance arms the dropping of the next line feed; a failure in a fresh session leaves that
    // off.
    EXPECT_EQ(SkipNextLF, c.pass) << c.line;
    EXPECT_FALSE(DleActive) << c.line;
    EXPECT_EQ(DleBuffer.len, 0) << c.line;
    EXPECT_EQ(Replies, c.reply ? sizeReply() : QByteArray()) << c.line;
    // Fractions are cut toward zero, so 10.9 and -3.9 give 10 and -3. Values beyond the int range
    // stop at its ends: 1e20 becomes INT_MAX and -1e20 becomes INT_MIN.
    if (c.position) {
      EXPECT_EQ(GfxPosX, c.position->first) << c.line;
      EXPECT_EQ(GfxPosY, c.position->second) << c.line;
    }
  }
}

TEST_F(GfxFilterTest, CommandsDrawOnTheLayer) {
  EXPECT_EQ(feed("\x10PLOT 10 20\r\n"), QByteArray());
  EXPECT_EQ(GfxLayer.pixel(10, 20) | 0xFF000000, qRgb(255, 0, 0));
  // The literal is split before D because a hex escape takes in every hex digit that follows:
  // "\x10D" would be one character and not DLE and D. The D command continues from (20, 5), where
  // the L command ended.
  feed(
      "\x10I 0 255 0 1\r\x10L 0 5 20 5\r\x10"
      "D 20 9\r");
  EXPECT_EQ(GfxLayer.pixel(12, 5) | 0xFF000000, qRgb(0, 255, 0));
  EXPECT_EQ(GfxLayer.pixel(20, 8) | 0xFF000000, qRgb(0, 255, 0));
  feed(
      "\x10"
      "C 0 0 30 30\r");
  EXPECT_EQ(GfxLayer.pixel(10, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(GfxLayer.pixel(12, 5) & 0xFFFFFF, 0u);
}

TEST_F(GfxFilterTest, DecimalSeparatorIsTheLocales) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // "," separates numbers, so 10,9 is two numbers; "." is no fraction mark.
  EXPECT_EQ(feed("\x10M 10,9 3\r"), QByteArray());
  // The line holds the three numbers 10, 9 and 3; the command takes the first two and ignores the
  // third, so y is 9.
  EXPECT_EQ(GfxPosX, 10);
  EXPECT_EQ(GfxPosY, 9);
  EXPECT_EQ(feed("\x10M 10.9 3\r"), QByteArray("\x10M 10.9 3\r"));
  // A change of the locale is seen by the next command.
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(feed("\x10M 10.9 3\r"), QByteArray());
  EXPECT_EQ(GfxPosX, 10);
  EXPECT_EQ(GfxPosY, 3);
}

TEST_F(GfxFilterTest, CommandFailsAtItsTwoHundredFiftyFirstByte) {
  // A carriage return in the last place does not save the command: the length decides before the
  // byte is looked at.
  for (char last : {'B', '\r'}) {
    SetUp();
    // With the DLE this makes 250 bytes, which are collected without any output. The next byte is
    // the 251st.
    const QByteArray body(249, 'A');
    EXPECT_EQ(feed("\x10" + body), QByteArray());
    EXPECT_TRUE(DleActive);
    const QByteArray out = feed(QByteArray(1, last));
    EXPECT_EQ(out, "\x10" + body + last);
    EXPECT_EQ(lastTrace(), "FAIL: <DLE>" + body);  // the last byte is left out
    EXPECT_FALSE(DleActive);
    EXPECT_FALSE(GfxVisible);
    // The failure ends the collecting, so the text after it passes straight through.
    EXPECT_EQ(feed("xy"), QByteArray("xy"));
  }
  // A command of 250 bytes with its CR is still carried out.
  const QByteArray longCommand = "\x10M 1 2" + QByteArray(243, ' ') + "\r";
  // Six bytes of command, 243 spaces and the CR: the longest line that is still carried out.
  ASSERT_EQ(longCommand.size(), 250);
  EXPECT_EQ(feed(longCommand), QByteArray());
  EXPECT_EQ(GfxPosY, 2);
}

TEST_F(GfxFilterTest, DleInsideACommandIsASeparator) {
  // A second DLE does not start a new command. It parts the 1 from the 2, and without that the
  // line would hold the single number 12 and fail.
  EXPECT_EQ(feed("\x10M 1\x10"
                 "2\r"),
            QByteArray());
  EXPECT_EQ(GfxPosX, 1);
  EXPECT_EQ(GfxPosY, 2);
  EXPECT_EQ(lastTrace(), QByteArray("PASS: <DLE>M 1\x10"
                                    "2"));
}

TEST_F(GfxFilterTest, BytesOutsideCommandsGoOnUnchanged) {
  QByteArray all;
  // DLE is left out because it would open a command and hold back everything after it. Line feed
  // passes too, as no accepted command has armed the skipping.
  for (int b = 0; b < 256; ++b)
    if (b != 0x10) all += char(b);
  EXPECT_EQ(feed(all), all);
  EXPECT_TRUE(TraceLines.empty());
}

// The bytes fed in and what must come out after commands and dropped line feeds are removed.
struct SkipCase {
  const char* name;
  QByteArray input;
  QByteArray handedOn;
};

TEST_F(GfxFilterTest, LineFeedAfterAnAcceptedCommandIsDropped) {
  const QByteArray longText(300, 'x');
  // The mark set by an accepted command waits for the next line feed, however far away, and is
  // used up by it. It does not add up: two commands still drop one line feed. A failed command
  // neither sets nor clears it.
  const SkipCase cases[] = {
      {"CR LF", "\x10PLOT 1 2\r\n", ""},
      {"only the first LF", "\x10PLOT 1 2\r\n\n", "\n"},
      {"LF after text", "\x10PLOT 1 2\rAB\r\n", "AB\r"},
      {"LF much later", "\x10PLOT 1 2\r" + longText + "\r\n", longText + "\r"},
      {"two commands, one LF dropped", "\x10P 1 2\r\x10P 3 4\r\n\n", "\n"},
      {"failed command leaves it clear", "\x10X\r\n", "\x10X\r\n"},
      {"failed command keeps it set", "\x10P 1 2\r\x10X\rab\n\n", "\x10X\rab\n"},
      // Dropped inside the next command, before it is collected: P 1 2 becomes P 12.
      {"LF inside a later command", "\x10P 1 2\r\x10P 1\n2\r", "\x10P 12\r"},
      {"LF before the command", "\n\x10P 1 2\r", "\n"},
  };
  for (const SkipCase& c : cases) {
    // Clears a mark that the case before may have left set, which would eat this case's first line
    // feed.
    SetUp();
    EXPECT_EQ(feed(c.input), c.handedOn) << c.name;
  }
}

TEST_F(GfxFilterTest, SizeQueryRepliesOnlyWhenOnlineAndNotPasting) {
  feed("\x10?\r");
  EXPECT_EQ(Replies, sizeReply());
  EXPECT_TRUE(GfxVisible);

  Replies.clear();
  // While a paste is running the query is carried out but not answered, so no reply gets mixed
  // into the pasted text.
  PasteNext = 1;
  feed("\x10?\r");
  EXPECT_EQ(Replies, QByteArray());
  PasteNext = 0;

  LinkState = LinkOffline;
  feed("\x10?\r");
  EXPECT_EQ(Replies, QByteArray());

  QByteArray serial;
  // The handler below captures nothing, so it reaches the local buffer through a static pointer,
  // which needs no capture.
  static QByteArray* sink = nullptr;
  sink = &serial;
  Links.SerialWrite = [](const QByteArray& b) {
    *sink += b;
    return true;
  };
  // The reply follows the link in use: the same query now goes to the serial handler and not to
  // the socket.
  LinkState = LinkSerial;
  feed("\x10?\r");
  EXPECT_EQ(serial, sizeReply());
}

TEST_F(GfxFilterTest, NoTraceLinesWhileTheTraceIsHidden) {
  TraceVisible = false;
  feed("\x10P 1 2\r\x10X\r");
  EXPECT_TRUE(TraceLines.empty());
  // The counter stays at 0 as well, so hidden commands leave no gap in the numbering later.
  EXPECT_EQ(TraceCounter, 0);
}

// Through the whole pipeline: the ring, the drain and the text layer.
class GfxPipelineTest : public GfxFilterTest {
 protected:
  // Each call stands for one tick's worth of host data and drains the ring to its end before
  // returning.
  static void receive(const QByteArray& bytes) {
    RingPutBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
    DrainRing(-1);
  }
  // Rows count from 1 and lie one after another, 80 characters each, so row 2 starts at offset 80.
  // The result keeps its trailing blanks.
  static QByteArray row(int r) { return QByteArray(reinterpret_cast<const char*>(ScreenChars + (r - 1) * 80), 80); }
};

TEST_F(GfxPipelineTest, CommandSplitOverTicksRunsWhenItsCrArrives) {
  receive("\x10PL");
  receive("OT 10");
  // The unfinished command is kept between drains and has no effect until its CR.
  EXPECT_FALSE(GfxVisible);
  receive(" 20\r");
  EXPECT_TRUE(GfxVisible);
  EXPECT_EQ(GfxLayer.pixel(10, 20) | 0xFF000000, qRgb(255, 0, 0));
  // The line feed comes in a drain of its own and is still dropped, so the cursor does not move
  // down.
  receive("\n");
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(CursorCol, 1);
}

TEST_F(GfxPipelineTest, FailedCommandShowsAsTextAndReturnsTheCursor) {
  receive("\x10PLOT 10\r");
  EXPECT_TRUE(row(1).startsWith("PLOT 10 "));
  // The CR handed on with the failed command brings the cursor back to column 1. No line feed
  // follows, so it stays in row 1.
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_FALSE(GfxVisible);
}

TEST_F(GfxPipelineTest, AcceptedEscapeSequenceInsideACommandIsTakenOut) {
  // The escape sequence is used up before the graphics interpreter collects the line, so PL and OT
  // join into PLOT and the command succeeds.
  receive("\x10PL\x1b[1mOT 3 4\r");
  EXPECT_TRUE(GfxVisible);
  EXPECT_EQ(GfxLayer.pixel(3, 4) | 0xFF000000, qRgb(255, 0, 0));
  EXPECT_EQ(lastTrace(), QByteArray("PASS: <DLE>PLOT 3 4"));
}

}  // namespace
