// Forms, the request signature and game frames: the byte-level contracts with the shell.
#include <gtest/gtest.h>

#include "form.h"
#include "frames.h"
#include "signature.h"

namespace devserver {
namespace {

// The signature cases below build their expected values with `md5Hex`, so it is checked here
// against fixed digests in lower-case hex.
TEST(Md5, KnownDigests) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// `signedText` joins each name and its value without separators: a=1 and b=2 become "a1b2".
struct SignCase {
  const char* name;
  Form form;
  std::string signedText;  // what goes between the two copies of the key
};

TEST(Signature, SignsNonEmptyFieldsInOrdinalKeyOrder) {
  const std::string key = "k3yK3yk3yK3yk3yK";
  const SignCase cases[] = {
      {"empty form", {}, ""},
      {"sorted, empty value skipped", {{"b", "2"}, {"a", "1"}, {"c", ""}}, "a1b2"},
      {"upper case before lower case", {{"a", "x"}, {"B", "y"}}, "Byax"},
      {"prefix sorts first", {{"ab", "2"}, {"a", "1"}}, "a1ab2"},
      {"repeated name keeps the first value", {{"a", "1"}, {"a", "2"}}, "a1"},
      {"repeated name whose first value is empty", {{"a", ""}, {"a", "2"}}, ""},
      {"empty name skipped", {{"", "v"}, {"z", "1"}}, "z1"},
      // U+FF61 sorts after U+1F600 by UTF-16 code unit (0xFF61 > 0xD83D), though its UTF-8
      // bytes (EF ...) sort before the emoji's (F0 ...).
      {"UTF-16 order, not UTF-8 byte order", {{"\xEF\xBD\xA1", "1"}, {"\xF0\x9F\x98\x80", "2"}},
       "\xF0\x9F\x98\x80" "2" "\xEF\xBD\xA1" "1"},
  };
  for (const auto& c : cases) {
    // The key stands both before and after the text, so for the empty form the digest covers the
    // key twice in a row.
    EXPECT_EQ(signForm(c.form, key), md5Hex(key + c.signedText + key)) << c.name;
  }
}

TEST(Signature, MatchIgnoresHexCaseAndRejectsOtherValues) {
  std::string expected = signForm({{"a", "1"}}, "key");
  std::string upper = expected;
  // `std::toupper` is undefined for negative values other than EOF, hence the cast to `unsigned
  // char` first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(signatureMatches(expected, expected));
  EXPECT_TRUE(signatureMatches(expected, upper));
  // One value is a character short, the next has the right length but other digits.
  EXPECT_FALSE(signatureMatches(expected, expected.substr(1)));
  EXPECT_FALSE(signatureMatches(expected, std::string(32, '0')));
  EXPECT_FALSE(signatureMatches(expected, ""));
}

TEST(Form, ParsesAndRoundTrips) {
  // The body packs the odd forms together: "+" is a space, `flag` without "=" gets an empty value,
  // "=v" keeps its empty name, and the empty piece between "&&" is dropped.
  auto form = parseForm("a=1&b=%E4%B8%AD+x&flag&=v&&c=");
  ASSERT_TRUE(form);
  Form expected = {{"a", "1"}, {"b", "\xE4\xB8\xAD x"}, {"flag", ""}, {"", "v"}, {"c", ""}};
  EXPECT_EQ(*form, expected);
  // The values contain the form's own special characters, "&", "=", "+" and "%", so the round trip
  // works only if `encodeForm` escapes them.
  Form sample = {{"data", "{\"logType\":\"active\",\"k\":\"a&b=c+d%\"}"}, {"name", "中 文"}};
  EXPECT_EQ(parseForm(encodeForm(sample)), sample);
}

TEST(Form, RejectsMalformedEscapes) {
  // The escapes fail in turn for a digit that is not hex, one digit, no digit, and a bad escape in
  // the name instead of the value.
  for (const char* body : {"a=%G1", "a=%4", "a=%", "%zz=1"}) EXPECT_FALSE(parseForm(body)) << body;
  // With `false` a "+" stays a plus, unlike in a form body.
  EXPECT_EQ(percentDecode("a+b%2Fc", false), "a+b/c");
}

TEST(Frames, EncodesTheHeartbeatAsSixBytes) {
  // The four-byte length comes first, high byte first, and counts the code and body but not
  // itself: 2 for an empty body. The two-byte code follows, 1001 being 0x03e9.
  EXPECT_EQ(toHex(encodeFrame(1001, "")), "0000000203e9");
}

TEST(Frames, ReassemblesSplitAndJoinedFrames) {
  std::string one = encodeFrame(4505, "abc");
  std::string two = encodeFrame(1002, "");
  FrameReader reader;
  // Three bytes do not even complete the length field, so the reader has to wait without reporting
  // an error.
  reader.feed(one.substr(0, 3));
  EXPECT_FALSE(reader.next());
  // `one` is 9 bytes long: 4 of length, 2 of code, 3 of body. This feed ends the first frame,
  // holds all of the second and starts a third, which stops one byte into its code.
  reader.feed(one.substr(3) + two + one.substr(0, 5));
  auto first = reader.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, 4505);
  EXPECT_EQ(first->body, "abc");
  auto second = reader.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 1002);
  EXPECT_EQ(second->body, "");
  EXPECT_FALSE(reader.next());
  reader.feed(one.substr(5));
  auto third = reader.next();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->body, "abc");
  EXPECT_EQ(reader.pending(), 0u);
  EXPECT_FALSE(reader.broken());
}

TEST(Frames, LengthsThatCannotBeAFrameBreakTheStream) {
  // A length of 1 cannot cover the two-byte code, and the other two announce billions of bytes.
  // `next()` also returns nothing while it waits for more, so `broken()` is what tells the cases
  // apart.
  for (const char* hex : {"00000001ff", "ffffffff0000", "7fffffff0000"}) {
    FrameReader reader;
    reader.feed(*fromHex(hex));
    EXPECT_FALSE(reader.next()) << hex;
    EXPECT_TRUE(reader.broken()) << hex;
  }
}

TEST(Body, ReadsWhatTheClientWrites) {
  // A login body: userId id, nickname text, roleId id, familyId id, marryId id, token text.
  BodyWriter w;
  w.writeId(100001).writeText("Demo").writeId(-7).writeId(0).writeId(0).writeText(std::nullopt).writeBool(true);
  // An id travels as decimal text: the byte 01 for a text that is present, the length 6 in four
  // bytes, then "100001" in ASCII, 11 bytes in all.
  EXPECT_EQ(toHex(w.bytes().substr(0, 11)), "0100000006313030303031");
  BodyReader r(w.bytes());
  EXPECT_EQ(r.readId(), 100001);
  EXPECT_EQ(r.readText(), "Demo");
  EXPECT_EQ(r.readId(), -7);
  // The body carries no field names, so the two zero ids must be read to reach the token behind
  // them.
  r.readId();
  r.readId();
  EXPECT_EQ(r.readText(), std::nullopt);
  EXPECT_TRUE(r.readBool());
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.atEnd());
}

// After a failed read the reader stays failed, and later reads return 0. A caller can therefore
// read a whole body and check `ok()` once at the end. The third case announces 9 bytes of text but
// holds only 3.
TEST(Body, FailuresStick) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"id that is not a number", BodyWriter().writeText("12a").bytes()},
      {"id with no text", BodyWriter().writeText(std::nullopt).bytes()},
      {"text longer than the body", *fromHex("0100000009414243")},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    BodyReader r(c.bytes);
    r.readId();
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.readInt(), 0) << c.name;
  }
}

}  // namespace
}  // namespace devserver
