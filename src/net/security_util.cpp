/*
 * Builds request signatures, digests and text ciphers on top of the platform's crypto functions.
 * Signing filters and sorts the parameters with OrdinalLess before hashing, while the decoding
 * operations pass their bytes through ReadUtf8 so that callers get valid UTF-8. Failures are
 * reported differently by each operation: a fixed text, an empty string, an empty optional or a
 * SecurityResult with an error. No state is kept between calls.
 */
#include "net/security_util.h"

#include <algorithm>
#include <fstream>
#include <istream>

#include "core/data_form.h"
#include "platform/crypto/crypto.h"
#include "platform/log/log.h"

namespace lifeshell {
namespace crypto = platform::crypto;

namespace {

// Gives 0 to 15, with 'a' and 'A' both 10, or -1 for any other character, which DESDecode1 treats
// as malformed input.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The DES key (and IV) is the first 8 characters of the text. Anything but ASCII there would
// make more than 8 bytes, which DES cannot take.
std::optional<std::string_view> desKey(std::string_view key) {
  if (key.size() < 8) return std::nullopt;
  // Characters after the eighth have no effect: "abcdefghij" and "abcdefgh" give the same key.
  const auto head = key.substr(0, 8);
  if (std::any_of(head.begin(), head.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  return head;
}

}  // namespace

bool OrdinalLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    // UTF-8 byte order is code point order, and so is UTF-16 order, except that characters
    // above U+FFFF become surrogates (D800-DFFF) and sort before U+E000-U+FFFF. The first
    // differing bytes of two well-formed texts both start a character when they are lead
    // bytes, so only that one pairing needs turning round.
    const bool xAstral = x >= 0xF0;
    const bool yAstral = y >= 0xF0;
    const bool xHighBmp = x == 0xEE || x == 0xEF;
    const bool yHighBmp = y == 0xEE || y == 0xEF;
    // U+1F600 starts with byte F0 and U+FF01 with EF, so plain byte order would put U+FF01 first.
    // In UTF-16 they start with D83D and FF01, so U+1F600 is the lesser.
    if (xAstral && yHighBmp) return true;
    if (yAstral && xHighBmp) return false;
    return x < y;
  }
  // With one text a prefix of the other, the shorter comes first. Equal texts give false, which
  // sorting needs from a strict order.
  return a.size() < b.size();
}

std::string ReadUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED,
      // and values above U+10FFFF after F4.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Stray continuation bytes and the leads C0, C1 and F5 to FF match no branch above; each
    // becomes one U+FFFD by itself.
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Replace the longest prefix of a valid sequence with one U+FFFD, so that a cut
    // character does not swallow the byte after it.
    std::size_t taken = 1;
    // For E2 82 41, taken stops at 2 because 41 is no continuation byte. E2 82 becomes one U+FFFD
    // and the letter A is read next as usual.
    while (taken < length && i + taken < n) {
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      const unsigned char lo = taken == 1 ? low : 0x80;
      const unsigned char hi = taken == 1 ? high : 0xBF;
      if (next < lo || next > hi) break;
      ++taken;
    }
    if (taken == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    // taken is at least 1, so the loop moves forward on any input.
    i += taken;
  }
  return out;
}

std::string SecurityUtil::SignRequestByMd5Method(const Parameters& parameters,
                                                 std::string_view secret) {
  std::vector<const std::pair<std::string, std::string>*> signed_;
  signed_.reserve(parameters.size());
  std::size_t length = secret.size() * 2;
  for (const auto& entry : parameters) {
    // An entry with an empty key or value adds nothing to the signed text, so sending it or
    // leaving it out gives the same signature.
    if (entry.first.empty() || entry.second.empty()) continue;
    signed_.push_back(&entry);
    length += entry.first.size() + entry.second.size();
  }
  // The sort must be stable: entries with equal keys keep the caller's order, and a different
  // order would change the digest.
  std::stable_sort(signed_.begin(), signed_.end(),
                   [](const auto* a, const auto* b) { return OrdinalLess(a->first, b->first); });

  std::string text;
  text.reserve(length);
  // No separators are added. Secret "s" with b=2, a=1 and an empty c gives "sa1b2s".
  text += secret;
  for (const auto* entry : signed_) {
    text += entry->first;
    text += entry->second;
  }
  text += secret;
  return crypto::toHex(crypto::md5(text));
}

std::string SecurityUtil::SignRequestByMd5Method(const DataForm& form, std::string_view secret) {
  return SignRequestByMd5Method(form.Data(), secret);
}

std::string SecurityUtil::GetMd5HashFromStr(std::string_view text) {
  return crypto::toHex(crypto::md5(text));
}

