// The built-in faces drawn from their BDF bitmaps: the same pixels and
// glyph shapes as drawText gives for every entry, byte and style, no font
// registered on the way, and a reader that survives malformed files.
#include "TextLayerTestSupport.h"
#include "screen/BdfFace.h"
#include "screen/CellCanvas.h"
#include "screen/FontFaces.h"
#include "screen/GlyphAtlas.h"
#include "screen/TextPixels.h"
#include "services/Commands.h"

#include <QByteArray>
#include <QFile>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace screentest;

std::vector<int> BitmapEntries() {
  std::vector<int> entries{1, 2, 3, 4, 5, 6, 7};
  RegisterFonts();  // OwnTerminalFace is known once registered
#ifndef Q_OS_WIN
  // drawText judges the "Terminal" entries only where Qt keeps its three
  // sizes apart: on Windows its font database gives all three the 10 x 18
  // strike, while the bitmaps draw each entry's own.
  if (OwnTerminalFace)
    for (int n = 8; n <= 10; ++n) entries.push_back(n);
#endif
  return entries;
}

// One glyph drawn into the middle of a 3 x 3 cell area on a prior colour,
// and what the atlas says of it, for one drawing path.
struct Drawn {
  std::vector<QImage> pictures;
  GlyphShape shape;
  std::vector<uint32_t> cell;  // AtlasCell's pixels when the shape is exact
};

constexpr QRgb Priors[2] = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
constexpr QRgb Texts[2] = {qRgb(255, 255, 255), qRgb(170, 0, 0)};
constexpr QRgb Fills[2] = {qRgb(0, 0, 170), qRgb(0, 0, 0)};

Drawn DrawAll(uint8_t ch, uint8_t style) {
  Drawn d;
  const int cw = AtlasCellWidth(), chh = AtlasCellHeight();
  for (QRgb prior : Priors)
    for (int c = 0; c < 2; ++c) {
      QImage img(3 * cw, 3 * chh, QImage::Format_RGB32);
      img.setDotsPerMeterX(TextLayer.dotsPerMeterX());
      img.setDotsPerMeterY(TextLayer.dotsPerMeterY());
      img.fill(prior);
      DrawCellText(img, cw, chh, ch, style, Texts[c], Fills[c]);
      d.pictures.push_back(img);
    }
  d.shape = AtlasShape(ch, style);
  if (d.shape.exact) {
    const uint32_t* px = AtlasCell(ch, style, Texts[0], Fills[0]);
    d.cell.assign(px, px + size_t(cw) * chh);
  }
  return d;
}

std::string ShapeText(const GlyphShape& s) {
  return std::string(s.exact ? "exact" : "inexact") + (s.unbounded ? " unbounded " : " ") +
         std::to_string(s.touched.x()) + "," + std::to_string(s.touched.y()) + " " + std::to_string(s.touched.width()) +
         "x" + std::to_string(s.touched.height());
}

// The judge: for each built-in entry, all 256 bytes in plain, bold,
// underline and both, the bitmap path against drawText.
TEST(BitmapGlyphs, EveryEntryByteAndStyleAsDrawTextDrawsIt) {
  for (int entry : BitmapEntries()) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    StartUp();
    SelectBuiltinFont(entry);
    RebuildScreen();
    ASSERT_TRUE(AtlasFromBitmap());
    std::vector<Drawn> bitmap;
    for (int style = 0; style < 4; ++style)
      for (int b = 0; b < 256; ++b) bitmap.push_back(DrawAll(uint8_t(b), uint8_t(style)));
    AtlasDrawTextReference = true;
    AtlasRebind();
    ASSERT_FALSE(AtlasFromBitmap());
    int failures = 0;
    for (int style = 0; style < 4 && failures < 5; ++style)
      for (int b = 0; b < 256 && failures < 5; ++b) {
        const Drawn want = DrawAll(uint8_t(b), uint8_t(style));
        const Drawn& got = bitmap[size_t(style) * 256 + b];
        const std::string where = "byte " + std::to_string(b) + " style " + std::to_string(style);
        bool same = ShapeText(got.shape) == ShapeText(want.shape) && got.cell == want.cell;
        for (size_t k = 0; k < want.pictures.size(); ++k) same = same && got.pictures[k] == want.pictures[k];
        EXPECT_EQ(ShapeText(got.shape), ShapeText(want.shape)) << where;
        EXPECT_TRUE(got.cell == want.cell) << where << ": atlas cell";
        for (size_t k = 0; k < want.pictures.size(); ++k)
          EXPECT_TRUE(got.pictures[k] == want.pictures[k]) << where << ": picture " << k;
        failures += !same;
      }
    AtlasDrawTextReference = false;
  }
}

