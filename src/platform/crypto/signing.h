#pragma once
// SHA-256 and Ed25519 signatures on OpenSSL 3's EVP layer, for files that must come from
// their publisher. Keys travel as PEM text (a private key, PKCS #8) or as the 32 raw bytes of
// a public key; signatures are 64 raw bytes. Failures come back as values with a message that
// never holds key material.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view data);

// Incremental SHA-256 for bodies that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view data);
  // Ends the digest; the object is spent afterwards.
  Sha256Digest finish();

 private:
  struct State;
  State* state_;
};

// Nullopt with `error` when the file cannot be read.
std::optional<Sha256Digest> sha256OfFile(const std::filesystem::path& file, std::string* error = nullptr);

struct Ed25519Keys {
  std::string privateKeyPem;  // PKCS #8 PEM
  std::string publicKey;      // 32 raw bytes
};

// A new key pair from the system's random source.
std::optional<Ed25519Keys> ed25519Generate(std::string* error = nullptr);
// The 32 raw bytes of the public half of a PEM private key.
std::optional<std::string> ed25519PublicKey(std::string_view privateKeyPem, std::string* error = nullptr);
// The 64-byte signature of `message`.
std::optional<std::string> ed25519Sign(std::string_view privateKeyPem, std::string_view message,
                                       std::string* error = nullptr);
// True only for a 32-byte key, a 64-byte signature, and a signature of exactly `message`.
bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

// Files signed by their publisher carry the signature beside them ("<file>.sig": the Base64
// text of the 64 bytes and a line break). What is signed is the file's kind, a NUL and its
// bytes, so a signature made for one kind of file never passes for another.
std::string signedFileMessage(std::string_view kind, std::string_view bytes);
std::string signatureFileText(std::string_view signature);
// The 64 bytes of a signature file's text; nullopt when it is not one.
std::optional<std::string> parseSignatureFile(std::string_view text);
// Checks a file against its signature file with a Base64 public key; false with `error`
// ("no valid public key", "not a signature file", "the signature does not match").
bool verifySignedFile(std::string_view publicKeyBase64, std::string_view kind, std::string_view bytes,
                      std::string_view signatureText, std::string* error = nullptr);

}  // namespace platform::crypto
