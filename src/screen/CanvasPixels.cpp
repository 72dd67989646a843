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
uint32_t ShownId[Rows];
uint32_t NextId = 1;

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
  while (moves > 0) {
    bool progress = false;
    for (int r = 0; r < Rows; ++r) {
      if (src[r] == -1) continue;
      bool read = false;
      for (int s = 0; s < Rows && !read; ++s) read = s != r && src[s] == r;
      if (read) continue;
      if (src[r] >= 0) {
        std::memcpy(base + r * band, base + src[r] * band, band * 4);
        std::memcpy(Shown[r], Shown[src[r]], sizeof Shown[r]);
      } else {
        const int k = -2 - src[r];
        std::memcpy(base + r * band, parked[k].data(), band * 4);
        std::memcpy(Shown[r], parkedRecs[k].data(), sizeof Shown[r]);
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
      const int k = -2 - int(parked.size() - 1);
      for (int s = 0; s < Rows; ++s)
        if (src[s] == r) src[s] = k;
      break;
    }
  }

  for (int r = 0; r < Rows; ++r) {
    const int p = RowMap[r];
    if (check[r]) {
      for (int c = 0; c < Cols; ++c) {
        const CellRec& w = Want[p][c];
        CellRec& s = Shown[r][c];
        if (Same(w, s)) continue;
        if (w.kind != KindForeign) DrawRec(base, stride, r, c, w);
        s = w;
      }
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
    for (int c = c0; c <= c1; ++c) Want[p][c] = Shown[r][c] = ForeignRec;
    if (c0 <= c1) RowForeign[p] = true;
  }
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
    return;
  }
  uint8_t& exact = ExactState[style][ch];
  if (exact == 0) exact = AtlasShape(ch, style).exact ? 1 : 2;
  if (exact == 1 && col >= 1 && col <= Cols && row >= 1 && row <= Rows) {
    const int p = RowMap[row - 1];
    Want[p][col - 1] = CellRec{text, fill, ch, style, 0};
    RowDirty[p] = true;
    Pending = true;
    return;
  }
  Render();
  DrawCellText(TextLayer, (col - 1) * Cw, (row - 1) * Ch, ch, style, text, fill);
  MarkTouched(col, row, AtlasShape(ch, style));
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
    if (col1 == 1 && col2 == Cols) RowForeign[p] = false;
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

void CanvasReset() {
  Recording = false;
  Pending = false;
  if (!TextPixels) return;  // never drawn: no font to measure
  AtlasRebind();
  Cw = AtlasCellWidth();
  Ch = AtlasCellHeight();
  std::memset(ExactState, 0, sizeof ExactState);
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
  Recording = true;
}

}  // namespace pixels
