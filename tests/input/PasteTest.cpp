#include "app/MsClock.h"
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Paste.h"
#include "link/LinkState.h"
#include "screen/Drain.h"
#include "screen/InstallPixels.h"
#include "screen/PixelHooks.h"
#include "screen/Ring.h"
#include "services/Housekeeping.h"
#include "vt/EscSet.h"
#include "vt/VtFilter.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Hex(const QByteArray& b) { return b.toHex(' ').toStdString(); }

// The test's clock.
uint32_t FakeNow = 0;
uint32_t ReadFakeNow() { return FakeNow; }

// A scripted host: what the paste writes comes back into the ring after
// `delay` ms, a CR as CR LF (or CR alone), optionally with an escape
// sequence after every echo as a full-screen editor would send.
struct Host {
  int delay = 2;
  bool echo = true;
  bool lineFeeds = true;
  bool escapes = false;
  std::function<bool(const QByteArray&)> refuse;  // a write that fails
  struct Write {
    int64_t at;
    QByteArray bytes;
  };
  std::vector<Write> writes;
  std::multimap<int64_t, QByteArray> due;
  QByteArray Written() const {
    QByteArray all;
    for (const Write& w : writes) all += w.bytes;
    return all;
  }
};
Host H;

bool HostWrite(const QByteArray& b) {
  if (H.refuse && H.refuse(b)) return false;
  H.writes.push_back({MsClock(), b});
  if (H.echo) {
    QByteArray e;
    for (const char c : b) e += c == '\r' ? QByteArray(H.lineFeeds ? "\r\n" : "\r") : QByteArray(1, c);
    if (H.escapes) e += "\x1b[K";
    H.due.emplace(MsClock() + H.delay, e);
  }
  return true;
}

class Paste : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    FakeNow = 100000;
    TickSource = ReadFakeNow;
    H = Host();
    Links.SerialWrite = Links.SocketWrite = HostWrite;
    LinkState = LinkSerial;
    SerialBaud = 115200;
    LastRxTime = LastEscTime = MsClock() - 10000;  // a host quiet for long
  }
  void TearDown() override { ResetAll(); }
  // The pacing timer as the window runs it, with the host's answers
  // arriving in between, until the paste is over or `limit` ms have passed.
  static void Run(int64_t limit = 60000) {
    const int64_t end = MsClock() + limit;
    int interval = PasteInterval;
    while (MsClock() < end) {
      const int64_t next = MsClock() + interval;
      while (!H.due.empty() && H.due.begin()->first <= next) {
        FakeNow = uint32_t(H.due.begin()->first);
        const QByteArray e = H.due.begin()->second;
        H.due.erase(H.due.begin());
        ReceivedFromHost(e.constData(), int(e.size()));
        DrainRing(-1);
      }
      FakeNow = uint32_t(next);
      interval = PasteTick();
      if (!PasteInProgress()) return;
    }
  }
  // Times of the writes, from the first one.
  static std::vector<int64_t> Times(const std::vector<Host::Write>& w) {
    std::vector<int64_t> t;
    for (const auto& x : w) t.push_back(x.at - H.writes.front().at);
    return t;
  }
  // The writes that hold a given character.
  static std::vector<Host::Write> WritesWith(char c) {
    std::vector<Host::Write> out;
    for (const auto& w : H.writes)
      if (w.bytes.contains(c)) out.push_back(w);
    return out;
  }
  static std::vector<int> Sizes(const std::vector<Host::Write>& w) {
    std::vector<int> s;
    for (const auto& x : w) s.push_back(int(x.bytes.size()));
    return s;
  }
  // Character mode sends exactly 67 characters in the first second (ticks
  // 0, 15, ... 990): a prefix of that many puts what follows in line mode.
  static QByteArray LineModeAfter(const QByteArray& rest) { return QByteArray(67, 'p') + rest; }
};

