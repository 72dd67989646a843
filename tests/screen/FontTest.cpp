// Screen fonts: the built-in faces and their glyphs, the start-up choice,
// the manual width rules, the stored "FontInfo" and rebuilding the screen.
#include "app/Settings.h"
#include "app/StartUp.h"
#include "gfx/GfxLayer.h"
#include "screen/FontFaces.h"
#include "screen/TextPixels.h"
#include "services/Commands.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <gtest/gtest.h>
#include <string>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

#ifdef _WIN32
// Known on Windows: Qt's font database there gives the program's own
// "Terminal" one cell for all three sizes (10 x 18), so entries 8 and 9 get
// the wrong cell. The cases that need the three apart are left out there.
constexpr bool TerminalSizesApart = false;
#else
constexpr bool TerminalSizesApart = true;
#endif

// A BDF glyph as rows of the cell, true = ink.
using Bitmap = std::vector<std::vector<bool>>;

struct BdfFont {
  int width = 0, height = 0, ascent = 0;
  QString family;
  QMap<int, Bitmap> glyphs;  // by Unicode code point
};

// Reads the glyphs of a BDF file into cell-sized bitmaps.
BdfFont ReadBdf(const QString& path) {
  BdfFont font;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return font;
  const QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
  int descent = 0, encoding = -1, bw = 0, bh = 0, bx = 0, by = 0;
  bool inBitmap = false;
  int row = 0;
  Bitmap glyph;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    if (w.isEmpty()) continue;
    if (w[0] == "FAMILY_NAME") font.family = line.section('"', 1, 1);
    else if (w[0] == "FONT_ASCENT") font.ascent = w[1].toInt();
    else if (w[0] == "FONT_DESCENT") descent = w[1].toInt();
    else if (w[0] == "FONTBOUNDINGBOX") font.width = w[1].toInt();
    else if (w[0] == "ENCODING") encoding = w[1].toInt();
    else if (w[0] == "BBX") {
      bw = w[1].toInt();
      bh = w[2].toInt();
      bx = w[3].toInt();
      by = w[4].toInt();
    } else if (w[0] == "BITMAP") {
      font.height = font.ascent + descent;
      glyph.assign(font.height, std::vector<bool>(font.width, false));
      inBitmap = true;
      row = 0;
    } else if (w[0] == "ENDCHAR") {
      font.glyphs[encoding] = glyph;
      inBitmap = false;
    } else if (inBitmap) {
      const uint32_t bits = w[0].toUInt(nullptr, 16);
      const int nbits = int(w[0].size()) * 4;
      const int y = font.ascent - (by + bh) + row;
      for (int x = 0; x < bw; ++x)
        if (bits & (1u << (nbits - 1 - x))) glyph[y][bx + x] = true;
      ++row;
    }
  }
  return font;
}

// Draws one character with the screen font as the text layer does: white
// on an opaque black cell, the glyph's origin at the cell's left edge and
// the baseline at the font's ascent.
QImage DrawCell(char16_t ch, int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setFont(ScreenFont);
  p.setPen(Qt::white);
  p.drawText(0, QFontMetrics(ScreenFont).ascent(), QString(QChar(ch)));
  return img;
}

// "", or the first pixel where the drawn cell and the bitmap differ.
std::string CompareCell(const QImage& img, const Bitmap& bits) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (c != qRgb(0, 0, 0) && c != qRgb(255, 255, 255))
        return "grey pixel at " + std::to_string(x) + "," + std::to_string(y);
      if ((c == qRgb(255, 255, 255)) != bool(bits[y][x]))
        return "differs at " + std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

Bitmap Blank(int w, int h) { return Bitmap(h, std::vector<bool>(w, false)); }

// A small proportional BDF: every printable ASCII character 6 pixels wide,
// "W" 11, the at sign 20, so automatic width has to find "W".
QByteArray ProportionalFixture() {
  QByteArray b =
      "STARTFONT 2.1\nFONT -Test-Vantrel Proportional-Medium-R-Normal--16-120-96-96-P-60-ISO10646-1\n"
      "SIZE 12 96 96\nFONTBOUNDINGBOX 20 16 0 -4\nSTARTPROPERTIES 6\n"
      "FAMILY_NAME \"Vantrel Proportional\"\nPIXEL_SIZE 16\nCHARSET_REGISTRY \"ISO10646\"\n"
      "CHARSET_ENCODING \"1\"\nFONT_ASCENT 12\nFONT_DESCENT 4\nENDPROPERTIES\nCHARS 95\n";
  for (int c = 32; c <= 126; ++c) {
    const int w = c == '@' ? 20 : c == 'W' ? 11 : 6;
    b += "STARTCHAR c" + QByteArray::number(c) + "\nENCODING " + QByteArray::number(c) + "\nSWIDTH " +
         QByteArray::number(w * 1000 / 16) + " 0\nDWIDTH " + QByteArray::number(w) + " 0\nBBX 1 1 0 0\nBITMAP\n" +
         (c == ' ' ? "00" : "80") + "\nENDCHAR\n";
  }
  return b + "ENDFONT\n";
}

