// The fast render path against the naive one: the same operations, drawn
// once through the cell records and glyph cache and once with a drawText per
// character, must leave byte-identical bitmaps, for every font at hand.
#include "app/StartUp.h"
#include "screen/CellCanvas.h"
#include "screen/FontFaces.h"
#include "screen/Fonts.h"
#include "screen/GlyphAtlas.h"
#include "screen/Palette.h"
#include "screen/Ring.h"
#include "screen/Scroll.h"
#include "screen/TextPixels.h"
#include "services/Commands.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QSet>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct FontCase {
  std::string name;
  std::function<void()> apply;  // after start-up: choose the font and rebuild
};

// A hand-set font: cell width fixed, glyphs centred (and spilling when wider).
void ApplyManual(const QString& family, int points, int width, bool underlineCell) {
  QFont font(family, points);
  ScreenFont = font;
  ScreenCharset = 0;
  ManualCellWidth = true;
  FontIndex = 0;
  CellWidth = width;
  CellHeight = QFontMetrics(font).height() + (underlineCell ? 1 : 0);
  ResizeTextLayer();
  EraseCells(1, 1, 80, 24);
  GotoCell(1, 1);
}

std::vector<FontCase> FontCases() {
  std::vector<FontCase> cases;
  cases.push_back({"start-up font", [] {}});
  for (int n = 1; n <= 10; ++n)
    cases.push_back({"built-in " + std::to_string(n), [n] {
                       SelectBuiltinFont(n);
                       RebuildScreen();
                     }});
  // Proportional faces in narrow cells: wide glyphs overflow into the
  // neighbours; and a wide cell where glyphs sit inside it.
  cases.push_back({"manual proportional narrow", [] { ApplyManual("DejaVu Sans", 13, 8, false); }});
  cases.push_back({"manual serif narrow underline cell", [] { ApplyManual("DejaVu Serif", 12, 9, true); }});
  cases.push_back({"manual wide cell", [] { ApplyManual("DejaVu Sans Mono", 10, 14, false); }});
  return cases;
}

// One scripted session: chunks of bytes through PutChar with attribute
// changes, scrolls, shifts, erases, cursor moves, margins, insert mode and
// SkipDrawing in between. At each checkpoint the visible state is handed to
// check (after FlushTextLayer). toggleNaive flips the drawing path now and
// then along the way. With spans, runs of printable bytes go to PutChars
// whole, as the drain hands them on.
void RunSession(uint32_t seed, int steps, bool toggleNaive, const std::function<void(int)>& check, bool spans = false) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int checkpoint = 0;
  for (int step = 0; step < steps; ++step) {
    const int action = pick(0, 99);
    if (action < 45) {
      const int n = pick(1, 160);
      std::vector<uint8_t> bytes;
      for (int i = 0; i < n; ++i) {
        const int k = pick(0, 99);
        uint8_t b;
        if (k < 78) b = uint8_t(pick(32, 255));
        else if (k < 84) b = 13;
        else if (k < 90) b = 10;
        else if (k < 94) b = 9;
        else if (k < 97) b = 8;
        else b = uint8_t(pick(0, 31));
        bytes.push_back(b);
      }
      for (size_t i = 0; i < bytes.size();) {
        size_t end = i + 1;
        if (spans && bytes[i] >= 32)
          while (end < bytes.size() && bytes[end] >= 32) ++end;
        if (end - i > 1) PutChars(bytes.data() + i, int(end - i));
        else PutChar(bytes[i]);
        i = end;
      }
    } else if (action < 60) {
      CurFg = pick(0, 7);
      CurBg = pick(0, 7);
      CurStyle = uint8_t(pick(0, 3));
      CurDim = pick(0, 1);
      CurReverse = pick(0, 3) == 0;
      DimOption = pick(0, 2);
    } else if (action < 68) {
      const bool full = pick(0, 2) != 0;
      const int c1 = full ? 1 : pick(0, 81), c2 = full ? 80 : pick(0, 81);
      ScrollRows(c1, pick(0, 25), c2, pick(0, 25), pick(0, 1) ? 1 : -1);
    } else if (action < 74) {
      ShiftCells(pick(0, 81), pick(0, 81), pick(0, 25), pick(0, 1) ? 1 : -1);
    } else if (action < 78) {
      EraseCells(pick(0, 81), pick(0, 25), pick(0, 81), pick(0, 25));
    } else if (action < 84) {
      GotoCell(pick(-1, 82), pick(-1, 26));
    } else if (action < 87) {
      MarginTop = pick(1, 23);
      MarginBottom = pick(MarginTop + 1, 24);
      if (pick(0, 2) == 0) MarginTop = 1, MarginBottom = 24;
    } else if (action < 90) {
      InsertMode = !InsertMode;
    } else if (action < 93) {
      SkipDrawing = pick(0, 3) == 0;
    } else if (action < 95) {
      // Cells off the screen draw nothing inside it, unless a glyph reaches in.
      PutCell(pick(0, 1) ? 0 : 81, pick(0, 25), uint8_t(pick(32, 255)));
    } else if (action < 96) {
      // As the Ctrl+3 hot key does: later drawing only.
      Palette16[0] = 0xFFFFFF - Palette16[0];
      Palette16[15] = 0xFFFFFF - Palette16[15];
    } else {
      if (toggleNaive) NaiveDrawing = !NaiveDrawing;
      FlushTextLayer();
      check(checkpoint++);
    }
  }
  FlushTextLayer();
  check(checkpoint++);
}