TEST(PasteClean, TheStepsInTheirOrder) {
  struct Case {
    const char* name;
    QByteArray in, out;
  };
  const Case cases[] = {
      {"trailing spaces and CR LF", "a b  \r\nc", "a b\rc"},
      {"CR LF LF ... is one CR", "x\r\n\n\ny", "x\ry"},
      {"lone LFs are CRs", "x\n\ny", "x\r\ry"},
      {"LF CR LF", "\n\r\n", "\r\r"},
      {"LF CR", "a\n\rb", "a\r\rb"},
      {"tab goes, SUB stays", "10\tPRINT\x1a\r", "10PRINT\x1a\r"},
      {"controls, then the spaces before CR", "a \t\x01\rb", "a\rb"},
      {"spaces at the end", "a\r b   ", "a\r b"},
      {"only controls and spaces", "\t \x01  \x1b", ""},
      {"bit 7 cleared", "\xe9\xc1\xa0x", "iA x"},
      {"0x80..0x9F and 0xFF never turn into controls",
       "a\x8a\x9a\x8d\x85\xff"
       "b",
       "ab"},
      {"DEL is not a control below 32", "a\x7f", "a\x7f"},
      {"CR of a high byte's neighbour", "\xa0\r", "\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(CleanPasteText(c.in)), Hex(c.out)) << c.name;
}

TEST_F(Paste, TakingATextQueuesItsCleanedBytes) {
  EXPECT_TRUE(PasteFromText(QString::fromUtf8("a b  \r\nc")));
  EXPECT_EQ(PasteBuffer, "a b\rc");
  EXPECT_EQ(PasteNext, 1);
  EXPECT_EQ(PasteLabelText().toStdString(), "[000005]");
  EXPECT_FALSE(PasteFromText("other"));  // one paste at a time
  EXPECT_EQ(PasteBuffer, "a b\rc");
  PasteCancel();
  EXPECT_FALSE(PasteInProgress());
  EXPECT_EQ(PasteBuffer, QByteArray());
  // Windows-1252 first: é is 0xE9 (i once bit 7 goes), € is 0x80 (dropped),
  // a character without a byte is '?'.
  EXPECT_TRUE(PasteFromText(QString::fromUtf8("é€ā")));
  EXPECT_EQ(PasteBuffer, "i?");
  PasteCancel();
  EXPECT_FALSE(PasteFromText(" \t\x01 "));
  EXPECT_FALSE(PasteFromText("   "));
  EXPECT_FALSE(PasteInProgress());
}

TEST_F(Paste, FromTheClipboard) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8("10 PRINT \"é\"  \r\n"));
  EXPECT_TRUE(PasteFromClipboard());
  EXPECT_EQ(PasteBuffer, "10 PRINT \"i\"\r");
  PasteCancel();
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(PasteFromClipboard());
  EXPECT_FALSE(PasteInProgress());
}

// The clipboard, the primary selection and the middle button's paste are
// bounded as a file is: the lines that fit into 16 MiB go, and a box says
// how much of the text that was.
TEST_F(Paste, AClipboardTextBeyondTheBoundIsCutAtALineAndSaysSo) {
  static QString big;
  const QString line = QStringLiteral("10 PRINT \"HELLO\"\r\n");  // 18 characters
  big = line.repeated(PasteFileLimit / line.size() + 1000);
  const qsizetype fits = PasteFileLimit / line.size() * line.size();
  // The offscreen platform has no primary selection: the hook hands it in.
  static const auto selection = [](bool, QString& text) {
    text = big;
    return true;
  };
  const struct {
    const char* name;
    bool (*paste)();
  } ways[] = {
      {"clipboard",
       [] {
         Pixels = PixelHooks();
         InstallPixels();  // the real clipboard of the platform
         QGuiApplication::clipboard()->setText(big);
         return PasteFromClipboard();
       }},
      {"primary selection",
       [] {
         Pixels.ClipboardText = selection;
         return PasteFromSelection();
       }},
      {"middle button",
       [] {
         Pixels.ClipboardText = selection;
         MouseRelease(8, 8, Qt::MiddleButton, Qt::NoModifier);
         return PasteInProgress();
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    PendingMessage.clear();
    ASSERT_TRUE(w.paste());
    EXPECT_EQ(PasteBuffer.size(), fits / line.size() * 17);  // the lines, each ended by CR alone
    EXPECT_TRUE(PasteBuffer.endsWith("10 PRINT \"HELLO\"\r"));
    EXPECT_EQ(PendingMessage,
              QStringLiteral("Only the first %1 of %2 characters were pasted: a paste is bounded at 16 MiB.")
                  .arg(fits)
                  .arg(big.size()));
    PasteCancel();
  }
  QGuiApplication::clipboard()->clear();
  // Within the bound nothing is cut and nothing said.
  PendingMessage.clear();
  EXPECT_TRUE(PasteFromText(big.left(fits)));
  EXPECT_EQ(PendingMessage, QString());
  PasteCancel();
  big.clear();
}

TEST_F(Paste, FilesAreReadAsLines) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    QByteArray file, queued;
  };
  const Case cases[] = {
      {"two lines, no end at the last", "10 PRINT\n20\tGOTO 10\x1a", "10 PRINT\r20GOTO 10\x1a\r"},
      {"two lines ended", "10 PRINT\r\n20 END\r\n", "10 PRINT\r20 END\r"},
      {"CR, LF and CR LF ends", "a\rb\nc\r\nd", "a\rb\rc\rd\r"},
      {"empty lines stay", "a\n\nb\n", "a\r\rb\r"},
      {"UTF-8", "caf\xc3\xa9\n", "cafi\r"},
      {"UTF-8 with its mark", "\xef\xbb\xbfx\xe2\x82\xac\n", "x\r"},
      {"Windows-1252", "caf\xe9\n", "cafi\r"},
      {"UTF-16",
       QByteArray("\xff\xfe"
                  "a\0\r\0\n\0",
                  8),
       "a\r"},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath("prog.bas");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.file);
    f.close();
    EXPECT_TRUE(PasteFromFile(path)) << c.name;
    EXPECT_EQ(Hex(PasteBuffer), Hex(c.queued)) << c.name;
    EXPECT_EQ(LastPasteFolder, QDir(dir.path()).absolutePath());
    PasteCancel();
  }
  LastPasteFolder.clear();
  EXPECT_FALSE(PasteFromFile(dir.filePath("missing.txt")));
  EXPECT_FALSE(PasteInProgress());
  EXPECT_EQ(LastPasteFolder, QDir(dir.path()).absolutePath());
}

