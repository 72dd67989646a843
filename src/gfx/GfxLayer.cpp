#include "gfx/GfxLayer.h"

#if !defined(__SIZEOF_INT128__) && defined(_MSC_VER)
#include <__msvc_int128.hpp>
#endif

#include "screen/TextPixels.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <vector>

QImage GfxLayer;

namespace {

constexpr uint32_t RgbMask = 0x00FFFFFF;
constexpr uint32_t Black = 0xFF000000;

bool LayerEmpty() { return GfxLayer.isNull() || GfxLayer.width() <= 0 || GfxLayer.height() <= 0; }

void Changed() { MarkGfxChanged(); }

// The layer's pixels, rows of Stride() words; bits() once per primitive
// rather than scanLine() per row, which checks for sharing every time.
uint32_t* Pixels() { return reinterpret_cast<uint32_t*>(GfxLayer.bits()); }
ptrdiff_t Stride() { return GfxLayer.bytesPerLine() / 4; }
uint32_t* Row(int y) { return Pixels() + y * Stride(); }

// Stores colour into n words. Where wchar_t is a 32-bit word the C
// library's wmemset does it with the widest stores the processor has (as
// memset does); elsewhere eight at a time, which the compiler turns into
// wide stores at any optimisation level.
inline void FillWords(uint32_t* p, size_t n, uint32_t colour) {
#if WCHAR_MAX > 0xFFFF
  if (n >= 64) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    wchar_t w;
    std::memcpy(&w, &colour, sizeof w);
    std::wmemset(reinterpret_cast<wchar_t*>(p), w, n);
    return;
  }
#endif
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) p[i + k] = colour;
  for (; i < n; ++i) p[i] = colour;
}

// Fills the half-open rectangle [x0, x1) x [y0, y1), clipped to the layer;
// whole rows are one run.
void FillSpan(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, GfxLayer.width());
  y1 = std::min<int64_t>(y1, GfxLayer.height());
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t* const base = Pixels();
  const ptrdiff_t stride = Stride();
  if (x0 == 0 && x1 == stride) {
    FillWords(base + y0 * stride, size_t((y1 - y0) * stride), colour);
    return;
  }
  for (int64_t y = y0; y < y1; ++y) FillWords(base + y * stride + x0, size_t(x1 - x0), colour);
}

// The layer is a view into a larger store of pixels, rows of the layer's
// width with a margin of rows before and after, so that a scroll of the
// whole layer moves the view rather than the pixels. Moving the view's
// first pixel by dy rows and dx pixels puts every kept pixel where the
// scroll takes it; the pixels that come into view (from the margin, or
// from the far end of the neighbouring row when dx is not 0) are exactly
// the strips the scroll uncovers, which are painted black. The pixels move
// only when the view would leave the store: then once, to where it has
// room to go on in the direction it was going. The stride stays the
// layer's width, so whole rows remain one run for the other primitives.
// A view keeps its store alive for as long as any copy of it lives, and a
// store is reused only while nobody else holds a view of it, so a copy of
// the layer someone keeps never sees it change.
struct LayerStore {
  std::unique_ptr<uint32_t[]> words;
  ptrdiff_t size = 0;  // in words
};
std::shared_ptr<LayerStore> Store;
ptrdiff_t ViewAt = 0;  // where the layer's pixel (0, 0) lies in Store

void EndPainter();

void ReleaseView(void* info) { delete static_cast<std::shared_ptr<LayerStore>*>(info); }

// Replaces GfxLayer by the w x h view of Store whose first pixel is at.
void SetView(ptrdiff_t at, int w, int h) {
  ViewAt = at;
  GfxLayer = QImage(reinterpret_cast<uchar*>(Store->words.get() + at), w, h, qsizetype(w) * 4, QImage::Format_RGB32,
                    ReleaseView, new std::shared_ptr<LayerStore>(Store));
}

