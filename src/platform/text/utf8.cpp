#include "platform/text/utf8.h"

namespace platform::text {

std::vector<char32_t> decodeUtf8(std::string_view text, std::vector<std::uint32_t>* offsets) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  if (offsets) {
    offsets->clear();
    offsets->reserve(text.size() + 1);
  }
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (offsets) offsets->push_back(static_cast<std::uint32_t>(i));
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0, min = 0;
    if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07, min = 0x10000;
    else {
      out.push_back(kReplacement);  // a continuation byte or an invalid lead byte
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j <= static_cast<std::size_t>(extra) && i + j < n && (s[i + j] & 0xC0) == 0x80; ++j)
      c = (c << 6) | (s[i + j] & 0x3F);
    if (j <= static_cast<std::size_t>(extra) || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(kReplacement);
      i += j;  // skip what was read of the broken sequence, resume at the next lead byte
      continue;
    }
    out.push_back(c);
    i += j;
  }
  if (offsets) offsets->push_back(static_cast<std::uint32_t>(n));
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encodeUtf8(const std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) appendUtf8(out, c);
  return out;
}

std::size_t countUtf8(std::string_view text) {
  // As decodeUtf8 reads: a lead byte and the continuation bytes that follow it (up to the
  // sequence's length) are one character, valid or not; any other byte is one.
  std::size_t count = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++count) {
    const unsigned char b = s[i];
    const std::size_t extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    std::size_t j = 1;
    while (j <= extra && i + j < n && (s[i + j] & 0xC0) == 0x80) ++j;
    i += j;
  }
  return count;
}

bool breaksAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) ||   // CJK radicals, punctuation, kana, ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||   // hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
         (c >= 0xFF00 && c <= 0xFFEF) ||   // full-width forms
         (c >= 0x20000 && c <= 0x2FFFF);   // supplementary ideographs
}

}  // namespace platform::text
