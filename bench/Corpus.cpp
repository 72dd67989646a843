/*
 * Builds byte streams that imitate what a BASIC board sends to a terminal, and lists them by name
 * for the benchmarks. Each public corpus function hands Generate a size, its own seed, an optional
 * prefix and a step; Generate appends whole steps until the size is reached. The steps draw their
 * choices from one Random passed by reference, so each draw depends on the draws before it.
 * Adding, removing or reordering a draw therefore changes the bytes that follow and makes earlier
 * figures incomparable.
 */
#include "Corpus.h"

#include <cstdint>

namespace {

// splitmix64: tiny, fast, and the same sequence everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be positive, since 0 would divide by zero.
  int Below(int n) { return int(Next() % uint64_t(n)); }
  // Both ends are included: Between(4, 16) is 4 + Below(13), so 4 to 16. hi must not be less than
  // lo.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

const char* const Words[] = {
    "the",    "board", "prints", "value",       "of",      "counter", "READY",   "ERROR",   "in",      "line",
    "memory", "free",  "bytes",  "temperature", "sensor",  "reads",   "port",    "A",       "B",       "input",
    "output", "loop",  "done",   "ok",          "voltage", "3.30",    "12",      "255",     "0x1F",    "pin",
    "high",   "low",   "timer",  "interrupt",   "data",    "sample",  "average", "minimum", "maximum", "=",
    "-",      "+",     "*",      "/",           "(x)",     "[i]",     "count:",  "total,",  "result;",
};
// Taken from the table so that the two can't disagree. It is also the modulus of the word draw, so
// a word added or removed changes the text of the corpora that use WordLine.
constexpr int WordCount = int(sizeof Words / sizeof Words[0]);

const char* const BasicLines[] = {
    "PRINT \"HELLO WORLD\"",
    "FOR I = 1 TO 100",
    "NEXT I",
    "IF X > 10 THEN GOTO 200",
    "GOSUB 1000",
    "RETURN",
    "INPUT \"VALUE\"; V",
    "LET A = A + V * 2",
    "DIM T(64)",
    "T(I) = ADC(3)",
    "PRINT I, T(I)",
    "REM *** MAIN LOOP ***",
    "PAUSE 50",
    "PIN(5) = 1 - PIN(5)",
    "PRINT USING \"##.##\"; S / N",
    "ON K GOTO 300, 400, 500",
    "WHILE B < 8",
    "WEND",
    "END",
    "S = S + T(I) : N = N + 1",
};
constexpr int BasicLineCount = int(sizeof BasicLines / sizeof BasicLines[0]);

QByteArray Num(int v) { return QByteArray::number(v); }

// A line of words filling `width` columns or nearly.
QByteArray WordLine(Random& rnd, int width) {
  QByteArray line;
  for (;;) {
    const QByteArray w = Words[rnd.Below(WordCount)];
    if (line.size() + (line.isEmpty() ? 0 : 1) + w.size() > width) {
      // The first word may already be too wide, as "temperature" (11) is for width 6. The stand-by
      // word keeps the line from being empty.
      if (line.isEmpty()) line = "ok";
      break;
    }
    if (!line.isEmpty()) line += ' ';
    line += w;
  }
  return line;
}

// Picks one of five forms with colours 0 to 7, such as ESC [ 3 4 m for colour 4. Only case 3
// resets first, so bold, underline or a background can carry over into the next segment until the
// caller's closing reset.
QByteArray Sgr(Random& rnd) {
  switch (rnd.Below(5)) {
    case 0: return "\x1b[3" + Num(rnd.Below(8)) + "m";
    case 1: return "\x1b[1;3" + Num(rnd.Below(8)) + "m";
    case 2: return "\x1b[3" + Num(rnd.Below(8)) + ";4" + Num(rnd.Below(8)) + "m";
    case 3: return "\x1b[0;3" + Num(rnd.Below(8)) + "m";
    default: return "\x1b[4;3" + Num(rnd.Below(8)) + "m";
  }
}

// One graphics command line (DLE ... CR LF) of the given kind on the whole
// layer; a box fill is the six lines that draw the box and the FILL.
QByteArray GraphicsCommandOf(GfxKind kind, Random& rnd) {
  const int w = CorpusLayerWidth, h = CorpusLayerHeight;
  auto x = [&] { return Num(rnd.Below(w)); };
  auto y = [&] { return Num(rnd.Below(h)); };
  QByteArray c = "\x10";
  switch (kind) {
    case GfxKind::Line: c += "LINE " + x() + " " + y() + " " + x() + " " + y(); break;
    case GfxKind::ShortLine: {
      // The strokes of lettering, markers and plotted curves.
      const int x1 = rnd.Below(w - 16), y1 = rnd.Below(h - 16);
      c += "LINE " + Num(x1) + " " + Num(y1) + " " + Num(x1 + rnd.Below(16)) + " " + Num(y1 + rnd.Below(16));
      break;
    }
    case GfxKind::Plot: c += "PLOT " + x() + " " + y(); break;
    case GfxKind::WideLine:  // after the corpus's INK of width 3
      c += "LINE " + x() + " " + y() + " " + x() + " " + y();
      break;
    case GfxKind::WideDrawTo:  // the strokes of a plotted curve, width 3
      // Only the end point is sent. The stroke starts where the previous one ended, so these lines
      // depend on their order.
      c += "DRAWTO " + x() + " " + y();
      break;
    case GfxKind::BoxFill: {
      // A small closed box in the ink colour, then a fill inside it.
      const int bx = rnd.Below(w - 20), by = rnd.Below(h - 20), bw = rnd.Between(4, 16), bh = rnd.Between(4, 16);
      // Width 1 undoes a wider pen left by an earlier INK, which could cover the inside of a 4 x 4
      // box. Red is at least 1, so the ink is never pure black.
      c += "INK " + Num(rnd.Between(1, 255)) + " " + Num(rnd.Below(256)) + " " + Num(rnd.Below(256)) + " 1\r\n\x10";
      c += "MOVETO " + Num(bx) + " " + Num(by) + "\r\n\x10";
      c += "DRAWTO " + Num(bx + bw) + " " + Num(by) + "\r\n\x10";
      c += "DRAWTO " + Num(bx + bw) + " " + Num(by + bh) + "\r\n\x10";
      c += "DRAWTO " + Num(bx) + " " + Num(by + bh) + "\r\n\x10";
      // Back to the starting corner: the outline has to be closed for the fill to stay inside.
      c += "DRAWTO " + Num(bx) + " " + Num(by) + "\r\n\x10";
      // The seed is the middle of the box. For a corner at 100, 50 and a size of 4 x 6 it is 102,
      // 53, clear of all four edges.
      c += "FILL " + Num(bx + bw / 2) + " " + Num(by + bh / 2);
      break;
    }
    case GfxKind::Arc:
    case GfxKind::WideArc: {  // WideArc after the corpus's INK of width 3
      // Only the centre is kept on the layer. With cx = 3 and rx = 80 the left edge is -77, so
      // arcs that need clipping are part of the load. The two angles are drawn independently, and
      // the second may be the smaller.
      const int cx = rnd.Below(w), cy = rnd.Below(h), rx = rnd.Between(5, 80), ry = rnd.Between(5, 80);
      c += "ARC " + Num(cx - rx) + " " + Num(cy - ry) + " " + Num(cx + rx) + " " + Num(cy + ry) + " " +
           Num(rnd.Below(360)) + " " + Num(rnd.Below(360));
      break;
    }
    case GfxKind::Scroll:
      c +=
          "SCROLL 0 0 " + Num(w - 1) + " " + Num(h - 1) + " " + Num(rnd.Between(-4, 4)) + " " + Num(rnd.Between(-8, 0));
      break;
    case GfxKind::Ink:
      c += "INK " + Num(rnd.Below(256)) + " " + Num(rnd.Below(256)) + " " + Num(rnd.Below(256)) + " " +
           Num(rnd.Between(1, 3));
      break;
    case GfxKind::ClearSmall: {
      // The corner is on the layer but the rectangle may run past it, for example from 719 to 778
      // across.
      const int x1 = rnd.Below(w), y1 = rnd.Below(h);
      c += "CLEAR " + Num(x1) + " " + Num(y1) + " " + Num(x1 + rnd.Below(60)) + " " + Num(y1 + rnd.Below(40));
      break;
    }
    case GfxKind::ClearWhole: c += "CLEAR 0 0 " + Num(w) + " " + Num(h); break;
  }
  return c + "\r\n";
}

// The mix of a drawing host program.
QByteArray GraphicsCommand(Random& rnd) {
  const int pick = rnd.Below(100);
  // The thresholds are cumulative: 30 Line, 20 Plot, 8 BoxFill, 14 Arc, 8 Scroll, 12 Ink, 6
  // ClearSmall and 2 ClearWhole in 100 picks. A pick of 75 is a Scroll. A BoxFill is seven command
  // lines, so 100 such picks give 92 + 56 = 148 lines.
  const GfxKind kind = pick < 30   ? GfxKind::Line
                       : pick < 50 ? GfxKind::Plot
                       : pick < 58 ? GfxKind::BoxFill
                       : pick < 72 ? GfxKind::Arc
                       : pick < 80 ? GfxKind::Scroll
                       : pick < 92 ? GfxKind::Ink
                       : pick < 98 ? GfxKind::ClearSmall
                                   : GfxKind::ClearWhole;
  return GraphicsCommandOf(kind, rnd);
}

// A few minutes at the board's prompt: listing, running, editing.
QByteArray BasicChunk(Random& rnd, bool graphics) {
  QByteArray s;
  // Out of ten: three listings, three runs, two typed lines, one status panel and one cursor edit.
  const int pick = rnd.Below(10);
  if (pick < 3) {
    s += "> LIST\r\n";
    const int lines = rnd.Between(10, 30);
    for (int i = 1; i <= lines; ++i) {
      s += Num(i * 10) + " " + BasicLines[rnd.Below(BasicLineCount)] + "\r\n";
    }
  } else if (pick < 6) {
    s += "> RUN\r\n";
    const int lines = rnd.Between(5, 25);
    for (int i = 0; i < lines; ++i) {
      // Colour and reset are drawn separately, so a colour can last over several lines; the READY
      // line ends with a reset.
      if (rnd.Chance(30)) s += "\x1b[3" + Num(rnd.Between(1, 7)) + "m";
      s += WordLine(rnd, rnd.Between(10, 60));
      if (rnd.Chance(30)) s += "\x1b[0m";
      s += "\r\n";
      // The order of the test matters: without graphics the chance isn't drawn at all, so it uses
      // up no random number.
      if (graphics && rnd.Chance(50)) {
        const int n = rnd.Between(1, 6);
        for (int k = 0; k < n; ++k) s += GraphicsCommand(rnd);
      }
    }
    s += "\x1b[32mREADY\x1b[0m\r\n";
  } else if (pick < 8) {
    // Typing a line with a correction, echoed by the board.
    const QByteArray line = Num(rnd.Between(1, 99) * 10) + " " + BasicLines[rnd.Below(BasicLineCount)];
    // Each "\b \b" steps back, blanks a character and steps back again. The shortest line, "10
    // END", has 6 characters, so cutting off 3 is always possible.
    s += "> " + line.left(line.size() - 3) + "\b \b\b \b" + line.right(2) + "\r\n";
    if (rnd.Chance(20)) s += "\x1b[31m?SYNTAX ERROR\x1b[0m\r\n";
  } else if (pick < 9) {
    // A status panel: clear, draw a framed box of values with moves.
    s += "\x1b[2J\x1b[H\x1b[1;37;44m" + WordLine(rnd, 40) + "\x1b[0m";
    for (int r = 3; r < 12; ++r) {
      // Labels start at column 5 and are at most 20 wide, so they end by column 24, well before
      // the value at column 40.
      s += "\x1b[" + Num(r) + ";5H\x1b[K" + WordLine(rnd, 20) + "\x1b[" + Num(r) + ";40H" + Num(rnd.Below(100000));
    }
    s += "\x1b[24;1H";
  } else {
    // Cursor editing on the current line.
    s += "> " + WordLine(rnd, 30) + "\x1b[10D\x1b[K" + WordLine(rnd, 8) + "\x1b[A\x1b[B\x1b[5C\r\n";
  }
  return s;
}

// The prefix counts towards the size, and the last step is never cut, so the result usually runs a
// little over. With bytes at 0 it is the prefix alone. A step must return at least one byte, or
// the loop doesn't end.
template <typename Step>
QByteArray Generate(int bytes, uint64_t seed, QByteArray prefix, Step step) {
  Random rnd(seed);
  QByteArray out = std::move(prefix);
  out.reserve(bytes + 4096);
  while (out.size() < bytes) out += step(rnd);
  return out;
}

}  // namespace

