/*
 * Turns the text of a BDF font into glyph records over one shared array of row bytes, and looks
 * glyphs up by code point. ParseBdf walks the data line by line through a state machine, with
 * Split cutting each line into words and Number and Hex converting them. It builds a local face
 * and hands it over only on success, after sorting the glyphs and dropping duplicates, which the
 * binary search in Find relies on. ResourceBdf parses a resource on first request and keeps the
 * outcome, a failure included.
 */
#include "screen/BdfFace.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Numbers beyond this are no font's; refusing them keeps every sum in range.
constexpr int64_t NumberLimit = 1000000;

// The views point into the parsed data and are valid only as long as that buffer. Six words hold a
// keyword and up to five values; further words are not split off but remain part of `rest`.
struct Words {
  QByteArrayView w[6];
  int n = 0;
  QByteArrayView rest;  // the line after the first word, trimmed
};

// Lines are cut at '\n' alone, so counting '\r' as blank is what lets files with CRLF line ends
// parse.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

Words Split(QByteArrayView line) {
  Words out;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n && out.n < 6) {
    while (i < n && Blank(line[i])) ++i;
    if (i == n) break;
    const qsizetype start = i;
    while (i < n && !Blank(line[i])) ++i;
    out.w[out.n++] = line.sliced(start, i - start);
    // `rest` keeps inner blanks that the word split loses: for FAMILY_NAME "Some Face" the words
    // are three, but `rest` is "Some Face" with its quotes.
    if (out.n == 1) {
      qsizetype r = i;
      while (r < n && Blank(line[r])) ++r;
      qsizetype e = n;
      while (e > r && Blank(line[e - 1])) --e;
      out.rest = line.sliced(r, e - r);
    }
  }
  return out;
}

// Takes an optional sign and then digits only: "-12" passes, while "", "-" and "1.5" fail. `out`
// is written only on success.
bool Number(QByteArrayView s, int64_t& out) {
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Checked after every digit, so v cannot overflow however long the digit string is.
    if (v > NumberLimit) return false;
  }
  out = negative ? -v : v;
  return true;
}

bool Numbers(const Words& w, int count, int64_t* out) {
  // Word 0 is the keyword, hence the extra one. Surplus words are ignored: "DWIDTH 8 0" read with
  // a count of 1 gives 8.
  if (w.n < count + 1) return false;
  for (int k = 0; k < count; ++k)
    if (!Number(w.w[k + 1], out[k])) return false;
  return true;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Returns false so that the parser can report and leave in one statement; `error` may be null.
bool Fail(QString* error, int line, const char* why) {
  if (error) *error = QString("line %1: %2").arg(line).arg(why);
  return false;
}

}  // namespace

const BdfGlyph* BdfFace::Find(uint32_t code) const {
  const auto it =
      std::lower_bound(glyphs.begin(), glyphs.end(), code, [](const BdfGlyph& g, uint32_t c) { return g.code < c; });
  // lower_bound stops at the first code not below the one sought, which may be a larger one, so
  // equality is still tested. The pointer refers into `glyphs` and lasts only while that vector is
  // unchanged.
  return it != glyphs.end() && it->code == code ? &*it : nullptr;
}

