// Any bytes as a label's text under any settings: decoding and layout never fail, every
// character placed lies in the text, and wrapped lines stay within the width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text/layout.h"
#include "platform/text/utf8.h"

using namespace platform::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const EstimateFont estimate;
  static const BitmapFont bitmap("fuzz", 10, 12, 10, {{'A', 0, 0, 5, 8, 0, 2, 6}, {' ', 0, 0, 0, 0, 0, 0, 3}},
                                 {{'A', 'A', -1}});
  LayoutSettings s;
  s.font = data[0] & 1 ? static_cast<const Font*>(&estimate) : &bitmap;
  s.fontSize = 1 + data[0] % 40;
  s.width = static_cast<float>(data[1] % 8 * 30);
  s.height = static_cast<float>(data[2] % 8 * 20);
  s.overflow = static_cast<Overflow>(data[3] % 4);
  s.maxLines = data[3] / 4 % 4;
  s.alignment = static_cast<Alignment>(data[1] / 8 % 3);
  s.spacingX = static_cast<float>(data[2] / 8 % 4);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);
  const auto chars = decodeUtf8(bytes);
  if (countUtf8(bytes) != chars.size()) std::abort();
  const TextLayout t = layoutText(std::u32string_view(chars.data(), chars.size()), s);
  for (const PlacedChar& c : t.chars)
    if (c.index >= chars.size()) std::abort();
  if (s.overflow == Overflow::ClampContent && s.width > 0)
    for (const LayoutLine& l : t.lines)
      // A line holds at least one character even when that one is wider than the area.
      if (l.count > 1 && l.width > s.width + 0.5f + static_cast<float>(s.fontSize)) std::abort();
  return 0;
}
