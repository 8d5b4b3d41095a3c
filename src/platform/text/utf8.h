#pragma once
// UTF-8 in and out. Decoding never fails: a malformed sequence (a stray continuation byte, a
// truncated or overlong sequence, a surrogate, a value past U+10FFFF) becomes one U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// The characters of `text`; with `offsets`, the byte offset where each one starts (one extra
// entry at the end holds the text's size).
std::vector<char32_t> decodeUtf8(std::string_view text, std::vector<std::uint32_t>* offsets = nullptr);
void appendUtf8(std::string& out, char32_t c);
std::string encodeUtf8(const std::u32string_view chars);
// Number of characters `decodeUtf8` would give.
std::size_t countUtf8(std::string_view text);

// Characters that take no glyph of their own: blanks and line breaks.
inline bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }
// Characters a line may break after without a blank: CJK ideographs, kana, hangul, full-width forms.
bool breaksAnywhere(char32_t c);

}  // namespace platform::text