struct Snapshot {
  QImage image;
  QByteArray chars;
};

Snapshot Take() {
  FlushTextLayer();
  return {TextLayer.copy(), QByteArray(reinterpret_cast<const char*>(ScreenChars), sizeof ScreenChars)};
}

// Where two bitmaps first differ, as cell and pixel.
std::string FirstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      if (pa[x] != pb[x])
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") in cell (" +
               std::to_string(x / CellWidth + 1) + "," + std::to_string(y / CellHeight + 1) +
               "): " + QString::number(pa[x], 16).toStdString() + " vs " + QString::number(pb[x], 16).toStdString();
  }
  return "";
}

bool SameBytes(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) return false;
  return true;
}

using Checkpoint = std::function<void()>;
// A session drives the screen and calls checkpoint whenever the pictures of
// both paths are compared; toggle asks it to switch paths along the way.
using Session = std::function<void(bool toggle, const Checkpoint& checkpoint)>;

// Runs a session for every font: once naively, then fast and fast with
// path switches, comparing bitmap and ScreenChars at every checkpoint.
void ExpectSameBothWays(const Session& session) {
  QSet<QString> seen;
  for (const FontCase& fc : FontCases()) {
    auto start = [&] {
      StartSession();
      fc.apply();
    };
    start();
    const QString key = QString("%1|%2|%3|%4|%5|%6")
                            .arg(ScreenFont.toString())
                            .arg(CellWidth)
                            .arg(CellHeight)
                            .arg(ManualCellWidth)
                            .arg(ScreenCharset)
                            .arg(FontIndex);
    if (seen.contains(key)) continue;  // a font the system gave twice
    seen.insert(key);
    SCOPED_TRACE(fc.name + " (" + ScreenFont.family().toStdString() + ", cell " + std::to_string(CellWidth) + "x" +
                 std::to_string(CellHeight) + ")");

    std::vector<Snapshot> naive;
    start();
    NaiveDrawing = true;
    session(false, [&] { naive.push_back(Take()); });
    naive.push_back(Take());

    for (bool toggle : {false, true}) {
      SCOPED_TRACE(toggle ? "switching paths along the way" : "fast path");
      start();
      size_t i = 0;
      bool failed = false;
      auto compare = [&] {
        const Snapshot s = Take();
        if (failed) return;
        if (i >= naive.size()) {
          ADD_FAILURE() << "more checkpoints than the naive run";
          failed = true;
          return;
        }
        EXPECT_EQ(s.chars, naive[i].chars) << "checkpoint " << i;
        if (!SameBytes(s.image, naive[i].image)) {
          ADD_FAILURE() << "checkpoint " << i << ": " << FirstDifference(s.image, naive[i].image);
          failed = true;
        }
        ++i;
      };
      session(toggle, compare);
      compare();
    }
  }
}

