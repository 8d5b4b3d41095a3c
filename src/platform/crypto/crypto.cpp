/*
 * Computes MD5 digests, hex and Base64 text, and DES and AES over whole messages through OpenSSL's
 * EVP calls. The public cipher functions only choose an algorithm and a direction; aes() or des()
 * then hands over to run(), which checks sizes, pads and makes the EVP calls. Algorithm handles
 * live in two function-local statics built on first use, so the DES provider is loaded only once
 * something asks for DES. Cipher and Base64 failures come back as a CipherResult with a non-empty
 * error, often worded by takeError() from OpenSSL's own queue.
 */
#include "platform/crypto/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <vector>

namespace platform::crypto {
namespace {

// Algorithms are fetched once: an implicit fetch on every call costs a store lookup, which
// shows up when every HTTP request is signed.
struct DefaultAlgorithms {
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  // The order 128, 192, 256 is what aesFor() indexes by; both tables must keep it.
  EVP_CIPHER* aesEcb[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr),
                           EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
                           EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)};
  EVP_CIPHER* aesCbc[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr),
                           EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr),
                           EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)};
  DefaultAlgorithms() = default;
  // The destructor frees the handles, so a copy would free them a second time.
  DefaultAlgorithms(const DefaultAlgorithms&) = delete;
  DefaultAlgorithms& operator=(const DefaultAlgorithms&) = delete;
  ~DefaultAlgorithms() {
    EVP_MD_free(md5);
    for (auto* c : aesEcb) EVP_CIPHER_free(c);
    for (auto* c : aesCbc) EVP_CIPHER_free(c);
  }
};

const DefaultAlgorithms& algorithms() {
  // C++ initialises a local static once even when threads arrive together, so callers need no
  // lock.
  static const DefaultAlgorithms instance;
  return instance;
}

// DES lives in OpenSSL 3's legacy provider. It is loaded into a library context of our own so
// that the process-wide default context keeps its automatic provider set untouched.
struct LegacyAlgorithms {
  OSSL_LIB_CTX* context = nullptr;
  OSSL_PROVIDER* legacy = nullptr;
  OSSL_PROVIDER* base = nullptr;
  EVP_CIPHER* desCbc = nullptr;
  std::string error;

  // Never throws for a missing provider: the reason is kept in `error`, and a null desCbc marks
  // DES as unusable.
  LegacyAlgorithms() {
    context = OSSL_LIB_CTX_new();
    if (context == nullptr) {
      error = "cannot create a library context for DES";
      return;
    }
    legacy = OSSL_PROVIDER_load(context, "legacy");
    // Loading a provider by name turns off the automatic loading of the default one in that
    // context, so it is loaded by name too.
    base = OSSL_PROVIDER_load(context, "default");
    if (legacy == nullptr) {
      error = "the OpenSSL legacy provider (DES) is not available";
    } else {
      desCbc = EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
      if (desCbc == nullptr) error = "DES-CBC is not available from the legacy provider";
    }
    // Failed loads and fetches leave entries in this thread's error queue; left there, takeError()
    // could report them for an unrelated later failure.
    ERR_clear_error();
  }
  LegacyAlgorithms(const LegacyAlgorithms&) = delete;
  LegacyAlgorithms& operator=(const LegacyAlgorithms&) = delete;
  // Releases the cipher before the providers and the context it came from. After an early return
  // in the constructor the handles are still null, which the free functions accept and the unload
  // calls are guarded against.
  ~LegacyAlgorithms() {
    EVP_CIPHER_free(desCbc);
    if (base != nullptr) OSSL_PROVIDER_unload(base);
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(context);
  }
};

const LegacyAlgorithms& legacyAlgorithms() {
  static const LegacyAlgorithms instance;
  return instance;
}

// The reason of the most recent OpenSSL error, or `fallback`; the thread's error queue is
// left empty so that a later call does not report a stale reason.
std::string takeError(std::string_view fallback) {
  // Peeks at the newest entry, where ERR_get_error() would give the oldest. A code without a known
  // reason text yields null, and then the fallback is used.
  const unsigned long code = ERR_peek_last_error();
  std::string message;
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr) message = reason;
  }
  ERR_clear_error();
  return message.empty() ? std::string(fallback) : message;
}

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// `message` must not be empty, since ok() judges success by an empty error.
CipherResult failure(std::string message) {
  CipherResult result;
  result.error = std::move(message);
  return result;
}

