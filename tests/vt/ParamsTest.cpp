// Parameter conversion of the escape sequence interpreter.
#include "vt/EscSet.h"

#include <gtest/gtest.h>

namespace {

// Empty text counts as 0, and leading zeros don't matter however many there are. 2147483648, one
// above the largest int32_t, gives no value instead of wrapping, and so does text holding a
// separator or question mark.
TEST(SingleParam, ConvertsOneDecimalNumberOnly) {
  struct Row {
    const char* text;
    std::optional<int32_t> value;
  };
  const Row rows[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"0000000000002147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {";", std::nullopt},
      {"5;", std::nullopt},
      {";5", std::nullopt},
      {"?5", std::nullopt},
      {"5?", std::nullopt},
      {"?", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(SingleParam(r.text), r.value) << '"' << r.text << '"';
}

// The count is the number of semicolons plus one, so ";" has two empty fields, but empty text has
// none. A question mark in any position turns the result into -1.
TEST(CountParams, CountsFieldsOrRejectsQuestionMarks) {
  struct Row {
    const char* text;
    int count;
  };
  const Row rows[] = {
      {"", 0},    {"5", 1},  {";", 2},    {"5;", 2},    {";5", 2},   {"1;2;3", 3},
      {";;;", 4}, {"?", -1}, {"?25", -1}, {"1;?2", -1}, {"25?", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(CountParams(r.text), r.count) << '"' << r.text << '"';
}

// Fields are numbered from 1. An overflowing or malformed field reads as 0 without spoiling its
// neighbours: "2147483648;1" gives 0, then 1.
TEST(ParamValue, TakesTheNthFieldAndZeroForAnythingElse) {
  struct Row {
    const char* text;
    int n;
    int32_t value;
  };
  const Row rows[] = {
      {"12;34", 1, 12},
      {"12;34", 2, 34},
      {"12;34", 3, 0},
      {";7", 1, 0},
      {";7", 2, 7},
      {"5;", 2, 0},
      {"1;;3", 2, 0},
      {"1;;3", 3, 3},
      {"", 1, 0},
      {"9", 0, 0},
      {"9", -1, 0},
      {"2147483647;1", 1, 2147483647},
      {"2147483648;1", 1, 0},
      {"2147483648;1", 2, 1},
      {"?5;6", 1, 0},
      {"?5;6", 2, 6},
      {"0012", 1, 12},
  };
  for (const Row& r : rows) EXPECT_EQ(ParamValue(r.text, r.n), r.value) << '"' << r.text << "\" field " << r.n;
}

}  // namespace