bool ParseBdf(QByteArrayView data, BdfFace& face, QString* error) {
  BdfFace f;
  // Header also serves between glyphs: STARTCHAR leads to Glyph, BITMAP to Rows and ENDCHAR back
  // to Header. Properties is left only by ENDPROPERTIES or ENDFONT.
  enum { Header, Properties, Glyph, Rows, Done } state = Header;
  bool started = false, haveAscent = false, haveDescent = false, haveBox = false;
  BdfGlyph g;
  // These belong to the current glyph and are reset at STARTCHAR. A glyph without an ENCODING line
  // leaves `keep` false and is dropped.
  bool glyphBox = false, glyphAdvance = false, keep = false;
  int rowsLeft = 0;
  int lineNo = 0;
  qsizetype pos = 0;
  const qsizetype size = data.size();
  while (pos < size && state != Done) {
    qsizetype end = pos;
    while (end < size && data[end] != '\n') ++end;
    const QByteArrayView line = data.sliced(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    const Words w = Split(line);
    // Blank lines are skipped in every state but still counted, so error messages give the true
    // line number.
    if (w.n == 0) continue;
    const QByteArrayView key = w.w[0];
    if (!started) {
      if (key != "STARTFONT") return Fail(error, lineNo, "no STARTFONT");
      started = true;
      continue;
    }
    int64_t v[4];
    switch (state) {
      case Header:
      case Properties:
        if (key == "STARTPROPERTIES") {
          state = Properties;
        } else if (key == "ENDPROPERTIES") {
          state = Header;
        } else if (key == "FONTBOUNDINGBOX") {
          if (!Numbers(w, 4, v) || v[0] < 0 || v[1] < 0) return Fail(error, lineNo, "bad FONTBOUNDINGBOX");
          f.boxWidth = int(v[0]), f.boxHeight = int(v[1]), f.boxX = int(v[2]), f.boxY = int(v[3]);
          haveBox = true;
        } else if (key == "FONT_ASCENT" || key == "FONT_DESCENT" || key == "PIXEL_SIZE" || key == "DEFAULT_CHAR") {
          if (!Numbers(w, 1, v)) return Fail(error, lineNo, "bad number");
          if (key == "FONT_ASCENT") f.ascent = int(v[0]), haveAscent = true;
          else if (key == "FONT_DESCENT") f.descent = int(v[0]), haveDescent = true;
          else if (key == "PIXEL_SIZE") f.pixelSize = int(v[0]);
          else f.defaultChar = v[0];
        } else if (key == "FAMILY_NAME") {
          QByteArrayView r = w.rest;
          // The size test keeps a lone quote, which is both front and back, from giving a negative
          // length.
          if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.sliced(1, r.size() - 2);
          f.family = QString::fromLatin1(r.data(), r.size());
        } else if (key == "STARTCHAR") {
          if (state == Properties) return Fail(error, lineNo, "no ENDPROPERTIES");
          // Only kept glyphs count towards the limit, as dropped ones never enter the vector.
          if (int(f.glyphs.size()) >= BdfMaxGlyphs) return Fail(error, lineNo, "too many glyphs");
          state = Glyph;
          g = BdfGlyph();
          glyphBox = glyphAdvance = false;
          keep = false;
        } else if (key == "ENDFONT") {
          state = Done;
        } else if (key == "ENCODING" || key == "BBX" || key == "BITMAP" || key == "ENDCHAR") {
          return Fail(error, lineNo, "glyph field outside a glyph");
        }
        break;
      case Glyph:
        if (key == "ENCODING") {
          if (!Numbers(w, 1, v)) return Fail(error, lineNo, "bad ENCODING");
          // -1 is an unencoded glyph: read, then dropped.
          keep = v[0] >= 0;
          g.code = keep ? uint32_t(v[0]) : 0;
        } else if (key == "DWIDTH") {
          if (!Numbers(w, 1, v)) return Fail(error, lineNo, "bad DWIDTH");
          g.advance = int(v[0]);
          glyphAdvance = true;
        } else if (key == "BBX") {
          if (!Numbers(w, 4, v) || v[0] < 0 || v[1] < 0 || v[0] > BdfMaxGlyphBox || v[1] > BdfMaxGlyphBox ||
              v[2] < -BdfMaxGlyphBox || v[2] > BdfMaxGlyphBox || v[3] < -BdfMaxGlyphBox || v[3] > BdfMaxGlyphBox)
            return Fail(error, lineNo, "bad BBX");
          g.width = int(v[0]), g.height = int(v[1]), g.xoff = int(v[2]), g.yoff = int(v[3]);
          glyphBox = true;
        } else if (key == "BITMAP") {
          if (!glyphBox) return Fail(error, lineNo, "BITMAP before BBX");
          // An offset, not a pointer, because the vector may reallocate as later glyphs are added.
          g.bits = uint32_t(f.bits.size());
          // Rows are padded to whole bytes: a box 10 wide and 12 high takes 2 * 12 = 24 bytes. The
          // BBX limits hold this to 32 * 256 = 8192 bytes a glyph.
          f.bits.resize(f.bits.size() + size_t((g.width + 7) / 8) * size_t(g.height), 0);
          rowsLeft = g.height;
          state = Rows;
        } else if (key == "ENDCHAR") {
          return Fail(error, lineNo, "ENDCHAR without BITMAP");
        } else if (key == "STARTCHAR" || key == "ENDFONT") {
          return Fail(error, lineNo, "glyph not ended");
        }
        break;
      case Rows: {
        if (key == "ENDCHAR") {
          if (rowsLeft > 0) return Fail(error, lineNo, "too few BITMAP rows");
          // Without DWIDTH the glyph advances by the width of the font's bounding box as read so
          // far.
          if (!glyphAdvance) g.advance = f.boxWidth;
          // A dropped glyph's rows are the last in `bits`, so cutting back to its start frees
          // exactly those bytes.
          if (keep) f.glyphs.push_back(g);
          else f.bits.resize(g.bits);
          state = Header;
          break;
        }
        if (rowsLeft == 0) return Fail(error, lineNo, "too many BITMAP rows or no ENDCHAR");
        // A width of 10 needs 2 bytes, so at least 4 hex digits. The mask below then keeps the top
        // 2 bits of the second byte, as 0xFF << 6 leaves 0xC0 in a byte.
        const int bytes = (g.width + 7) / 8;
        // Rows longer than needed are accepted in whole bytes; the surplus must still be valid hex
        // but is not stored.
        if (w.n != 1 || key.size() < 2 * bytes || key.size() % 2 != 0) return Fail(error, lineNo, "bad BITMAP row");
        // height - rowsLeft is the index of the current row, so rows are stored top first, as Ink
        // expects.
        uint8_t* out = f.bits.data() + g.bits + size_t(g.height - rowsLeft) * size_t(bytes);
        for (qsizetype k = 0; k < key.size(); k += 2) {
          const int hi = Hex(key[k]), lo = Hex(key[k + 1]);
          if (hi < 0 || lo < 0) return Fail(error, lineNo, "bad hex in BITMAP row");
          if (k / 2 < bytes) out[k / 2] = uint8_t(hi << 4 | lo);
        }
        // Bits right of the box are not the glyph's.
        if (bytes > 0 && g.width % 8) out[bytes - 1] &= uint8_t(0xFF << (8 - g.width % 8));
        --rowsLeft;
        break;
      }
      case Done: break;
    }
  }
  if (!started) return Fail(error, lineNo, "no STARTFONT");
  // Data that ends inside a glyph is refused, but a missing ENDFONT after a finished glyph is not.
  if (state == Glyph || state == Rows) return Fail(error, lineNo, "glyph not ended");
  if (!haveBox) return Fail(error, lineNo, "no FONTBOUNDINGBOX");
  // Without the properties the bounding box gives the line, as FreeType does.
  if (!haveAscent) f.ascent = f.boxHeight + f.boxY;
  // With a box 16 high at y offset -4 the fallbacks give ascent 16 - 4 = 12 and descent 4,
  // together the box height.
  if (!haveDescent) f.descent = -f.boxY;
  if (f.ascent < -BdfMaxGlyphBox || f.ascent > BdfMaxGlyphBox || f.descent < -BdfMaxGlyphBox ||
      f.descent > BdfMaxGlyphBox)
    return Fail(error, lineNo, "bad FONT_ASCENT or FONT_DESCENT");
  // The first of two glyphs for one code point counts.
  std::stable_sort(f.glyphs.begin(), f.glyphs.end(),
                   [](const BdfGlyph& a, const BdfGlyph& b) { return a.code < b.code; });
  // unique keeps the first of each run of equal codes, which the stable sort left in file order.
  // The removed glyphs' bytes stay in `bits`, so the other offsets remain right.
  f.glyphs.erase(std::unique(f.glyphs.begin(), f.glyphs.end(),
                             [](const BdfGlyph& a, const BdfGlyph& b) { return a.code == b.code; }),
                 f.glyphs.end());
  face = std::move(f);
  return true;
}

// Keyed by the name's text, not its address. Entries are never removed, so a returned pointer
// stays valid for the run.
const BdfFace* ResourceBdf(const char* resource) {
  // Read once for the run; the resources never change.
  static std::map<std::string, std::unique_ptr<BdfFace>> faces;
  auto it = faces.find(resource);
  if (it == faces.end()) {
    std::unique_ptr<BdfFace> face;
    QFile file(resource);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray data = file.readAll();
      face = std::make_unique<BdfFace>();
      if (!ParseBdf(data, *face)) face.reset();
    }
    // A null face is stored too, so a resource that failed to open or parse is not tried again.
    it = faces.emplace(resource, std::move(face)).first;
  }
  return it->second.get();
}
