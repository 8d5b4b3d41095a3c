// The OpenSSL stand-in against vectors computed with the openssl and md5sum command lines.
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <sstream>

namespace crypto = platform::crypto;
using crypto::Padding;

namespace {

std::string fromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

std::string b64(std::string_view text) {
  auto decoded = crypto::base64Decode(text);
  EXPECT_TRUE(decoded.ok()) << decoded.error;
  return decoded.data;
}

TEST(Md5, MatchesReferenceDigests) {
  struct Case {
    std::string_view input;
    std::string_view hex;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"中文测试", "089b4943ea034acfa445d050c7913e55"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crypto::toHex(crypto::md5(c.input)), c.hex) << c.input;
    // The incremental form agrees however the input is split.
    crypto::Md5 incremental;
    for (char ch : c.input) incremental.update(std::string_view(&ch, 1));
    EXPECT_EQ(crypto::toHex(incremental.finish()), c.hex);
    std::istringstream stream{std::string(c.input)};
    const auto streamed = crypto::md5Stream(stream);
    ASSERT_TRUE(streamed.has_value());
    EXPECT_EQ(crypto::toHex(*streamed), c.hex);
  }
}

TEST(Md5, StreamHashesFromItsPositionOn) {
  std::istringstream stream("xyzabc");
  stream.seekg(3);
  EXPECT_EQ(crypto::toHex(*crypto::md5Stream(stream)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Hex, CaseAndEveryByte) {
  const std::string bytes("\x00\x0f\xa0\xff", 4);
  EXPECT_EQ(crypto::toHex(bytes), "000fa0ff");
  EXPECT_EQ(crypto::toHex(bytes, true), "000FA0FF");
}

TEST(Des, CbcPkcs7MatchesReference) {
  ASSERT_TRUE(crypto::desAvailable());
  struct Case {
    std::string_view key;
    std::string_view plain;
    std::string_view cipherHex;
  };
  const Case cases[] = {
      {"12345678", "hello world", "0B2A92E81FB49CE1A43266AACAEA7B81"},
      {"12345678", "", "4431CC0267954866"},  // a whole block of padding
      {"12345678", "abcdefgh", "5143502A93BF5793EA213E94B4212294"},
      {"12345678", "中文密文", "F7F63DD579FB28E03D3A412440BD097F"},
      {"abcdEFGH", "life", "6CA49B3B6E13D4D1"},
  };
  for (const auto& c : cases) {
    const auto encrypted = crypto::desCbcEncrypt(c.key, c.key, c.plain);
    ASSERT_TRUE(encrypted.ok()) << encrypted.error;
    EXPECT_EQ(crypto::toHex(encrypted.data, true), c.cipherHex) << c.plain;
    const auto decrypted = crypto::desCbcDecrypt(c.key, c.key, fromHex(c.cipherHex));
    ASSERT_TRUE(decrypted.ok()) << decrypted.error;
    EXPECT_EQ(decrypted.data, c.plain);
  }
}

TEST(Aes, EcbPkcs7MatchesReferenceForEveryKeySize) {
  struct Case {
    std::string_view key;
    std::string_view plain;
    std::string_view cipherBase64;
  };
  const Case cases[] = {
      {"0123456789abcdef", "hello world", "gWm+1O9JqIdFWcWyANqt5w=="},
      {"0123456789abcdef01234567", "hello world", "WwewzJCE/LpLGdZR4elkJA=="},
      {"0123456789abcdef0123456789abcdef", "hello world", "KatcdPi766sYQPaO+G5kXA=="},
      {"0123456789abcdef", "", "N3Ii4GGpJMWRzZwn6hY+1A=="},
      {"0123456789abcdef", "中文", "Qm7qI6x4SeKbLyyDnMXMhA=="},
  };
  for (const auto& c : cases) {
    const auto encrypted = crypto::aesEcbEncrypt(c.key, c.plain);
    ASSERT_TRUE(encrypted.ok()) << encrypted.error;
    EXPECT_EQ(crypto::base64Encode(encrypted.data), c.cipherBase64) << c.key;
    const auto decrypted = crypto::aesEcbDecrypt(c.key, b64(c.cipherBase64));
    ASSERT_TRUE(decrypted.ok()) << decrypted.error;
    EXPECT_EQ(decrypted.data, c.plain);
  }
}

TEST(Aes, CbcZeroPaddingMatchesReferenceAndKeepsTheZeros) {
  const std::string key = "0123456789abcdef";
  const std::string iv = "fedcba9876543210";
  struct Case {
    std::string plain;  // as it comes back: padding zeros included
    std::string_view cipherBase64;
  };
  const Case cases[] = {
      {std::string("hello") + std::string(11, '\0'), "HtsO5gRwNQBua8vlXwDMMQ=="},
      {"abcdefghijklmnop", "VwYMLG+ve4rDNUscv/f1og=="},  // a whole block gets no padding
  };
  for (const auto& c : cases) {
    const auto decrypted = crypto::aesCbcDecrypt(key, iv, b64(c.cipherBase64), Padding::Zero);
    ASSERT_TRUE(decrypted.ok()) << decrypted.error;
    EXPECT_EQ(decrypted.data, c.plain);
    const auto trimmed = c.plain.substr(0, c.plain.find('\0'));
    const auto encrypted = crypto::aesCbcEncrypt(key, iv, trimmed, Padding::Zero);
    ASSERT_TRUE(encrypted.ok()) << encrypted.error;
    EXPECT_EQ(crypto::base64Encode(encrypted.data), c.cipherBase64);
  }
}

TEST(Ciphers, RoundTripEveryModeAndPadding) {
  const std::string plain = std::string("binary\0data with a NUL and more than a block", 44);
  for (const auto padding : {Padding::Pkcs7, Padding::Zero}) {
    const auto cbc = crypto::aesCbcEncrypt("k-16-bytes-long!", "iv-16-bytes-long", plain, padding);
    ASSERT_TRUE(cbc.ok());
    auto back = crypto::aesCbcDecrypt("k-16-bytes-long!", "iv-16-bytes-long", cbc.data, padding);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.data.substr(0, plain.size()), plain);
    const auto des = crypto::desCbcEncrypt("8bytekey", "8byte-iv", plain, padding);
    ASSERT_TRUE(des.ok());
    back = crypto::desCbcDecrypt("8bytekey", "8byte-iv", des.data, padding);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.data.substr(0, plain.size()), plain);
  }
}

