#pragma once
// Text-security operations shared with the game server: the request signature, MD5 digests,
// a salted two-step digest, the DES and AES text ciphers and Base64 of UTF-8 text. All
// operations are static and stateless; keys and the initialisation vector are given by the
// caller (they are deployment settings) and never logged.
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lifeshell {

class DataForm;

// The outcome of an operation whose failure the caller must see: `text` when ok(), else a
// message in `error`.
struct SecurityResult {
  std::string text;
  std::string error;
  bool ok() const { return error.empty(); }
};

class SecurityUtil {
 public:
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  // MD5 (lower-case hex) of: secret, then key and value of every entry whose key and value are
  // both non-empty, ordered by key code unit by code unit of its UTF-16 form, then secret.
  static std::string SignRequestByMd5Method(const Parameters& parameters,
                                            std::string_view secret);
  static std::string SignRequestByMd5Method(const DataForm& form, std::string_view secret);

  static std::string GetMd5HashFromStr(std::string_view text);
  static std::string GetMd5HashFromBytes(std::string_view data);
  // A missing or unreadable file is an error.
  static SecurityResult GetMd5HashFromFile(const std::string& fileName);
  // Hashes the rest of the stream, which is closed (released) afterwards.
  static SecurityResult GetMd5FromStream(std::unique_ptr<std::istream> stream);

  // md5(TimeChuo + md5(salt_a + UserID) + salt_b), lower-case hex.
  static std::string Getmd5JiaMi(std::string_view TimeChuo, std::string_view UserID,
                                 std::string_view salt_a, std::string_view salt_b);

  // DES-CBC with PKCS#7; key and IV are the first 8 characters of `key`, which must be ASCII.
  // Upper-case hex out; "xxxx" on any failure.
  static std::string DESEncode1(std::string_view str, std::string_view key);
  // Hex in (either case; a trailing odd digit is ignored); "" on any failure.
  static std::string DESDecode1(std::string_view str, std::string_view key);

  // AES-ECB with PKCS#7, the key's UTF-8 bytes as they are (16, 24 or 32); Base64 out. Another
  // key length is an error.
  static SecurityResult DESEncode(std::string_view toEncrypt, std::string_view key);
  // AES-128-CBC with zero padding left in place: the key cut or zero-filled to 16 bytes, `iv`
  // the deployment's fixed 16-byte initialisation vector. Not the inverse of DESEncode. On a
  // failure logs "error:" and the reason, and gives nothing.
  static std::optional<std::string> DESDecode(std::string_view text, std::string_view key,
                                              std::string_view iv);

  static std::string EncryptBase64(std::string_view input);
  // Nothing for malformed Base64.
  static std::optional<std::string> DecryptBase64(std::string_view input);
};

// Bytes read as UTF-8 text: every ill-formed sequence becomes U+FFFD, so the result is always
// valid UTF-8.
std::string ReadUtf8(std::string_view bytes);

// Ordinal order of two UTF-8 texts as their UTF-16 forms compare code unit by code unit.
bool OrdinalLess(std::string_view a, std::string_view b);

}  // namespace lifeshell