TEST_F(Paste, CharacterModeWaitsForAQuietHostAfterEveryCr) {
  H.escapes = true;
  H.delay = 5;
  ASSERT_TRUE(PasteFromText("AB\rC"));
  EXPECT_EQ(PasteLabelText().toStdString(), "[000004]");
  Run();
  EXPECT_EQ(H.Written(), "AB\rC");
  // One character a tick; after the CR two ticks held, then 300 ms of quiet
  // after the host's answer (at 35): 310 ms later, at 345.
  EXPECT_EQ(Times(H.writes), (std::vector<int64_t>{0, 15, 30, 345}));
  EXPECT_EQ(LastPasteMs, 345);
  EXPECT_FALSE(PasteInProgress());
  EXPECT_EQ(PasteInterval, PasteRunMs);
  EXPECT_EQ(PasteTick(), PasteIdleMs);
}

TEST_F(Paste, AHostAnsweringWithEscapesKeepsCharacterMode) {
  H.escapes = true;
  ASSERT_TRUE(PasteStart(QByteArray(150, 'x')));
  Run();
  EXPECT_EQ(H.writes.size(), 150u);  // one character a tick, 2.2 s long
  EXPECT_EQ(Times(H.writes).back(), 149 * 15);
}

TEST_F(Paste, APlainEchoGivesLineModeAfterOneSecond) {
  ASSERT_TRUE(PasteStart(QByteArray(200, 'x')));
  Run();
  const std::vector<int> sizes = Sizes(H.writes);
  ASSERT_EQ(sizes.size(), 68u);
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 1), 67);
  EXPECT_EQ(sizes.back(), 133);
  EXPECT_EQ(Times(H.writes).back(), 1005);
  EXPECT_EQ(H.Written(), QByteArray(200, 'x'));
}

TEST_F(Paste, LineModeWaitsForTheHostsLineFeed) {
  H.delay = 50;
  ASSERT_TRUE(PasteStart(LineModeAfter("10 A\r20 B\r30 C\r")));
  Run();
  const auto lines = WritesWith('\r');
  EXPECT_EQ(Sizes(lines), (std::vector<int>{5, 5, 5}));
  // Each line goes at the first tick after the LF of the previous one.
  std::vector<int64_t> t;
  for (const auto& w : lines) t.push_back(w.at - H.writes.front().at);
  EXPECT_EQ(t, (std::vector<int64_t>{1005, 1065, 1125}));
  EXPECT_EQ(PasteLinesPending, 0);
}