// Starting with a built-in face, as the render tool does (an entry and no
// stored settings) or as the window does (the start-up choice, entry 8 on
// this machine's own "Terminal"), and drawing text in every style registers
// nothing; the font dialog's way (a manual font) registers.
TEST(BitmapGlyphs, StartingAndDrawingABuiltinFaceRegistersNoFont) {
  for (int font : {5, 0}) {
    SCOPED_TRACE("start font " + std::to_string(font));
    UnregisterFonts();
    SessionOptions o;
    o.font = font;
    StartSession(o);
    for (int style : {0, int(StyleBold), int(StyleUnderline), StyleBold | StyleUnderline}) {
      CurStyle = uint8_t(style);
      for (char c : std::string("Hello \xB0\xDB")) PutChar(uint8_t(c));
    }
    FlushTextLayer();
    EXPECT_TRUE(AtlasFromBitmap());
    for (int32_t id : FontHandles) EXPECT_EQ(id, -1);
    for (int32_t id : TerminalFontHandles) EXPECT_EQ(id, -1);
  }
  SelectBuiltinFont(5);
  EXPECT_EQ(CellWidth, 9);
  EXPECT_EQ(CellHeight, 16);
  ASSERT_TRUE(SelectManualFont(BuiltinFont(4), false, "12", false));
  EXPECT_GE(FontHandles[3], 0);
}

// The cells the built-in entries take from their tables are what their
// fonts measure once registered.
TEST(BitmapGlyphs, TableCellsAreTheMeasuredOnes) {
  StartUp();
  RegisterFonts();
  for (int entry : BitmapEntries()) {
#ifdef _WIN32
    if (entry >= 8) break;  // Qt on Windows measures the three "Terminal" cells alike (FontTest)
#endif
    SelectBuiltinFont(entry);
    const QFontMetrics fm(ScreenFont);
    EXPECT_EQ(fm.horizontalAdvance(QChar('_')), CellWidth) << entry;
    EXPECT_EQ(fm.height(), CellHeight) << entry;
  }
}

// A face whose lines are not the cell's (a hand-made cell height) keeps
// drawText, as does a screen font changed away from its entry's.
TEST(BitmapGlyphs, OtherFontsKeepDrawText) {
  StartUp();
  SelectBuiltinFont(4);
  RebuildScreen();
  EXPECT_TRUE(AtlasFromBitmap());
  ScreenFont = QFont("DejaVu Sans Mono", 12);
  ResizeTextLayer();
  EXPECT_FALSE(AtlasFromBitmap());
  SelectBuiltinFont(4);
  CellHeight += 1;
  ResizeTextLayer();
  EXPECT_FALSE(AtlasFromBitmap());
  SelectBuiltinFont(4);
  ASSERT_TRUE(SelectManualFont(BuiltinFont(4), false, "12", false));
  ResizeTextLayer();
  EXPECT_FALSE(AtlasFromBitmap());
}

TEST(BdfReader, ReadsTheBuiltinFaces) {
  for (const BuiltinFace& f : BuiltinFaces) {
    SCOPED_TRACE(f.resource);
    const BdfFace* face = ResourceBdf(f.resource);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->family, f.face);
    EXPECT_EQ(face->ascent, f.ascent);
    EXPECT_EQ(face->ascent + face->descent, f.cellHeight);
    EXPECT_EQ(face->glyphs.size(), 255u);
    for (char16_t cp : Cp437ToUnicode) {
      const BdfGlyph* g = face->Find(cp);
      ASSERT_NE(g, nullptr) << int(cp);
      EXPECT_EQ(g->advance, f.cellWidth);
    }
  }
  for (const TerminalCell& t : TerminalCells) {
    const BdfFace* face = ResourceBdf(t.resource);
    ASSERT_NE(face, nullptr) << t.resource;
    EXPECT_EQ(face->pixelSize, t.pixelSize);
    EXPECT_EQ(face->ascent + face->descent, t.cellHeight);
  }
  EXPECT_EQ(ResourceBdf(":/resources/no-such.bdf"), nullptr);
}

// A small face: 'A' as a 4 x 3 box one pixel up from the baseline, and a
// second glyph for 'A' that must not replace the first.
const char* const Small = R"(STARTFONT 2.1
FONT -x-Small
FONTBOUNDINGBOX 4 5 0 -1
STARTPROPERTIES 3
FAMILY_NAME "Small Face"
FONT_ASCENT 4
FONT_DESCENT 1
ENDPROPERTIES
CHARS 3
STARTCHAR A
ENCODING 65
DWIDTH 5 0
BBX 4 3 0 1
BITMAP
90
F0
6F
ENDCHAR
STARTCHAR unencoded
ENCODING -1
BBX 1 1 0 0
BITMAP
80
ENDCHAR
STARTCHAR A2
ENCODING 65
BBX 1 1 0 0
BITMAP
80
ENDCHAR
ENDFONT
)";

