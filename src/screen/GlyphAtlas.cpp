#include "screen/GlyphAtlas.h"

#include "screen/BdfFace.h"
#include "screen/FontFaces.h"
#include "screen/TextPixels.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Everything a glyph's pixels depend on besides character, colours and style.
struct FontState {
  QFont font;
  QString resolved;  // the face and size the font database gives for it
  bool manual = false;
  // Bold as a raster font's synthesized bold (the built-in faces and the
  // program's own "Terminal", which Qt does not embolden) instead of the
  // font's bold face.
  bool overstrike = false;
  int cellWidth = 0;
  int cellHeight = 0;
  int dotsPerMeterX = 0, dotsPerMeterY = 0;
  char16_t codepoint[256] = {};  // the character each byte shows as
  // A built-in face drawn from its bitmap: the face, each byte's glyph (null:
  // none, the cell stays blank), and the underline's rows below the baseline.
  const BdfFace* bdf = nullptr;
  const BdfGlyph* glyph[256] = {};
  int advance[256] = {};
  int underlineTop = 0, underlineRows = 0;
};

bool SameState(const FontState& a, const FontState& b) {
  return a.font == b.font && a.resolved == b.resolved && a.manual == b.manual && a.overstrike == b.overstrike &&
         a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight && a.dotsPerMeterX == b.dotsPerMeterX &&
         a.dotsPerMeterY == b.dotsPerMeterY && a.bdf == b.bdf &&
         std::memcmp(a.codepoint, b.codepoint, sizeof a.codepoint) == 0;
}

QFont StyledFont(const FontState& fs, uint8_t style) {
  QFont font = fs.font;
  font.setBold((style & StyleBold) && !fs.overstrike);
  font.setUnderline(style & StyleUnderline);
  return font;
}

// The font of the second stroke of an overstruck bold glyph, or none: the
// glyph alone, the underline stays as the first stroke drew it.
std::optional<QFont> OverstrikeFont(const FontState& fs, uint8_t style) {
  if (!fs.overstrike || !(style & StyleBold)) return std::nullopt;
  return StyledFont(fs, style & ~StyleUnderline);
}

// The drawing itself, on a painter already set to the styled font; shared by
// the one-cell path and batch measuring so that both give the same pixels.
void DrawOn(const FontState& fs, QPainter& p, const QFontMetrics& fm, const std::optional<QFont>& overstrike, int x,
            int y, uint8_t ch, QRgb text, QRgb fill) {
  const QString s(QChar(fs.codepoint[ch]));
  p.setPen(QColor::fromRgb(text));
  p.setBackground(QBrush(QColor::fromRgb(fill)));
  if (fs.manual) {
    p.fillRect(QRect(x, y, fs.cellWidth, fs.cellHeight), QColor::fromRgb(fill));
    x += (fs.cellWidth - fm.horizontalAdvance(s)) / 2;  // truncates toward zero: wide glyphs start left of the cell
  }
  p.drawText(QPoint(x, y + fm.ascent()), s);
  if (overstrike) {
    // Struck again one pixel to the right, ink only (the OR of the glyph
    // with itself shifted), and clipped to the cell so that the extra column
    // never reaches the neighbour. Overstrike fonts have no hand-set width,
    // so x is the cell's left edge.
    const QFont styled = p.font();
    p.setFont(*overstrike);
    p.setBackgroundMode(Qt::TransparentMode);
    p.setClipRect(QRect(x, y, fs.cellWidth, fs.cellHeight));
    p.drawText(QPoint(x + 1, y + fm.ascent()), s);
    p.setClipping(false);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setFont(styled);
  }
}

void BeginPainter(QPainter& p, const FontState& fs, uint8_t style) {
  p.setFont(StyledFont(fs, style));
  p.setBackgroundMode(Qt::OpaqueMode);
}

