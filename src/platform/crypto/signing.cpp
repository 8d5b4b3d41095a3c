/*
 * Hashes with SHA-256, makes and uses Ed25519 keys, and checks signed files on top of both Ed25519
 * and Base64. Private keys travel as PEM text, public keys as 32 raw bytes and signatures as 64;
 * the file functions at the end take or give the last two as Base64. A file's signature must be
 * made over signedFileMessage() with the same kind and bytes that verifySignedFile() is given, or
 * it will not match. Failures come back as an empty optional or false, with a reason in `error`
 * where a function takes one and the caller passes it.
 */
#include "platform/crypto/signing.h"

#include "platform/crypto/crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <vector>

namespace platform::crypto {

namespace {

// These deleters let the early returns below release OpenSSL objects without cleanup code of their
// own.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

const EVP_MD* sha256Algorithm() {
  // Fetched on first use and kept for the life of the process, so hashes share one lookup.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

Pkey readPrivateKey(std::string_view pem, std::string* error) {
  // The BIO reads the caller's memory in place, so `pem` has to outlive it, as it does within this
  // call.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // PEM can hold other kinds of key, such as RSA, which parse well enough; the type test turns
  // them away with the same message as unreadable text.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    if (error) *error = "not an Ed25519 private key in PEM form";
    return nullptr;
  }
  return key;
}

std::optional<std::string> rawPublicKey(EVP_PKEY* key, std::string* error) {
  std::string raw(32, '\0');
  // Goes in as the room available and comes back as the bytes written.
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != 32) {
    if (error) *error = "cannot read the public key";
    return std::nullopt;
  }
  return raw;
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
};

Sha256::Sha256() : state_(new State) { EVP_DigestInit_ex2(state_->context, sha256Algorithm(), nullptr); }

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
  delete state_;
}

void Sha256::update(std::string_view data) {
  if (!data.empty()) EVP_DigestUpdate(state_->context, data.data(), data.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  return digest;
}

Sha256Digest sha256(std::string_view data) {
  Sha256 hash;
  hash.update(data);
  return hash.finish();
}

std::optional<Sha256Digest> sha256OfFile(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + file.string();
    return std::nullopt;
  }
  Sha256 hash;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read is usually short, so gcount() and not the buffer size says what to hash; a
    // count of zero is ignored by update().
    hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // Reaching the end sets failbit as well, so only badbit is taken as a read error.
  if (in.bad()) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  return hash.finish();
}

std::optional<Ed25519Keys> ed25519Generate(std::string* error) {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) {
    if (error) *error = "cannot generate an Ed25519 key";
    return std::nullopt;
  }
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    if (error) *error = "cannot write the private key";
    return std::nullopt;
  }
  char* data = nullptr;
  // `data` points into the BIO's own buffer and has no closing NUL. The string built below copies
  // it by length before the BIO is freed on return.
  const long length = BIO_get_mem_data(bio.get(), &data);
  auto publicKey = rawPublicKey(key.get(), error);
  if (!publicKey) return std::nullopt;
  return Ed25519Keys{std::string(data, static_cast<std::size_t>(length)), std::move(*publicKey)};
}

std::optional<std::string> ed25519PublicKey(std::string_view privateKeyPem, std::string* error) {
  Pkey key = readPrivateKey(privateKeyPem, error);
  if (!key) return std::nullopt;
  return rawPublicKey(key.get(), error);
}

std::optional<std::string> ed25519Sign(std::string_view privateKeyPem, std::string_view message, std::string* error) {
  Pkey key = readPrivateKey(privateKeyPem, error);
  if (!key) return std::nullopt;
  MdCtx context(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  // The digest stays null because Ed25519 does its own hashing, and EVP_DigestSign takes the whole
  // message in one call, with no update step.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != 64) {
    if (error) *error = "cannot sign";
    return std::nullopt;
  }
  return signature;
}

bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
  // A wrong size counts as a signature that does not match, not as a separate error.
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  MdCtx context(EVP_MD_CTX_new());
  // EVP_DigestVerify can return 0 or a negative number on failure, so only exactly 1 is accepted.
  return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Binds the signature to a kind as well as the content. The NUL marks where the kind ends: without
// it, "ab" with "c" and "a" with "bc" would give the same message. This holds as long as `kind`
// contains no NUL.
std::string signedFileMessage(std::string_view kind, std::string_view bytes) {
  std::string message;
  message.reserve(kind.size() + 1 + bytes.size());
  message.append(kind);
  message.push_back('\0');
  message.append(bytes);
  return message;
}

std::string signatureFileText(std::string_view signature) { return base64Encode(signature) + "\n"; }

std::optional<std::string> parseSignatureFile(std::string_view text) {
  // A signature's 64 bytes take 4 * 22 = 88 characters and a newline; the limit leaves room for
  // line wrapping and refuses large input before it is decoded.
  if (text.size() > 200) return std::nullopt;
  CipherResult decoded = base64Decode(text);
  if (!decoded.ok() || decoded.data.size() != 64) return std::nullopt;
  return std::move(decoded.data);
}

bool verifySignedFile(std::string_view publicKeyBase64, std::string_view kind, std::string_view bytes,
                      std::string_view signatureText, std::string* error) {
  const CipherResult key = base64Decode(publicKeyBase64);
  // Checked here although ed25519Verify() tests the size too, so that a bad key is reported as
  // such and not as a mismatch.
  if (!key.ok() || key.data.size() != 32) {
    if (error) *error = "no valid public key";
    return false;
  }
  const auto signature = parseSignatureFile(signatureText);
  if (!signature) {
    if (error) *error = "not a signature file";
    return false;
  }
  if (!ed25519Verify(key.data, signedFileMessage(kind, bytes), *signature)) {
    if (error) *error = "the signature does not match";
    return false;
  }
  return true;
}

}  // namespace platform::crypto
