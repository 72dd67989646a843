// One-pixel lines: which pixels LINE and DRAWTO paint. Along the major axis
// (x when |dx| >= |dy|) each column or row from one end to the other holds
// exactly one pixel, the one nearest the ideal segment; both ends are painted.
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;
using Wide = __int128;

// splitmix64: the same lines on every run.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int64_t between(int64_t lo, int64_t hi) { return lo + int64_t(next() % uint64_t(hi - lo + 1)); }
};

struct Line {
  int x1, y1, x2, y2;
  std::string text() const {
    return "LINE " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
           std::to_string(y2);
  }
};

class GfxLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    ASSERT_GE(GfxWidth, 320);
    ASSERT_GE(GfxHeight, 200);
  }
  // The lit pixels of the window of the layer at (x0, y0), relative to it.
  static Pixels litPixels(int x0 = 0, int y0 = 0, int w = GfxWidth, int h = GfxHeight) {
    Pixels out;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(GfxLayer.constScanLine(y0 + y)) + x0;
      for (int x = 0; x < w; ++x)
        if (row[x] & 0xFFFFFF) out.insert({x, y});
    }
    return out;
  }
  // The pixels of one line alone on the layer, seen through the window at
  // (x0, y0) of the layer's size.
  static Pixels drawn(const Line& l, int x0 = 0, int y0 = 0) {
    GfxLayer.fill(0xFF000000);
    GfxLine(l.x1, l.y1, l.x2, l.y2);
    return litPixels(x0, y0);
  }
};

// How far the pixel (x, y) lies from the ideal line through the two ends,
// measured along the minor axis, in units of 1 / (2 |d major|): at most
// |d major| is within half a pixel. Exact for any 32-bit coordinates.
Wide MinorError(const Line& l, int64_t x, int64_t y) {
  const int64_t dx = int64_t(l.x2) - l.x1, dy = int64_t(l.y2) - l.y1;
  const Wide e = std::llabs(dx) >= std::llabs(dy) ? 2 * (Wide(y - l.y1) * dx - Wide(x - l.x1) * dy)
                                                  : 2 * (Wide(x - l.x1) * dy - Wide(y - l.y1) * dx);
  return e < 0 ? -e : e;
}
int64_t MajorSpan(const Line& l) {
  return std::max(std::llabs(int64_t(l.x2) - l.x1), std::llabs(int64_t(l.y2) - l.y1));
}