// What drawText does with a bitmap face, pixel for pixel, with the cell's
// top-left corner at (x, y): the opaque background one advance wide and
// ascent + descent high from the cell's top, the glyph's ink, the underline
// across the advance, then the overstruck bold's second ink one pixel to
// the right, clipped to the cell. Each run of pixels set goes to
// span(row, from, to, ink), in drawing order, clipped to [cx0, cx1) x
// [cy0, cy1). Drawing and measuring both read the glyph from here.
template <class Span>
void BitmapSpans(const FontState& fs, int x, int y, uint8_t ch, uint8_t style, int cx0, int cy0, int cx1, int cy1,
                 Span&& span) {
  const BdfFace& face = *fs.bdf;
  const auto rect = [&](int x0, int y0, int x1, int y1, bool ink) {  // [x0, x1) x [y0, y1)
    x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
    if (x0 < x1)
      for (int yy = y0; yy < y1; ++yy) span(yy, x0, x1, ink);
  };
  const int advance = fs.advance[ch];
  const int baseline = y + face.ascent;
  rect(x, y, x + advance, y + face.ascent + face.descent, false);
  const BdfGlyph* g = fs.glyph[ch];
  const auto strike = [&](int gx0, int sx0, int sy0, int sx1, int sy1) {
    if (!g) return;
    const int top = baseline - (g->yoff + g->height);
    sx0 = std::max(sx0, cx0), sy0 = std::max(sy0, cy0), sx1 = std::min(sx1, cx1), sy1 = std::min(sy1, cy1);
    for (int r = 0; r < g->height; ++r) {
      const int yy = top + r;
      if (yy < sy0 || yy >= sy1) continue;
      for (int c = 0; c < g->width; ++c) {
        const int xx = gx0 + g->xoff + c;
        if (xx >= sx0 && xx < sx1 && face.Ink(*g, c, r)) span(yy, xx, xx + 1, true);
      }
    }
  };
  strike(x, cx0, cy0, cx1, cy1);
  if (style & StyleUnderline)
    rect(x, baseline + fs.underlineTop, x + advance, baseline + fs.underlineTop + fs.underlineRows, true);
  if (style & StyleBold) strike(x + 1, x, y, x + fs.cellWidth, y + fs.cellHeight);
}

// The bitmap drawing, straight into an RGB32 image.
void DrawBitmap(const FontState& fs, QImage& image, int x, int y, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  const int bpl = int(image.bytesPerLine() / 4);
  uint32_t* px = reinterpret_cast<uint32_t*>(image.bits());
  const uint32_t ink = 0xFF000000u | text, paper = 0xFF000000u | fill;
  BitmapSpans(fs, x, y, ch, style, 0, 0, image.width(), image.height(), [&](int row, int from, int to, bool isInk) {
    std::fill(px + size_t(row) * bpl + from, px + size_t(row) * bpl + to, isInk ? ink : paper);
  });
}

void DrawWith(const FontState& fs, QImage& image, int x, int y, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  if (image.isNull()) return;
  if (fs.bdf) {
    if (image.depth() == 32) {
      DrawBitmap(fs, image, x, y, ch, style, text, fill);
    } else {
      QImage rgb = image.convertToFormat(QImage::Format_RGB32);
      DrawBitmap(fs, rgb, x, y, ch, style, text, fill);
      image = rgb.convertToFormat(image.format());
    }
    return;
  }
  QPainter p(&image);
  BeginPainter(p, fs, style);
  DrawOn(fs, p, p.fontMetrics(), OverstrikeFont(fs, style), x, y, ch, text, fill);
}

// Scratch images get the text layer's resolution so that point sizes turn
// into the same pixel sizes.
QImage Scratch(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  if (!TextLayer.isNull()) {
    img.setDotsPerMeterX(TextLayer.dotsPerMeterX());
    img.setDotsPerMeterY(TextLayer.dotsPerMeterY());
  }
  return img;
}

FontState Bound;

