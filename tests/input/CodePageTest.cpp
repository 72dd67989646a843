/*
 * Checks the conversion from Unicode to single Windows-1252 bytes, first one code point at a time
 * and then over whole strings.
 */
#include "input/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, Windows1252Bytes) {
  const std::pair<char32_t, int> cases[] = {
      {0x00, 0x00},   {'A', 'A'},     {0x7F, 0x7F},   {0x20AC, 0x80}, {0x201A, 0x82}, {0x0160, 0x8A},
      {0x0161, 0x9A}, {0x0178, 0x9F}, {0x00A0, 0xA0}, {0x00E9, 0xE9}, {0x00FF, 0xFF}, {0x0081, 0x81},
      {0x008D, 0x8D}, {0x008F, 0x8F}, {0x0090, 0x90}, {0x009D, 0x9D},  // undefined: same value
      {0x0080, -1},   {0x009F, -1},   {0x0100, -1},   {0x2028, -1},   {0x1F600, -1},
  };
  for (const auto& [cp, byte] : cases) EXPECT_EQ(Windows1252Byte(cp), byte) << std::hex << uint32_t(cp);
}

TEST(CodePage, TextWithAndWithoutReplacement) {
  // The ā and the emoji have no byte: without a replacement they vanish, with '?' each leaves one
  // mark, although the emoji takes two UTF-16 units.
  const QString text = QString::fromUtf8("a€ā😀é");
  EXPECT_EQ(ToWindows1252(text), QByteArray("a\x80\xe9"));
  EXPECT_EQ(ToWindows1252(text, '?'), QByteArray("a\x80??\xe9"));  // the emoji is one character
}

}  // namespace