// A new store for a w x h layer, all black, with the view in its middle:
// half a layer's rows before it and after it.
void NewStore(int w, int h) {
  const ptrdiff_t margin = ptrdiff_t(std::max(h / 2, 16)) * w;
  Store = std::make_shared<LayerStore>();
  Store->size = ptrdiff_t(w) * h + 2 * margin;
  Store->words = std::make_unique_for_overwrite<uint32_t[]>(size_t(Store->size));
  FillWords(Store->words.get(), size_t(Store->size), Black);
  SetView(margin, w, h);
}

// Whether GfxLayer is the view of Store and nobody else holds either: then
// the view may move and the store's pixels outside it are nobody's.
bool OwnsView() {
  return Store && !GfxLayer.isNull() && GfxLayer.isDetached() && Store.use_count() == 2 &&
         GfxLayer.constBits() == reinterpret_cast<const uchar*>(Store->words.get() + ViewAt) &&
         GfxLayer.bytesPerLine() == qsizetype(GfxLayer.width()) * 4 &&
         ViewAt + ptrdiff_t(GfxLayer.width()) * GfxLayer.height() <= Store->size;
}

// Scrolls the whole layer by (dx, dy), |dx| < width and |dy| < height.
void ScrollView(int dx, int dy) {
  const int w = GfxLayer.width(), h = GfxLayer.height();
  if (!OwnsView()) {
    // The layer was replaced, resized or shared by someone: its pixels go
    // into a store of its own first.
    const QImage from = GfxLayer;
    EndPainter();  // it may paint where the old pixels were; they may go now
    NewStore(w, h);
    for (int y = 0; y < h; ++y)
      std::memcpy(Store->words.get() + ViewAt + ptrdiff_t(y) * w, from.constScanLine(y), size_t(w) * 4);
  }
  uint32_t* const words = Store->words.get();
  const ptrdiff_t room = Store->size - ptrdiff_t(w) * h, shift = ptrdiff_t(dy) * w + dx;
  ptrdiff_t at = ViewAt - shift;
  if (at < 0 || at > room) {
    // Off the store: the kept pixels go where the scroll takes them in a
    // view placed with most of the room ahead of it.
    at = shift < 0 ? room / 8 : room - room / 8;
    const size_t bytes = size_t(w - std::abs(dx)) * 4;
    uint32_t* const dst = words + at + std::max(dx, 0);
    const uint32_t* const src = words + ViewAt + std::max(-dx, 0) - ptrdiff_t(dy) * w;
    const int y0 = std::max(dy, 0), y1 = h + std::min(dy, 0);  // the rows that have a source
    auto move = [&](int y) { std::memmove(dst + ptrdiff_t(y) * w, src + ptrdiff_t(y) * w, bytes); };
    if (dst > src) {
      for (int y = y1 - 1; y >= y0; --y) move(y);  // toward the store's end: the last row first
    } else {
      for (int y = y0; y < y1; ++y) move(y);
    }
  }
  SetView(at, w, h);
  uint32_t* const base = words + at;
  if (dx > 0)
    for (int y = 0; y < h; ++y) FillWords(base + ptrdiff_t(y) * w, size_t(dx), Black);
  else if (dx < 0)
    for (int y = 0; y < h; ++y) FillWords(base + ptrdiff_t(y) * w + w + dx, size_t(-dx), Black);
  if (dy > 0) FillWords(base, size_t(dy) * w, Black);
  else if (dy < 0) FillWords(base + ptrdiff_t(h + dy) * w, size_t(-dy) * w, Black);
}

// The painter of wide pens and arcs. It stays open from one command to the
// next, since opening one costs more than most of the segments it draws. It
// paints into an image that only borrows the layer's pixels, so the layer
// may be replaced at any time: it is opened again when the layer's pixels
// are no longer where it paints.
QImage PainterView;
QPainter Painter;

void EndPainter() {
  if (Painter.isActive()) Painter.end();
}

QPainter& LayerPainter() {
  uchar* const bits = GfxLayer.bits();  // unshared first: a copy keeps its pixels
  if (!Painter.isActive() || PainterView.constBits() != bits || PainterView.size() != GfxLayer.size() ||
      PainterView.bytesPerLine() != GfxLayer.bytesPerLine()) {
    if (Painter.isActive()) Painter.end();
    PainterView = QImage(bits, GfxLayer.width(), GfxLayer.height(), GfxLayer.bytesPerLine(), QImage::Format_RGB32);
    Painter.begin(&PainterView);
    Painter.setRenderHint(QPainter::Antialiasing, false);
  }
  return Painter;
}

