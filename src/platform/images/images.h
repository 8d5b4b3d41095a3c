#pragma once
// Picture decoding (PNG, JPEG, BMP, TGA, GIF's first frame) on stb_image. Pixels come out as
// 8-bit RGBA rows from the top.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::images {

struct Image {
  int width = 0;
  int height = 0;
  // width * height * 4 bytes, the decoder's own buffer (no copy is made of it).
  std::shared_ptr<const std::uint8_t> rgba;
  std::size_t size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }
};

// Pictures above this many pixels are refused instead of decoded (a hostile header).
constexpr long long kMaxPixels = 8192LL * 8192LL;

std::optional<Image> decode(std::string_view bytes, std::string* error = nullptr);

}  // namespace platform::images
