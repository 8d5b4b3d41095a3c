/*
 * Feeds a table of well-formed and broken byte strings to decodeUtf8, checks its offsets and
 * countUtf8 against the result, and encodes one string back to bytes.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

using namespace platform::text;

TEST(Utf8, MalformedSequencesBecomeOneReplacementEach) {
  struct Case {
    const char* name;
    std::string in;
    std::u32string out;
  };
  // Literals such as "\x80" "b" are split because a hex escape would otherwise take the b as
  // another digit.
  const Case cases[] = {
      {"ascii", "ab", U"ab"},
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", U"中文"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"stray continuation", "a\x80" "b", U"a\uFFFDb"},
      {"truncated at end", "a\xE4\xB8", U"a\uFFFD"},
      {"truncated before ascii", "\xE4\xB8" "b", U"\uFFFDb"},
      {"overlong", "\xC0\xAF", U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
      {"past the last code point", "\xF4\x90\x80\x80", U"\uFFFD"},
      {"invalid lead", "\xFF" "x", U"\uFFFDx"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> offsets;
    const auto got = decodeUtf8(c.in, &offsets);
    EXPECT_EQ(std::u32string(got.begin(), got.end()), c.out) << c.name;
    // Offsets hold an extra last entry, the byte length: "a\xE4\xB8" gives two code points, three
    // offsets and a last offset of 3.
    EXPECT_EQ(offsets.size(), got.size() + 1) << c.name;
    EXPECT_EQ(offsets.back(), c.in.size()) << c.name;
    EXPECT_EQ(countUtf8(c.in), got.size()) << c.name;
  }
  EXPECT_EQ(encodeUtf8(U"中a\U0001F600"), "\xE4\xB8\xAD" "a\xF0\x9F\x98\x80");
}
