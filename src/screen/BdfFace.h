// A BDF bitmap face read without the font database: the built-in faces'
// glyphs as bits, so that their cells are drawn without text rendering.
#pragma once
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

struct BdfGlyph {
  uint32_t code = 0;  // ENCODING (Unicode for the built-in faces)
  int advance = 0;    // DWIDTH x
  int width = 0;      // BBX: ink box, offset from the origin, y upwards
  int height = 0;
  int xoff = 0;
  int yoff = 0;
  uint32_t bits = 0;  // first byte of the rows in BdfFace::bits, (width + 7) / 8 bytes a row
};

struct BdfFace {
  QString family;  // FAMILY_NAME
  int pixelSize = 0;
  int ascent = 0, descent = 0;      // FONT_ASCENT, FONT_DESCENT
  int boxWidth = 0, boxHeight = 0;  // FONTBOUNDINGBOX
  int boxX = 0, boxY = 0;
  int64_t defaultChar = -1;      // DEFAULT_CHAR, -1 none
  std::vector<BdfGlyph> glyphs;  // sorted by code, no duplicates
  std::vector<uint8_t> bits;

  // The glyph of a code point, or null.
  const BdfGlyph* Find(uint32_t code) const;
  // Whether bit (x, y) of a glyph's box is ink (y = 0 is its top row).
  bool Ink(const BdfGlyph& g, int x, int y) const {
    return (bits[g.bits + size_t(y) * size_t((g.width + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
  }
};

// Bounds of what is read: larger boxes, more glyphs or more properties make
// the face unusable rather than costly.
constexpr int BdfMaxGlyphBox = 256;
constexpr int BdfMaxGlyphs = 65536;

// Reads a face. A malformed file (a field missing or out of bounds, a bad
// hex row, a glyph not ended) gives false and the reason in error; nothing
// read is kept then.
bool ParseBdf(QByteArrayView data, BdfFace& face, QString* error = nullptr);

// The face of a resource file, read once and kept for the run; null when
// it cannot be read.
const BdfFace* ResourceBdf(const char* resource);