// The width the pen draws with. Beyond the layer's width plus height a pen
// covers the whole layer from anywhere on it, so wider pens are drawn at
// that width: it keeps QPainter's stroker, which misbehaves on huge
// geometry, within a few thousand pixels.
double DrawWidth() {
  const double cap = 2.0 * (double(GfxLayer.width()) + GfxLayer.height()) + 4;
  return GfxPenWidth <= 1 ? 1.0 : std::min<double>(GfxPenWidth, cap);
}

// The pen for the ink and width, made again only when one of them changed.
const QPen& MakePen() {
  static QPen pen;
  static QRgb madeColor = 0;
  static double madeWidth = -1;
  const double width = GfxPenWidth <= 1 ? 0 : DrawWidth();  // 0: cosmetic, one pixel wide
  if (madeWidth != width || madeColor != GfxPenColor) {
    pen = width == 0 ? QPen(QColor::fromRgb(GfxPenColor), 0)
                     : QPen(QColor::fromRgb(GfxPenColor), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    madeColor = GfxPenColor;
    madeWidth = width;
  }
  return pen;
}

// Geometry is clipped to the layer grown by the pen's reach before it goes
// to QPainter, so coordinates near the 32-bit limits never reach it.
struct ClipBox {
  double x0, y0, x1, y1;
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

ClipBox MakeClipBox() {
  const double m = DrawWidth() / 2 + 4;
  return {-m, -m, GfxLayer.width() - 1 + m, GfxLayer.height() - 1 + m};
}

// Liang-Barsky: clips the segment to the box; false when none of it is inside.
bool ClipSegment(const ClipBox& box, double& ax, double& ay, double& bx, double& by) {
  const double dx = bx - ax, dy = by - ay;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - box.x0, box.x1 - ax, ay - box.y0, box.y1 - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  const double nax = ax + t0 * dx, nay = ay + t0 * dy;
  const double nbx = ax + t1 * dx, nby = ay + t1 * dy;
  ax = nax;
  ay = nay;
  bx = nbx;
  by = nby;
  return true;
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// 128-bit products: GCC and Clang have __int128; MSVC's standard library
// has its own signed 128-bit integer (Visual Studio 2022 17.4 and later).
#if defined(__SIZEOF_INT128__)
using Wide = __int128;
#else
using Wide = std::_Signed128;
#endif

// Floor and ceiling of a / b for b > 0.
Wide FloorDiv(Wide a, Wide b) { return a / b - (a % b != 0 && a < 0); }
Wide CeilDiv(Wide a, Wide b) { return a / b + (a % b != 0 && a > 0); }

// A one-pixel line, both end points included: along the major axis (x when
// |dx| >= |dy|) every column or row between the ends gets the pixel nearest
// the ideal segment, halves rounded toward the larger minor coordinate.
// The rule depends only on where the segment runs, so a line and its reverse
// paint the same pixels. Only the part over the layer is stepped: its first
// and last major coordinate come from the rounding rule solved exactly, with
// 128-bit products since 2 * dx * dy of 32-bit coordinates takes 66 bits.
// Returns whether any pixel was painted.
bool ThinLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour) {
  const int64_t w = GfxLayer.width(), h = GfxLayer.height();
  const ptrdiff_t stride = GfxLayer.bytesPerLine() / 4;
  const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
  int64_t u0 = xMajor ? x1 : y1, v0 = xMajor ? y1 : x1;
  int64_t u1 = xMajor ? x2 : y2, v1 = xMajor ? y2 : x2;
  const int64_t uSize = xMajor ? w : h, vSize = xMajor ? h : w;
  const ptrdiff_t uStep = xMajor ? 1 : stride, vStep = xMajor ? stride : 1;
  if (u0 > u1) {
    std::swap(u0, u1);
    std::swap(v0, v1);
  }
  if (u1 < 0 || u0 >= uSize || std::max(v0, v1) < 0 || std::min(v0, v1) >= vSize) return false;
  const int64_t du = u1 - u0, dv = v1 - v0;
  // The pixel k steps from the start lies at v0 + floor(n / m) on the minor
  // axis, n = 2 k dv + du and m = 2 du; r is n mod m.
  const int64_t m = 2 * du;
  int64_t k0 = 0, k1 = du, v = v0, r = du;
  if (u0 < 0 || u1 >= uSize || std::min(v0, v1) < 0 || std::max(v0, v1) >= vSize) {
    k0 = std::max<int64_t>(0, -u0);
    k1 = std::min<int64_t>(du, uSize - 1 - u0);
    if (dv != 0) {
      // 0 <= v0 + floor(n / m) <= vSize - 1  <=>  lo <= 2 k dv <= hi
      const Wide lo = -Wide(v0) * m - du, hi = Wide(vSize - v0) * m - 1 - du;
      const Wide s = 2 * Wide(dv);
      const Wide first = dv > 0 ? CeilDiv(lo, s) : CeilDiv(-hi, -s);
      const Wide last = dv > 0 ? FloorDiv(hi, s) : FloorDiv(-lo, -s);
      if (first > k0) k0 = first > k1 ? k1 + 1 : int64_t(first);
      if (last < k1) k1 = last < k0 ? k0 - 1 : int64_t(last);
    }
    if (k0 > k1) return false;
    if (du > 0) {
      const Wide n = 2 * Wide(k0) * dv + du, q = FloorDiv(n, m);
      v = v0 + int64_t(q);
      r = int64_t(n - q * m);
    }
  }
  uint32_t* p = reinterpret_cast<uint32_t*>(GfxLayer.bits()) + (u0 + k0) * uStep + v * vStep;
  const int64_t step = 2 * dv;
  for (int64_t k = k0;; ++k) {
    *p = colour;
    if (k == k1) break;
    p += uStep;
    r += step;
    if (r >= m) {
      r -= m;
      p += vStep;
    } else if (r < 0) {
      r += m;
      p -= vStep;
    }
  }
  return true;
}

void DrawSegment(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (LayerEmpty()) return;
  if (GfxPenWidth <= 1) {
    if (ThinLine(x1, y1, x2, y2, Black | (GfxPenColor & RgbMask))) Changed();
    return;
  }
  // A pen that reaches every corner from the line paints the whole layer,
  // however far away the line runs (the drawn width may be smaller).
  const double r = GfxPenWidth / 2.0, w = GfxLayer.width() - 1, h = GfxLayer.height() - 1;
  const double ax = double(x1), ay = double(y1), bx = double(x2), by = double(y2);
  // Only a pen at least as wide as the layer's narrower side can reach all
  // four corners from one segment (the corners' hull, the layer, must fit
  // in the stroke); narrower pens skip the four distances.
  if (2 * r + 2 >= std::min(w, h) && DistanceToSegment(0, 0, ax, ay, bx, by) <= r &&
      DistanceToSegment(w, 0, ax, ay, bx, by) <= r && DistanceToSegment(0, h, ax, ay, bx, by) <= r &&
      DistanceToSegment(w, h, ax, ay, bx, by) <= r) {
    FillSpan(0, 0, GfxLayer.width(), GfxLayer.height(), Black | (GfxPenColor & RgbMask));
    Changed();
    return;
  }
  const ClipBox box = MakeClipBox();
  QPainter& p = LayerPainter();
  p.setPen(MakePen());
  if (box.contains(ax, ay) && box.contains(bx, by)) {
    p.drawLine(QPoint(int(x1), int(y1)), QPoint(int(x2), int(y2)));
  } else {
    double cax = ax, cay = ay, cbx = bx, cby = by;
    if (!ClipSegment(box, cax, cay, cbx, cby)) return;
    p.drawLine(QLineF(cax, cay, cbx, cby));
  }
  Changed();
}

// Collects the visible pieces of a flattened arc as polylines, the first
// `used` of `lines`: the polylines are kept from one arc to the next, so an
// arc allocates nothing once a few have been drawn.
struct ArcSink {
  ClipBox box;
  std::vector<QPolygonF>& lines;
  size_t used = 0;
  bool open = false;  // the last polyline ends where the next segment starts
  void segment(double ax, double ay, double bx, double by) {
    const bool startInside = box.contains(ax, ay), endInside = box.contains(bx, by);
    if (startInside && endInside) {
      // What ClipSegment gives for a segment inside the box, without its
      // divisions: the end point as start + (end - start), rounded alike.
      bx = ax + (bx - ax);
      by = ay + (by - ay);
    } else if (!ClipSegment(box, ax, ay, bx, by)) {
      open = false;
      return;
    }
    if (!open || !startInside) {
      if (used == lines.size()) lines.emplace_back();
      lines[used].clear();
      lines[used++] << QPointF(ax, ay);
    }
    lines[used - 1] << QPointF(bx, by);
    open = endInside;
  }
};
std::vector<QPolygonF> ArcLines;

struct Ellipse {
  double cx, cy, a, b;
  double x(double phi) const { return cx + a * std::cos(phi); }
  double y(double phi) const { return cy + b * std::sin(phi); }
};

// Flattens the arc phi0..phi1, whose end points (a) and (b) the caller has
// already worked out, to chords within a quarter pixel of the curve,
// refining only the parts that may be inside the clip box: an enormous
// ellipse costs no more than the length of it that can be seen. Each level
// works out only its midpoint, so every point of the curve costs one sine
// and cosine.
void FlattenArc(const Ellipse& e, ArcSink& sink, double phi0, double ax, double ay, double phi1, double bx, double by,
                int depth) {
  const double d = phi1 - phi0;
  // Each coordinate deviates from the chord by at most radius * d^2 / 8.
  const double sx = e.a * d * d / 8, sy = e.b * d * d / 8;
  if (std::min(ax, bx) - sx > sink.box.x1 || std::max(ax, bx) + sx < sink.box.x0 ||
      std::min(ay, by) - sy > sink.box.y1 || std::max(ay, by) + sy < sink.box.y0) {
    sink.open = false;
    return;
  }
  if ((sx <= 0.25 && sy <= 0.25) || depth >= 48) {
    sink.segment(ax, ay, bx, by);
    return;
  }
  const double mid = phi0 + d / 2;
  const double mx = e.x(mid), my = e.y(mid);
  FlattenArc(e, sink, phi0, ax, ay, mid, mx, my, depth + 1);
  FlattenArc(e, sink, mid, mx, my, phi1, bx, by, depth + 1);
}

// The offset of a compass bearing's point, 1000 pixels from the centre.
void RadialOffset(int angle, int64_t& ox, int64_t& oy) {
  const long double pi = 3.141592653589793238462643383279502884L;
  const float t = float((long double)angle * pi / 180.0L - pi / 2.0L);
  ox = int64_t(std::trunc(1000.0L * std::cos((long double)t)));
  oy = int64_t(std::trunc(1000.0L * std::sin((long double)t)));
}

// The point of a compass bearing, 1000 pixels from the centre. The offsets
// of the bearings hosts use are kept once worked out: the long double sine
// and cosine cost as much as a small arc's drawing.
void RadialPoint(int64_t cx, int64_t cy, int angle, int64_t& px, int64_t& py) {
  constexpr int Kept = 1080;  // three turns either way
  struct Offset {
    int32_t x, y;
    bool known;
  };
  static Offset offsets[2 * Kept + 1];
  int64_t ox, oy;
  if (angle >= -Kept && angle <= Kept) {
    Offset& o = offsets[angle + Kept];
    if (!o.known) {
      RadialOffset(angle, ox, oy);
      o = {int32_t(ox), int32_t(oy), true};
    }
    ox = o.x;
    oy = o.y;
  } else {
    RadialOffset(angle, ox, oy);
  }
  px = cx + ox;
  py = cy + oy;
}

}  // namespace

void GfxDrawTo(int x, int y) {
  DrawSegment(GfxPosX, GfxPosY, x, y);
  GfxMoveTo(x, y);
}

void GfxLine(int x1, int y1, int x2, int y2) {
  GfxMoveTo(x1, y1);
  GfxDrawTo(x2, y2);
}

void GfxPlot(int x, int y) {
  if (LayerEmpty() || x < 0 || y < 0 || x >= GfxLayer.width() || y >= GfxLayer.height()) return;
  Row(y)[x] = Black | (GfxPenColor & RgbMask);
  Changed();
}

// Border fill by spans (Heckbert's seed fill): each entry is a span already
// painted on one row, to be continued on the next row in its direction;
// only the parts that stick out past the parent span are looked at in the
// other direction. Every pixel is painted once and read a bounded number of
// times, so the work is linear in the pixels painted.
void GfxFill(int x, int y) {
  if (LayerEmpty() || x < 0 || y < 0 || x >= GfxLayer.width() || y >= GfxLayer.height()) return;
  const uint32_t ink = GfxPenColor & RgbMask;
  const uint32_t paint = Black | ink;
  const int w = GfxLayer.width(), h = GfxLayer.height();
  uint32_t* const base = reinterpret_cast<uint32_t*>(GfxLayer.bits());
  const ptrdiff_t stride = GfxLayer.bytesPerLine() / 4;
  // Painted pixels have the border colour, so "open" also means "not yet painted".
  auto open = [&](const uint32_t* row, int i) { return (row[i] & RgbMask) != ink; };
  if (!open(base + y * stride, x)) return;
  struct Span {
    int y, x1, x2, dy;
  };
  std::vector<Span> stack;
  stack.reserve(256);
  auto push = [&](int row, int x1, int x2, int dy) {
    if (row + dy >= 0 && row + dy < h) stack.push_back({row, x1, x2, dy});
  };
  push(y, x, x, 1);
  push(y + 1, x, x, -1);
  while (!stack.empty()) {
    const Span s = stack.back();
    stack.pop_back();
    const int row = s.y + s.dy;
    uint32_t* line = base + row * stride;
    int i = s.x1;
    while (i >= 0 && open(line, i)) line[i--] = paint;
    int left;
    if (i < s.x1) {
      left = i + 1;
      if (left < s.x1) push(row, left, s.x1 - 1, -s.dy);  // leaks back round the left end
      i = s.x1 + 1;
    } else {
      // The parent's first pixel is closed here: look for the first open one.
      for (++i; i <= s.x2 && !open(line, i); ++i) {}
      left = i;
      if (i > s.x2) continue;
    }
    do {
      while (i < w && open(line, i)) line[i++] = paint;
      push(row, left, i - 1, s.dy);
      if (i - 1 > s.x2 + 1) push(row, s.x2 + 1, i - 1, -s.dy);  // leaks back round the right end
      for (++i; i <= s.x2 && !open(line, i); ++i) {}
      left = i;
    } while (i <= s.x2);
  }
  Changed();
}

void GfxArc(int x1, int y1, int x2, int y2, int a1, int a2) {
  if (LayerEmpty()) return;
  const int64_t cxi = (int64_t(x1) + x2) / 2, cyi = (int64_t(y1) + y2) / 2;
  int64_t sx, sy, ex, ey;
  RadialPoint(cxi, cyi, a2, sx, sy);
  RadialPoint(cxi, cyi, a1, ex, ey);
  Ellipse e{(double(x1) + x2) / 2, (double(y1) + y2) / 2, std::abs(double(x2) - x1) / 2, std::abs(double(y2) - y1) / 2};
  if (e.a == 0 && e.b == 0) return;
  const double twoPi = 2 * M_PI;
  // Screen angles of the rays (y grows downward, so increasing angles turn
  // clockwise on the screen) turned into the ellipse's own parameter.
  auto param = [&](int64_t px, int64_t py) {
    const double th = std::atan2(double(py) - e.cy, double(px) - e.cx);
    if (e.a == 0 || e.b == 0) return th;
    return std::atan2(e.a * std::sin(th), e.b * std::cos(th));
  };
  const double phiEnd = param(ex, ey);
  double sweep = twoPi;
  if (sx != ex || sy != ey) {
    // Counterclockwise on the screen from the start ray to the end ray is
    // clockwise from the end ray to the start ray.
    sweep = std::fmod(param(sx, sy) - phiEnd, twoPi);
    if (sweep <= 0) sweep += twoPi;
  }
  ArcSink sink{MakeClipBox(), ArcLines};
  const int pieces = int(std::ceil(sweep / (M_PI / 2)));
  double p0 = phiEnd, px0 = e.x(p0), py0 = e.y(p0);
  for (int i = 0; i < pieces; ++i) {
    const double p1 = phiEnd + sweep * (i + 1) / pieces, px1 = e.x(p1), py1 = e.y(p1);
    FlattenArc(e, sink, p0, px0, py0, p1, px1, py1, 0);
    p0 = p1;
    px0 = px1;
    py0 = py1;
  }
  if (sink.used == 0) return;
  QPainter& p = LayerPainter();
  p.setPen(MakePen());
  p.setBrush(Qt::NoBrush);
  for (size_t i = 0; i < sink.used; ++i) p.drawPolyline(ArcLines[i]);
  Changed();
}

void GfxScroll(int x1, int y1, int x2, int y2, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  if (LayerEmpty()) return;
  // Half-open ranges, in 64 bits: x2 + 1 and R - dx must not overflow.
  const int64_t L = x2 > x1 ? x1 : int64_t(x1) + 1, R = x2 > x1 ? int64_t(x2) + 1 : x2;
  const int64_t T = y2 > y1 ? y1 : int64_t(y1) + 1, B = y2 > y1 ? int64_t(y2) + 1 : y2;
  if (L == 0 && T == 0 && R == GfxLayer.width() && B == GfxLayer.height() && std::abs(int64_t(dx)) < R &&
      std::abs(int64_t(dy)) < B) {
    ScrollView(dx, dy);
    Changed();
    return;
  }
  const int64_t srcL = dx >= 0 ? L : L - dx, srcR = dx >= 0 ? R - dx : R;
  const int64_t dstL = dx >= 0 ? L + dx : L;
  const int64_t srcT = dy >= 0 ? T : T - dy, srcB = dy >= 0 ? B - dy : B;
  const int64_t dstT = dy >= 0 ? T + dy : T;
  const int w = GfxLayer.width(), h = GfxLayer.height();
  // Copy only where both the source and the destination pixel lie on the
  // layer; other destination pixels are outside or have no source there.
  auto span = [](int64_t src0, int64_t src1, int64_t dst0, int64_t size, int64_t& k0, int64_t& k1) {
    k0 = std::max<int64_t>({0, -src0, -dst0});
    k1 = std::min<int64_t>({src1 - src0, size - src0, size - dst0});
  };
  int64_t kx0, kx1, ky0, ky1;
  span(srcL, srcR, dstL, w, kx0, kx1);
  span(srcT, srcB, dstT, h, ky0, ky1);
  if (kx0 < kx1 && ky0 < ky1) {
    // In place, as if the source were read whole first: rows moving down
    // are moved bottom row first, so none is overwritten before it is read;
    // memmove takes care of a row moving along itself.
    const size_t bytes = size_t(kx1 - kx0) * sizeof(uint32_t);
    uint32_t* const base = Pixels();
    const ptrdiff_t stride = Stride();
    auto move = [&](int64_t k) {
      std::memmove(base + (dstT + k) * stride + (dstL + kx0), base + (srcT + k) * stride + (srcL + kx0), bytes);
    };
    if (dstT > srcT) {
      for (int64_t k = ky1 - 1; k >= ky0; --k) move(k);
    } else {
      for (int64_t k = ky0; k < ky1; ++k) move(k);
    }
  }
  // A shift as large as the area or larger uncovers all of it, and no more:
  // the strips end at the area's edges.
  if (dx != 0) {
    if (dx > 0) FillSpan(L, T, std::min(L + dx, R), B, Black);
    else FillSpan(std::max(R + dx, L), T, R, B, Black);
  }
  if (dy != 0) {
    if (dy > 0) FillSpan(L, T, R, std::min(T + dy, B), Black);
    else FillSpan(L, std::max(B + dy, T), R, B, Black);
  }
  Changed();
}

const QImage& GfxOverlayImage() {
  static QImage overlay;
  static uint64_t builtFor = ~uint64_t(0);
  if (builtFor == GfxGeneration && overlay.size() == GfxLayer.size()) return overlay;
  builtFor = GfxGeneration;
  if (overlay.size() != GfxLayer.size() || overlay.format() != QImage::Format_ARGB32_Premultiplied)
    overlay = QImage(GfxLayer.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < GfxLayer.height(); ++y) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(GfxLayer.constScanLine(y));
    uint32_t* to = reinterpret_cast<uint32_t*>(overlay.scanLine(y));
    for (int x = 0; x < GfxLayer.width(); ++x) {
      const uint32_t rgb = from[x] & RgbMask;
      to[x] = rgb ? (Black | rgb) : 0;
    }
  }
  return overlay;
}

