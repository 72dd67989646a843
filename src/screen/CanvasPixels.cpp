#include "screen/CanvasPixels.h"

#include "screen/CellCanvas.h"
#include "screen/GlyphAtlas.h"
#include "screen/PixelHooks.h"
#include "screen/TextPixels.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace cellcanvas;

namespace {

// Fill cells are one colour; foreign cells are whatever the bitmap holds:
// something was drawn there at once, or the pixels came from before the
// records were kept.
enum : uint8_t { KindFill = 4, KindForeign = 5 };

inline bool Same(const CellRec& a, const CellRec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool SameOver(const CellOver& a, const CellOver& b) {
  return a.rows == b.rows && (a.rows == 0 || a.ink == b.ink);
}
inline CellRec FillRec(QRgb c) { return CellRec{0, c, 0, KindFill, 0}; }
constexpr CellRec ForeignRec{0, 0, 0, KindForeign, 0};

constexpr int Rows = ScreenRows, Cols = ScreenCols;

// Each slot's content (see Want) carries an id that is renewed when the slot
// is blanked for reuse.
uint32_t RowId[Rows];
bool RowForeign[Rows];  // may hold foreign cells (kept conservatively)
// What the bitmap shows, by screen row; ShownId names the slot content the
// row's pixels came from.
CellRec Shown[Rows][Cols];
CellOver ShownOver[Rows][Cols];
uint32_t ShownId[Rows];
uint32_t NextId = 1;

// Where the pixels changed since the window last asked (CanvasTakeDamage).
constexpr int DamageMax = 64;
QRect Damage[DamageMax];
int DamageCount = 0;
bool DamageAll = true;  // the first picture is whole

void Damaged(const QRect& r) {
  if (DamageAll || r.isEmpty()) return;
  if (DamageCount > 0) {
    // Spans of one row that touch, and whole-width bands one under another,
    // make one rectangle.
    QRect& last = Damage[DamageCount - 1];
    if ((last.top() == r.top() && last.bottom() == r.bottom() && last.right() + 1 >= r.left() &&
         r.right() + 1 >= last.left()) ||
        (last.left() == r.left() && last.right() == r.right() && last.bottom() + 1 == r.top())) {
      last |= r;
      return;
    }
  }
  if (DamageCount == DamageMax) {
    DamageAll = true;
    return;
  }
  Damage[DamageCount++] = r;
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The surface font's cell, taken when the bitmap was made.
int Cw = 0, Ch = 0;

bool Usable() {
  return Cw > 0 && Ch > 0 && TextLayer.width() == Cols * Cw && TextLayer.height() == Rows * Ch &&
         TextLayer.format() == QImage::Format_RGB32;
}

// --- direct pixel work, clipped to the bitmap --------------------------------

void FillPixels(QRect r, QRgb colour) {
  r &= TextLayer.rect();
  if (r.isEmpty()) return;
  DamageAll = true;
  uint32_t* base = reinterpret_cast<uint32_t*>(TextLayer.bits());
  const qsizetype stride = TextLayer.bytesPerLine() / 4;
  for (int y = r.top(); y <= r.bottom(); ++y) std::fill_n(base + y * stride + r.left(), r.width(), colour);
}

// Moves the pixels of src by (dx, dy); the result is that of copying the whole
// source first.
void MovePixels(QRect src, int dx, int dy) {
  const QRect bounds = TextLayer.rect();
  src &= bounds & bounds.translated(-dx, -dy);
  if (src.isEmpty()) return;
  DamageAll = true;
  uint32_t* base = reinterpret_cast<uint32_t*>(TextLayer.bits());
  const qsizetype stride = TextLayer.bytesPerLine() / 4;
  const size_t bytes = size_t(src.width()) * 4;
  if (dy > 0) {
    for (int y = src.bottom(); y >= src.top(); --y)
      std::memmove(base + (y + dy) * stride + src.left() + dx, base + y * stride + src.left(), bytes);
  } else {
    for (int y = src.top(); y <= src.bottom(); ++y)
      std::memmove(base + (y + dy) * stride + src.left() + dx, base + y * stride + src.left(), bytes);
  }
}

QRect CellRect(int col1, int row1, int col2, int row2) {
  return QRect(QPoint((col1 - 1) * Cw, (row1 - 1) * Ch), QPoint(col2 * Cw - 1, row2 * Ch - 1));
}

void PixelScroll(int col1, int row1, int col2, int row2, int dir, QRgb colour) {
  const int x0 = (col1 - 1) * Cw, x1 = col2 * Cw;
  if (row2 > row1) {
    if (dir > 0) MovePixels(QRect(x0, row1 * Ch, x1 - x0, (row2 - row1) * Ch), 0, -Ch);
    else MovePixels(QRect(x0, (row1 - 1) * Ch, x1 - x0, (row2 - row1) * Ch), 0, Ch);
  }
  const int blank = dir > 0 ? row2 : row1;
  FillPixels(CellRect(col1, blank, col2, blank), colour);
}

void PixelShift(int col1, int col2, int row, int dir, QRgb colour) {
  const int y0 = (row - 1) * Ch;
  if (col2 > col1) {
    if (dir < 0) MovePixels(QRect(col1 * Cw, y0, (col2 - col1) * Cw, Ch), -Cw, 0);
    else MovePixels(QRect((col1 - 1) * Cw, y0, (col2 - col1) * Cw, Ch), Cw, 0);
  }
  const int blank = dir < 0 ? col2 : col1;
  FillPixels(CellRect(blank, row, blank, row), colour);
}

// --- record operations, applied to a grid reached through rowOf ------------

template <class RowOf>
void RecScroll(RowOf rowOf, int col1, int row1, int col2, int row2, int dir, QRgb colour) {
  const int c0 = col1 - 1, n = col2 - col1 + 1;
  if (dir > 0) {
    for (int r = row1; r < row2; ++r) std::memcpy(rowOf(r - 1) + c0, rowOf(r) + c0, n * sizeof(CellRec));
    std::fill_n(rowOf(row2 - 1) + c0, n, FillRec(colour));
  } else {
    for (int r = row2; r > row1; --r) std::memcpy(rowOf(r - 1) + c0, rowOf(r - 2) + c0, n * sizeof(CellRec));
    std::fill_n(rowOf(row1 - 1) + c0, n, FillRec(colour));
  }
}

void RecShift(CellRec* row, int col1, int col2, int dir, QRgb colour) {
  const int c0 = col1 - 1, n = col2 - col1;
  if (dir < 0) {
    std::memmove(row + c0, row + c0 + 1, n * sizeof(CellRec));
    row[col2 - 1] = FillRec(colour);
  } else {
    std::memmove(row + c0 + 1, row + c0, n * sizeof(CellRec));
    row[c0] = FillRec(colour);
  }
}

CellRec* WantRow(int r) { return Want[RowMap[r]]; }
CellRec* ShownRow(int r) { return Shown[r]; }

void MarkAllForeign() {
  for (int r = 0; r < Rows; ++r) {
    RowMap[r] = r;
    RowId[r] = NextId++;
    ShownId[r] = RowId[r];
    RowForeign[r] = true;
    RowDirty[r] = false;
    std::fill_n(Want[r], Cols, ForeignRec);
    std::fill_n(Shown[r], Cols, ForeignRec);
  }
  std::memset(Over, 0, sizeof Over);
  std::memset(ShownOver, 0, sizeof ShownOver);
  std::memset(RowOver, 0, sizeof RowOver);
  Pending = false;
}

// A row of fill records in one colour, made again only for another colour:
// a scrolled flood blanks a row per line, and one memcpy of the row is far
// cheaper than storing 80 twelve-byte records one by one.
const CellRec* BlankRow(QRgb colour) {
  static CellRec row[Cols];
  static bool made = false;
  static QRgb madeFor = 0;
  if (!made || madeFor != colour) {
    std::fill_n(row, Cols, FillRec(colour));
    made = true;
    madeFor = colour;
  }
  return row;
}

void BlankSlot(int slot, QRgb colour) {
  std::memcpy(Want[slot], BlankRow(colour), sizeof Want[slot]);
  if (RowOver[slot]) std::memset(Over[slot], 0, sizeof Over[slot]);
  RowOver[slot] = false;
  RowId[slot] = NextId++;
  RowForeign[slot] = false;
  RowDirty[slot] = true;
  Pending = true;
}

// --- turning records into pixels --------------------------------------------

// Cell copies with the width known at compile time for the common cells.
template <int W>
void CopyCell(uint32_t* __restrict dst, qsizetype stride, const uint32_t* __restrict px, int w, int h) {
  const int n = W > 0 ? W : w;
  for (int y = 0; y < h; ++y, dst += stride, px += n) std::memcpy(dst, px, size_t(n) * 4);
}
template <int W>
void FillCell(uint32_t* __restrict dst, qsizetype stride, uint32_t colour, int w, int h) {
  const int n = W > 0 ? W : w;
  for (int y = 0; y < h; ++y, dst += stride)
    for (int x = 0; x < n; ++x) dst[x] = colour;
}

void DrawRec(uint32_t* base, qsizetype stride, int r, int c, const CellRec& w) {
  uint32_t* dst = base + qsizetype(r) * Ch * stride + c * Cw;
  if (w.kind == KindFill) {
    switch (Cw) {
      case 8: FillCell<8>(dst, stride, w.fill, Cw, Ch); break;
      case 9: FillCell<9>(dst, stride, w.fill, Cw, Ch); break;
      default: FillCell<0>(dst, stride, w.fill, Cw, Ch);
    }
    return;
  }
  const uint32_t* px = AtlasCell(w.ch, w.kind, w.text, w.fill);
  switch (Cw) {
    case 8: CopyCell<8>(dst, stride, px, Cw, Ch); break;
    case 9: CopyCell<9>(dst, stride, px, Cw, Ch); break;
    default: CopyCell<0>(dst, stride, px, Cw, Ch);
  }
}

// An overlay's ink over the top rows of cell (r, c).
void DrawOver(uint32_t* base, qsizetype stride, int r, int c, const CellOver& o) {
  uint32_t* dst = base + qsizetype(r) * Ch * stride + c * Cw;
  const uint32_t ink = 0xFF000000u | o.ink;
  for (uint32_t y = 0; y < o.rows && int(y) < Ch; ++y, dst += stride) std::fill_n(dst, Cw, ink);
}

// Brings the bitmap to the wanted picture: rows whose content now sits
// elsewhere are moved as pixel bands, then every cell whose record differs
// from what its pixels show is drawn.
void Render() {
  if (!Pending) return;
  Pending = false;
  if (!Usable()) return;
  uint32_t* base = reinterpret_cast<uint32_t*>(TextLayer.bits());
  const qsizetype stride = TextLayer.bytesPerLine() / 4;
  const size_t band = size_t(stride) * Ch;

  bool check[Rows];
  int src[Rows];  // >= 0 screen row, <= -2 parked band, -1 none
  int moves = 0;
  for (int r = 0; r < Rows; ++r) {
    const uint32_t id = RowId[RowMap[r]];
    check[r] = RowDirty[RowMap[r]] || ShownId[r] != id;
    src[r] = -1;
    if (ShownId[r] == id) continue;
    for (int s = 0; s < Rows; ++s)
      if (ShownId[s] == id) {
        src[r] = s;
        ++moves;
        break;
      }
  }
  // A destination may be written once no pending move still reads it. The
  // maps rows go through keep their order, so there are no cycles; one is
  // broken by parking a band all the same.
  std::vector<std::vector<uint32_t>> parked;
  std::vector<std::vector<CellRec>> parkedRecs;
  std::vector<std::vector<CellOver>> parkedOvers;
  while (moves > 0) {
    bool progress = false;
    for (int r = 0; r < Rows; ++r) {
      if (src[r] == -1) continue;
      bool read = false;
      for (int s = 0; s < Rows && !read; ++s) read = s != r && src[s] == r;
      if (read) continue;
      Damaged(QRect(0, r * Ch, Cols * Cw, Ch));
      if (src[r] >= 0) {
        std::memcpy(base + r * band, base + src[r] * band, band * 4);
        std::memcpy(Shown[r], Shown[src[r]], sizeof Shown[r]);
        std::memcpy(ShownOver[r], ShownOver[src[r]], sizeof ShownOver[r]);
      } else {
        const int k = -2 - src[r];
        std::memcpy(base + r * band, parked[k].data(), band * 4);
        std::memcpy(Shown[r], parkedRecs[k].data(), sizeof Shown[r]);
        std::memcpy(ShownOver[r], parkedOvers[k].data(), sizeof ShownOver[r]);
      }
      ShownId[r] = RowId[RowMap[r]];
      src[r] = -1;
      --moves;
      progress = true;
    }
    if (progress) continue;
    for (int r = 0; r < Rows; ++r) {
      if (src[r] == -1) continue;
      parked.emplace_back(base + r * band, base + (r + 1) * band);
      parkedRecs.emplace_back(Shown[r], Shown[r] + Cols);
      parkedOvers.emplace_back(ShownOver[r], ShownOver[r] + Cols);
      const int k = -2 - int(parked.size() - 1);
      for (int s = 0; s < Rows; ++s)
        if (src[s] == r) src[s] = k;
      break;
    }
  }

  for (int r = 0; r < Rows; ++r) {
    const int p = RowMap[r];
    if (check[r]) {
      int spanFrom = -1;  // the changed cells' span so far
      const bool over = RowOver[p];
      for (int c = 0; c < Cols; ++c) {
        const CellRec& w = Want[p][c];
        CellRec& s = Shown[r][c];
        const CellOver& wo = Over[p][c];
        CellOver& so = ShownOver[r][c];
        if (Same(w, s) && (!over ? so.rows == 0 : SameOver(wo, so))) {
          if (spanFrom >= 0) Damaged(QRect(spanFrom * Cw, r * Ch, (c - spanFrom) * Cw, Ch));
          spanFrom = -1;
          continue;
        }
        // A foreign cell keeps its pixels: an overlay set since goes over them.
        const bool draw = w.kind != KindForeign;
        if (draw) DrawRec(base, stride, r, c, w);
        if (over && wo.rows > 0) DrawOver(base, stride, r, c, wo);
        if ((draw || (over && wo.rows > 0)) && spanFrom < 0) spanFrom = c;
        s = w;
        so = over ? wo : CellOver{0, 0};
      }
      if (spanFrom >= 0) Damaged(QRect(spanFrom * Cw, r * Ch, (Cols - spanFrom) * Cw, Ch));
    }
    ShownId[r] = RowId[p];
    RowDirty[p] = false;
  }
}

// Switching paths: to the naive one, what is pending is drawn first; to the
// fast one, the bitmap is taken as it is.
void SyncSlow() {
  if (Recording) {
    Render();
    Recording = false;
  }
  if (!NaiveDrawing && Usable()) {
    MarkAllForeign();
    Recording = true;
  }
}

inline void Sync() {
  if (Recording != NaiveDrawing) return;  // settled on either path
  SyncSlow();
}

// After drawing the glyph at once: the cells its pixels reach hold what the
// bitmap holds.
void MarkTouched(int col, int row, const GlyphShape& shape) {
  int c0 = 0, c1 = Cols - 1, r0 = 0, r1 = Rows - 1;
  if (!shape.unbounded) {
    const QRect px = shape.touched.translated((col - 1) * Cw, (row - 1) * Ch);
    c0 = std::max(c0, FloorDiv(px.left(), Cw));
    c1 = std::min(c1, FloorDiv(px.right(), Cw));
    r0 = std::max(r0, FloorDiv(px.top(), Ch));
    r1 = std::min(r1, FloorDiv(px.bottom(), Ch));
  }
  for (int r = r0; r <= r1; ++r) {
    const int p = RowMap[r];
    for (int c = c0; c <= c1; ++c) {
      Want[p][c] = Shown[r][c] = ForeignRec;
      Over[p][c].rows = ShownOver[r][c].rows = 0;
    }
    if (c0 <= c1) RowForeign[p] = true;
  }
}

// Before records move along part of a row: the overlays of screen rows
// row1..row2 are drawn and become foreign pixels, which move with them.
// Returns whether any was.
bool BakeOvers(int row1, int row2) {
  bool any = false;
  for (int r = row1; r <= row2; ++r) any |= RowOver[RowMap[r - 1]];
  if (!any) return false;
  Render();
  for (int r = row1; r <= row2; ++r) {
    const int p = RowMap[r - 1];
    if (!RowOver[p]) continue;
    for (int c = 0; c < Cols; ++c)
      if (Over[p][c].rows > 0) {
        Want[p][c] = Shown[r - 1][c] = ForeignRec;
        Over[p][c].rows = ShownOver[r - 1][c].rows = 0;
        RowForeign[p] = true;
      }
    RowOver[p] = false;
  }
  return true;
}

}  // namespace

// The entries of the hook table (PixelHooks.h): the core's functions of
// the same names reach these through Pixels.
namespace pixels {

void CanvasGlyph(int col, int row, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  if (!TextPixels) return;
  style &= 3;
  Sync();
  if (!Recording) {
    DrawCellText(TextLayer, (col - 1) * Cw, (row - 1) * Ch, ch, style, text, fill);
    DamageAll = true;
    return;
  }
  uint8_t& exact = ExactState[style][ch];
  if (exact == 0) {
    const GlyphShape& shape = AtlasShape(ch, style);
    exact = shape.exact ? 1 : shape.below > 0 && shape.below <= 255 ? 3 : 2;
    Below[style][ch] = exact == 3 ? uint8_t(shape.below) : 0;
  }
  if ((exact == 1 || exact == 3) && col >= 1 && col <= Cols && row >= 1 && row <= Rows) {
    RecordGlyph(col, row, ch, style, text, fill, exact);
    return;
  }
  Render();
  DrawCellText(TextLayer, (col - 1) * Cw, (row - 1) * Ch, ch, style, text, fill);
  const GlyphShape& shape = AtlasShape(ch, style);
  MarkTouched(col, row, shape);
  if (shape.unbounded) DamageAll = true;
  else Damaged(shape.touched.translated((col - 1) * Cw, (row - 1) * Ch) & TextLayer.rect());
}

void CanvasFill(int col1, int row1, int col2, int row2, QRgb colour) {
  if (!TextPixels) return;
  Sync();
  if (!Recording) {
    FillPixels(CellRect(col1, row1, col2, row2), colour);
    return;
  }
  for (int r = row1; r <= row2; ++r) {
    const int p = RowMap[r - 1];
    std::fill(Want[p] + col1 - 1, Want[p] + col2, FillRec(colour));
    if (RowOver[p])
      for (int c = col1 - 1; c < col2; ++c) Over[p][c].rows = 0;
    if (col1 == 1 && col2 == Cols) RowForeign[p] = RowOver[p] = false;
    RowDirty[p] = true;
  }
  Pending = true;
}

void CanvasScroll(int col1, int row1, int col2, int row2, int dir, QRgb colour) {
  if (!TextPixels) return;
  Sync();
  if (!Recording) {
    PixelScroll(col1, row1, col2, row2, dir, colour);
    return;
  }
  if (col1 == 1 && col2 == Cols) {
    if (dir > 0) {
      const int p = RowMap[row1 - 1];
      for (int r = row1; r < row2; ++r) RowMap[r - 1] = RowMap[r];
      RowMap[row2 - 1] = p;
      BlankSlot(p, colour);
    } else {
      const int p = RowMap[row2 - 1];
      for (int r = row2; r > row1; --r) RowMap[r - 1] = RowMap[r - 2];
      RowMap[row1 - 1] = p;
      BlankSlot(p, colour);
    }
    return;
  }
  BakeOvers(row1, row2);
  bool foreign = false;
  for (int r = row1; r <= row2; ++r) foreign |= RowForeign[RowMap[r - 1]];
  if (!foreign) {
    RecScroll(WantRow, col1, row1, col2, row2, dir, colour);
    for (int r = row1; r <= row2; ++r) RowDirty[RowMap[r - 1]] = true;
    Pending = true;
    return;
  }
  // Foreign pixels cannot be redrawn: bring the bitmap up to date and move
  // pixels and records together.
  Render();
  PixelScroll(col1, row1, col2, row2, dir, colour);
  RecScroll(WantRow, col1, row1, col2, row2, dir, colour);
  RecScroll(ShownRow, col1, row1, col2, row2, dir, colour);
  for (int r = row1; r <= row2; ++r) RowForeign[RowMap[r - 1]] = true;
}

void CanvasShift(int col1, int col2, int row, int dir, QRgb colour) {
  if (!TextPixels) return;
  Sync();
  if (!Recording) {
    PixelShift(col1, col2, row, dir, colour);
    return;
  }
  BakeOvers(row, row);
  const int p = RowMap[row - 1];
  if (!RowForeign[p]) {
    RecShift(Want[p], col1, col2, dir, colour);
    RowDirty[p] = true;
    Pending = true;
    return;
  }
  // Foreign pixels cannot be redrawn: move pixels and records together.
  Render();
  PixelShift(col1, col2, row, dir, colour);
  RecShift(Want[p], col1, col2, dir, colour);
  RecShift(Shown[row - 1], col1, col2, dir, colour);
}

void DrawRecords() {
  if (!TextPixels) return;
  Sync();
  if (Recording) Render();
}

int CanvasTakeDamage(QRect* rects, int max) {
  const bool all = DamageAll || DamageCount > max;
  const int n = all ? -1 : DamageCount;
  for (int i = 0; i < n; ++i) rects[i] = Damage[i];
  DamageAll = false;
  DamageCount = 0;
  return n;
}

void CanvasReset() {
  Recording = false;
  Pending = false;
  DamageAll = true;
  if (!TextPixels) return;  // never drawn: no font to measure
  AtlasRebind();
  Cw = AtlasCellWidth();
  Ch = AtlasCellHeight();
  std::memset(ExactState, 0, sizeof ExactState);
  std::memset(Below, 0, sizeof Below);
  if (NaiveDrawing || !Usable()) return;
  for (int r = 0; r < Rows; ++r) {
    RowMap[r] = r;
    RowId[r] = NextId++;
    ShownId[r] = RowId[r];
    RowForeign[r] = false;
    RowDirty[r] = false;
    std::fill_n(Want[r], Cols, FillRec(qRgb(0, 0, 0)));
    std::fill_n(Shown[r], Cols, FillRec(qRgb(0, 0, 0)));
  }
  std::memset(Over, 0, sizeof Over);
  std::memset(ShownOver, 0, sizeof ShownOver);
  std::memset(RowOver, 0, sizeof RowOver);
  Recording = true;
}

}  // namespace pixels