QByteArray DenseTextCorpus(int bytes) {
  return Generate(bytes, 1, {}, [](Random& rnd) { return WordLine(rnd, rnd.Between(72, 80)) + "\r\n"; });
}

QByteArray ColourScrollCorpus(int bytes) {
  // Starting on row 24 makes each line feed scroll a 24-row screen from the first line on.
  return Generate(bytes, 2, "\x1b[24;1H", [](Random& rnd) {
    QByteArray line;
    int used = 0;
    const int segments = rnd.Between(3, 6);
    for (int i = 0; i < segments; ++i) {
      const QByteArray text = WordLine(rnd, rnd.Between(6, 14));
      // Counts visible columns only, not the colour sequences. Five full segments use 75 columns;
      // a sixth of 14 would make 90 and is dropped, so no line wraps.
      if (used + text.size() + 1 > 79) break;
      line += Sgr(rnd) + text + " ";
      used += text.size() + 1;
    }
    return line + "\x1b[0m\r\n";
  });
}

QByteArray CursorMotionCorpus(int bytes) {
  return Generate(bytes, 3, {}, [](Random& rnd) {
    QByteArray frame;
    for (int row = 1; row <= 24; ++row) {
      // Columns 1, 17, 33, 49 and 65: the last field ends at column 76, and a frame has 24 x 5 =
      // 120 fields.
      for (int col = 1; col < 80; col += 16) {
        QByteArray field = Num(rnd.Below(1000000)) + "." + Num(rnd.Below(100));
        // Right-aligns to 12 columns, so each frame fully covers the one before. The longest
        // number, "999999.99", has 9 characters, so the padding is never negative.
        field = QByteArray(12 - field.size(), ' ') + field;
        frame += "\x1b[" + Num(row) + ";" + Num(col) + "H" + field;
      }
    }
    return frame;
  });
}

