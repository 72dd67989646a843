// Bold in the fonts Qt does not embolden (the built-in faces and the
// program's own "Terminal"): the glyph overstruck one pixel to the right,
// ink only, inside its cell, on both drawing paths; manual fonts keep the
// bold face of the font.
#include "TextLayerTestSupport.h"
#include "screen/FontFaces.h"
#include "screen/TextPixels.h"
#include "services/Commands.h"

#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace screentest;

// Entries whose bold is the overstrike; 8..10 only with the program's own
// "Terminal" (a system "Terminal" is left to Qt).
std::vector<int> OverstruckEntries() {
  std::vector<int> entries{1, 2, 3, 4, 5, 6, 7};
  if (OwnTerminalFace)
    for (int n = 8; n <= 10; ++n) entries.push_back(n);
  return entries;
}

void Choose(int entry, bool naive) {
  StartUp();
  SelectBuiltinFont(entry);
  RebuildScreen();
  NaiveDrawing = naive;
}

// One cell's ink: true where the pixel has the text colour. Any pixel that is
// neither text nor fill colour is a failure (the bitmap faces are drawn
// without antialiasing).
using Mask = std::vector<bool>;

Mask InkOf(const QImage& img, int col, int row, QRgb text, QRgb fill) {
  Mask m(size_t(CellWidth) * CellHeight);
  for (int y = 0; y < CellHeight; ++y)
    for (int x = 0; x < CellWidth; ++x) {
      const QRgb p = img.pixel((col - 1) * CellWidth + x, (row - 1) * CellHeight + y) & 0xFFFFFF;
      EXPECT_TRUE(p == (text & 0xFFFFFF) || p == (fill & 0xFFFFFF))
          << "cell (" << col << "," << row << ") pixel (" << x << "," << y << ") is " << std::hex << p;
      m[size_t(y) * CellWidth + x] = p == (text & 0xFFFFFF);
    }
  return m;
}

QRect CellRect(int col, int row) { return QRect((col - 1) * CellWidth, (row - 1) * CellHeight, CellWidth, CellHeight); }

// plain OR plain moved one pixel right, what falls off the cell dropped.
Mask Overstruck(const Mask& base, const Mask& glyph) {
  Mask m = base;
  for (int y = 0; y < CellHeight; ++y)
    for (int x = 1; x < CellWidth; ++x)
      if (glyph[size_t(y) * CellWidth + x - 1]) m[size_t(y) * CellWidth + x] = true;
  return m;
}

std::string Drawing(const Mask& m) {
  std::string s;
  for (int y = 0; y < CellHeight; ++y) {
    for (int x = 0; x < CellWidth; ++x) s += m[size_t(y) * CellWidth + x] ? '#' : '.';
    s += '\n';
  }
  return s;
}

struct Attrs {
  uint8_t style;
  bool reverse, dim;
};

// The text and fill colours PutCell picks with DimOption 0 (the start-up
// choice), CurFg 3 and CurBg 1.
QRgb TextOf(const Attrs& a) { return a.reverse ? Rgb(1) : Rgb(a.dim ? 3 : 11); }
QRgb FillOf(const Attrs& a) { return a.reverse ? Rgb(a.dim ? 3 : 11) : Rgb(1); }

// All 256 glyphs with these attributes in every second cell of a screen
// erased in colour 4, so that ink leaving a cell lands on cells nothing else
// draws. Glyph b sits in column 1 + 2 * (b % 40), row 1 + b / 40.
QImage Sheet(const Attrs& a) {
  CurBg = 4;
  EraseCells(1, 1, 80, 24);
  CurFg = 3;
  CurBg = 1;
  CurStyle = a.style;
  CurReverse = a.reverse;
  CurDim = a.dim;
  for (int b = 0; b < 256; ++b) PutCell(1 + 2 * (b % 40), 1 + b / 40, uint8_t(b));
  CurStyle = 0;
  CurReverse = false;
  CurDim = false;
  return Picture();
}

TEST(Bold, DiffersFromPlainInEveryOverstruckFont) {
  for (int entry : OverstruckEntries())
    for (bool naive : {false, true}) {
      SCOPED_TRACE("entry " + std::to_string(entry) + (naive ? ", naive path" : ", fast path"));
      Choose(entry, naive);
      GotoCell(1, 1);
      for (char c : std::string("HELLO")) PutChar(uint8_t(c));
      CurStyle = StyleBold;
      GotoCell(1, 2);
      for (char c : std::string("HELLO")) PutChar(uint8_t(c));
      const QImage img = Picture();
      for (int col = 1; col <= 5; ++col)
        EXPECT_NE(InkOf(img, col, 1, Rgb(15), Rgb(0)), InkOf(img, col, 2, Rgb(15), Rgb(0))) << "column " << col;
    }
}