void Type(const char* text) {
  for (const char* p = text; *p; ++p) PutChar(uint8_t(*p));
}

TEST(RenderIdentity, RandomSessions) {
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSameBothWays([seed](bool toggle, const Checkpoint& checkpoint) {
      RunSession(seed, 260, toggle, [&](int) { checkpoint(); });
    });
  }
}

// Printable runs written as spans (the drain's way) against the naive path
// taking them byte by byte: wraps, insert mode, colours and glyphs that are
// not exact in the middle of a run.
TEST(RenderIdentity, SpansDrawAsBytesOneByOne) {
  ExpectSameBothWays([](bool toggle, const Checkpoint& checkpoint) {
    const bool spans = !NaiveDrawing;
    RunSession(
        3, 260, toggle, [&](int) { checkpoint(); }, spans);
  });
}

// Glyphs whose ink or underline leaves their cell, and what later happens to
// the cells they reached: shifted, scrolled in part, overwritten, inserted
// into, and drawn over in a different order.
TEST(RenderIdentity, GlyphsReachingIntoNeighbours) {
  ExpectSameBothWays([](bool toggle, const Checkpoint& checkpoint) {
    auto flip = [&] {
      if (toggle) NaiveDrawing = !NaiveDrawing;
    };
    const char* wide = "WMW@%&mwQ_|WMW\xc4\xc5\xdb\xb0\xb1\xb2\xcd\xba\xc9\xbb_WM";
    for (uint8_t style :
         {uint8_t(StyleUnderline), uint8_t(StyleBold | StyleUnderline), uint8_t(0), uint8_t(StyleBold)}) {
      CurStyle = style;
      CurFg = 2 + style;
      CurBg = 1 + style;  // unlike the blank rows around
      // Spaced out and in changing colours, so a moved spill shows.
      GotoCell(20, 5 + style * 4);
      for (const char* p = wide; *p; ++p) {
        CurFg = (CurFg + 1) % 8;
        PutChar(uint8_t(*p));
        if ((p - wide) % 3 == 2) PutChar(' ');
      }
      CurStyle = 0;
      GotoCell(1, 6 + style * 4);
      Type("below below below");
      checkpoint();
      ShiftCells(1, 80, 6 + style * 4, +1);
      ShiftCells(3, 60, 6 + style * 4, -1);
      ShiftCells(1, 80, 4 + style * 4, +1);  // above: glyphs reaching up
      checkpoint();
      flip();
      ScrollRows(10, 4 + style * 4, 70, 8 + style * 4, +1);
      ScrollRows(12, 3 + style * 4, 60, 9 + style * 4, -1);
      checkpoint();
    }
    // Overwriting in another order and colour, at the screen's edges too.
    CurBg = 4;
    GotoCell(75, 2);
    Type("WWWWWW");
    GotoCell(1, 2);
    CurStyle = StyleUnderline;
    Type("MMMM\b\b\bii");
    PutCell(81, 2, 'W');
    PutCell(0, 3, 'W');
    PutCell(40, 0, 'W');
    PutCell(40, 25, '_');
    checkpoint();
    flip();
    // Insert mode through a row of wide glyphs.
    InsertMode = true;
    GotoCell(1, 3);
    Type("WMWMWMWM");
    GotoCell(5, 3);
    Type("iii");
    InsertMode = false;
    checkpoint();
    // Cells written under SkipDrawing are drawn as any others, whatever moves.
    GotoCell(1, 20);
    Type("stale stale stale WMWM");
    SkipDrawing = true;
    GotoCell(1, 20);
    Type("fresh fresh fresh");
    ScrollRows(1, 15, 80, 21, -1);
    ShiftCells(1, 80, 21, -1);
    SkipDrawing = false;
    checkpoint();
    flip();
    EraseCells(3, 3, 77, 22);
    checkpoint();
  });
}