// A "Terminal" only 6 pixels wide, as some systems have it.
QByteArray NarrowTerminalFixture() {
  QByteArray b =
      "STARTFONT 2.1\nFONT -Test-Terminal-Medium-R-Normal--12-90-96-96-C-60-ISO10646-1\n"
      "SIZE 9 96 96\nFONTBOUNDINGBOX 6 12 0 -2\nSTARTPROPERTIES 6\nFAMILY_NAME \"Terminal\"\n"
      "PIXEL_SIZE 12\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nFONT_ASCENT 10\n"
      "FONT_DESCENT 2\nENDPROPERTIES\nCHARS 2\n";
  for (int c : {32, 95})
    b += "STARTCHAR c\nENCODING " + QByteArray::number(c) + "\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 6 1 0 -1\nBITMAP\n" +
         (c == 95 ? "FC" : "00") + "\nENDCHAR\n";
  return b + "ENDFONT\n";
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettingsKey();
    StartSession();
    // These cases look at the faces' QFonts, which exist once registered
    // (start-up itself registers nothing).
    RegisterFonts();
  }
  void TearDown() override { ClearSettingsKey(); }

  // Start-up as the program does it, with the settings as they are stored.
  static void Restart() { StartSession({.readSettings = true}); }
};

struct CellCase {
  int entry;
  const char* face;
  int width, height;
};

// The own "Terminal" stands in only where the system has none.
const CellCase kCells[] = {
    {1, "BigBlue Terminal 437BM", 8, 12},
    {2, "Bm437 IBM EGA8", 8, 14},
    {3, "Bm437 IBM EGA9", 9, 14},
    {4, "Bm437 IBM VGA8", 8, 16},
    {5, "Bm437 IBM VGA9", 9, 16},
    {6, "Bm437 IBM ISO8", 8, 16},
    {7, "Bm437 IBM ISO9", 9, 16},
    {8, "Terminal", 8, 12},
    {9, "Terminal", 12, 16},
    {10, "Terminal", 10, 18},
};

TEST_F(FontTest, EveryBuiltinEntryGetsItsFaceAndCell) {
  for (int n = 0; n < 7; ++n) {
    ASSERT_GE(FontHandles[n], 0) << "font" << n + 1 << " not registered";
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(FontHandles[n]).value(0), BuiltinFaces[n].face);
  }
  if (!OwnTerminalFace) GTEST_SKIP() << "the system has a Terminal font of its own";
  for (const CellCase& c : kCells) {
    if (c.entry >= 8 && !TerminalSizesApart) continue;
    SCOPED_TRACE(c.entry);
    SelectBuiltinFont(c.entry);
    EXPECT_EQ(FontIndex, c.entry);
    EXPECT_EQ(ScreenCharset, OemCharset);
    EXPECT_FALSE(ManualCellWidth);
    EXPECT_EQ(QFontInfo(ScreenFont).family(), c.face);
    EXPECT_EQ(CellWidth, c.width);
    EXPECT_EQ(CellHeight, c.height);
  }
}

