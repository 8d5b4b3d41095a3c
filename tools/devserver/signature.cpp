/*
 * Computes and checks the keyed MD5 signature of a form. signForm drops repeated and empty fields,
 * sorts the rest with ordinalLess and hashes the joined text through md5Hex. signatureMatches then
 * compares that result with the received one. An empty string stands for a failed digest along the
 * whole path, and no state is kept between calls.
 */
#include "signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace devserver {
namespace {

// UTF-8 to UTF-16 code units; a malformed byte becomes U+FFFD so that any key still sorts.
std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      len = 0;
    }
    // The length test comes first, so a sequence cut off at the end never reads past the text.
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      cp = 0xFFFD;
      // Consuming one byte lets decoding resume at the next: E4 41 gives U+FFFD, then 'A'.
      len = 1;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string md5Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) {
    return {};
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// Byte order would differ: U+1F600 sorts before U+FF21 here, since D83D < FF21, but after it in
// UTF-8.
bool ordinalLess(std::string_view a, std::string_view b) { return toUtf16(a) < toUtf16(b); }

std::string signForm(const Form& form, std::string_view key) {
  std::vector<const std::pair<std::string, std::string>*> entries;
  std::set<std::string_view> seen;
  for (const auto& entry : form) {
    // A repeated name counts once, with its first value, as the client's form keeps it.
    if (!seen.insert(entry.first).second) continue;
    // The name is already in `seen`, so an empty first value also hides later ones: a=, a=1 adds
    // nothing.
    if (entry.first.empty() || entry.second.empty()) continue;
    entries.push_back(&entry);
  }
  // Different malformed names can compare equal; stability keeps them in form order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto* a, const auto* b) { return ordinalLess(a->first, b->first); });
  std::string text(key);
  for (const auto* entry : entries) {
    text += entry->first;
    text += entry->second;
  }
  // With key K, the form b=2, a=1 hashes "Ka1b2K".
  text += key;
  return md5Hex(text);
}

bool signatureMatches(std::string_view expected, std::string_view received) {
  // CRYPTO_memcmp reads the same count from both buffers, so lengths must agree first.
  if (expected.size() != received.size() || expected.empty()) return false;
  std::string lowered(received);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return CRYPTO_memcmp(expected.data(), lowered.data(), expected.size()) == 0;
}

}  // namespace devserver
