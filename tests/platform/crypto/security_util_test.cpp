// SecurityUtil and ZtToolHelper against vectors computed with the openssl and md5sum command
// lines, and the signature against texts worked by hand.
#include "net/security_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/data_form.h"
#include "net/zt_tool_helper.h"
#include "platform/log/log.h"

namespace lifeshell {
namespace {

constexpr std::string_view kSecret = "K3y!signingKey16";

TEST(Signature, OrdinalOrderSkipsEmptyEntriesAndWrapsInTheSecret) {
  struct Case {
    const char* what;
    SecurityUtil::Parameters parameters;
    std::string_view signature;  // md5sum of the signed text given in `what`
  };
  const Case cases[] = {
      {"secret secret", {}, "4be8d9ed91cff71bde856dab7c77fdb7"},
      {"secret a1b2 secret", {{"b", "2"}, {"a", "1"}, {"c", ""}},
       "a87145961db7758c418e399764dd8cb0"},
      {"secret Byax secret: upper case first", {{"a", "x"}, {"B", "y"}},
       "afa9568fbf2a18dea7e18cb2d704a0ff"},
      {"secret a2ab1 secret: a prefix first", {{"ab", "1"}, {"a", "2"}},
       "604b4e79b932b65390abe3403c868cd8"},
      {"secret kv2 secret: empty key skipped", {{"", "v"}, {"k", "v2"}},
       "84652f49131fe0bb6d29f0b7780057b8"},
      // U+1F600 is a surrogate pair in UTF-16 and sorts before U+FF21, unlike in UTF-8.
      {"secret \U0001F600" "1\uFF21" "2 secret", {{"\uFF21", "2"}, {"\U0001F600", "1"}},
       "3bae1c2ae767293450e374638ceff0df"},
      {"secret access_token..roleId42 secret",
       {{"roleId", "42"}, {"access_token", "tok"}, {"platform", "android"},
        {"deviceType", "android"}, {"language", "chinese"}},
       "a39bd4a36a17537accf9dfc927278dd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecurityUtil::SignRequestByMd5Method(c.parameters, kSecret), c.signature)
        << c.what;
  }
  // A form signs the same as its fields.
  DataForm form{{"b", "2"}, {"a", "1"}, {"c", ""}};
  EXPECT_EQ(SecurityUtil::SignRequestByMd5Method(form, kSecret),
            "a87145961db7758c418e399764dd8cb0");
}

TEST(Signature, OrdinalLessFollowsUtf16CodeUnits) {
  struct Case {
    std::string_view a, b;
    bool less;
  };
  const Case cases[] = {
      {"B", "a", true},         {"a", "B", false},      {"a", "ab", true},
      {"ab", "a", false},       {"a", "a", false},      {"", "a", true},
      {"z", "\u00e9", true},    {"\u00e9", "\u4e2d", true},
      {"\U0001F600", "\uFF21", true},  {"\uFF21", "\U0001F600", false},
      {"\U0001F600", "\u4e2d", false}, {"\U0001F600", "\U0001F601", true},
  };
  for (const auto& c : cases) EXPECT_EQ(OrdinalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(Digests, TextBytesStreamAndFile) {
  EXPECT_EQ(SecurityUtil::GetMd5HashFromStr("中文测试"), "089b4943ea034acfa445d050c7913e55");
  EXPECT_EQ(SecurityUtil::GetMd5HashFromBytes(""), "d41d8cd98f00b204e9800998ecf8427e");

  const auto streamed =
      SecurityUtil::GetMd5FromStream(std::make_unique<std::istringstream>("abc"));
  ASSERT_TRUE(streamed.ok());
  EXPECT_EQ(streamed.text, "900150983cd24fb0d6963f7d28e17f72");

  const auto dir = std::filesystem::temp_directory_path() /
                   ("lifeshell-md5-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "file.bin").string();
  std::ofstream(path, std::ios::binary) << "The quick brown fox jumps over the lazy dog";
  const auto fromFile = SecurityUtil::GetMd5HashFromFile(path);
  ASSERT_TRUE(fromFile.ok()) << fromFile.error;
  EXPECT_EQ(fromFile.text, "9e107d9d372bb6826bd81d3542a419d6");

  const auto missing = SecurityUtil::GetMd5HashFromFile((dir / "missing").string());
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.text.empty());
  std::filesystem::remove_all(dir);
}

TEST(Digests, SaltedTwoStep) {
  // inner = md5("saltA" "10086") = 33b456d0fa6ddc14eb8bda2281c3c03c
  EXPECT_EQ(SecurityUtil::Getmd5JiaMi("1700000000", "10086", "saltA", "saltB"),
            "ba92f38c2fc411ff13e77365b136f77d");
}

TEST(DesText, EncodesUpperHexAndDecodesEitherCase) {
  struct Case {
    std::string_view key, plain, cipher;
  };
  const Case cases[] = {
      {"12345678", "hello world", "0B2A92E81FB49CE1A43266AACAEA7B81"},
      {"12345678", "", "4431CC0267954866"},
      {"12345678", "中文密文", "F7F63DD579FB28E03D3A412440BD097F"},
      // Only the first 8 characters are the key.
      {"12345678 and the rest is ignored", "hello world", "0B2A92E81FB49CE1A43266AACAEA7B81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecurityUtil::DESEncode1(c.plain, c.key), c.cipher);
    EXPECT_EQ(SecurityUtil::DESDecode1(c.cipher, c.key), c.plain);
    std::string lower(c.cipher);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(SecurityUtil::DESDecode1(lower, c.key), c.plain);
  }
  // A trailing odd digit is not part of the cipher text.
  EXPECT_EQ(SecurityUtil::DESDecode1("6CA49B3B6E13D4D1F", "abcdEFGH"), "life");
}

TEST(DesText, FailuresGiveTheirMarkers) {
  EXPECT_EQ(SecurityUtil::DESEncode1("hello", "1234567"), "xxxx");
  EXPECT_EQ(SecurityUtil::DESEncode1("hello", "中文中文中文中文"), "xxxx");
  struct Case {
    std::string_view cipher, key;
  };
  const Case decodes[] = {
      {"0B2A92E81FB49CE1A43266AACAEA7B81", "1234567"},   // short key
      {"0B2A92E81FB49CE1A43266AACAEA7BZZ", "12345678"},  // not hex
      {"0B2A92E81FB49CE1A43266AACAEA7B81", "87654321"},  // wrong key: bad padding
      {"0B2A92E81FB49CE1A432", "12345678"},              // not whole blocks
  };
  for (const auto& c : decodes) EXPECT_EQ(SecurityUtil::DESDecode1(c.cipher, c.key), "") << c.cipher;
}

TEST(AesText, EncodeIsEcbPkcs7InBase64) {
  const auto encoded = SecurityUtil::DESEncode("hello world", "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(encoded.text, "KatcdPi766sYQPaO+G5kXA==");
  for (const std::string_view key : {"", "short", "0123456789abcdef0"}) {
    const auto failed = SecurityUtil::DESEncode("hello world", key);
    EXPECT_FALSE(failed.ok()) << key;
    EXPECT_TRUE(failed.text.empty());
  }
}

TEST(AesText, DecodeIsCbcKeepingTheZeroPadding) {
  const std::string_view iv = "fedcba9876543210";
  struct Case {
    std::string_view cipher, key;
    std::string plain;
  };
  const Case cases[] = {
      {"HtsO5gRwNQBua8vlXwDMMQ==", "0123456789abcdef", std::string("hello") + std::string(11, '\0')},
      // The key is cut to 16 bytes, or zero-filled to 16.
      {"HtsO5gRwNQBua8vlXwDMMQ==", "0123456789abcdefXYZ", std::string("hello") + std::string(11, '\0')},
      {"cek5ziGqlo5Bvjl0gAhDJA==", "short", std::string("short") + std::string(11, '\0')},
      {"VwYMLG+ve4rDNUscv/f1og==", "0123456789abcdef", "abcdefghijklmnop"},
      {"", "0123456789abcdef", ""},
  };
  for (const auto& c : cases) {
    const auto plain = SecurityUtil::DESDecode(c.cipher, c.key, iv);
    ASSERT_TRUE(plain.has_value()) << c.cipher;
    EXPECT_EQ(*plain, c.plain);
  }
}

TEST(AesText, DecodeFailuresLogTheReasonButNoSecret) {
  const std::string_view key = "0123456789abcdef";
  const std::string_view iv = "fedcba9876543210";
  for (const std::string_view cipher : {"not base64!", "AAAAAAAA" /* 6 bytes */}) {
    platform::log::Capture capture;
    EXPECT_FALSE(SecurityUtil::DESDecode(cipher, key, iv).has_value()) << cipher;
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, platform::log::Level::Error);
    EXPECT_EQ(lines[0].text.rfind("error:", 0), 0u) << lines[0].text;
    EXPECT_GT(lines[0].text.size(), 6u);
    EXPECT_EQ(lines[0].text.find(key), std::string::npos);
    EXPECT_EQ(lines[0].text.find(iv), std::string::npos);
  }
  // An initialisation vector of the wrong size is a failure, not a crash.
  EXPECT_FALSE(SecurityUtil::DESDecode("HtsO5gRwNQBua8vlXwDMMQ==", key, "short").has_value());
}

TEST(Base64Text, BothClassesEncodeUtf8AndDecodeWithTheirFailureForms) {
  EXPECT_EQ(SecurityUtil::EncryptBase64("中文"), "5Lit5paH");
  EXPECT_EQ(ZtToolHelper::Base64Encode("foob"), "Zm9vYg==");
  EXPECT_EQ(SecurityUtil::DecryptBase64("5Lit5paH"), std::optional<std::string>("中文"));
  EXPECT_EQ(SecurityUtil::DecryptBase64("Zg="), std::nullopt);
  const auto decoded = ZtToolHelper::Base64Decode("Zm9vYg==");
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.text, "foob");
  EXPECT_FALSE(ZtToolHelper::Base64Decode("Zm9v!").ok());
}

TEST(Utf8, IllFormedBytesBecomeReplacementCharacters) {
  struct Case {
    std::string_view bytes, text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      {"\xFF" "a", "\uFFFD" "a"},
      {"\xE4\xB8" "a", "\uFFFD" "a"},          // a cut character is one replacement
      {"\xC0\xAF", "\uFFFD\uFFFD"},             // overlong form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},   // an encoded surrogate
      {"\xF0\x9F\x98\x80", "\U0001F600"},
      {"\xF0\x9F\x98", "\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadUtf8(c.bytes), c.text);
}

}  // namespace
}  // namespace lifeshell