TEST_F(FontTest, TheSevenFacesResolveAtTheirMenuPointSizes) {
  // Asked for plainly by face and point size, Qt gives the bitmap face.
  for (int entry = 1; entry <= 7; ++entry) {
    SCOPED_TRACE(entry);
    QFont font(FontTable[entry].face, FontTable[entry].pointSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics fm(font);
    EXPECT_EQ(QFontInfo(font).family(), FontTable[entry].face);
    EXPECT_EQ(fm.horizontalAdvance('_'), BuiltinFaces[entry - 1].cellWidth);
    EXPECT_EQ(fm.height(), BuiltinFaces[entry - 1].cellHeight);
    EXPECT_EQ(fm.ascent(), BuiltinFaces[entry - 1].ascent);
  }
}

TEST_F(FontTest, EveryGlyphIsTheBitmapOfItsFileWithNoneBorrowed) {
  // All 256 bytes of every built-in face, drawn through Qt with the screen
  // font, are exactly the pixels of the BDF, in black and white only.
  for (int entry = 1; entry <= 10; ++entry) {
    if (entry >= 8 && (!OwnTerminalFace || !TerminalSizesApart)) break;
    SCOPED_TRACE(entry);
    SelectBuiltinFont(entry);
    const BdfFont bdf = ReadBdf(entry <= 7 ? BuiltinFaces[entry - 1].resource : TerminalCells[entry - 8].resource);
    ASSERT_EQ(bdf.width, CellWidth);
    ASSERT_EQ(bdf.height, CellHeight);
    ASSERT_EQ(bdf.ascent, QFontMetrics(ScreenFont).ascent());
    ASSERT_EQ(bdf.family, QFontInfo(ScreenFont).family());
    const QFontMetrics fm(ScreenFont);
    QSet<QByteArray> distinct;
    for (int b = 0; b < 256; ++b) {
      const char16_t u = GlyphCodepoint(uint8_t(b));
      ASSERT_EQ(u, Cp437ToUnicode[b]);
      ASSERT_TRUE(fm.inFontUcs4(u)) << "byte " << b;
      const Bitmap want = bdf.glyphs.contains(u) ? bdf.glyphs[u] : Blank(CellWidth, CellHeight);
      const QImage cell = DrawCell(u, CellWidth, CellHeight);
      EXPECT_EQ(CompareCell(cell, want), "") << "byte " << b;
      EXPECT_EQ(fm.horizontalAdvance(QChar(u)), CellWidth) << "byte " << b;
      distinct.insert(QByteArray(reinterpret_cast<const char*>(cell.constBits()), int(cell.sizeInBytes())));
    }
    // 0, 32 and 255 are blank; every other glyph is a picture of its own.
    EXPECT_EQ(distinct.size(), 254);
  }
}

TEST_F(FontTest, LineAndBlockGlyphsReachTheCellEdgesTheyJoin) {
  // Edges a glyph must touch (T, B, L, R) and must leave free.
  struct Edge {
    uint8_t byte;
    const char* edges;
  };
  const Edge kEdges[] = {
      {0xB3, "TB"},   {0xBA, "TB"},  {0xC4, "LR"},  {0xCD, "LR"}, {0xC5, "TBLR"}, {0xCE, "TBLR"},
      {0xDA, "BR"},   {0xBF, "BL"},  {0xC0, "TR"},  {0xD9, "TL"}, {0xC9, "BR"},   {0xBC, "TL"},
      {0xDB, "TBLR"}, {0xDC, "BLR"}, {0xDF, "TLR"}, {0x20, ""},   {0x00, ""},     {0xFF, ""},
  };
  for (int entry = 1; entry <= 10; ++entry) {
    if (entry >= 8 && (!OwnTerminalFace || !TerminalSizesApart)) break;
    SelectBuiltinFont(entry);
    for (const Edge& e : kEdges) {
      SCOPED_TRACE(testing::Message() << "entry " << entry << " byte " << int(e.byte));
      const QImage cell = DrawCell(GlyphCodepoint(e.byte), CellWidth, CellHeight);
      const auto ink = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x)
            if (cell.pixel(x, y) != qRgb(0, 0, 0)) return true;
        return false;
      };
      const QString want = e.edges;
      EXPECT_EQ(ink(0, 0, CellWidth - 1, 0), want.contains('T'));
      EXPECT_EQ(ink(0, CellHeight - 1, CellWidth - 1, CellHeight - 1), want.contains('B'));
      EXPECT_EQ(ink(0, 0, 0, CellHeight - 1), want.contains('L'));
      EXPECT_EQ(ink(CellWidth - 1, 0, CellWidth - 1, CellHeight - 1), want.contains('R'));
    }
  }
}

// A glyph of a raw font drawn white on a black cell, the baseline at ascent.
QImage DrawRaw(const QRawFont& raw, char16_t u, int width, int height, int ascent) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes(raw.glyphIndexesForString(QString(QChar(u))));
  run.setPositions({QPointF(0, 0)});
  p.setPen(Qt::white);
  p.drawGlyphRun(QPointF(0, ascent), run);
  return img;
}

// The path of a system data file (under share/), or "" where it is missing.
QString SystemFile(const QString& relative) {
  return QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
}

