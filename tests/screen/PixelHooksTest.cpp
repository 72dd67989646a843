// The pixel hooks' headless answers: with the table empty, as in the render
// tool without --png, every state a run reports (cell and layer sizes, the
// size reply, pen and position, screen text, trace) is what the same run
// with the pixel library installed reports.
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "link/LinkState.h"
#include "screen/CellCanvas.h"
#include "screen/Drain.h"
#include "screen/FontFaces.h"
#include "screen/InstallPixels.h"
#include "screen/PixelHooks.h"
#include "screen/Ring.h"
#include "screen/TextPixels.h"
#include "vt/Trace.h"

#include <QFont>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>

namespace {

#ifdef Q_OS_WIN
// Known on Windows (see FontTest): Qt's font database there gives the
// program's own "Terminal" one cell for all three sizes, so the measured
// cells of entries 8..10 are not their table's.
constexpr bool TerminalSizesApart = false;
#else
constexpr bool TerminalSizesApart = true;
#endif

QByteArray Replies;
bool CaptureReply(const QByteArray& bytes) {
  Replies += bytes;
  return true;
}

// What a run leaves that does not depend on pixels.
struct Outcome {
  int fontIndex, cellWidth, cellHeight, gfxWidth, gfxHeight;
  bool gfxVisible;
  uint32_t penColor;
  int penWidth, posX, posY;
  QByteArray text, replies;
  QList<QByteArray> trace;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "font " << o.fontIndex << " cell " << o.cellWidth << "x" << o.cellHeight << " gfx " << o.gfxWidth << "x"
      << o.gfxHeight << (o.gfxVisible ? " shown" : " hidden") << " pen " << std::hex << o.penColor << std::dec << "/"
      << o.penWidth << " at " << o.posX << "," << o.posY << " replies '" << o.replies.constData() << "'";
}

Outcome Now() {
  Outcome o{FontIndex,
            CellWidth,
            CellHeight,
            GfxWidth,
            GfxHeight,
            GfxVisible,
            GfxPenColor,
            GfxPenWidth,
            GfxPosX,
            GfxPosY,
            QByteArray(reinterpret_cast<const char*>(ScreenChars), sizeof ScreenChars),
            Replies,
            {}};
  for (const QByteArray& line : TraceLines) o.trace << line;
  return o;
}

// The state after each piece of the stream, each drained whole; font 0 is
// the start-up choice, pixels as StartSession takes it.
QList<Outcome> RunSession(bool installed, int font, bool pixels, const QList<QByteArray>& pieces) {
  Pixels = {};
  if (installed) InstallPixels();
  SessionOptions options;
  options.font = font;
  options.pixels = pixels;
  StartSession(options);
  TraceVisible = true;
  Replies.clear();
  Links.SocketWrite = CaptureReply;
  LinkState = LinkNetwork;
  QList<Outcome> after{Now()};
  for (const QByteArray& piece : pieces) {
    RingPutBytes(reinterpret_cast<const uint8_t*>(piece.constData()), int(piece.size()));
    DrainRing(-1);
    FlushTextLayer();
    after << Now();
  }
  LinkState = LinkOffline;
  return after;
}

// Every kind of command line, the size query among them, over text.
const QList<QByteArray> Session{"text\x1b[1;31mred\x1b[0m\r\n",
                                "\x10?\r",
                                "\x10INK 0 255 0 3\r",
                                "\x10MOVETO 10 20\r",
                                "\x10"
                                "DRAWTO 30 40\r",
                                "\x10LINE 1 2 300 400\r",
                                "\x10PLOT 5 5\r",
                                "\x10"
                                "FILL 6 6\r",
                                "\x10"
                                "ARC 0 0 100 50 0 90\r",
                                "\x10SCROLL 0 0 100 100 3 -2\r",
                                "\x10"
                                "CLEAR 0 0 9 9\r",
                                "\x10INK 300 -4 7\r",
                                "\x10MOVETO -7 99999\r",
                                "\x10LINE 9 8 7 6\r",
                                "\x10?\r",
                                "\x10PLOT x\r",
                                "\x1b[5;5Hend\x1b[6n"};

TEST(PixelHooks, HeadlessRunsReportWhatDrawnRunsReport) {
  const struct {
    const char* what;
    int font;
    bool pixels;
  } cases[] = {
      {"a face from its table", 5, false}, {"the smallest face", 1, false}, {"a face with its pixels", 3, true},
      {"the start-up choice", 0, true},    {"a Terminal entry", 9, true},
  };
  for (const auto& c : cases) {
    if ((c.font == 0 || c.font >= 8) && !TerminalSizesApart) continue;  // the start-up choice is entry 8
    SCOPED_TRACE(c.what);
    const QList<Outcome> drawn = RunSession(true, c.font, c.pixels, Session);
    const QList<Outcome> headless = RunSession(false, c.font, c.pixels, Session);
    ASSERT_EQ(headless.size(), drawn.size());
    for (qsizetype i = 0; i < headless.size(); ++i)
      EXPECT_EQ(headless[i], drawn[i]) << "after " << (i ? Session[i - 1].toHex(' ').constData() : "start-up");
    const Outcome& last = headless.last();
    EXPECT_EQ(last.replies.left(last.replies.indexOf('\r')),
              QByteArray::number(80 * last.cellWidth) + ", " + QByteArray::number(24 * last.cellHeight));
  }
}

// The "Terminal" entries: the program's own face has the cells of its
// table, which is what the headless answer gives.
TEST(PixelHooks, TerminalEntriesGiveTheirTableCellHeadless) {
  InstallPixels();
  RegisterFonts();
  for (int entry = 8; entry <= 10; ++entry) {
    SCOPED_TRACE(entry);
    const Outcome headless = RunSession(false, entry, false, {"x"}).last();
    EXPECT_EQ(headless.fontIndex, entry);
    EXPECT_EQ(headless.cellWidth, TerminalCells[entry - 8].cellWidth);
    EXPECT_EQ(headless.cellHeight, TerminalCells[entry - 8].cellHeight);
    EXPECT_EQ(headless.gfxWidth, 80 * headless.cellWidth);
    // The system's own "Terminal" has cells of its own.
    if (!OwnTerminalFace || !TerminalSizesApart) continue;
    EXPECT_EQ(RunSession(true, entry, false, {"x"}).last(), headless);
  }
}

// No pixel library: nothing is drawn, no bitmap is made, a manual font
// stops silently, and the clipboard has nothing to paste.
TEST(PixelHooks, WithoutThePixelLibraryNothingIsDrawn) {
  // The bitmaps of earlier tests are the pixel library's to drop.
  ResetAll();
  Pixels = {};
  SessionOptions options;
  options.font = 4;
  StartSession(options);
  EXPECT_TRUE(TextLayer.isNull());
  EXPECT_FALSE(cellcanvas::Recording);
  EXPECT_EQ(GfxWidth, 640);
  EXPECT_EQ(GfxHeight, 384);
  EXPECT_FALSE(SelectManualFont(QFont("DejaVu Sans Mono", 11), false, "12", false));
  EXPECT_EQ(FontIndex, 4);
  EXPECT_EQ(ScreenFontFamily(), FontTable[4].face);
  ScreenChars[0] = 'q';
  const uint8_t before = ScreenChars[0];
  EraseCells(1, 1, 80, 24);
  EXPECT_NE(ScreenChars[0], before);
}

}  // namespace