// Every glyph, in the style combinations with their colours: bold is the
// same attributes without bold, with the glyph (never its underline) struck
// again one pixel to the right; the cells around gain nothing.
TEST(Bold, IsThePlainGlyphOverstruckOnePixelRightInsideItsCell) {
  const Attrs cases[] = {
      {StyleBold, false, false},
      {StyleBold | StyleUnderline, false, false},
      {StyleBold, true, false},
      {StyleBold | StyleUnderline, true, true},
  };
  for (int entry : OverstruckEntries())
    for (bool naive : {false, true}) {
      SCOPED_TRACE("entry " + std::to_string(entry) + (naive ? ", naive path" : ", fast path"));
      Choose(entry, naive);
      for (const Attrs& a : cases) {
        SCOPED_TRACE("style " + std::to_string(a.style) + (a.reverse ? " reverse" : "") + (a.dim ? " dim" : ""));
        const Attrs withoutBold{uint8_t(a.style & ~StyleBold), a.reverse, a.dim};
        const Attrs glyphOnly{0, a.reverse, a.dim};
        const QImage bold = Sheet(a), base = Sheet(withoutBold), glyph = Sheet(glyphOnly);
        const QRgb text = TextOf(a), fill = FillOf(a);
        int inked = 0, failures = 0;
        for (int b = 0; b < 256 && failures < 3; ++b) {
          const int col = 1 + 2 * (b % 40), row = 1 + b / 40;
          const Mask want = Overstruck(InkOf(base, col, row, text, fill), InkOf(glyph, col, row, text, fill));
          const Mask got = InkOf(bold, col, row, text, fill);
          inked += want != InkOf(base, col, row, text, fill);
          if (got != want) {
            ++failures;
            ADD_FAILURE() << "glyph " << b << "\nwant\n" << Drawing(want) << "got\n" << Drawing(got);
          }
        }
        EXPECT_GT(inked, 150) << "the overstrike should change most glyphs";
        // The gaps between the glyphs hold what the glyphs without bold left.
        for (int row = 1; row <= 7; ++row)
          for (int col = 2; col <= 80; col += 2)
            EXPECT_EQ(bold.copy(CellRect(col, row)), base.copy(CellRect(col, row)))
                << "cell (" << col << "," << row << ")";
      }
    }
}

// A manual font draws bold with the font's bold face, as Qt draws it: each
// cell filled, the glyph centred on it.
TEST(Bold, ManualFontUsesTheBoldFace) {
  const QString text = "HELLO";
  for (bool naive : {false, true}) {
    SCOPED_TRACE(naive ? "naive path" : "fast path");
    StartUp();
    ScreenFont = WithScreenFontOptions(QFont("DejaVu Sans Mono", 11));
    ScreenCharset = AnsiCharset;
    ManualCellWidth = true;
    FontIndex = 0;
    CellWidth = 14;
    CellHeight = QFontMetrics(ScreenFont).height();
    ResizeTextLayer();
    EraseCells(1, 1, 80, 24);
    NaiveDrawing = naive;
    CurStyle = StyleBold;
    for (QChar c : text) PutChar(uint8_t(c.unicode()));
    const QImage got = Picture().copy(0, 0, text.size() * CellWidth, CellHeight);

    QImage want(got.size(), QImage::Format_RGB32);
    want.setDotsPerMeterX(TextLayer.dotsPerMeterX());
    want.setDotsPerMeterY(TextLayer.dotsPerMeterY());
    want.fill(Rgb(0));
    QFont bold = ScreenFont;
    bold.setBold(true);
    QPainter p(&want);
    p.setFont(bold);
    p.setPen(QColor::fromRgb(Rgb(15)));
    const QFontMetrics fm = p.fontMetrics();
    for (int i = 0; i < text.size(); ++i)
      p.drawText(i * CellWidth + (CellWidth - fm.horizontalAdvance(text[i])) / 2, fm.ascent(), QString(text[i]));
    p.end();
    EXPECT_TRUE(got == want) << "the bold face, centred";
  }
}

}  // namespace
