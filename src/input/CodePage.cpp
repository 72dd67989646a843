#include "input/CodePage.h"

#include <QList>

namespace {
// 0x80..0x9F. The five bytes Windows leaves undefined map to the C1
// control of the same value, as the system's own conversion does.
constexpr char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

int Windows1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int i = 0; i < 32; ++i)
    if (High[i] == cp) return 0x80 + i;
  return -1;
}

QByteArray ToWindows1252(const QString& text, int replacement) {
  QByteArray out;
  out.reserve(text.size());
  for (const uint cp : text.toUcs4()) {
    const int b = Windows1252Byte(cp);
    if (b >= 0) out += char(b);
    else if (replacement >= 0) out += char(replacement);
  }
  return out;
}