TEST_F(Paste, LineModeTakesASilentHostAsDone) {
  H.lineFeeds = false;  // echoes the CR but never an LF
  ASSERT_TRUE(PasteStart(LineModeAfter("10 A\r20 B\r30 C\r")));
  Run();
  std::vector<int64_t> t;
  for (const auto& w : WritesWith('\r')) t.push_back(w.at - H.writes.front().at);
  // More than 180 ms after the echo (2 ms after each write).
  EXPECT_EQ(t, (std::vector<int64_t>{1005, 1200, 1395}));
}

TEST_F(Paste, LineBlocksBySpeed) {
  struct Case {
    const char* name;
    int link;
    uint32_t baud;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"230400 baud", LinkSerial, 230400, {40, 40, 21}},
      {"120000 baud", LinkSerial, 120000, {101}},
      {"115200 baud", LinkSerial, 115200, {101}},
      {"network", LinkNetwork, 0, {101}},
  };
  for (const Case& c : cases) {
    SetUp();
    LinkState = c.link;
    SerialBaud = c.baud;
    ASSERT_TRUE(PasteStart(LineModeAfter(QByteArray(100, 'x') + "\r")));
    Run();
    const auto x = WritesWith('x');
    EXPECT_EQ(Sizes(x), c.sizes) << c.name;
    EXPECT_TRUE(x.back().bytes.endsWith('\r')) << c.name;
    for (size_t i = 1; i < x.size(); ++i) EXPECT_EQ(x[i].at - x[i - 1].at, 15) << c.name;
    EXPECT_FALSE(PasteInProgress());
    TearDown();
  }
}

TEST_F(Paste, OnlyTheLastPieceOfALongLineWaits) {
  H.delay = 100;
  ASSERT_TRUE(PasteStart(LineModeAfter(QByteArray(400, 'y') + "\rz\r")));
  Run();
  const auto y = WritesWith('y');
  EXPECT_EQ(Sizes(y), (std::vector<int>{160, 160, 81}));
  EXPECT_EQ(y[1].at - y[0].at, 15);
  EXPECT_EQ(y[2].at - y[1].at, 15);
  const auto z = WritesWith('z');
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].at - y[2].at, 105);  // the first tick after the LF at +100
}

TEST_F(Paste, AFailedWriteIsTriedAgain) {
  // Character mode: the same character on a later tick, none skipped.
  int refusals = 2;
  H.refuse = [&](const QByteArray& b) { return b == "B" && refusals-- > 0; };
  ASSERT_TRUE(PasteStart("ABC"));
  Run();
  EXPECT_EQ(H.Written(), "ABC");
  EXPECT_EQ(Times(H.writes), (std::vector<int64_t>{0, 45, 60}));

  // Line mode: a line end that did not go out is not awaited.
  SetUp();
  bool refused = false;
  H.refuse = [&](const QByteArray& b) { return b == "AB\r" && !refused && (refused = true); };
  ASSERT_TRUE(PasteStart(LineModeAfter("AB\rCD\r")));
  Run();
  const auto lines = WritesWith('\r');
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at - H.writes.front().at, 1020);  // the tick after the failure
  EXPECT_EQ(H.Written(), LineModeAfter("AB\rCD\r"));
}