// Bold glyphs with ink in their last column (the overstrike reaches the
// cell's edge there) beside cells of other colours: bold over plain and plain
// over bold in the same cell, in every style and colour combination, at the
// screen's right edge, then moved by shifts, insert mode and partial scrolls.
TEST(RenderIdentity, BoldOverstrikeAtCellEdges) {
  ExpectSameBothWays([](bool toggle, const Checkpoint& checkpoint) {
    auto flip = [&] {
      if (toggle) NaiveDrawing = !NaiveDrawing;
    };
    const char* edge = "\xdb\xc4\xb2_M\xcd\xc9\xbbWH|";
    for (int round = 0; round < 8; ++round) {
      const int row = 2 + round * 2;
      CurStyle = uint8_t(round & 3);
      CurReverse = round & 4;
      CurDim = round % 3 == 0;
      CurFg = 1 + round % 7;
      CurBg = (round + 3) % 8;
      GotoCell(1, row);
      Type(edge);
      GotoCell(70, row);
      Type(edge);  // wraps: the last glyphs land in column 80 and below
      CurStyle ^= StyleBold;
      CurBg = (CurBg + 1) % 8;
      GotoCell(3, row);
      Type("\xdb\xc4\xb2");
    }
    checkpoint();
    flip();
    InsertMode = true;
    CurStyle = StyleBold;
    GotoCell(2, 4);
    Type("\xdb_");
    InsertMode = false;
    ShiftCells(1, 80, 6, -1);
    ShiftCells(5, 75, 8, +1);
    checkpoint();
    ScrollRows(2, 3, 79, 12, +1);
    ScrollRows(1, 10, 40, 17, -1);
    flip();
    SkipDrawing = true;
    GotoCell(1, 10);
    Type("hidden hidden");
    SkipDrawing = false;
    CurStyle = 0;
    GotoCell(1, 12);
    Type(edge);
    checkpoint();
  });
}

// The faces whose underline lies below their cell (entries 1 to 3 and the
// start-up "Terminal"): underlined text is recorded, the line as the cell
// below's overlay, with nothing drawn at once; then everything that can
// happen to that overlay, against the naive path.
TEST(RenderIdentity, UnderlinesBelowTheCellAreRecorded) {
  for (int entry : {1, 2, 3, 8}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    StartSession();
    SelectBuiltinFont(entry);
    RebuildScreen();
    const int below = AtlasShape('A', StyleUnderline).below;
    if (entry <= 3) EXPECT_GT(below, 0);
    if (below == 0) continue;
    CurStyle = StyleUnderline;
    GotoCell(1, 5);
    const uint8_t run[] = {'A', 'b', '_', 'y'};
    PutCells(1, 5, run, 4);
    PutCell(5, 5, 'Q');
    EXPECT_EQ(cellcanvas::ExactState[StyleUnderline]['A'], 3);
    EXPECT_TRUE(cellcanvas::Pending);  // nothing was flushed to draw them
    EXPECT_TRUE(cellcanvas::RowOver[cellcanvas::RowMap[5]]);
  }
  ExpectSameBothWays([](bool toggle, const Checkpoint& checkpoint) {
    auto flip = [&] {
      if (toggle) NaiveDrawing = !NaiveDrawing;
    };
    for (int r = 1; r <= 24; r += 2) {
      CurStyle = StyleUnderline;
      CurFg = r % 8;
      CurBg = (r + 3) % 8;
      GotoCell(1 + r, r);
      Type("under_LINED gy|");
    }
    checkpoint();
    CurStyle = 0;
    GotoCell(5, 2);
    Type("over");  // the cells that hold lines from above
    GotoCell(3, 3);
    Type("plain over the underlined");  // the line below stays
    checkpoint();
    ScrollRows(1, 1, 80, 24, +1);
    ScrollRows(1, 4, 80, 12, -1);
    flip();
    ScrollRows(6, 5, 40, 15, +1);  // part of the rows
    ShiftCells(2, 60, 8, +1);
    ShiftCells(1, 70, 9, -1);
    checkpoint();
    EraseCells(4, 4, 30, 6);
    EraseCells(1, 10, 80, 10);
    CurStyle = StyleUnderline | StyleBold;
    GotoCell(70, 23);
    Type("bottom rows_");
    GotoCell(70, 24);
    Type("last");
    checkpoint();
    InsertMode = true;
    GotoCell(1, 14);
    Type("inserted_");
    InsertMode = false;
    checkpoint();
  });
}

}  // namespace
