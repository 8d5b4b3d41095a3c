/*
 * Checks that a DataForm keeps its fields in insertion order, refuses a repeated name without
 * touching the stored value, and encodes itself as a request body in that order.
 */
#include "core/data_form.h"

#include <gtest/gtest.h>

#include <limits>

namespace lifeshell {
namespace {

TEST(DataForm, KeepsInsertionOrderAndTheFirstValue) {
  DataForm form;
  EXPECT_TRUE(form.AddField("z", "1"));
  // One below -2^53, which a double cannot hold, so any detour through floating point would change
  // the digits.
  EXPECT_TRUE(form.AddField("a", std::int64_t{-9007199254740993}));
  EXPECT_TRUE(form.AddField("m", std::numeric_limits<std::int64_t>::max()));
  EXPECT_FALSE(form.AddField("z", "2"));
  EXPECT_FALSE(form.AddField("a", 5));
  EXPECT_TRUE(form.AddField("empty", ""));
  const std::vector<DataForm::Field> expected = {
      {"z", "1"}, {"a", "-9007199254740993"}, {"m", "9223372036854775807"}, {"empty", ""}};
  EXPECT_EQ(form.Data(), expected);
  ASSERT_NE(form.Find("z"), nullptr);
  EXPECT_EQ(*form.Find("z"), "1");
  EXPECT_EQ(form.Find("Z"), nullptr);  // names are case-sensitive
}

TEST(DataForm, BodyIsFormUrlEncodedInInsertionOrder) {
  EXPECT_EQ(DataForm{}.Get(), "");
  // A space becomes + while a literal + becomes %2B, and 中 goes out as its three UTF-8 bytes.
  const DataForm form{{"name", "a b&c=d"},
                      {"text", "中"},
                      {"safe", "AZaz09-._*"},
                      {"odd key+", "~/%\n"},
                      {"empty", ""}};
  EXPECT_EQ(form.Get(),
            "name=a+b%26c%3Dd&text=%E4%B8%AD&safe=AZaz09-._*&odd+key%2B=%7E%2F%25%0A&empty=");
}

}  // namespace
}  // namespace lifeshell