// Runs one complete message through a cipher in either direction. The cipher's own key, IV and
// block lengths drive the checks, so DES and AES share this path.
CipherResult run(const EVP_CIPHER* cipher, bool encrypt, std::string_view key,
                 std::string_view iv, std::string_view input, Padding padding) {
  if (cipher == nullptr) return failure("cipher not available");
  const auto keyLength = static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher));
  const auto ivLength = static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher));
  const auto blockSize = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
  // EVP_CipherInit_ex2 takes bare pointers without lengths; a key or IV that is too short would be
  // read past its end.
  if (key.size() != keyLength) {
    return failure("key must be " + std::to_string(keyLength) + " bytes, not " +
                   std::to_string(key.size()));
  }
  // ECB ciphers report an IV length of 0, so the empty IV passed for them fits.
  if (iv.size() != ivLength) {
    return failure("initialisation vector must be " + std::to_string(ivLength) + " bytes, not " +
                   std::to_string(iv.size()));
  }

  // Declared outside the branch because `input` may become a view of it and is read until the
  // update below.
  std::string padded;
  // Pkcs7 passes here with any length, as OpenSSL pads and checks it itself. Zero padding may only
  // fill up a partial block when encrypting; otherwise the input must already be whole blocks.
  if (padding != Padding::Pkcs7 && input.size() % blockSize != 0) {
    if (!encrypt || padding == Padding::None) {
      return failure(encrypt ? "input is not a whole number of blocks"
                             : "cipher text is not a whole number of blocks");
    }
    padded.assign(input);
    // With 16-byte blocks, 20 bytes of input grow by 16 - 20 % 16 = 12 to 32. Empty input and
    // whole blocks do not get here, so they gain nothing.
    padded.resize(input.size() + blockSize - input.size() % blockSize, '\0');
    input = padded;
  }

  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context) return failure("out of memory");
  const unsigned char* ivBytes = ivLength == 0 ? nullptr : bytes(iv);
  if (EVP_CipherInit_ex2(context.get(), cipher, bytes(key), ivBytes, encrypt ? 1 : 0, nullptr) !=
      1) {
    return failure(takeError("cipher initialisation failed"));
  }
  // Padding is on by default. Turned off, the final call adds and strips nothing, which suits
  // input already made whole above.
  EVP_CIPHER_CTX_set_padding(context.get(), padding == Padding::Pkcs7 ? 1 : 0);

  CipherResult result;
  // One spare block holds the Pkcs7 padding: 16 bytes of input encrypt to 32.
  result.data.resize(input.size() + blockSize);
  auto* out = reinterpret_cast<unsigned char*>(result.data.data());
  int written = 0;
  // Empty input skips the update. Encrypting with Pkcs7 then still gives one block of padding,
  // from the final call alone.
  if (!input.empty() &&
      EVP_CipherUpdate(context.get(), out, &written, bytes(input), static_cast<int>(input.size())) !=
          1) {
    return failure(takeError("cipher update failed"));
  }
  int last = 0;
  // Writes behind the bytes of the update. When decrypting with Pkcs7, this is where the padding
  // is checked and removed.
  if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) {
    return failure(takeError(encrypt ? "encryption failed" : "bad decrypt"));
  }
  // Cuts the buffer to what was written: 20 bytes under AES with Pkcs7 get a 36-byte buffer and
  // fill 16 + 16 = 32.
  result.data.resize(static_cast<std::size_t>(written + last));
  return result;
}

const EVP_CIPHER* aesFor(EVP_CIPHER* const (&table)[3], std::size_t keyLength) {
  switch (keyLength) {
    case 16: return table[0];
    case 24: return table[1];
    case 32: return table[2];
    default: return nullptr;
  }
}

CipherResult aes(EVP_CIPHER* const (&table)[3], bool encrypt, std::string_view key,
                 std::string_view iv, std::string_view input, Padding padding) {
  const EVP_CIPHER* cipher = aesFor(table, key.size());
  // Tested before run() so that the message can name all three lengths; run() knows only the one
  // its cipher expects.
  if (cipher == nullptr) {
    return failure("AES key must be 16, 24 or 32 bytes, not " + std::to_string(key.size()));
  }
  return run(cipher, encrypt, key, iv, input, padding);
}

CipherResult des(bool encrypt, std::string_view key, std::string_view iv, std::string_view input,
                 Padding padding) {
  const auto& legacy = legacyAlgorithms();
  // The provider is tried once per process, so a failed load returns the same stored reason each
  // time.
  if (legacy.desCbc == nullptr) return failure(legacy.error);
  return run(legacy.desCbc, encrypt, key, iv, input, padding);
}

// The 6-bit value of a Base64 character: 'A' is 0, 'a' 26, '0' 52. '=' gives -1 as well, so
// base64Decode() handles it before asking here.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// --- MD5 ---------------------------------------------------------------------------------