TEST(BdfReader, ReadsBoxesRowsAndProperties) {
  BdfFace face;
  QString error;
  ASSERT_TRUE(ParseBdf(QByteArray(Small), face, &error)) << error.toStdString();
  EXPECT_EQ(face.family, "Small Face");
  EXPECT_EQ(face.ascent, 4);
  EXPECT_EQ(face.descent, 1);
  ASSERT_EQ(face.glyphs.size(), 1u);  // the unencoded and the second 'A' dropped
  const BdfGlyph* a = face.Find('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->advance, 5);
  EXPECT_EQ(a->height, 3);
  EXPECT_EQ(a->yoff, 1);
  std::string rows;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) rows += face.Ink(*a, x, y) ? '#' : '.';
    rows += '|';
  }
  EXPECT_EQ(rows, "#..#|####|.##.|");  // the bits right of the box (6F's low nibble) are not ink
  EXPECT_EQ(face.Find('B'), nullptr);
}

// Malformed files: refused with a reason, never a crash or a read beyond
// the data (every cut of the small face included).
TEST(BdfReader, MalformedFilesAreRefused) {
  const std::string small(Small);
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string s = small;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"no STARTFONT", small.substr(small.find('\n') + 1)},
      {"truncated inside a bitmap", small.substr(0, small.find("F0\n") + 3)},
      {"missing ENDCHAR", with("6F\nENDCHAR\n", "6F\n")},
      {"too few rows", with("F0\n6F\n", "F0\n")},
      {"huge BBX", with("BBX 4 3 0 1", "BBX 100000 100000 0 1")},
      {"BBX past the bound", with("BBX 4 3 0 1", "BBX 257 3 0 1")},
      {"negative BBX", with("BBX 4 3 0 1", "BBX -4 3 0 1")},
      {"BBX number overflow", with("BBX 4 3 0 1", "BBX 4 99999999999999999999999 0 1")},
      {"BBX missing numbers", with("BBX 4 3 0 1", "BBX 4 3")},
      {"bad hex", with("F0\n", "FZ\n")},
      {"short row", with("F0\n", "F\n")},
      {"BITMAP before BBX", with("BBX 4 3 0 1\nBITMAP\n", "BITMAP\n")},
      {"no FONTBOUNDINGBOX", with("FONTBOUNDINGBOX 4 5 0 -1\n", "")},
      {"no ENDPROPERTIES", with("ENDPROPERTIES\n", "")},
      {"glyph field outside a glyph", with("CHARS 3\n", "CHARS 3\nBBX 1 1 0 0\n")},
      {"ascent out of bounds", with("FONT_ASCENT 4", "FONT_ASCENT 900000")},
      {"binary", std::string("STARTFONT\n") + std::string("\0\xff\x80\n", 4) + "STARTCHAR\n\xfe"},
  };
  for (const Case& c : cases) {
    BdfFace face;
    face.family = "kept";
    QString error;
    EXPECT_FALSE(ParseBdf(QByteArrayView(c.text.data(), qsizetype(c.text.size())), face, &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    EXPECT_EQ(face.family, "kept") << c.name << ": nothing read is kept";
  }
  for (size_t n = 0; n < small.size(); ++n) {
    // A copy of exactly n bytes, so that a read past the cut is a read
    // past the allocation.
    const std::vector<char> cut(small.begin(), small.begin() + ptrdiff_t(n));
    BdfFace face;
    ParseBdf(QByteArrayView(cut.data(), qsizetype(cut.size())), face);
    for (const BdfGlyph& g : face.glyphs)
      ASSERT_LE(size_t(g.bits) + size_t((g.width + 7) / 8) * g.height, face.bits.size()) << n;
  }
}

// A real face damaged at random places (bytes overwritten with digits,
// signs, hex letters, line ends and garbage): read or refused, and what is
// read stays inside its own bits.
TEST(BdfReader, RandomDamageIsReadOrRefused) {
  QFile file(BuiltinFaces[0].resource);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray face = file.readAll();
  const char alphabet[] = "0123456789-+ AFZ\n\r\x80\xff";
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 300; ++round) {
    std::vector<char> damaged(face.begin(), face.end());
    for (int k = 0; k < 8; ++k) damaged[next() % damaged.size()] = alphabet[next() % (sizeof alphabet - 1)];
    damaged.resize(damaged.size() - next() % 64);
    BdfFace parsed;
    if (!ParseBdf(QByteArrayView(damaged.data(), qsizetype(damaged.size())), parsed)) continue;
    for (const BdfGlyph& g : parsed.glyphs) {
      ASSERT_LE(g.width, BdfMaxGlyphBox);
      ASSERT_LE(size_t(g.bits) + size_t((g.width + 7) / 8) * g.height, parsed.bits.size()) << round;
    }
  }
}

}  // namespace