TEST_F(FontTest, BuiltinFacesMatchTheirTrueTypeSourcesPixelForPixel) {
  // Entries 2..7 are the fonts-pc faces drawn at 16 pixels; each one whose
  // source is installed is checked against it.
  const char* sources[] = {"Px_IBM_EGA8.ttf", "Px_IBM_EGA9.ttf", "Px_IBM_VGA8.ttf",
                           "Px_IBM_VGA9.ttf", "Px_IBM_ISO8.ttf", "Px_IBM_ISO9.ttf"};
  QStringList missing;
  for (int entry = 2; entry <= 7; ++entry) {
    SCOPED_TRACE(entry);
    const QString path = SystemFile(QString("fonts/pc/") + sources[entry - 2]);
    if (path.isEmpty()) {
      missing << sources[entry - 2];
      continue;
    }
    SelectBuiltinFont(entry);
    QRawFont raw(path, 16, QFont::PreferNoHinting);
    ASSERT_TRUE(raw.isValid());
    const int ascent = QFontMetrics(ScreenFont).ascent();
    for (int b = 1; b < 256; ++b) {
      const char16_t u = Cp437ToUnicode[b];
      EXPECT_EQ(DrawCell(u, CellWidth, CellHeight), DrawRaw(raw, u, CellWidth, CellHeight, ascent)) << "byte " << b;
    }
  }
  if (!missing.isEmpty())
    GTEST_SKIP() << "not installed (fonts-pc, fonts-pc-extra): " << missing.join(", ").toStdString();
}

TEST_F(FontTest, TerminalFourteenIsTheTerminusFaceOfItsCell) {
  // Entry 10's 10 x 18 cell is Terminus's 18 pixel strike, glyph for glyph.
  if (!OwnTerminalFace) GTEST_SKIP() << "the system has a Terminal font of its own";
  const QString path = SystemFile("fonts/opentype/terminus/terminus-normal.otb");
  if (path.isEmpty()) GTEST_SKIP() << "not installed (fonts-terminus-otb): terminus-normal.otb";
  SelectBuiltinFont(10);
  QRawFont raw(path, 18, QFont::PreferNoHinting);
  ASSERT_TRUE(raw.isValid());
  const int ascent = QFontMetrics(ScreenFont).ascent();
  for (int b = 1; b < 256; ++b) {
    const char16_t u = Cp437ToUnicode[b];
    EXPECT_EQ(DrawCell(u, 10, 18), DrawRaw(raw, u, 10, 18, ascent)) << "byte " << b;
  }
}