QImage ComposeScreen() {
  FlushTextLayer();
  QImage out = TextLayer.convertToFormat(QImage::Format_RGB32);
  if (!GfxVisible || LayerEmpty()) return out;
  const int w = std::min(out.width(), GfxLayer.width()), h = std::min(out.height(), GfxLayer.height());
  for (int y = 0; y < h; ++y) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(GfxLayer.constScanLine(y));
    uint32_t* to = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int x = 0; x < w; ++x)
      if (from[x] & RgbMask) to[x] = Black | (from[x] & RgbMask);
  }
  return out;
}

// The entries of the hook table (PixelHooks.h): the core's functions of
// the same names reach these through Pixels.
namespace pixels {

void GfxClearRect(int x1, int y1, int x2, int y2) {
  if (LayerEmpty()) return;
  FillSpan(std::min(x1, x2), std::min(y1, y2), int64_t(std::max(x1, x2)) + 1, int64_t(std::max(y1, y2)) + 1, Black);
  Changed();
}

// One function per DleDraw entry, in its order: only the drawing, as the
// core sets the pen before and the position after it (RunDleCommand).
using DrawFunction = void (*)(const int32_t* n);
constexpr DrawFunction Draws[] = {
    [](const int32_t*) {},                                                    // None
    [](const int32_t* n) { GfxClearRect(n[0], n[1], n[2], n[3]); },           // ClearRect
    [](const int32_t* n) { DrawSegment(n[0], n[1], n[2], n[3]); },            // Line
    [](const int32_t* n) { GfxPlot(n[0], n[1]); },                            // Plot
    [](const int32_t* n) { GfxArc(n[0], n[1], n[2], n[3], n[4], n[5]); },     // Arc
    [](const int32_t* n) { GfxFill(n[0], n[1]); },                            // Fill
    [](const int32_t* n) { DrawSegment(GfxPosX, GfxPosY, n[0], n[1]); },      // DrawTo
    [](const int32_t* n) { GfxScroll(n[0], n[1], n[2], n[3], n[4], n[5]); },  // Scroll
};
static_assert(std::size(Draws) == size_t(DleDraw::Count), "one drawing function per DleDraw entry");

void GfxDraw(DleDraw draw, const int32_t* n) {
  if (size_t(draw) < std::size(Draws)) Draws[size_t(draw)](n);
}

void ResizeGfxLayer() {
  if (Painter.isActive()) Painter.end();
  if (TextLayer.width() > 0 && TextLayer.height() > 0) {
    NewStore(TextLayer.width(), TextLayer.height());
  } else {
    Store.reset();
    GfxLayer = QImage(TextLayer.size(), QImage::Format_RGB32);
  }
  SetGfxSize(GfxLayer.width(), GfxLayer.height());
}

void ResetGfxPixels() {
  if (Painter.isActive()) Painter.end();
  Store.reset();  // the layer's view keeps it while it lives; the next resize makes a new one
  ViewAt = 0;
}

}  // namespace pixels
