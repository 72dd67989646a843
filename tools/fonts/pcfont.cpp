// Converts the IBM PC TrueType faces of Debian's fonts-pc and fonts-pc-extra
// packages and the Terminus bitmap face of fonts-terminus-otb into the 1-bit
// BDF screen fonts of resources/, and draws glyph sheets to check them.
//
//   pcfont convert TTFDIR OTB OUTDIR   write the BDF files
//   pcfont sheet BDF PNG [SCALE]       draw the 256 glyphs of a BDF, 16 x 16
//
// The TrueType faces are outlines of square pixels on a 16 px em, so drawn
// at pixel size 16 every pixel is either fully inside or fully outside an
// outline; the Terminus file holds bitmap strikes, drawn at the pixel size
// of one. The conversion draws each glyph with antialiasing on and refuses
// a face where any pixel comes out grey: that proves the grid is exact.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

#include "screen/Fonts.h"

namespace {

// One glyph: rows of cellWidth pixels, true = ink.
using Glyph = std::vector<std::vector<bool>>;

// Where a face comes from, for the BDF's comments and properties.
struct Origin {
  const char* foundry;
  const char* work;  // the font's name and author
  const char* copyright;
  const char* notice;  // its licence
};
constexpr Origin kVileR = {"VileR", "The Ultimate Oldschool PC Font Pack by VileR (int10h.org), CC BY-SA 4.0",
                           "Copyright (c) 2015-2016 VileR", "The Ultimate Oldschool PC Font Pack, CC BY-SA 4.0"};
constexpr Origin kTerminus = {"xos4", "Terminus Font by Dimitar Toshkov Zhekov, SIL Open Font License 1.1",
                              "Copyright (c) 2010-2014 Dimitar Toshkov Zhekov",
                              "Terminus Font, SIL Open Font License 1.1"};

struct Face {
  const Origin* origin = &kVileR;
  QString foundry;  // "" for the origin's
  QString family;
  int designPoints;
  int width, height, ascent;
  std::vector<Glyph> glyphs;  // by byte 0..255
};

bool Fail(const QString& text) {
  std::fprintf(stderr, "pcfont: %s\n", qPrintable(text));
  return false;
}

// Draws the 256 code page 437 glyphs of a face at a pixel size where every
// glyph falls on the pixel grid and advances by the cell width.
bool RasteriseFace(const QString& path, int pixelSize, int width, int height, int ascent, Face& out) {
  QRawFont raw(path, pixelSize, QFont::PreferNoHinting);
  if (!raw.isValid()) return Fail("cannot read " + path);
  out.width = width;
  out.height = height;
  out.ascent = ascent;
  out.glyphs.assign(256, Glyph());
  const int margin = 8;
  for (int b = 0; b < 256; ++b) {
    const QString text(QChar(Cp437ToUnicode[b]));
    const QList<quint32> index = raw.glyphIndexesForString(text);
    if (index.size() != 1 || (index[0] == 0 && b != 0 && b != 32))
      return Fail(QString("%1 has no glyph for byte %2").arg(path).arg(b));
    const QPointF advance = raw.advancesForGlyphIndexes(index).value(0);
    if (qRound(advance.x()) != width || advance.y() != 0)  // TrueType units round to 8.98 for 9
      return Fail(QString("%1: byte %2 advances by %3, not %4").arg(path).arg(b).arg(advance.x()).arg(width));
    QImage img(width + 2 * margin, height + 2 * margin, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setRenderHint(QPainter::TextAntialiasing, true);
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(index);
      run.setPositions({QPointF(0, 0)});
      p.setPen(Qt::black);
      p.drawGlyphRun(QPointF(margin, margin + ascent), run);
    }
    Glyph g(height, std::vector<bool>(width, false));
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const int v = qGray(img.pixel(x, y));
        if (v != 0 && v != 255)
          return Fail(QString("%1: grey pixel in byte %2, the grid is not exact").arg(path).arg(b));
        if (v == 0) {
          const int cx = x - margin, cy = y - margin;
          if (cx < 0 || cy < 0 || cx >= width || cy >= height)
            return Fail(QString("%1: byte %2 draws outside its %3x%4 cell").arg(path).arg(b).arg(width).arg(height));
          g[cy][cx] = true;
        }
      }
    }
    out.glyphs[b] = g;
  }
  return true;
}