// Takes the bitmap of the bound built-in face when its lines are the cell's
// (a different strike or a system "Terminal" keeps drawText).
void BindBitmap(FontState& fs) {
  const char* resource = FontIndex >= 1 && FontIndex <= 7    ? BuiltinFaces[FontIndex - 1].resource
                         : FontIndex >= 8 && FontIndex <= 10 ? TerminalCells[FontIndex - 8].resource
                                                             : nullptr;
  const BdfFace* face = resource ? ResourceBdf(resource) : nullptr;
  if (!face || face->ascent + face->descent != fs.cellHeight || face->ascent < 0 || face->descent < 0) return;
  // A code point the face lacks shows its default character, as FreeType
  // gives it for a missing one; with none, a blank of the box's width.
  const BdfGlyph* fallback = face->defaultChar >= 0 ? face->Find(uint32_t(face->defaultChar)) : nullptr;
  for (int b = 0; b < 256; ++b) {
    const BdfGlyph* g = face->Find(fs.codepoint[b]);
    if (!g) g = fallback;
    fs.glyph[b] = g;
    fs.advance[b] = g ? g->advance : face->boxWidth;
    if (fs.advance[b] < 0 || fs.advance[b] > BdfMaxGlyphBox) return;
  }
  if (fs.advance[uint8_t('_')] != fs.cellWidth) return;
  // Qt's underline for a bitmap face (Qt 6.4's QFontEngineFT and
  // QPainter): thickness weight x pixel size / 7000 (2 from a score of
  // 1050 on, at least 1), offset (2 x thickness + 3) / 6 in 1/64 pixels;
  // the line's centre at the offset rounded up plus a half, kept inside the
  // descent, drawn aliased: the rows whose centres lie in (top, bottom].
  const int score = 400 * face->pixelSize;
  int thickness = score / 7000;
  if (thickness < 2 && score >= 1050) thickness = 2;
  thickness = std::max(thickness, 1);
  const double offset = double((thickness * 2 + 3) * 64 / 6) / 64.0;
  double centre = std::ceil(offset) + 0.5;
  if (offset <= face->descent) centre = std::min(centre, face->descent - 0.5);
  fs.underlineTop = int(std::floor(centre - thickness / 2.0 - 0.5)) + 1;
  fs.underlineRows = int(std::floor(centre + thickness / 2.0 - 0.5)) - fs.underlineTop + 1;
  fs.bdf = face;
}

GlyphShape Shapes[4][256];
std::bitset<256> ShapeKnown[4];
bool StyleMeasured[4];  // MeasureStyle has run for the bound font

// Finished cell pictures of one text colour, fill colour and style.
struct Slot {
  std::vector<uint32_t> px;  // 256 cells of cellWidth * cellHeight pixels
  std::bitset<256> have;
};
std::unordered_map<uint64_t, std::unique_ptr<Slot>> Slots;
size_t SlotBytes = 0;
constexpr size_t SlotBudget = size_t(48) << 20;  // then start again: colours in use refill it quickly
uint64_t LastKey = ~uint64_t(0);
Slot* LastSlot = nullptr;
QImage CellScratch;

// Measuring draws a glyph four times into a wide area around a cell, on
// black and on white, in white and in black. The cell is exact when its
// pixels agree between the two priors for each text colour and nothing
// outside it changed in any of the four.
struct MeasureArea {
  int mx = 0, my = 0, w = 0, h = 0;
};

MeasureArea AreaFor(uint8_t style) {
  const int cw = Bound.cellWidth, chh = Bound.cellHeight;
  if (Bound.bdf) {
    // The same room for a bitmap: its ink stays inside advance x line, but
    // for the bold's extra column and an underline below the cell.
    int widest = cw;
    for (int b = 0; b < 256; ++b) widest = std::max(widest, Bound.advance[b]);
    MeasureArea a;
    a.mx = widest + 4;
    a.my = std::max(chh, Bound.bdf->ascent + Bound.bdf->descent) / 2 + 4;
    a.w = cw + 2 * a.mx;
    a.h = chh + 2 * a.my;
    return a;
  }
  QImage probe = Scratch(1, 1);
  const QFontMetrics fm(StyledFont(Bound, style), &probe);
  int widest = std::max(fm.maxWidth(), cw);
  for (int b = 0; b < 256; ++b) widest = std::max(widest, fm.horizontalAdvance(QChar(Bound.codepoint[b])));
  // Room for a glyph as wide again as the widest advance on either side, and
  // half a line above and below; ink that reaches the edge of this counts
  // as reaching anywhere, which only costs speed, never exactness.
  MeasureArea a;
  a.mx = widest + 4;
  a.my = std::max(chh, fm.height()) / 2 + 4;
  a.w = cw + 2 * a.mx;
  a.h = chh + 2 * a.my;
  return a;
}