QByteArray BasicSessionCorpus(int bytes) {
  return Generate(bytes, 4, "\x1b[2J\x1b[HBASIC INTERPRETER 2.1\r\n12345 BYTES FREE\r\n",
                  [](Random& rnd) { return BasicChunk(rnd, false); });
}

QByteArray GraphicsCorpus(int bytes) {
  return Generate(bytes, 5, {}, [](Random& rnd) { return GraphicsCommand(rnd); });
}

QByteArray BasicGraphicsCorpus(int bytes) {
  return Generate(bytes, 6, "\x1b[2J\x1b[HBASIC INTERPRETER 2.1\r\n\x10?\r\n",
                  [](Random& rnd) { return BasicChunk(rnd, true); });
}

const std::vector<CorpusKind>& CorpusKinds() {
  // Built on the first call and kept until exit, so callers may hold pointers to entries. The
  // names are also keys: the benchmarks select and look up corpora by them, "graphics" among them
  // as a literal.
  static const std::vector<CorpusKind> kinds = {
      {"dense", "dense text, CR LF", DenseTextCorpus, true},
      {"colour", "coloured scrolling", ColourScrollCorpus, true},
      {"cursor", "full-screen cursor motion", CursorMotionCorpus, true},
      {"basic", "BASIC session", BasicSessionCorpus, true},
      {"graphics", "graphics commands", GraphicsCorpus, false},
      {"basicgfx", "BASIC session with graphics", BasicGraphicsCorpus, false},
  };
  return kinds;
}