bool Ink(const Glyph& g, int row) {
  for (bool v : g[row])
    if (v) return true;
  return false;
}

// Entry 1, 8 x 12, has no source at that size: it is the EGA 8 x 14 face
// with one row less at the top and at the bottom. Those two rows are blank
// in nearly every EGA glyph. The shades, lines and blocks (B0..DF) are
// always cut the same way, so that they keep joining their neighbours at
// the new height. Any other glyph that reaches one edge only (^, `, the
// capitals with a ring or accent, the two halves of the integral sign) is
// moved one row towards its blank side instead, so nothing of it is lost;
// the few reaching both edges ($, and the inverse bullet and ring) lose
// their outermost rows.
Face DeriveTwelve(const Face& ega, std::vector<int>& moved, std::vector<int>& cut) {
  Face f;
  f.width = ega.width;
  f.height = ega.height - 2;
  f.ascent = ega.ascent - 1;
  f.glyphs.resize(256);
  for (int b = 0; b < 256; ++b) {
    const Glyph& src = ega.glyphs[b];
    bool top = Ink(src, 0), bottom = Ink(src, ega.height - 1);
    int first = 1;  // drop one row at each edge
    if (b >= 0xB0 && b <= 0xDF) top = bottom = false;
    if (top && !bottom && !Ink(src, ega.height - 2)) first = 0;  // keep the top row
    if (bottom && !top && !Ink(src, 1)) first = 2;               // keep the bottom row
    if (first != 1) moved.push_back(b);
    else if (top || bottom) cut.push_back(b);
    f.glyphs[b].assign(src.begin() + first, src.begin() + first + f.height);
  }
  return f;
}

// The shades: a pattern repeating every 4 pixels across and down.
bool IsShade(int b) { return b >= 0xB0 && b <= 0xB2; }

// Entry 9's 12 x 16 cell from an 8 x 16 face, widened 3:2: the odd columns
// 1, 3, 5, 7 are doubled. Every glyph gets the same columns, so the lines
// of B3..DA sit at the same place in each and join across cells; column 0
// and 7 stay the cell's edges, so a line reaching an edge still meets its
// neighbour, and the half blocks DD, DE become exactly six columns. The
// letters' blank column 7 becomes their two-column gap, and the face stays
// symmetric about column 3. The shades would lose their even texture, so
// they repeat their 4-column pattern across the wider cell instead.
Face Widen3to2(const Face& eight, const QString& family, int designPoints) {
  Face f;
  f.family = family;
  f.designPoints = designPoints;
  f.width = eight.width * 3 / 2;
  f.height = eight.height;
  f.ascent = eight.ascent;
  f.glyphs.resize(256);
  int source[32];
  for (int x = 0, sx = 0; sx < eight.width; ++sx) {
    source[x++] = sx;
    if (sx % 2 == 1) source[x++] = sx;
  }
  for (int b = 0; b < 256; ++b) {
    Glyph g(f.height, std::vector<bool>(f.width, false));
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) g[y][x] = eight.glyphs[b][y][IsShade(b) ? x % eight.width : source[x]];
    f.glyphs[b] = g;
  }
  return f;
}

Face Copy(const Face& from, const QString& family, int designPoints) {
  Face f = from;
  f.family = family;
  f.designPoints = designPoints;
  return f;
}