constexpr QRgb MeasureGrey = qRgb(128, 128, 128);
constexpr QRgb MeasurePrior[4] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)};
constexpr QRgb MeasureText[4] = {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 0)};

// Reads the shape of the glyph drawn at (ox, oy) of the four images. Most of
// the area is untouched, so whole runs are compared first and only a run
// that differs is looked at pixel by pixel.
GlyphShape ReadShape(const QImage (&img)[4], int ox, int oy, const MeasureArea& a) {
  GlyphShape shape;
  const int cw = Bound.cellWidth, chh = Bound.cellHeight;
  std::vector<QRgb> priorRow[4];
  for (int k = 0; k < 4; ++k) priorRow[k].assign(size_t(a.w), MeasurePrior[k]);
  bool exact = true;
  int x0 = a.mx, y0 = a.my, x1 = a.mx + cw - 1, y1 = a.my + chh - 1;
  // Pixels in [from, to) of row y outside the cell: any change there.
  auto scanOutside = [&](const QRgb* const(&row)[4], int y, int from, int to) {
    bool same = true;
    for (int k = 0; k < 4 && same; ++k)
      same = std::memcmp(row[k] + from, priorRow[k].data(), size_t(to - from) * sizeof(QRgb)) == 0;
    if (same) return;
    for (int x = from; x < to; ++x) {
      bool changed = false;
      for (int k = 0; k < 4; ++k) changed |= row[k][x] != MeasurePrior[k];
      if (!changed) continue;
      exact = false;
      if (x == 0 || y == 0 || x == a.w - 1 || y == a.h - 1) shape.unbounded = true;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  };
  for (int y = 0; y < a.h; ++y) {
    const QRgb* row[4];
    for (int k = 0; k < 4; ++k) row[k] = reinterpret_cast<const QRgb*>(img[k].constScanLine(oy + y)) + ox;
    if (y < a.my || y >= a.my + chh) {
      scanOutside(row, y, 0, a.w);
      continue;
    }
    const size_t cellBytes = size_t(cw) * sizeof(QRgb);
    if (std::memcmp(row[0] + a.mx, row[1] + a.mx, cellBytes) != 0 ||
        std::memcmp(row[2] + a.mx, row[3] + a.mx, cellBytes) != 0)
      exact = false;
    scanOutside(row, y, 0, a.mx);
    scanOutside(row, y, a.mx + cw, a.w);
  }
  shape.exact = exact;
  shape.touched = QRect(QPoint(x0 - a.mx, y0 - a.my), QPoint(x1 - a.mx, y1 - a.my));
  return shape;
}

// What ReadShape finds for a bitmap glyph, read from the pixels the drawing
// sets instead of from four drawn areas: every pixel set is a change (the
// measuring colours differ from both priors in one of the four), a cell
// pixel not set differs between the priors.
GlyphShape BitmapShape(uint8_t ch, uint8_t style, const MeasureArea& a) {
  const int cw = Bound.cellWidth, chh = Bound.cellHeight;
  std::vector<uint8_t> covered(size_t(cw) * chh, 0);
  GlyphShape shape;
  bool outside = false;
  // Outside the cell: ink right under it (by row of the cell below), or
  // anything else.
  std::vector<uint8_t> under(size_t(cw) * chh, 0);
  bool elsewhere = false;
  int x0 = a.mx, y0 = a.my, x1 = a.mx + cw - 1, y1 = a.my + chh - 1;
  BitmapSpans(Bound, a.mx, a.my, ch, style, 0, 0, a.w, a.h, [&](int row, int from, int to, bool ink) {
    for (int x = from; x < to; ++x) {
      if (x >= a.mx && x < a.mx + cw && row >= a.my && row < a.my + chh) {
        covered[size_t(row - a.my) * cw + (x - a.mx)] = 1;
        continue;
      }
      if (ink && x >= a.mx && x < a.mx + cw && row >= a.my + chh && row < a.my + 2 * chh)
        under[size_t(row - a.my - chh) * cw + (x - a.mx)] = 1;
      else elsewhere = true;
      outside = true;
      if (x == 0 || row == 0 || x == a.w - 1 || row == a.h - 1) shape.unbounded = true;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, row), y1 = std::max(y1, row);
    }
  });
  const bool full = std::find(covered.begin(), covered.end(), 0) == covered.end();
  shape.exact = !outside && full;
  shape.touched = QRect(QPoint(x0 - a.mx, y0 - a.my), QPoint(x1 - a.mx, y1 - a.my));
  if (outside && full && !elsewhere) {
    // Whole rows from the top of the cell below, nothing after them.
    int rows = 0;
    while (rows < chh &&
           std::all_of(under.begin() + rows * cw, under.begin() + (rows + 1) * cw, [](uint8_t u) { return u; }))
      ++rows;
    if (std::find(under.begin() + rows * cw, under.end(), 1) == under.end()) shape.below = rows;
  }
  return shape;
}

