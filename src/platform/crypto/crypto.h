#pragma once
// Digests, block ciphers and Base64 on OpenSSL 3's EVP layer. Bytes travel in std::string
// (any byte value, including NUL). OpenSSL stays behind this header.
//
// Failures come back as values: a CipherResult with ok() false and a message that names the
// problem (never the key or the data).
#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace platform::crypto {

using Md5Digest = std::array<std::uint8_t, 16>;

Md5Digest md5(std::string_view data);

// Incremental MD5 for streams and files.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void update(std::string_view data);
  // Ends the digest; the object is spent afterwards.
  Md5Digest finish();

 private:
  struct State;
  State* state_;
};

// Reads `in` from its position to its end. Empty on a read error (a stream that went bad
// rather than reaching its end); `error` says why.
std::optional<Md5Digest> md5Stream(std::istream& in, std::string* error = nullptr);

// Two digits per byte, no separators.
std::string toHex(std::string_view bytes, bool upperCase = false);
template <std::size_t N>
std::string toHex(const std::array<std::uint8_t, N>& bytes, bool upperCase = false) {
  return toHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), N), upperCase);
}

struct CipherResult {
  std::string data;   // the output bytes when ok()
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

enum class Padding {
  Pkcs7,  // the usual: always at least one byte of padding, checked on decryption
  Zero,   // encryption fills the last block with NUL bytes (none for a whole block);
          // decryption leaves them in place, since they cannot be told from data
  None,   // the input must be a whole number of blocks
};

// DES (legacy provider, loaded once per process into a library context of our own; a missing
// provider is reported as a failure of each call). Key and IV are 8 bytes.
CipherResult desCbcEncrypt(std::string_view key, std::string_view iv, std::string_view plain,
                           Padding padding = Padding::Pkcs7);
CipherResult desCbcDecrypt(std::string_view key, std::string_view iv, std::string_view cipher,
                           Padding padding = Padding::Pkcs7);
// True when the legacy provider could be loaded (DES is usable).
bool desAvailable();

// AES: the key length (16, 24 or 32 bytes) selects AES-128, -192 or -256; the IV is 16 bytes.
CipherResult aesEcbEncrypt(std::string_view key, std::string_view plain,
                           Padding padding = Padding::Pkcs7);
CipherResult aesEcbDecrypt(std::string_view key, std::string_view cipher,
                           Padding padding = Padding::Pkcs7);
CipherResult aesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view plain,
                           Padding padding = Padding::Pkcs7);
CipherResult aesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view cipher,
                           Padding padding = Padding::Pkcs7);

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string base64Encode(std::string_view bytes);
// Blanks, tabs and line breaks are skipped (wrapped text decodes); otherwise strict: only the
// standard alphabet, a length that is a multiple of four, at most two '=' and only at the end.
// Anything else is a failure with a message.
CipherResult base64Decode(std::string_view text);

}  // namespace platform::crypto