bool WriteBdf(const Face& f, const QString& path, const QString& source) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return Fail("cannot write " + path);
  QTextStream out(&file);
  const int descent = f.height - f.ascent;
  const int dpi = 96;
  QString xlfdName = f.family;
  xlfdName.replace(' ', '_');
  out << "STARTFONT 2.1\n";
  out << "COMMENT Converted by tools/fonts from " << source << "\n";
  out << "COMMENT of " << f.origin->work << "\n";
  const QString foundry = f.foundry.isEmpty() ? QString(f.origin->foundry) : f.foundry;
  out << "FONT -" << foundry << "-" << xlfdName << "-Medium-R-Normal--" << f.height << "-" << f.designPoints * 10 << "-"
      << dpi << "-" << dpi << "-C-" << f.width * 10 << "-ISO10646-1\n";
  out << "SIZE " << f.designPoints << " " << dpi << " " << dpi << "\n";
  out << "FONTBOUNDINGBOX " << f.width << " " << f.height << " 0 " << -descent << "\n";
  out << "STARTPROPERTIES 19\n";
  out << "FOUNDRY \"" << foundry << "\"\n";
  out << "FAMILY_NAME \"" << f.family << "\"\n";
  out << "WEIGHT_NAME \"Medium\"\n";
  out << "SLANT \"R\"\n";
  out << "SETWIDTH_NAME \"Normal\"\n";
  out << "ADD_STYLE_NAME \"\"\n";
  out << "PIXEL_SIZE " << f.height << "\n";
  out << "POINT_SIZE " << f.designPoints * 10 << "\n";
  out << "RESOLUTION_X " << dpi << "\n";
  out << "RESOLUTION_Y " << dpi << "\n";
  out << "SPACING \"C\"\n";
  out << "AVERAGE_WIDTH " << f.width * 10 << "\n";
  out << "CHARSET_REGISTRY \"ISO10646\"\n";
  out << "CHARSET_ENCODING \"1\"\n";
  out << "FONT_ASCENT " << f.ascent << "\n";
  out << "FONT_DESCENT " << descent << "\n";
  out << "DEFAULT_CHAR 32\n";
  out << "COPYRIGHT \"" << f.origin->copyright << "\"\n";
  out << "NOTICE \"" << f.origin->notice << "\"\n";
  out << "ENDPROPERTIES\n";
  // Byte 0 is drawn as the space, so 255 distinct characters.
  out << "CHARS 255\n";
  const int swidth = f.width * 1000 * 72 / (f.designPoints * dpi);
  for (int b = 1; b < 256; ++b) {
    const char16_t u = Cp437ToUnicode[b];
    out << "STARTCHAR " << QString("uni%1").arg(int(u), 4, 16, QChar('0')).toUpper().replace("UNI", "uni") << "\n";
    out << "ENCODING " << int(u) << "\n";
    out << "SWIDTH " << swidth << " 0\n";
    out << "DWIDTH " << f.width << " 0\n";
    out << "BBX " << f.width << " " << f.height << " 0 " << -descent << "\n";
    out << "BITMAP\n";
    const int bytes = (f.width + 7) / 8;
    for (const auto& row : f.glyphs[b]) {
      QString hex;
      for (int i = 0; i < bytes; ++i) {
        int v = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = i * 8 + bit;
          if (x < f.width && row[x]) v |= 0x80 >> bit;
        }
        hex += QString("%1").arg(v, 2, 16, QChar('0')).toUpper();
      }
      out << hex << "\n";
    }
    out << "ENDCHAR\n";
  }
  out << "ENDFONT\n";
  return true;
}