GlyphShape Measure(uint8_t ch, uint8_t style) {
  if (Bound.cellWidth <= 0 || Bound.cellHeight <= 0) return GlyphShape();
  const MeasureArea a = AreaFor(style);
  if (Bound.bdf) return BitmapShape(ch, style, a);
  QImage img[4];
  for (int k = 0; k < 4; ++k) {
    img[k] = Scratch(a.w, a.h);
    img[k].fill(MeasurePrior[k]);
    DrawWith(Bound, img[k], a.mx, a.my, ch, style, MeasureText[k], MeasureGrey);
  }
  return ReadShape(img, 0, 0, a);
}

// Measures all 256 glyphs of a style at once, each in its own area of four
// shared images, so that a font change pays for a few painters instead of a
// thousand and no received byte waits for measuring. A glyph whose drawing
// reaches the edge of its area could have disturbed its neighbours: then the
// style is measured glyph by glyph after all.
void MeasureStyle(uint8_t style) {
  if (Bound.cellWidth <= 0 || Bound.cellHeight <= 0) return;
  const MeasureArea a = AreaFor(style);
  if (Bound.bdf) {
    // No pixels needed: each glyph's own area is its shape's whole world.
    for (int b = 0; b < 256; ++b) Shapes[style][b] = BitmapShape(uint8_t(b), style, a);
    ShapeKnown[style].set();
    return;
  }
  constexpr int PerRow = 16;
  QImage img[4];
  for (int k = 0; k < 4; ++k) {
    img[k] = Scratch(a.w * PerRow, a.h * (256 / PerRow));
    if (img[k].isNull()) return;  // too large: measured one by one when needed
    img[k].fill(MeasurePrior[k]);
    QPainter p(&img[k]);
    BeginPainter(p, Bound, style);
    const QFontMetrics fm = p.fontMetrics();
    const std::optional<QFont> overstrike = OverstrikeFont(Bound, style);
    for (int b = 0; b < 256; ++b)
      DrawOn(Bound, p, fm, overstrike, (b % PerRow) * a.w + a.mx, (b / PerRow) * a.h + a.my, uint8_t(b), MeasureText[k],
             MeasureGrey);
  }
  GlyphShape shapes[256];
  for (int b = 0; b < 256; ++b) {
    shapes[b] = ReadShape(img, (b % PerRow) * a.w, (b / PerRow) * a.h, a);
    if (shapes[b].unbounded) return;
  }
  for (int b = 0; b < 256; ++b) Shapes[style][b] = shapes[b];
  ShapeKnown[style].set();
}

void DropCells() {
  Slots.clear();
  SlotBytes = 0;
  LastKey = ~uint64_t(0);
  LastSlot = nullptr;
}

}  // namespace

bool AtlasDrawTextReference = false;

void ResetGlyphAtlas() { AtlasDrawTextReference = false; }

bool AtlasFromBitmap() { return Bound.bdf != nullptr; }

void DrawCellText(QImage& image, int x, int y, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  DrawWith(Bound, image, x, y, ch, style, text, fill);
}

int AtlasCellWidth() { return Bound.cellWidth; }
int AtlasCellHeight() { return Bound.cellHeight; }

