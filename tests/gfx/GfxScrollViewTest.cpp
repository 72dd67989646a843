// Scrolling the whole layer moves a view over a larger store instead of the
// pixels. Long runs of such scrolls, past the points where the view has to
// be moved back into its store, mixed with drawing, resizes, resets and
// copies held by others, must leave exactly the pixels of the plain steps.
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "screen/TextLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

constexpr uint32_t BlackPx = 0xFF000000;

// The whole layer shifted by (dx, dy), the uncovered pixels black.
QImage Shifted(const QImage& from, int dx, int dy) {
  QImage out(from.size(), QImage::Format_RGB32);
  out.fill(BlackPx);
  const int w = from.width(), h = from.height(), cols = w - std::abs(dx);
  if (cols <= 0 || std::abs(dy) >= h) return out;
  for (int y = std::max(dy, 0); y < h + std::min(dy, 0); ++y)
    std::memcpy(reinterpret_cast<uint32_t*>(out.scanLine(y)) + std::max(dx, 0),
                reinterpret_cast<const uint32_t*>(from.constScanLine(y - dy)) + std::max(-dx, 0), size_t(cols) * 4);
  return out;
}

// Runs a primitive on a plain image instead of the layer: the pixels every
// primitive but the whole-layer scroll leaves on an ordinary image.
void OnPlain(QImage& plain, const std::function<void()>& draw) {
  const int posX = GfxPosX, posY = GfxPosY;
  std::swap(GfxLayer, plain);
  draw();
  std::swap(GfxLayer, plain);
  GfxPosX = posX;
  GfxPosY = posY;
}

struct Rng {
  uint32_t seed;
  int between(int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
  }
};

TEST(GfxScrollViewTest, WholeLayerScrollsMixedWithDrawingMatchThePlainSteps) {
  struct Case {
    const char* name;
    int dx0, dx1, dy0, dy1;  // shifts drawn from these ranges
    int scrolls;
  } cases[] = {
      {"the mixed corpus's drift up", -4, 4, -8, 0, 400},
      {"down", -1, 1, 1, 9, 300},
      {"steadily left", -7, -5, 0, 0, 200},
      {"steadily right and up", 5, 7, -3, -1, 200},
      {"large jumps every way", -600, 600, -300, 300, 120},
      {"one pixel at a time", -1, 1, -1, 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartSession();
    QImage plain(GfxLayer.size(), QImage::Format_RGB32);
    plain.fill(BlackPx);
    Rng rnd{uint32_t(c.scrolls * 31 + c.dx0)};
    QImage held, heldPixels;
    for (int i = 0; i < c.scrolls; ++i) {
      const int w = GfxWidth, h = GfxHeight;
      const int dx = rnd.between(c.dx0, c.dx1), dy = rnd.between(c.dy0, c.dy1);
      GfxScroll(0, 0, w - 1, h - 1, dx, dy);
      if (dx || dy) plain = Shifted(plain, dx, dy);
      std::function<void()> draw;
      const int x1 = rnd.between(-20, w + 20), y1 = rnd.between(-20, h + 20);
      const int x2 = rnd.between(-20, w + 20), y2 = rnd.between(-20, h + 20);
      switch (rnd.between(0, 9)) {
        case 0: draw = [=] { GfxInk(x1 & 255, y1 & 255, 200, 1 + (x2 & 3)); }; break;
        case 1: draw = [=] { GfxLine(x1, y1, x2, y2); }; break;
        case 2: draw = [=] { GfxPlot(x1, y1); }; break;
        case 3: draw = [=] { GfxArc(x1, y1, x1 + (x2 & 127), y1 + (y2 & 127), x2 % 360, y2 % 360); }; break;
        case 4: draw = [=] { GfxFill(x1, y1); }; break;
        case 5: draw = [=] { GfxClearRect(x1, y1, x1 + (x2 & 63), y1 + (y2 & 63)); }; break;
        case 6: draw = [=] { GfxScroll(x1, y1, x2, y2, (x2 & 15) - 8, (y2 & 15) - 8); }; break;
        case 7: draw = [=] { GfxMoveTo(x1, y1), GfxDrawTo(x2, y2); }; break;
        default: break;  // scrolls back to back
      }
      if (draw) {
        draw();
        OnPlain(plain, draw);
      }
      if (i == c.scrolls / 3) {
        // Someone keeps a copy of the layer: later scrolls leave it alone.
        held = GfxLayer;
        heldPixels = GfxLayer.copy();
      }
      if (i == c.scrolls / 2) {
        ResizeGfxLayer();
        plain.fill(BlackPx);
      }
      if (i == 2 * c.scrolls / 3) {
        StartSession();
        plain.fill(BlackPx);
      }
      ASSERT_EQ(GfxLayer, plain) << "after scroll " << i << " by " << dx << ", " << dy;
    }
    EXPECT_TRUE(held == heldPixels) << "a copy taken before keeps its pixels";
    // What the window paints and the screen picture read the layer as it is.
    const QImage& overlay = GfxOverlayImage();
    int differ = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x) {
        const uint32_t rgb = plain.pixel(x, y) & 0xFFFFFF;
        differ += overlay.pixel(x, y) != (rgb ? (BlackPx | rgb) : 0u);
      }
    EXPECT_EQ(differ, 0);
    GfxVisible = true;
    const QImage picture = ComposeScreen();
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        if (plain.pixel(x, y) & 0xFFFFFF) differ += picture.pixel(x, y) != plain.pixel(x, y);
    EXPECT_EQ(differ, 0);
  }
}