int Convert(const QString& ttfDir, const QString& terminusOtb, const QString& outDir) {
  struct Source {
    const char* file;
    int width, height, ascent;
  };
  const Source sources[] = {
      {"Px_IBM_EGA8.ttf", 8, 14, 11}, {"Px_IBM_EGA9.ttf", 9, 14, 11}, {"Px_IBM_VGA8.ttf", 8, 16, 12},
      {"Px_IBM_VGA9.ttf", 9, 16, 12}, {"Px_IBM_ISO8.ttf", 8, 16, 12}, {"Px_IBM_ISO9.ttf", 9, 16, 12},
  };
  std::vector<Face> faces;
  for (const Source& s : sources) {
    Face f;
    if (!RasteriseFace(QDir(ttfDir).filePath(s.file), 16, s.width, s.height, s.ascent, f)) return 1;
    faces.push_back(f);
  }
  // Built-in faces 2..7 straight from their sources, face 1 derived from EGA8.
  QDir().mkpath(outDir);
  int written = 0;
  std::vector<int> moved, cut;
  const Face twelve = DeriveTwelve(faces[0], moved, cut);
  const auto list = [](const std::vector<int>& v) {
    QString s;
    for (int b : v) s += QString(" %1").arg(b, 2, 16, QChar('0'));
    return s;
  };
  std::printf("8x12 from EGA8: moved one row%s\n", qPrintable(list(moved)));
  std::printf("8x12 from EGA8: edge rows cut%s\n", qPrintable(list(cut)));
  for (int n = 0; n < 7; ++n) {
    const BuiltinFace& bf = BuiltinFaces[n];
    Face f = n == 0 ? Copy(twelve, bf.face, bf.designPoints) : Copy(faces[n - 1], bf.face, bf.designPoints);
    if (f.width != bf.cellWidth || f.height != bf.cellHeight || f.ascent != bf.ascent)
      return Fail(QString("%1 came out %2x%3").arg(bf.face).arg(f.width).arg(f.height)), 1;
    const QString file = QString(bf.resource).section('/', -1);
    const QString source = n == 0 ? "Px_IBM_EGA8.ttf (rows cut to 8x12)" : sources[n - 1].file;
    if (!WriteBdf(f, QDir(outDir).filePath(file), source)) return 1;
    ++written;
  }
  // The program's own "Terminal": 8x12 as face 1, 12x16 widened from VGA8,
  // 10x18 the Terminus face made for that cell (its 18 px strike).
  Face terminus;
  if (!RasteriseFace(terminusOtb, 18, 10, 18, 15, terminus)) return 1;
  terminus.origin = &kTerminus;
  Face terminals[3] = {
      Copy(twelve, "Terminal", 9),
      Widen3to2(faces[2], "Terminal", 12),
      Copy(terminus, "Terminal", 14),
  };
  // One foundry for the three: Qt would tell families of different
  // foundries apart as "Terminal [VileR]" and "Terminal [xos4]".
  for (Face& f : terminals) f.foundry = "Vantrel";
  const char* terminalFiles[3] = {"terminal-8x12.bdf", "terminal-12x16.bdf", "terminal-10x18.bdf"};
  const char* terminalSources[3] = {"Px_IBM_EGA8.ttf (rows cut to 8x12)",
                                    "Px_IBM_VGA8.ttf (widened 3:2, odd columns doubled)",
                                    "terminus-normal.otb (the 18 px strike)"};
  for (int i = 0; i < 3; ++i) {
    const TerminalCell& cell = TerminalCells[i];
    if (terminals[i].width != cell.cellWidth || terminals[i].height != cell.cellHeight)
      return Fail(QString("%1 came out %2x%3").arg(terminalFiles[i]).arg(terminals[i].width).arg(terminals[i].height)),
             1;
    if (!WriteBdf(terminals[i], QDir(outDir).filePath(terminalFiles[i]), terminalSources[i])) return 1;
    ++written;
  }
  std::printf("wrote %d fonts to %s\n", written, qPrintable(outDir));
  return 0;
}

int Sheet(const QString& bdf, const QString& png, int scale) {
  QFile file(bdf);
  if (!file.open(QIODevice::ReadOnly)) return Fail("cannot read " + bdf), 1;
  const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
  if (id < 0) return Fail("Qt does not load " + bdf), 1;
  const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
  // The pixel size is the BDF's own (the font has one size).
  QFont font(family);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging | QFont::PreferBitmap));
  QImage probe(1, 1, QImage::Format_RGB32);
  const QList<int> sizes = QFontDatabase::smoothSizes(family, QFontDatabase::styles(family).value(0));
  const int px = sizes.isEmpty() ? 16 : sizes[0];
  font.setPixelSize(px);
  QFontMetrics fm(font);
  const int w = fm.horizontalAdvance('_'), h = fm.height();
  const int gap = 2;
  QImage img(16 * (w + gap) + gap, 16 * (h + gap) + gap, QImage::Format_RGB32);
  img.fill(QColor(40, 40, 90));
  QPainter p(&img);
  p.setFont(font);
  for (int b = 0; b < 256; ++b) {
    const int x = gap + (b % 16) * (w + gap), y = gap + (b / 16) * (h + gap);
    p.fillRect(x, y, w, h, Qt::black);
    p.setPen(Qt::white);
    p.drawText(x, y + fm.ascent(), QString(QChar(Cp437ToUnicode[b])));
  }
  p.end();
  img = img.scaled(img.width() * scale, img.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (!img.save(png)) return Fail("cannot write " + png), 1;
  std::printf("%s: \"%s\" %d px, cell %dx%d, ascent %d\n", qPrintable(bdf), qPrintable(family), px, w, h, fm.ascent());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 4 && args[0] == "convert") return Convert(args[1], args[2], args[3]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "sheet")
    return Sheet(args[1], args[2], args.size() == 4 ? args[3].toInt() : 4);
  std::fprintf(stderr, "usage: pcfont convert TTFDIR OTB OUTDIR | pcfont sheet BDF PNG [SCALE]\n");
  return 2;
}