void AtlasRebind() {
  // No bitmap yet (a reset before start-up): nothing is drawn until the layer
  // is made, and binding then avoids measuring a font twice.
  if (TextLayer.isNull()) return;
  FontState next;
  next.font = ScreenFont;
  // A built-in cell chosen without its font (SelectBuiltinCell): the
  // entry's font.
  if (!ManualCellWidth && FontIndex >= 1 && FontIndex <= 7 && ScreenFont == QFont()) next.font = BuiltinFont(FontIndex);
  const QImage probe = Scratch(1, 1);
  next.manual = ManualCellWidth;
  next.overstrike = !ManualCellWidth &&
                    ((FontIndex >= 1 && FontIndex <= 7) || (FontIndex >= 8 && FontIndex <= 10 && OwnTerminalFace));
  next.cellWidth = CellWidth;
  next.cellHeight = CellHeight;
  next.dotsPerMeterX = probe.dotsPerMeterX();
  next.dotsPerMeterY = probe.dotsPerMeterY();
  for (int b = 0; b < 256; ++b) next.codepoint[b] = GlyphCodepoint(uint8_t(b));
  // A built-in face as its entry gives it is drawn from its bitmap; the font
  // database is needed only otherwise (a system font, a face changed by
  // hand, the drawText reference).
  if (next.overstrike && !AtlasDrawTextReference && next.font == BuiltinFont(FontIndex)) BindBitmap(next);
  if (!next.bdf) {
    if (next.overstrike) RegisterFonts();
    const QFontInfo info(next.font);
    next.resolved =
        QString("%1|%2|%3|%4").arg(info.family()).arg(info.styleName()).arg(info.pixelSize()).arg(info.weight());
  }
  // The same font again (a rebuild, a reset): what was measured and drawn
  // still holds.
  if (SameState(next, Bound)) return;
  Bound = next;
  for (auto& known : ShapeKnown) known.reset();
  for (bool& measured : StyleMeasured) measured = false;
  DropCells();
  CellScratch = QImage();
  // Plain text is on every screen: measured now, so that no received byte
  // waits for it. Bold and underlined glyphs are measured when the first
  // of their style is drawn; a screen without them never pays for them.
  StyleMeasured[0] = true;
  MeasureStyle(0);
}

const GlyphShape& AtlasShape(uint8_t ch, uint8_t style) {
  style &= 3;
  if (!StyleMeasured[style] && Bound.cellWidth > 0) {
    StyleMeasured[style] = true;
    MeasureStyle(style);
  }
  if (!ShapeKnown[style][ch]) {
    Shapes[style][ch] = Measure(ch, style);
    ShapeKnown[style][ch] = true;
  }
  return Shapes[style][ch];
}

const uint32_t* AtlasCell(uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  style &= 3;
  const int cw = Bound.cellWidth, chh = Bound.cellHeight;
  const size_t cellPixels = size_t(cw) * chh;
  const uint64_t key = (uint64_t(text & 0xFFFFFF) << 26) | (uint64_t(fill & 0xFFFFFF) << 2) | style;
  if (key != LastKey) {
    auto it = Slots.find(key);
    if (it == Slots.end()) {
      const size_t bytes = cellPixels * 256 * sizeof(uint32_t);
      if (SlotBytes + bytes > SlotBudget) DropCells();
      auto slot = std::make_unique<Slot>();
      slot->px.resize(cellPixels * 256);
      SlotBytes += bytes;
      it = Slots.emplace(key, std::move(slot)).first;
    }
    LastKey = key;
    LastSlot = it->second.get();
  }
  uint32_t* cell = LastSlot->px.data() + cellPixels * ch;
  if (!LastSlot->have[ch]) {
    if (CellScratch.width() != cw || CellScratch.height() != chh) CellScratch = Scratch(cw, chh);
    DrawWith(Bound, CellScratch, 0, 0, ch, style, text, fill);
    for (int y = 0; y < chh; ++y) std::memcpy(cell + size_t(y) * cw, CellScratch.constScanLine(y), size_t(cw) * 4);
    LastSlot->have[ch] = true;
  }
  return cell;
}