// A layer that was replaced or copied before a whole-layer scroll scrolls
// as it is, and the image it was taken from keeps its pixels.
TEST(GfxScrollViewTest, ReplacedOrSharedLayerScrollsWhatItHolds) {
  StartSession();
  const int w = GfxWidth, h = GfxHeight;
  QImage own(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) own.setPixel(x, y, qRgb(x & 255, y & 255, 77));
  const QImage ownPixels = own.copy();
  GfxLayer = own;  // shares own's pixels
  GfxScroll(0, 0, w - 1, h - 1, 3, -5);
  EXPECT_TRUE(own == ownPixels);
  EXPECT_EQ(GfxLayer, Shifted(ownPixels, 3, -5));
  const QImage held = GfxLayer, heldPixels = GfxLayer.copy();
  for (int i = 0; i < 100; ++i) GfxScroll(0, 0, w - 1, h - 1, -2, -6);
  EXPECT_TRUE(held == heldPixels);
  QImage want = heldPixels;
  for (int i = 0; i < 100; ++i) want = Shifted(want, -2, -6);
  EXPECT_EQ(GfxLayer, want);
  GfxPlot(1, 1);  // drawing after the scrolls lands on the layer as it is now
  EXPECT_EQ(GfxLayer.pixel(1, 1), GfxPenColor);
  ResizeGfxLayer();
}

}  // namespace

namespace {

// FNV-1a of the layer's colours, row by row: a drawing's fingerprint.
uint64_t LayerHash() {
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < GfxLayer.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(GfxLayer.constScanLine(y));
    for (int x = 0; x < GfxLayer.width(); ++x) {
      hash ^= row[x] & 0xFFFFFF;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// Arcs and wide lines are drawn faster than they used to be, with the same
// pixels: these are the fingerprints of the drawings as the plain steps
// made them, on the 720 x 384 layer of screen font 5.
TEST(GfxDrawingFingerprintTest, ArcsAndWideLinesDrawTheirReferencePixels) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    uint64_t hash;
  } cases[] = {
      {"thin arcs inside the layer",
       [] {
         for (int i = 0; i < 60; ++i)
           GfxArc(40 + i * 9, 30 + i * 4, 120 + i * 10, 90 + i * 5, i * 37 % 360, i * 91 % 360);
       },
       0xea5f26f94650a383ull},
      {"thin arcs across the edges, bearings beyond a turn",
       [] {
         for (int i = 0; i < 60; ++i)
           GfxArc(-90 + i * 13, -70 + i * 7, 60 + i * 15, 80 + i * 9, -1500 + i * 97, 2000 - i * 61);
       },
       0x7b08988589eda383ull},
      {"wide arcs",
       [] {
         for (int i = 0; i < 40; ++i) {
           GfxInk(i * 6, 255 - i * 6, 128, 2 + i % 4);
           GfxArc(-30 + i * 19, -20 + i * 11, 90 + i * 17, 120 + i * 8, i * 53 % 400, i * 29 % 380);
         }
       },
       0x8d8f57087314a403ull},
      {"wide lines, inside and across the edges",
       [] {
         for (int i = 0; i < 60; ++i) {
           GfxInk(255, i * 4, 0, 2 + i % 5);
           GfxLine(-50 + i * 13, 400 - i * 9, 700 - i * 11, -30 + i * 7);
         }
       },
       0x49d863ece5c93783ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.font = 5;
    StartSession(options);
    ASSERT_EQ(GfxLayer.size(), QSize(720, 384));
    c.draw();
    EXPECT_EQ(LayerHash(), c.hash) << std::hex << "0x" << LayerHash();
  }
}

}  // namespace
