#include "screen/GlyphAtlas.h"

#include "screen/Fonts.h"
#include "screen/TextLayer.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Everything a glyph's pixels depend on besides character, colours and style.
struct FontState {
  QFont font;
  QString resolved;  // the face and size the font database gives for it
  bool manual = false;
  int cellWidth = 0;
  int cellHeight = 0;
  int dotsPerMeterX = 0, dotsPerMeterY = 0;
  char16_t codepoint[256] = {};  // the character each byte shows as
};

bool SameState(const FontState& a, const FontState& b) {
  return a.font == b.font && a.resolved == b.resolved && a.manual == b.manual && a.cellWidth == b.cellWidth &&
         a.cellHeight == b.cellHeight && a.dotsPerMeterX == b.dotsPerMeterX && a.dotsPerMeterY == b.dotsPerMeterY &&
         std::memcmp(a.codepoint, b.codepoint, sizeof a.codepoint) == 0;
}

void DrawWith(const FontState& fs, QImage& image, int x, int y, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  if (image.isNull()) return;
  QFont font = fs.font;
  font.setBold(style & StyleBold);
  font.setUnderline(style & StyleUnderline);
  const QString s(QChar(fs.codepoint[ch]));
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor::fromRgb(text));
  p.setBackground(QBrush(QColor::fromRgb(fill)));
  p.setBackgroundMode(Qt::OpaqueMode);
  const QFontMetrics fm = p.fontMetrics();
  if (fs.manual) {
    p.fillRect(QRect(x, y, fs.cellWidth, fs.cellHeight), QColor::fromRgb(fill));
    x += (fs.cellWidth - fm.horizontalAdvance(s)) / 2;  // truncates toward zero: wide glyphs start left of the cell
  }
  p.drawText(QPoint(x, y + fm.ascent()), s);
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

GlyphShape Shapes[4][256];
std::bitset<256> ShapeKnown[4];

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

// Measures one glyph: drawn four times into a wide area around a cell, on
// black and on white, in white and in black. The cell is exact when its
// pixels agree between the two priors for each text colour and nothing
// outside it changed in any of the four.
GlyphShape Measure(uint8_t ch, uint8_t style) {
  GlyphShape shape;
  const int cw = Bound.cellWidth, chh = Bound.cellHeight;
  if (cw <= 0 || chh <= 0) return shape;
  QFont font = Bound.font;
  font.setBold(style & StyleBold);
  font.setUnderline(style & StyleUnderline);
  QImage probe = Scratch(1, 1);
  const QFontMetrics fm(font, &probe);
  const int mx = 2 * std::max({fm.maxWidth(), cw, fm.horizontalAdvance(QChar(Bound.codepoint[ch]))}) + cw + 8;
  const int my = 2 * std::max(chh, fm.height()) + 8;
  const int w = cw + 2 * mx, h = chh + 2 * my;
  const QRgb grey = qRgb(128, 128, 128), black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
  const QRgb prior[4] = {black, white, black, white};
  const QRgb text[4] = {white, white, black, black};
  QImage img[4];
  for (int k = 0; k < 4; ++k) {
    img[k] = Scratch(w, h);
    img[k].fill(prior[k]);
    DrawWith(Bound, img[k], mx, my, ch, style, text[k], grey);
  }
  const QRect cell(mx, my, cw, chh);
  bool exact = true;
  int x0 = mx, y0 = my, x1 = mx + cw - 1, y1 = my + chh - 1;
  for (int y = 0; y < h; ++y) {
    const QRgb* row[4];
    for (int k = 0; k < 4; ++k) row[k] = reinterpret_cast<const QRgb*>(img[k].constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (cell.contains(x, y)) {
        if (row[0][x] != row[1][x] || row[2][x] != row[3][x]) exact = false;
        continue;
      }
      bool changed = false;
      for (int k = 0; k < 4; ++k) changed |= row[k][x] != prior[k];
      if (!changed) continue;
      exact = false;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) shape.unbounded = true;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  shape.exact = exact;
  shape.touched = QRect(QPoint(x0 - mx, y0 - my), QPoint(x1 - mx, y1 - my));
  return shape;
}

void DropCells() {
  Slots.clear();
  SlotBytes = 0;
  LastKey = ~uint64_t(0);
  LastSlot = nullptr;
}

}  // namespace

void DrawCellText(QImage& image, int x, int y, uint8_t ch, uint8_t style, QRgb text, QRgb fill) {
  DrawWith(Bound, image, x, y, ch, style, text, fill);
}

int AtlasCellWidth() { return Bound.cellWidth; }
int AtlasCellHeight() { return Bound.cellHeight; }

void AtlasRebind() {
  FontState next;
  next.font = ScreenFont;
  const QImage probe = Scratch(1, 1);
  const QFontInfo info(ScreenFont);
  next.resolved = QString("%1|%2|%3|%4").arg(info.family()).arg(info.styleName()).arg(info.pixelSize()).arg(info.weight());
  next.manual = ManualCellWidth;
  next.cellWidth = CellWidth;
  next.cellHeight = CellHeight;
  next.dotsPerMeterX = probe.dotsPerMeterX();
  next.dotsPerMeterY = probe.dotsPerMeterY();
  for (int b = 0; b < 256; ++b) next.codepoint[b] = GlyphCodepoint(uint8_t(b));
  // The same font again (a rebuild, a reset): what was measured and drawn
  // still holds.
  if (SameState(next, Bound)) return;
  Bound = next;
  for (auto& known : ShapeKnown) known.reset();
  DropCells();
  CellScratch = QImage();
}

const GlyphShape& AtlasShape(uint8_t ch, uint8_t style) {
  style &= 3;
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
