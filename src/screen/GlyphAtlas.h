// Glyphs of the screen font: the one reference way of drawing a character
// into a cell, what each glyph's drawing touches, and a cache of finished
// cell pictures per colour pair and style.
#pragma once
#include <QImage>
#include <QRect>
#include <cstdint>

// Draws ch as the text layer shows it, with its cell's top-left corner at
// (x, y): one-character text of the surface font with the style bits
// applied, opaque background in fill; a hand-set cell width fills the cell
// first and centres the glyph on it. A built-in face (the font its entry
// gives) is drawn from its BDF bitmap with the same pixels drawText gives,
// without the font database. Qt does not embolden bitmap faces, so
// bold in a built-in face or the program's own "Terminal" is a raster
// font's synthesized bold: the glyph struck again at x + 1, ink only,
// clipped to the cell. A manual font uses its bold face. The surface font is
// the screen font as it was at the last AtlasRebind (the text layer takes it
// when it is resized, as a font choice rebuilds the screen).
void DrawCellText(QImage& image, int x, int y, uint8_t ch, uint8_t style, QRgb text, QRgb fill);

// What drawing one glyph does to the pixels, measured once per font.
struct GlyphShape {
  // Every pixel of the cell ends up the same whatever was there before, and
  // nothing outside the cell changes: the cell picture depends on character,
  // colours and style alone.
  bool exact = false;
  // Pixels that may change, relative to the cell's top-left corner (the cell
  // itself included).
  QRect touched;
  // The change reached the edge of the measuring area: assume it can reach
  // anywhere.
  bool unbounded = false;
  // Not exact only because, besides every pixel of its cell, it sets the
  // top `below` rows of the cell under it, across that cell's whole width,
  // to the text colour (an underline a built-in face puts below its cell).
  int below = 0;
};
const GlyphShape& AtlasShape(uint8_t ch, uint8_t style);

// The CellWidth x CellHeight pixels (rows packed) of an exact glyph in these
// colours. Valid until the next call.
const uint32_t* AtlasCell(uint8_t ch, uint8_t style, QRgb text, QRgb fill);

// The cell size of the surface font.
int AtlasCellWidth();
int AtlasCellHeight();

// true: the built-in faces are drawn with drawText like every other font,
// the reference their bitmap drawing is compared against. Read at the next
// AtlasRebind.
extern bool AtlasDrawTextReference;
// The surface font is drawn from its bitmap (no drawText, no font database).
bool AtlasFromBitmap();
void ResetGlyphAtlas();

// Takes the current screen font, character set, hand-set width flag and cell
// size as the surface font, and drops everything measured and cached.
void AtlasRebind();