std::string SecurityUtil::GetMd5HashFromBytes(std::string_view data) {
  return crypto::toHex(crypto::md5(data));
}

SecurityResult SecurityUtil::GetMd5HashFromFile(const std::string& fileName) {
  // Binary mode keeps the bytes exactly as stored. Ownership passes to GetMd5FromStream, which
  // releases the file.
  auto file = std::make_unique<std::ifstream>(fileName, std::ios::binary);
  if (!file->is_open()) return {{}, "cannot open file: " + fileName};
  return GetMd5FromStream(std::move(file));
}

SecurityResult SecurityUtil::GetMd5FromStream(std::unique_ptr<std::istream> stream) {
  if (!stream) return {{}, "no stream"};
  std::string error;
  const auto digest = crypto::md5Stream(*stream, &error);
  // Released before the digest is checked, so a failed read lets go of the stream as well.
  stream.reset();
  if (!digest) return {{}, error};
  return {crypto::toHex(*digest), {}};
}

std::string SecurityUtil::Getmd5JiaMi(std::string_view TimeChuo, std::string_view UserID,
                                      std::string_view salt_a, std::string_view salt_b) {
  std::string inner(salt_a);
  inner += UserID;
  std::string outer(TimeChuo);
  // The inner digest goes in as its 32 hex characters, not as 16 raw bytes.
  outer += GetMd5HashFromStr(inner);
  outer += salt_b;
  return GetMd5HashFromStr(outer);
}

std::string SecurityUtil::DESEncode1(std::string_view str, std::string_view key) {
  const auto k = desKey(key);
  if (!k) return "xxxx";
  // The same eight bytes serve as key and IV, so DESDecode1 needs nothing but the key to reverse
  // this.
  const auto result = crypto::desCbcEncrypt(*k, *k, str);
  if (!result.ok()) return "xxxx";
  return crypto::toHex(result.data, true);
}

std::string SecurityUtil::DESDecode1(std::string_view str, std::string_view key) {
  const auto k = desKey(key);
  if (!k) return {};
  std::string cipher;
  cipher.reserve(str.size() / 2);
  // Stopping at i + 1 drops an unpaired last digit: "4a5" yields the single byte 4 * 16 + 10 = 74,
  // and the 5 is ignored.
  for (std::size_t i = 0; i + 1 < str.size(); i += 2) {
    const int high = hexValue(str[i]);
    const int low = hexValue(str[i + 1]);
    if (high < 0 || low < 0) return {};
    cipher += static_cast<char>(high * 16 + low);
  }
  const auto result = crypto::desCbcDecrypt(*k, *k, cipher);
  if (!result.ok()) return {};
  return ReadUtf8(result.data);
}

SecurityResult SecurityUtil::DESEncode(std::string_view toEncrypt, std::string_view key) {
  // This is AES, despite the method's name; DESEncode1 is the one that uses DES. The key is passed
  // on unfitted, unlike in DESDecode.
  auto result = crypto::aesEcbEncrypt(key, toEncrypt);
  if (!result.ok()) return {{}, std::move(result.error)};
  return {crypto::base64Encode(result.data), {}};
}

std::optional<std::string> SecurityUtil::DESDecode(std::string_view text, std::string_view key,
                                                   std::string_view iv) {
  // A 20-byte key loses its last four bytes, and a 5-byte key gains eleven zero bytes. The IV gets
  // no such fitting.
  std::string fittedKey(key.substr(0, std::min<std::size_t>(key.size(), 16)));
  fittedKey.resize(16, '\0');
  const auto cipher = crypto::base64Decode(text);
  if (!cipher.ok()) {
    platform::log::Error("error:" + cipher.error);
    return std::nullopt;
  }
  const auto plain = crypto::aesCbcDecrypt(fittedKey, iv, cipher.data, crypto::Padding::Zero);
  if (!plain.ok()) {
    platform::log::Error("error:" + plain.error);
    return std::nullopt;
  }
  // ReadUtf8 copies zero bytes like any ASCII, so padding left in the plain data stays at the end
  // of the returned text.
  return ReadUtf8(plain.data);
}

std::string SecurityUtil::EncryptBase64(std::string_view input) {
  return crypto::base64Encode(input);
}

std::optional<std::string> SecurityUtil::DecryptBase64(std::string_view input) {
  const auto decoded = crypto::base64Decode(input);
  // Malformed input gives an empty optional without a log entry, where DESDecode also logs the
  // reason.
  if (!decoded.ok()) return std::nullopt;
  return ReadUtf8(decoded.data);
}

}  // namespace lifeshell