struct Md5::State {
  // Kept in the source file so that the header need not name OpenSSL types.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
};

Md5::Md5() : state_(new State) {
  EVP_DigestInit_ex2(state_->context, algorithms().md5, nullptr);
}

Md5::~Md5() {
  EVP_MD_CTX_free(state_->context);
  delete state_;
}

void Md5::update(std::string_view data) {
  if (!data.empty()) EVP_DigestUpdate(state_->context, data.data(), data.size());
}

Md5Digest Md5::finish() {
  Md5Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  return digest;
}

Md5Digest md5(std::string_view data) {
  Md5Digest digest{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, algorithms().md5, nullptr);
  return digest;
}

std::optional<Md5Digest> md5Stream(std::istream& in, std::string* error) {
  Md5 digest;
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The read that meets the end sets failbit yet may have delivered bytes, so they are hashed
    // before the loop tests the stream: 100,000 bytes arrive as 65,536 and then 34,464.
    const auto got = in.gcount();
    if (got > 0) digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  // Reaching the end sets failbit too, so fail() cannot tell it from an error; eofbit without
  // badbit can.
  if (in.bad() || !in.eof()) {
    if (error != nullptr) *error = "stream read failed";
    return std::nullopt;
  }
  return digest.finish();
}

std::string toHex(std::string_view data, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (char c : data) {
    // Plain char may be signed, and a negative value would index before `digits`. The byte 0xAF
    // gives entries 10 and 15, "af".
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

// --- ciphers -----------------------------------------------------------------------------

bool desAvailable() { return legacyAlgorithms().desCbc != nullptr; }

CipherResult desCbcEncrypt(std::string_view key, std::string_view iv, std::string_view plain,
                           Padding padding) {
  return des(true, key, iv, plain, padding);
}

CipherResult desCbcDecrypt(std::string_view key, std::string_view iv, std::string_view cipher,
                           Padding padding) {
  return des(false, key, iv, cipher, padding);
}

// ECB chains nothing between blocks and has no IV, hence the empty one.
CipherResult aesEcbEncrypt(std::string_view key, std::string_view plain, Padding padding) {
  return aes(algorithms().aesEcb, true, key, {}, plain, padding);
}

CipherResult aesEcbDecrypt(std::string_view key, std::string_view cipher, Padding padding) {
  return aes(algorithms().aesEcb, false, key, {}, cipher, padding);
}

CipherResult aesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view plain,
                           Padding padding) {
  return aes(algorithms().aesCbc, true, key, iv, plain, padding);
}

CipherResult aesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view cipher,
                           Padding padding) {
  return aes(algorithms().aesCbc, false, key, iv, cipher, padding);
}

// --- Base64 ------------------------------------------------------------------------------

std::string base64Encode(std::string_view data) {
  // Four characters for each three bytes begun: 5 bytes give 4 * ((5 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  if (data.empty()) return out;
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes(data),
                                      static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

CipherResult base64Decode(std::string_view text) {
  // Validate first: EVP_DecodeBlock accepts some malformed inputs and does not account for
  // padding in its result length.
  std::string compact;
  compact.reserve(text.size());
  std::size_t paddingCount = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // The '=' is counted but also kept, because the length test and EVP_DecodeBlock need complete
    // groups of four.
    if (c == '=') {
      ++paddingCount;
    } else if (paddingCount > 0 || base64Value(static_cast<unsigned char>(c)) < 0) {
      return failure(paddingCount > 0 ? "Base64 text continues after '=' padding"
                                      : "Base64 text holds a character outside its alphabet");
    }
    compact += c;
  }
  if (compact.size() % 4 != 0) return failure("Base64 text length is not a multiple of 4");
  // "A===" passes the checks so far, with four characters and its padding at the end, and is
  // refused here.
  if (paddingCount > 2) return failure("Base64 text has more than two '=' padding characters");

  CipherResult result;
  // Empty text, or nothing but blanks, is a success with empty data.
  if (compact.empty()) return result;
  result.data.resize(compact.size() / 4 * 3);
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(result.data.data()),
                                      bytes(compact), static_cast<int>(compact.size()));
  if (written < 0) return failure(takeError("Base64 text is malformed"));
  // EVP_DecodeBlock returns three bytes for every group, with padding decoded as zero bits: "YWI="
  // gives 3, less one '=' leaves the 2 bytes "ab".
  result.data.resize(static_cast<std::size_t>(written) - paddingCount);
  return result;
}

}  // namespace platform::crypto