TEST_F(GfxLineTest, HandCasesPaintTheNearestPixelsFromEndToEndEitherWay) {
  struct Case {
    const char* name;
    Line line;
    Pixels pixels;
  };
  const Case cases[] = {
      {"horizontal", {3, 5, 7, 5}, {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
      {"vertical", {4, 2, 4, 6}, {{4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}}},
      {"diagonal", {1, 1, 4, 4}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"anti-diagonal", {4, 1, 1, 4}, {{4, 1}, {3, 2}, {2, 3}, {1, 4}}},
      // Halfway between two rows (x = 2) the lower row is taken, from either end.
      {"shallow", {0, 0, 4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {"shallow rising", {0, 2, 4, 1}, {{0, 2}, {1, 2}, {2, 2}, {3, 1}, {4, 1}}},
      {"steep", {10, 10, 11, 14}, {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {11, 14}}},
      {"steep leaning left", {21, 10, 20, 13}, {{21, 10}, {21, 11}, {20, 12}, {20, 13}}},
      {"knight's move", {30, 30, 32, 31}, {{30, 30}, {31, 31}, {32, 31}}},
      {"single pixel", {5, 5, 5, 5}, {{5, 5}}},
      {"two pixels", {9, 9, 10, 9}, {{9, 9}, {10, 9}}},
      {"on the far corner",
       {GfxWidth - 1, GfxHeight - 1, GfxWidth - 3, GfxHeight - 2},
       {{GfxWidth - 1, GfxHeight - 1}, {GfxWidth - 2, GfxHeight - 1}, {GfxWidth - 3, GfxHeight - 2}}},
  };
  for (const Case& c : cases) {
    const Line& l = c.line;
    EXPECT_EQ(drawn(l), c.pixels) << c.name;
    EXPECT_EQ(drawn({l.x2, l.y2, l.x1, l.y1}), c.pixels) << c.name << " reversed";
  }
}

TEST_F(GfxLineTest, ALineRisingOneRowOverManyColumnsReachesBothEnds) {
  for (const Line& l : {Line{270, 51, 50, 50}, Line{50, 50, 270, 51}}) {
    const Pixels p = drawn(l);
    EXPECT_EQ(p.size(), 221u) << l.text();
    EXPECT_TRUE(p.count({270, 51})) << l.text();
    EXPECT_TRUE(p.count({50, 50})) << l.text();
    // The row changes halfway, at x = 160 where the ideal line is at y = 50.5.
    for (int x = 50; x <= 270; ++x) EXPECT_TRUE(p.count({x, x < 160 ? 50 : 51})) << l.text() << " x " << x;
  }
}

// Seeded random lines on the layer, checked against the rule itself rather
// than against another line algorithm.
TEST_F(GfxLineTest, RandomLinesStayWithinHalfAPixelAndOnePixelPerStep) {
  Random rnd{20261221};
  for (int i = 0; i < 300; ++i) {
    Line l;
    l.x1 = int(rnd.between(0, GfxWidth - 1));
    l.y1 = int(rnd.between(0, GfxHeight - 1));
    const int reach = i % 3 == 0 ? 12 : 1000;  // a third short, as host programs draw most
    l.x2 = int(std::clamp<int64_t>(l.x1 + rnd.between(-reach, reach), 0, GfxWidth - 1));
    l.y2 = int(std::clamp<int64_t>(l.y1 + rnd.between(-reach, reach), 0, GfxHeight - 1));
    const Pixels p = drawn(l);
    const bool xMajor = std::abs(l.x2 - l.x1) >= std::abs(l.y2 - l.y1);
    const int lo = xMajor ? std::min(l.x1, l.x2) : std::min(l.y1, l.y2);
    std::vector<int> perStep(size_t(MajorSpan(l) + 1), 0);
    for (const auto& [x, y] : p) {
      const int u = xMajor ? x : y;
      ASSERT_TRUE(u >= lo && u - lo < int(perStep.size())) << l.text() << " paints " << x << "," << y;
      ++perStep[size_t(u - lo)];
      EXPECT_LE(MinorError(l, x, y), MajorSpan(l)) << l.text() << " paints " << x << "," << y;
    }
    for (size_t k = 0; k < perStep.size(); ++k) EXPECT_EQ(perStep[k], 1) << l.text() << " at step " << k;
    EXPECT_TRUE(p.count({l.x1, l.y1})) << l.text() << ": start";
    EXPECT_TRUE(p.count({l.x2, l.y2})) << l.text() << ": end";
    EXPECT_EQ(drawn({l.x2, l.y2, l.x1, l.y1}), p) << l.text() << " reversed";
    if (HasFailure()) return;
  }
}

// Clipping to the layer must not move a single pixel: a line crossing the
// edges paints on the layer exactly what it paints on a layer three times
// the size, drawn there whole.
TEST_F(GfxLineTest, LinesCrossingTheEdgesPaintWhatTheUnclippedLinePaintsThere) {
  const int w = GfxWidth, h = GfxHeight;
  Random rnd{42};
  std::vector<Line> lines = {
      {-1, 10, w, 10},
      {10, -1, 10, h},
      {-5, -5, w + 4, h + 4},
      {w + 3, -2, -7, h + 1},
      {-w, h / 2, 2 * w - 1, h / 2 + 1},
      {-1, -1, -1, -1},
      {w, 0, w + 100, 3},
      {0, h, w - 1, 2 * h - 1},
      {-30, 5, 0, 4},
      {w - 1, h - 1, w + 40, h + 41},
      // Halfway between the edge pixel and the one beyond it, at x = w - 0.5
      // or y = -0.5 and the like: the half that rounds off the layer is not
      // painted, the one that rounds onto it is.
      {w - 1, 0, w, 4},
      {w - 1, 10, w + 1, 18},
      {0, h - 1, 4, h},
      {0, 20, -1, 24},
      {10, 0, 14, -1},
      {-3, 7, -1, 3},
  };
  for (int i = 0; i < 150; ++i)
    lines.push_back({int(rnd.between(-w, 2 * w - 1)), int(rnd.between(-h, 2 * h - 1)), int(rnd.between(-w, 2 * w - 1)),
                     int(rnd.between(-h, 2 * h - 1))});
  std::vector<Pixels> onLayer;
  for (const Line& l : lines) onLayer.push_back(drawn(l));
  GfxLayer = QImage(3 * w, 3 * h, QImage::Format_RGB32);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    EXPECT_EQ(onLayer[i], drawn({l.x1 + w, l.y1 + h, l.x2 + w, l.y2 + h}, w, h)) << l.text();
  }
  ResizeGfxLayer();
}

// Ends anywhere in the 32-bit range, the line through a point of the layer:
// what shows is still the nearest pixel per step, reached without stepping
// through the billions of pixels off the layer.
TEST_F(GfxLineTest, LinesWithFarEndsPaintTheNearestPixelsOnTheLayer) {
  Random rnd{7};
  for (int i = 0; i < 200; ++i) {
    // The point on the layer is the middle of the line.
    const int64_t px = rnd.between(0, GfxWidth - 1), py = rnd.between(0, GfxHeight - 1);
    const int64_t far = i % 2 ? 1000000000 : 100000;
    const int64_t qx = rnd.between(-far, far), qy = rnd.between(-far, far);
    const Line l{int(px + qx), int(py + qy), int(px - qx), int(py - qy)};
    const Pixels p = drawn(l);
    const bool xMajor = std::llabs(qx) >= std::llabs(qy);
    const int64_t span = MajorSpan(l);
    std::vector<int> perStep(size_t(xMajor ? GfxWidth : GfxHeight), 0);
    for (const auto& [x, y] : p) {
      ++perStep[size_t(xMajor ? x : y)];
      EXPECT_LE(MinorError(l, x, y), span) << l.text() << " paints " << x << "," << y;
    }
    // Wherever the ideal line runs over the layer it has exactly one pixel
    // per step, elsewhere at most one; the point in the middle is one.
    const int64_t du = xMajor ? int64_t(l.x2) - l.x1 : int64_t(l.y2) - l.y1;
    const int64_t dv = xMajor ? int64_t(l.y2) - l.y1 : int64_t(l.x2) - l.x1;
    const int64_t u0 = xMajor ? l.x1 : l.y1, v0 = xMajor ? l.y1 : l.x1;
    const int64_t minorSize = xMajor ? GfxHeight : GfxWidth;
    for (int64_t u = 0; u < int64_t(perStep.size()); ++u) {
      // The ideal minor coordinate at u is num / den.
      Wide num = Wide(v0) * du + Wide(u - u0) * dv, den = du;
      if (den < 0) num = -num, den = -den;
      const bool onSegment = u >= std::min(u0, u0 + du) && u <= std::max(u0, u0 + du);
      if (onSegment && num >= 0 && num <= Wide(minorSize - 1) * den)
        EXPECT_EQ(perStep[size_t(u)], 1) << l.text() << " at " << u;
      else EXPECT_LE(perStep[size_t(u)], 1) << l.text() << " at " << u;
    }
    EXPECT_TRUE(p.count({int(px), int(py)})) << l.text();
    EXPECT_EQ(drawn({l.x2, l.y2, l.x1, l.y1}), p) << l.text() << " reversed";
    if (HasFailure()) return;
  }
}

TEST_F(GfxLineTest, PaintsInTheInkColourAndBlackInkErasesTheSamePixels) {
  const Line lines[] = {{3, 7, 290, 150}, {300, 10, 12, 11}, {50, 190, 60, 2}};
  for (const Line& l : lines) {
    GfxInk(255, 0, 0, 1);
    const Pixels red = drawn(l);
    for (int width : {0, 1}) {
      GfxInk(10, 200, 30, width);
      EXPECT_EQ(drawn(l), red) << l.text() << " width " << width;
      for (const auto& [x, y] : red) ASSERT_EQ(GfxLayer.pixel(x, y), qRgb(10, 200, 30)) << l.text();
    }
    GfxLayer.fill(0xFFFFFFFF);
    GfxInk(0, 0, 0, 1);
    GfxLine(l.x1, l.y1, l.x2, l.y2);
    Pixels erased;
    for (int y = 0; y < GfxHeight; ++y)
      for (int x = 0; x < GfxWidth; ++x)
        if (GfxLayer.pixel(x, y) != 0xFFFFFFFF) {
          EXPECT_EQ(GfxLayer.pixel(x, y), 0xFF000000u);
          erased.insert({x, y});
        }
    EXPECT_EQ(erased, red) << l.text();
  }
}

}  // namespace