TEST_F(Paste, WithoutALinkAQueuedPasteWaits) {
  LinkState = LinkOffline;
  ASSERT_TRUE(PasteFromText("LIST\r"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PasteTick(), PasteIdleMs);
  EXPECT_EQ(PasteNext, 1);
  EXPECT_TRUE(H.writes.empty());
  LinkState = LinkNetwork;
  Run();
  EXPECT_EQ(H.Written(), "LIST\r");
}

TEST_F(Paste, CancellingStopsAtOnceAndKeepsTheLastDuration) {
  ASSERT_TRUE(PasteStart("AB"));
  Run();
  EXPECT_EQ(LastPasteMs, 15);
  H.writes.clear();
  ASSERT_TRUE(PasteStart(LineModeAfter(QByteArray(5000, 'x'))));
  Run(1050);  // into line mode
  ASSERT_TRUE(PasteInProgress());
  const size_t written = H.writes.size();
  PasteCancel();
  EXPECT_FALSE(PasteInProgress());
  EXPECT_EQ(PasteTick(), PasteIdleMs);
  EXPECT_EQ(PasteTick(), PasteIdleMs);
  EXPECT_EQ(H.writes.size(), written);
  EXPECT_EQ(LastPasteMs, 15);
  // The keyboard is free again.
  LinkState = LinkNetwork;
  DeliverKey(KeyPressed(Qt::Key_A, Qt::NoModifier, "a"));
  EXPECT_EQ(H.writes.back().bytes, "a");
}

// The status row: characters left and the share done while it runs; a
// summary after a paste of more than 20 lines, until the next key.
TEST_F(Paste, StatusShowsTheShareDoneAndALongPastesSummary) {
  ASSERT_TRUE(PasteStart(QByteArray(200, 'x')));
  EXPECT_EQ(PasteStatusText().toStdString(), "[000200]  0%");
  PasteNext = 75;  // 74 of 200 written
  EXPECT_EQ(PasteStatusText().toStdString(), "[000126] 37%");
  PasteNext = 200;
  EXPECT_EQ(PasteStatusText().toStdString(), "[000001] 99%");
  PasteCancel();
  EXPECT_EQ(PasteDonePercent(), 0);

  struct Case {
    const char* what;
    QByteArray text;
    bool summary;
    const char* shown;
  };
  QByteArray lines20, lines21, lines21Open;
  for (int i = 0; i < 20; ++i) lines20 += "PRINT " + QByteArray::number(i) + "\r";
  lines21 = lines20 + "END\r";
  lines21Open = lines20 + "END";  // the last line without its end counts
  const Case cases[] = {
      {"20 lines: none", lines20, false, ""},
      {"21 lines", lines21, true, "21 lines 174 ch "},
      {"21 lines, the last open", lines21Open, true, "21 lines 173 ch "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PasteStart(c.text));
    Run();
    ASSERT_FALSE(PasteInProgress());
    EXPECT_EQ(PasteSummaryShown, c.summary);
    HousekeepingView v = HousekeepingTick();
    EXPECT_EQ(v.label(StatusSlot::Paste).visible, c.summary);
    if (!c.summary) continue;
    const QString seconds = QStringLiteral("%1.%2s").arg(LastPasteMs / 1000).arg(LastPasteMs % 1000 / 100);
    EXPECT_GT(LastPasteMs, 1000);
    EXPECT_EQ(v.label(StatusSlot::Paste).text.toStdString(), c.shown + seconds.toStdString());
    // It stays over ticks, and the next key takes it away.
    EXPECT_TRUE(HousekeepingTick().label(StatusSlot::Paste).visible);
    KeyPressed(Qt::Key_Shift, Qt::ShiftModifier, "");
    EXPECT_FALSE(HousekeepingTick().label(StatusSlot::Paste).visible);
  }

  // A cancelled long paste leaves no summary; a new paste takes an old one away.
  ASSERT_TRUE(PasteStart(lines21));
  PasteCancel();
  EXPECT_FALSE(PasteSummaryShown);
  ASSERT_TRUE(PasteStart(lines21));
  Run();
  ASSERT_TRUE(PasteSummaryShown);
  ASSERT_TRUE(PasteStart("A\r"));
  EXPECT_FALSE(PasteSummaryShown);
}

// While a paste runs only the paste reaches the host: keys, mouse reports,
// the wheel, the answerback, the cursor report and the graphics size reply
// are dropped, through the whole receive pipeline.
TEST_F(Paste, NothingElseReachesTheHostWhileAPasteRuns) {
  LinkState = LinkNetwork;
  MouseMode = 16;
  H.echo = false;
  const auto everything = [] {
    DeliverKey(KeyPressed(Qt::Key_A, Qt::NoModifier, "a"));
    DeliverKey(KeyPressed(Qt::Key_PageDown, Qt::NoModifier, ""));
    DeliverKey(KeyReleased(Qt::Key_F5, Qt::NoModifier, false));
    SendToHost(MousePress(1, 1, Qt::LeftButton, Qt::NoModifier));
    SendToHost(MouseWheel(120));
    const QByteArray asks = "\x05\x1b[6n\x10?\r";
    ReceivedFromHost(asks.constData(), int(asks.size()));
    DrainRing(-1);
  };
  ASSERT_TRUE(PasteStart("LIST\r"));
  everything();
  EXPECT_EQ(H.Written(), QByteArray());
  PasteCancel();
  everything();
  EXPECT_TRUE(H.Written().startsWith(QByteArray("a\x1b[6~\x1b[15~\x1b[M !!\x1b[A\x06\x1b[")));
  EXPECT_TRUE(H.Written().endsWith(", " + QByteArray::number(GfxHeight) + "\r"));  // the size reply
}

}  // namespace