TEST_F(FontTest, TerminalTwelveIsVgaEightWidenedThreeToTwo) {
  // Entry 9's 12 x 16 cell is the VGA 8 x 16 face with columns 1, 3, 5 and
  // 7 doubled; the shades instead repeat their 4-column pattern.
  if (!OwnTerminalFace) GTEST_SKIP() << "the system has a Terminal font of its own";
  const QString path = SystemFile("fonts/pc/Px_IBM_VGA8.ttf");
  if (path.isEmpty()) GTEST_SKIP() << "not installed (fonts-pc): Px_IBM_VGA8.ttf";
  SelectBuiltinFont(9);
  QRawFont raw(path, 16, QFont::PreferNoHinting);
  ASSERT_TRUE(raw.isValid());
  const int kSource[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
  for (int b = 1; b < 256; ++b) {
    const char16_t u = Cp437ToUnicode[b];
    const QImage eight = DrawRaw(raw, u, 8, 16, 12);
    const QImage cell = DrawCell(u, 12, 16);
    const bool shade = b >= 0xB0 && b <= 0xB2;
    bool same = true;
    for (int y = 0; y < 16 && same; ++y)
      for (int x = 0; x < 12 && same; ++x) same = cell.pixel(x, y) == eight.pixel(shade ? x % 8 : kSource[x], y);
    EXPECT_TRUE(same) << "byte " << b;
  }
}

TEST_F(FontTest, LettersSpanTheirCellLeavingAGapOfAtMostTwoColumns) {
  // Glyphs made for a narrower cell and padded out leave wide gaps between
  // letters; every face's letters reach to within two columns of its cell.
  for (int entry = 1; entry <= 10; ++entry) {
    if (entry >= 8 && (!OwnTerminalFace || !TerminalSizesApart)) break;
    SCOPED_TRACE(entry);
    SelectBuiltinFont(entry);
    std::vector<bool> used(CellWidth, false);
    for (const char* s : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"})
      for (const char* c = s; *c; ++c) {
        const QImage cell = DrawCell(char16_t(*c), CellWidth, CellHeight);
        for (int y = 0; y < CellHeight; ++y)
          for (int x = 0; x < CellWidth; ++x)
            if (cell.pixel(x, y) != qRgb(0, 0, 0)) used[x] = true;
      }
    EXPECT_LE(std::count(used.begin(), used.end(), false), 2);
  }
}

TEST_F(FontTest, LineGlyphsMeetTheirNeighboursWhereTheLinesDo) {
  // Where a line glyph B3..DA touches an edge, its pixels there are those
  // of the single or the double line crossing that edge, so lines run on
  // unbroken from cell to cell.
  for (int entry = 1; entry <= 10; ++entry) {
    if (entry >= 8 && (!OwnTerminalFace || !TerminalSizesApart)) break;
    SCOPED_TRACE(entry);
    SelectBuiltinFont(entry);
    const auto edge = [&](uint8_t b, char side) {
      const QImage cell = DrawCell(GlyphCodepoint(b), CellWidth, CellHeight);
      QString bits;
      const bool across = side == 'T' || side == 'B';
      for (int i = 0; i < (across ? CellWidth : CellHeight); ++i) {
        const int x = across ? i : side == 'L' ? 0 : CellWidth - 1;
        const int y = !across ? i : side == 'T' ? 0 : CellHeight - 1;
        bits += cell.pixel(x, y) == qRgb(0, 0, 0) ? '.' : '#';
      }
      return bits;
    };
    const QString blankAcross(CellWidth, '.'), blankDown(CellHeight, '.');
    for (int b = 0xB3; b <= 0xDA; ++b) {
      for (char side : {'T', 'B', 'L', 'R'}) {
        const bool across = side == 'T' || side == 'B';
        const QString got = edge(uint8_t(b), side);
        const QString single = edge(across ? 0xB3 : 0xC4, side), twin = edge(across ? 0xBA : 0xCD, side);
        EXPECT_TRUE(got == single || got == twin || got == (across ? blankAcross : blankDown))
            << "byte " << std::hex << b << " side " << side << ": " << got.toStdString();
      }
    }
  }
}

TEST_F(FontTest, GlyphCodepointFollowsTheCharacterSet) {
  struct Case {
    int charset;
    uint8_t byte;
    char16_t want;
  };
  const Case kCases[] = {
      {OemCharset, 0x00, 0x0020},  {OemCharset, 0x01, 0x263A},  {OemCharset, 0x41, 'A'},
      {OemCharset, 0x7F, 0x2302},  {OemCharset, 0x80, 0x00C7},  {OemCharset, 0xB3, 0x2502},
      {OemCharset, 0xE1, 0x00DF},  {OemCharset, 0xFF, 0x00A0},  {AnsiCharset, 0x41, 'A'},
      {AnsiCharset, 0x80, 0x20AC}, {AnsiCharset, 0x9F, 0x0178}, {AnsiCharset, 0xB3, 0x00B3},
      {AnsiCharset, 0xE9, 0x00E9}, {2, 0xB3, 0x00B3},
  };
  for (const Case& c : kCases) {
    ScreenCharset = c.charset;
    EXPECT_EQ(int(GlyphCodepoint(c.byte)), int(c.want)) << c.charset << " " << int(c.byte);
  }
  // A set Qt can convert gives its letters; one it cannot stays Latin-1.
  ScreenCharset = 204;
  const char16_t cyrillic = GlyphCodepoint(0xC0);
  EXPECT_TRUE(cyrillic == 0x0410 || cyrillic == 0x00C0);
  EXPECT_EQ(int(GlyphCodepoint('a')), int('a'));
}

TEST_F(FontTest, CodePage437TableAgreesWithTheSystemConverter) {
  // Bytes 128..255 as ICU's IBM437 has them, where Qt offers it; 1..31 and
  // 127 are the graphic characters a PC shows for the control codes.
  QStringDecoder ibm437("IBM437");
  if (!ibm437.isValid()) GTEST_SKIP() << "no IBM437 converter";
  for (int b = 0x80; b < 0x100; ++b) {
    const char byte = char(b);
    const QString s = ibm437.decode(QByteArrayView(&byte, 1));
    ASSERT_EQ(s.size(), 1);
    // The micro sign: Unicode's own table has U+00B5, ICU the Greek mu.
    if (b == 0xE6 && s[0].unicode() == 0x03BC) continue;
    EXPECT_EQ(int(Cp437ToUnicode[b]), int(s[0].unicode())) << b;
  }
  EXPECT_EQ(QString(QChar(Cp437ToUnicode[3])), QString::fromUtf8("\u2665"));
  EXPECT_EQ(QString(QChar(Cp437ToUnicode[0x1F])), QString::fromUtf8("\u25BC"));
}

TEST_F(FontTest, SplitFontInfoSplitsLikeCommaText) {
  struct Case {
    const char* text;
    QStringList want;
  };
  const Case kCases[] = {
      {"\"Bm437 IBM VGA9\", 255, 12, 9", {"Bm437 IBM VGA9", "255", "12", "9"}},
      {"Courier,0 10\t8", {"Courier", "0", "10", "8"}},
      {"\"a, b\",1", {"a, b", "1"}},
      {"a,", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {"  a  ,  b  ", {"a", "b"}},
      {"\"x\"\"y\", 1", {"x\"y", "1"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"open, 1, 2", {"open, 1, 2"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(SplitFontInfo(c.text), c.want) << c.text;
}

// Stored values before a start-up and the font that start-up must show.
struct StartCase {
  const char* name;
  std::optional<int> fontIndex;
  const char* fontIndexText;  // "FontIndex" stored as a string instead
  const char* fontInfo;
  int wantIndex;
  const char* wantFace;
  int wantWidth;  // 0: the cell of the entry
};

TEST_F(FontTest, StartupChoiceFollowsTheStoredSettings) {
  if (!OwnTerminalFace) GTEST_SKIP() << "cells of entry 8 depend on the system's Terminal";
  const std::string longFace = "\"" + std::string(MaxFaceNameLength + 1, 'x') + "\", 0, 12, 9";
  const StartCase kCases[] = {
      {"nothing stored", std::nullopt, nullptr, nullptr, 8, "Terminal", 8},
      {"entry 5", 5, nullptr, nullptr, 5, "Bm437 IBM VGA9", 9},
      {"entry 10", 10, nullptr, nullptr, 10, "Terminal", 10},
      {"entry 1 ignores FontInfo", 1, nullptr, "\"Bm437 IBM VGA8\", 255, 12, 20", 1, "BigBlue Terminal 437BM", 8},
      {"manual", 0, nullptr, "\"Bm437 IBM VGA8\", 255, 12, 20", 0, "Bm437 IBM VGA8", 20},
      {"manual from 11", 11, nullptr, "\"Bm437 IBM EGA9\", 0, 11, 13", 0, "Bm437 IBM EGA9", 13},
      {"manual from -1", -1, nullptr, "Bm437_not_quoted, 255, 12, 9", 0, "Bm437_not_quoted", 9},
      {"three fields", 0, nullptr, "\"Bm437 IBM VGA8\", 255, 12", 8, "Terminal", 8},
      {"five fields", 0, nullptr, "\"Bm437 IBM VGA8\", 255, 12, 9, 1", 8, "Terminal", 8},
      {"blank splits the face", 0, nullptr, "Bm437 IBM VGA8, 255, 12, 9", 8, "Terminal", 8},
      {"charset not a number", 0, nullptr, "\"Bm437 IBM VGA8\", oem, 12, 9", 8, "Terminal", 8},
      {"width not a number", 0, nullptr, "\"Bm437 IBM VGA8\", 255, 12, 9x", 8, "Terminal", 8},
      {"width zero", 0, nullptr, "\"Bm437 IBM VGA8\", 255, 12, 0", 8, "Terminal", 8},
      {"largest size and width", 0, nullptr, "\"Bm437 IBM VGA8\", 255, 72, 128", 0, "Bm437 IBM VGA8", 128},
      {"size beyond the dialog's", 0, nullptr, "\"Bm437 IBM VGA8\", 0, 255, 9", 8, "Terminal", 8},
      {"width beyond any cell", 0, nullptr, "\"Bm437 IBM VGA8\", 0, 12, 255", 8, "Terminal", 8},
      {"face name too long", 0, nullptr, longFace.c_str(), 8, "Terminal", 8},
      {"FontInfo missing", 0, nullptr, nullptr, 8, "Terminal", 8},
      {"FontIndex missing", std::nullopt, nullptr, "\"Bm437 IBM VGA8\", 255, 12, 20", 8, "Terminal", 8},
      {"FontIndex as a string", std::nullopt, "5", nullptr, 8, "Terminal", 8},
  };
  for (const StartCase& c : kCases) {
    if (c.wantIndex == 8 && !TerminalSizesApart) continue;
    SCOPED_TRACE(c.name);
    ClearSettingsKey();
    if (c.fontIndex) WriteSettingInt("FontIndex", *c.fontIndex);
    if (c.fontIndexText) WriteSettingString("FontIndex", c.fontIndexText);
    if (c.fontInfo) WriteSettingString("FontInfo", c.fontInfo);
    if (!c.fontIndex && !c.fontIndexText && !c.fontInfo) {
      EXPECT_FALSE(SettingsKeyExists());
    }
    Restart();
    EXPECT_EQ(FontIndex, c.wantIndex);
    EXPECT_EQ(ScreenFont.family(), c.wantFace);
    EXPECT_EQ(CellWidth, c.wantWidth);
    EXPECT_EQ(ManualCellWidth, c.wantIndex == 0);
    EXPECT_FALSE(FontEntry8Disabled);
    // The layers follow the cell.
    EXPECT_EQ(TextLayer.width(), 80 * CellWidth);
    EXPECT_EQ(TextLayer.height(), 24 * CellHeight);
  }
}

TEST_F(FontTest, ManualFontFromFontInfoTakesItsCharsetAndPlainHeight) {
  WriteSettingInt("FontIndex", 0);
  WriteSettingString("FontInfo", "\"Bm437 IBM EGA9\", 0, 11, 13");
  Restart();
  EXPECT_EQ(ScreenCharset, AnsiCharset);
  EXPECT_EQ(ScreenFont.pointSize(), 11);
  EXPECT_EQ(CellHeight, 14);
  EXPECT_EQ(int(GlyphCodepoint(0x80)), 0x20AC);
}

TEST_F(FontTest, NarrowTerminalDisablesEntryEight) {
  // With a system "Terminal" narrower than 8 pixels, entry 8 cannot be
  // chosen, start-up takes entry 1 and a stored 8 also gives entry 1.
  UnregisterFonts();
  const int narrow = QFontDatabase::addApplicationFontFromData(NarrowTerminalFixture());
  ASSERT_GE(narrow, 0);
  struct Case {
    std::optional<int> stored;
    int want;
  };
  const Case kCases[] = {{std::nullopt, 1}, {8, 1}, {9, 9}, {3, 3}};
  for (const Case& c : kCases) {
    ClearSettingsKey();
    if (c.stored) WriteSettingInt("FontIndex", *c.stored);
    Restart();
    EXPECT_FALSE(OwnTerminalFace);
    EXPECT_TRUE(FontEntry8Disabled);
    EXPECT_EQ(FontIndex, c.want) << (c.stored ? *c.stored : -1);
  }
  // Without the narrow one the program's own "Terminal" is back.
  QFontDatabase::removeApplicationFont(narrow);
  UnregisterFonts();
  ClearSettingsKey();
  Restart();
  EXPECT_TRUE(OwnTerminalFace);
  EXPECT_FALSE(FontEntry8Disabled);
  EXPECT_EQ(FontIndex, 8);
  if (TerminalSizesApart) {
    EXPECT_EQ(CellWidth, 8);
  }
}

TEST_F(FontTest, RegistrationIsHeldAndReleased) {
  RegisterFonts();  // start-up registers nothing: whatever needs a face's QFont does
  int32_t before[7];
  std::copy(std::begin(FontHandles), std::end(FontHandles), before);
  RegisterFonts();  // a second call keeps the registrations it has
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(FontHandles)));
  UnregisterFonts();
  for (int32_t id : FontHandles) EXPECT_EQ(id, -1);
  EXPECT_FALSE(QFontDatabase::families().contains(BuiltinFaces[4].face));
  RegisterFonts();
  EXPECT_TRUE(QFontDatabase::families().contains(BuiltinFaces[4].face));
}

TEST_F(FontTest, ChoosingABuiltinEntryRebuildsClearsAndSaves) {
  WriteSettingString("FontInfo", "\"x\", 0, 1, 9");
  WriteSettingInt("FontSize", 12);
  GfxLayer.fill(Qt::red);
  GfxVisible = true;
  GotoCell(30, 10);
  ChooseBuiltinFont(3);
  EXPECT_EQ(FontIndex, 3);
  EXPECT_EQ(TextLayer.size(), QSize(80 * 9, 24 * 14));
  EXPECT_EQ(GfxLayer.size(), QSize(80 * 9, 24 * 14));
  EXPECT_EQ(GfxWidth, 80 * 9);
  EXPECT_EQ(GfxLayer.pixel(5, 5) & 0xFFFFFF, 0u);
  EXPECT_TRUE(GfxVisible);  // cleared, still shown
  EXPECT_EQ(CursorCol, 1);
  EXPECT_EQ(CursorRow, 1);
  EXPECT_EQ(ReadSettingInt("FontIndex"), 3);
  EXPECT_FALSE(ReadSettingString("FontInfo"));
  EXPECT_FALSE(ReadSettingInt("FontSize"));
  Restart();
  EXPECT_EQ(FontIndex, 3);
  EXPECT_EQ(CellWidth, 9);
}

// The manual choice after the dialogs: width text, and what it does.
struct WidthCase {
  const char* text;
  bool done;     // rebuilt and saved
  bool changed;  // the font became the manual one
  int width;     // CellWidth afterwards
};

TEST_F(FontTest, ManualWidthRules) {
  const QFont vga9 = BuiltinFont(5);
  const WidthCase kCases[] = {
      {" 12 ", true, true, 12},
      {"12", true, true, 12},
      {"-12", true, true, 12},
      {"8", true, true, 8},
      {"32", true, true, 32},
      {"-32", true, true, 32},
      {"0", true, true, 9},
      {"7", true, false, 8},
      {"33", true, false, 8},
      {"-7", true, false, 8},
      {"1", true, false, 8},
      {"-2147483648", true, false, 8},
      {"abc", false, false, 8},
      {"", false, false, 8},
      {"12x", false, false, 8},
      {"1 2", false, false, 8},
      {"99999999999", false, false, 8},
  };
  for (const WidthCase& c : kCases) {
    SCOPED_TRACE(c.text);
    ClearSettingsKey();
    SelectBuiltinFont(4);  // 8 x 16 before the choice
    GotoCell(5, 5);
    GfxLayer.fill(Qt::green);
    EXPECT_EQ(ChooseManualFont(vga9, false, c.text, true), c.done);
    EXPECT_EQ(FontIndex, c.changed ? 0 : 4);
    EXPECT_EQ(ScreenFont.family(), c.changed ? "Bm437 IBM VGA9" : "Bm437 IBM VGA8");
    EXPECT_EQ(ManualCellWidth, c.changed);
    EXPECT_EQ(CellWidth, c.width);
    EXPECT_EQ(CellHeight, 16);
    EXPECT_EQ(CursorCol, c.done ? 1 : 5);
    EXPECT_EQ(GfxLayer.pixel(0, 0) & 0xFFFFFF, c.done ? 0u : 0x00FF00u);
    EXPECT_EQ(SettingsKeyExists(), c.done);
    if (c.done) {
      EXPECT_EQ(ReadSettingInt("FontIndex"), c.changed ? 0 : 4);
    }
    if (c.changed) EXPECT_EQ(ReadSettingString("FontInfo"), QString("\"Bm437 IBM VGA9\", 255, 12, %1").arg(c.width));
    else EXPECT_FALSE(ReadSettingString("FontInfo"));
  }
}

TEST_F(FontTest, AutomaticWidthIsTheWidestCharacterButTheAtSign) {
  const int id = QFontDatabase::addApplicationFontFromData(ProportionalFixture());
  ASSERT_GE(id, 0);
  QFont prop("Vantrel Proportional", 12);
  ASSERT_EQ(QFontMetrics(prop).horizontalAdvance('@'), 20);
  EXPECT_TRUE(ChooseManualFont(prop, false, "0", false));
  EXPECT_EQ(ScreenFont.family(), "Vantrel Proportional");
  EXPECT_EQ(CellWidth, 11);  // "W", not the at sign's 20
  EXPECT_EQ(ScreenCharset, AnsiCharset);
  // A font narrower than 8 everywhere still gets 8.
  QFont narrow = BuiltinFont(1);
  EXPECT_TRUE(ChooseManualFont(narrow, false, "0", true));
  EXPECT_EQ(CellWidth, 8);
  QFontDatabase::removeApplicationFont(id);
}

TEST_F(FontTest, UnderlineAddsAPixelThatARestartDoesNotKeep) {
  EXPECT_TRUE(ChooseManualFont(BuiltinFont(3), true, "10", true));
  EXPECT_EQ(CellWidth, 10);
  EXPECT_EQ(CellHeight, 15);
  EXPECT_EQ(TextLayer.height(), 24 * 15);
  EXPECT_EQ(ReadSettingString("FontInfo"), "\"Bm437 IBM EGA9\", 255, 11, 10");
  Restart();
  EXPECT_EQ(FontIndex, 0);
  EXPECT_EQ(ScreenFont.family(), "Bm437 IBM EGA9");
  EXPECT_EQ(CellWidth, 10);
  EXPECT_EQ(CellHeight, 14);
  EXPECT_EQ(ScreenCharset, OemCharset);
}

TEST_F(FontTest, FontInfoRoundTripsAFaceWithQuotesAndCommas) {
  // A face name is stored in quotes; one holding a quote survives too.
  const int id = QFontDatabase::addApplicationFontFromData(
      ProportionalFixture().replace("\"Vantrel Proportional\"", "\"Odd \"\"Face\"\", Inc\""));
  ASSERT_GE(id, 0);
  const QString face = QFontDatabase::applicationFontFamilies(id).value(0);
  ASSERT_FALSE(face.isEmpty());
  QFont odd;
  odd.setFamilies({face});
  odd.setPointSize(12);
  EXPECT_TRUE(ChooseManualFont(odd, false, "14", false));
  Restart();
  EXPECT_EQ(FontIndex, 0);
  EXPECT_EQ(ScreenFont.family().toStdString(), face.toStdString());
  EXPECT_EQ(CellWidth, 14);
  EXPECT_EQ(ScreenCharset, AnsiCharset);
  QFontDatabase::removeApplicationFont(id);
}

}  // namespace