QByteArray GraphicsKindCorpus(GfxKind kind, int bytes) {
  const bool wide = kind == GfxKind::WideLine || kind == GfxKind::WideDrawTo || kind == GfxKind::WideArc;
  // Seeds run from 7 (Line) to 18 (WideArc), apart from the 1 to 6 used above. They follow the
  // enum's order, so reordering GfxKind changes these corpora. The wide kinds need the INK first,
  // as their own lines never set a width.
  return Generate(bytes, 7 + uint64_t(kind), wide ? "\x10INK 255 255 0 3\r\n" : QByteArray(),
                  [kind](Random& rnd) { return GraphicsCommandOf(kind, rnd); });
}

const std::vector<GfxKindInfo>& GfxKinds() {
  static const std::vector<GfxKindInfo> kinds = {
      {GfxKind::Line, "line", "LINE across the layer"},
      {GfxKind::ShortLine, "shortline", "LINE of up to 16 x 16"},
      {GfxKind::WideLine, "wideline", "LINE across the layer, pen width 3"},
      {GfxKind::WideDrawTo, "widedrawto", "DRAWTO across the layer, pen width 3"},
      {GfxKind::Plot, "plot", "PLOT"},
      {GfxKind::BoxFill, "boxfill", "INK, MOVETO, 4 DRAWTO and FILL of a box up to 17 x 17"},
      {GfxKind::Arc, "arc", "ARC of an ellipse up to 160 x 160"},
      {GfxKind::WideArc, "widearc", "ARC of an ellipse up to 160 x 160, pen width 3"},
      {GfxKind::Scroll, "scroll", "SCROLL of the whole layer"},
      {GfxKind::Ink, "ink", "INK"},
      {GfxKind::ClearSmall, "clear", "CLEAR of up to 60 x 40"},
      {GfxKind::ClearWhole, "clearall", "CLEAR of the whole layer"},
  };
  return kinds;
}

// Counts DLE bytes, so a BoxFill counts as seven and a leading INK as one. The text corpora
// contain none and give 0.
int CountGraphicsCommands(const QByteArray& corpus) { return int(corpus.count('\x10')); }