TEST(Ciphers, FailuresAreValuesWithAReason) {
  const std::string block(16, 'x');
  struct Case {
    const char* what;
    crypto::CipherResult result;
  };
  const Case cases[] = {
      {"AES key of 15 bytes", crypto::aesEcbEncrypt("0123456789abcde", "x")},
      {"AES key of 17 bytes", crypto::aesCbcDecrypt("0123456789abcdefg", block, block)},
      {"AES IV of 8 bytes", crypto::aesCbcEncrypt(block, "8 bytes!", "x")},
      {"DES key of 7 bytes", crypto::desCbcEncrypt("1234567", "12345678", "x")},
      {"partial block, zero padding", crypto::aesCbcDecrypt(block, block, "12345", Padding::Zero)},
      {"partial block, no padding", crypto::aesEcbEncrypt(block, "12345", Padding::None)},
      // Decrypting with the wrong key leaves garbage where the PKCS#7 padding should be.
      {"bad padding", crypto::desCbcDecrypt("87654321", "12345678",
                                            fromHex("0B2A92E81FB49CE1A43266AACAEA7B81"))},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.result.ok()) << c.what;
    EXPECT_FALSE(c.result.error.empty()) << c.what;
    EXPECT_TRUE(c.result.data.empty()) << c.what;
  }
}

TEST(Base64, EncodesAndDecodesReferenceTexts) {
  struct Case {
    std::string_view plain;
    std::string_view encoded;
  };
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"中文", "5Lit5paH"},
      {std::string_view("\0\xff", 2), "AP8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crypto::base64Encode(c.plain), c.encoded);
    const auto decoded = crypto::base64Decode(c.encoded);
    ASSERT_TRUE(decoded.ok()) << c.encoded << ": " << decoded.error;
    EXPECT_EQ(decoded.data, c.plain);
  }
  EXPECT_EQ(b64("Zm9v\r\nYg=="), "foob");  // wrapped lines decode
}

TEST(Base64, RejectsMalformedText) {
  for (const std::string_view text :
       {"Zg=", "Zm9", "Zg==Zg==", "Zm9v!", "Z===", "=Zm9", "Zm-_", "Zg=a"}) {
    const auto decoded = crypto::base64Decode(text);
    EXPECT_FALSE(decoded.ok()) << text;
    EXPECT_FALSE(decoded.error.empty()) << text;
  }
}

}  // namespace
