/*
 * Checks the plain text made from the character cells of the screen, without any window. Tests
 * write raw bytes into ScreenChars, choose a character set and compare SelectCopyText() with the
 * expected rows joined by CR LF. A last test covers the flag that says whether the view is open.
 */
#include "app/StartUp.h"
#include "screen/Fonts.h"
#include "screen/TextLayer.h"
#include "services/SelectCopy.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class SelectCopyBuilder : public ::testing::Test {
 protected:
  void SetUp() override { StartSession(); }
  void TearDown() override { ResetAll(); }
};

// Rows count from 1, so row 2 starts at offset ScreenCols. Nothing is padded or bounds-checked:
// cells after the bytes keep their content, and the bytes must fit in the screen.
void PutRow(int row, const QByteArray& bytes) {
  std::memcpy(ScreenChars + (row - 1) * ScreenCols, bytes.constData(), size_t(bytes.size()));
}

TEST_F(SelectCopyBuilder, RowsBytesAndCharacterSets) {
  struct Case {
    const char* what;
    int charset;
    std::vector<std::pair<int, QByteArray>> put;    // row, bytes from column 1
    std::vector<std::pair<int, QString>> expected;  // the other rows are empty
  };
  // A literal is split after \x1F because the b that follows would be read as another hex digit.
  // Data with a NUL inside needs its length given: 7 is "ab" plus five more bytes, where a plain
  // literal would stop at the NUL.
  const Case cases[] = {
      {"trailing spaces go", OemCharset, {{1, "abc     "}}, {{1, "abc"}}},
      {"inner spaces stay", OemCharset, {{3, "  a  b  "}}, {{3, "  a  b"}}},
      {"control bytes are spaces",
       OemCharset,
       {{2, QByteArray("a\x01\x1F"
                       "b\x1B",
                       5)}},
       {{2, "a  b"}}},
      {"trailing control bytes go", OemCharset, {{2, QByteArray("ab\x07\x00\x0D\x20\x10", 7)}}, {{2, "ab"}}},
      {"a full row and the last row",
       OemCharset,
       {{1, QByteArray(80, 'x')}, {24, "end"}},
       {{1, QString(80, 'x')}, {24, "end"}}},
      {"code page 437 lines and accents",
       OemCharset,
       {{5, "\xC9\xCD\xBB\xB3\xC4\xDB"}, {6, "\x80\xE1\x7F\xFFz"}},
       {{5, QString::fromUtf16(u"\u2554\u2550\u2557\u2502\u2500\u2588")},
        {6, QString::fromUtf16(u"\u00C7\u00DF\u2302\u00A0z")}}},
      {"Windows-1252 under an ANSI font",
       AnsiCharset,
       {{7, "\x80\x93x\x94\xE9\xC9\xFF"}},
       {{7, QString::fromUtf16(u"\u20AC\u201Cx\u201D\u00E9\u00C9\u00FF")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, rows written by an earlier case would show up where empty ones are expected.
    std::memset(ScreenChars, ' ', sizeof ScreenChars);
    ScreenCharset = c.charset;
    for (const auto& [row, bytes] : c.put) PutRow(row, bytes);
    QStringList expected;
    for (int r = 1; r <= ScreenRows; ++r) expected << QString();
    for (const auto& [row, text] : c.expected) expected[row - 1] = text;
    const QString text = SelectCopyText();
    EXPECT_EQ(text.toStdU16String(), expected.join("\r\n").toStdU16String());
  }
}

TEST_F(SelectCopyBuilder, BlankScreenIs24EmptyLinesWithoutEnd) {
  // The screen after start-up: 23 CR LF pairs and nothing else.
  EXPECT_EQ(SelectCopyText().toStdString(), QString("\r\n").repeated(23).toStdString());
  PutRow(1, "abc   ");
  // "abc" and 23 empty lines: 24 lines, no line end after the last.
  EXPECT_EQ(SelectCopyText().toStdString(), ("abc" + QString("\r\n").repeated(23)).toStdString());
}

TEST_F(SelectCopyBuilder, OpenFlagIsClearedByReset) {
  // The flag is set directly, so no view has to exist for this check.
  SelectCopyShown = true;
  EXPECT_TRUE(SelectCopyOpen());
  ResetAll();
  EXPECT_FALSE(SelectCopyOpen());
}

}  // namespace
