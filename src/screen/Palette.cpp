#include "screen/Palette.h"

#include "app/RegularFile.h"
#include "app/Settings.h"
#include "screen/Ring.h"
#include "screen/TextLayer.h"

#include <QBuffer>
#include <QFileInfo>

#include <cstring>
#include <optional>

const uint32_t DefaultPalette[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                     0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
uint32_t Palette16[16];
int32_t DefaultFg = 7;
int32_t DimOption = 0;

QString PaletteFilePath(const QString& programPath) {
  const qsizetype slash = programPath.lastIndexOf('/');
  const qsizetype dot = programPath.lastIndexOf('.');
  if (dot > slash) return programPath.left(dot) + QStringLiteral(".PAL");
  return programPath + QStringLiteral(".PAL");
}

namespace {

// Reads text lines ending in LF, CR LF or CR. Past the end every line is
// empty. Only the start of a line matters, so long lines are cut short
// rather than held whole.
class LineReader {
 public:
  explicit LineReader(QIODevice& f) : file_(f) {}
  QByteArray next() {
    QByteArray line;
    cut_ = false;
    char c;
    while (file_.getChar(&c)) {
      if (c == '\n') return line;
      if (c == '\r') {
        char d;
        if (file_.getChar(&d) && d != '\n') file_.ungetChar(d);
        return line;
      }
      if (line.size() < 256) line += c;
      else cut_ = true;
    }
    return line;
  }
  bool cut() const { return cut_; }  // the last line was longer than what it returned

 private:
  QIODevice& file_;
  bool cut_ = false;
};

// Decimal, or hexadecimal after "$" or "0x", with an optional sign; 32 bits.
std::optional<uint32_t> ParseColour(const QByteArray& text) {
  int i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * base + d;
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  // A decimal number must fit a signed 32-bit integer; hexadecimal may use all 32 bits.
  if (base == 10 && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
  const uint32_t u = uint32_t(v);
  return negative ? uint32_t(0u - u) : u;
}

}  // namespace

bool LoadPalette(const QString& path) {
  std::memcpy(Palette16, DefaultPalette, sizeof Palette16);
  if (path.isEmpty() || !QFileInfo::exists(path)) return true;
  // Sixteen numbers with their comments: far less than this.
  QByteArray bytes;
  bool ok = ReadRegularFile(path, PaletteFileLimit, bytes);
  QBuffer file(&bytes);
  file.open(QIODevice::ReadOnly);
  uint32_t read[16];
  if (ok) {
    LineReader lines(file);
    for (int i = 0; i < 16 && ok; ++i) {
      QByteArray line = lines.next();
      if (line.isEmpty()) line = lines.next();  // one empty line per entry is skipped
      const qsizetype blank = line.indexOf(' ');
      if (blank >= 0) line.truncate(blank);  // the rest is a comment
      else if (lines.cut()) line.clear();    // no number is that long
      const std::optional<uint32_t> v = ParseColour(line);
      if (v) read[i] = *v & 0xFFFFFF;  // colours are 24-bit; higher bits have no meaning
      else ok = false;
    }
  }
  file.close();
  if (!ok) {
    QueueMessage(QStringLiteral("    Error reading .PAL file,   \r    using default VT palette    "), 0);
    return false;
  }
  std::memcpy(Palette16, read, sizeof Palette16);
  return true;
}

void ChooseFontColour(int colour) {
  if (colour < 1 || colour > 7) return;
  DefaultFg = colour;
  SetForeground(colour);
  WriteSettingInt(QStringLiteral("DefaultFG"), colour);
}

void ChooseDimOption(int option) {
  if (option < 0 || option > 2) return;
  DimOption = option;
  WriteSettingInt(QStringLiteral("DimOption"), option);
}

void ReadColourSettings() {
  if (const std::optional<int> fg = ReadSettingInt(QStringLiteral("DefaultFG")); fg && *fg >= 1 && *fg <= 7)
    DefaultFg = *fg;
  if (const std::optional<int> dim = ReadSettingInt(QStringLiteral("DimOption")); dim && *dim >= 0 && *dim <= 2)
    DimOption = *dim;
}

void InvertPaletteEnds() {
  Palette16[0] = 0xFFFFFFu - Palette16[0];
  Palette16[15] = 0xFFFFFFu - Palette16[15];
}

void ResetPalette() {
  std::memcpy(Palette16, DefaultPalette, sizeof Palette16);
  DefaultFg = 7;
  DimOption = 0;
}
