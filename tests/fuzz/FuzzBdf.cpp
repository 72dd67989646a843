// libFuzzer target: the BDF reader of the built-in faces. A face it accepts
// must keep to its own bounds: glyphs sorted without duplicates, each box
// within the limit and its rows inside the bits, so that drawing a cell
// never reads outside them.
#include "screen/BdfFace.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BdfFace face;
  QString error;
  const bool ok = ParseBdf(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), face, &error);
  if (!ok) {
    Check(!error.isEmpty());
    Check(face.glyphs.empty() && face.bits.empty());
    return 0;
  }
  Check(face.glyphs.size() <= size_t(BdfMaxGlyphs));
  for (size_t i = 0; i < face.glyphs.size(); ++i) {
    const BdfGlyph& g = face.glyphs[i];
    if (i > 0) Check(face.glyphs[i - 1].code < g.code);
    Check(g.width >= 0 && g.height >= 0 && g.width <= BdfMaxGlyphBox && g.height <= BdfMaxGlyphBox);
    const size_t rows = size_t(g.height) * size_t((g.width + 7) / 8);
    Check(size_t(g.bits) + rows <= face.bits.size());
    Check(face.Find(g.code) == &g);
    int ink = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) ink += face.Ink(g, x, y);
    Check(ink <= g.width * g.height);
  }
  return 0;
}
