// The shared text helpers, as the version checks, the URL templates, the text tables and the logs'
// time stamps use them.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "core/text_util.h"

namespace lifeshell {
namespace {

// The number of parts is the number of separators plus one. ".a." holds two dots and gives three
// parts, and the empty text gives one empty part instead of an empty list.
TEST(TextUtil, SplitKeepsEmptyParts) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"1.0.5", {"1", "0", "5"}},
      {"a..b", {"a", "", "b"}},
      {".a.", {"", "a", ""}},
      {"", {""}},
      {"whole", {"whole"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, '.'), c.parts) << c.text;
}

// The search goes on behind the inserted text. In "aaa" each of the three letters becomes "aa",
// which gives six; searching the inserted text again would find a new "a" each time and never end.
TEST(TextUtil, ReplaceAllDoesNotSearchItsReplacement) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* result;
  };
  const Case cases[] = {
      {"[platform]/[platform]", "[platform]", "Android", "Android/Android"},
      {"aaa", "a", "aa", "aaaaaa"},  // the inserted text is stepped over, not replaced again
      {"x\\ny", "\\n", "", "xy"},
      {"nothing here", "[time]", "?", "nothing here"},
      {"abc", "", "-", "abc"},  // an empty pattern changes nothing
  };
  for (const Case& c : cases) {
    // `ReplaceAll` edits its argument in place, so each case works on a copy.
    std::string text = c.text;
    ReplaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(TextUtil, ParseIntegerTakesTheWholeTextOrNothing) {
  EXPECT_EQ(ParseInteger<long long>("1024"), 1024);
  EXPECT_EQ(ParseInteger<long long>("-1"), -1);
  EXPECT_EQ(ParseInteger<long long>(""), std::nullopt);
  EXPECT_EQ(ParseInteger<long long>("12a"), std::nullopt);
  EXPECT_EQ(ParseInteger<long long>(" 12"), std::nullopt);
  EXPECT_EQ(ParseInteger<long long>("+12"), std::nullopt);
  // The largest `int16_t` is 32767, so 40000 must give nothing instead of a wrapped value.
  EXPECT_EQ(ParseInteger<std::int16_t>("40000"), std::nullopt);  // out of range
  // A minus sign is refused for an unsigned type, not wrapped round to a huge number.
  EXPECT_EQ(ParseInteger<std::uint64_t>("-5"), std::nullopt);
  // This is 2^64 - 1, the largest value that still fits.
  EXPECT_EQ(ParseInteger<std::uint64_t>("18446744073709551615"), UINT64_MAX);
}

TEST(TextUtil, LocalTimeTextWritesTheFormatOrNothingWhenTooLong) {
  // The clock differs from run to run, so only the shape is checked; `regex_match` needs the whole
  // text to fit the pattern.
  EXPECT_TRUE(std::regex_match(LocalTimeText("%Y-%m-%d %H:%M:%S"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  EXPECT_TRUE(std::regex_match(LocalTimeText("%m/%d/%Y %H:%M:%S"), std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")));
  // A format without conversions comes back as it is. The two lines mark the limit: 63 characters
  // fit, 64 give an empty text, not a shortened one.
  EXPECT_EQ(LocalTimeText(std::string(63, 'x').c_str()), std::string(63, 'x'));
  EXPECT_EQ(LocalTimeText(std::string(64, 'x').c_str()), "");
}

}  // namespace
}  // namespace lifeshell
