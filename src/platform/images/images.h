#pragma once
// Picture decoding (PNG, JPEG, BMP, TGA, GIF's first frame) on stb_image and encoding (PNG,
// JPEG) on stb_image_write. Pixels are 8-bit RGBA rows from the top.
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

// Encodes `width` x `height` RGBA pixels (rows from the top). Empty for an empty picture or a
// size that does not match the pixels. JPEG drops the alpha channel; `quality` is 1..100
// (clamped), and the encoder's own default is 90.
constexpr int kDefaultJpegQuality = 90;
std::string encodePng(const std::uint8_t* rgba, int width, int height);
std::string encodeJpeg(const std::uint8_t* rgba, int width, int height, int quality = kDefaultJpegQuality);
inline std::string encodePng(const Image& image) { return encodePng(image.rgba.get(), image.width, image.height); }
inline std::string encodeJpeg(const Image& image, int quality = kDefaultJpegQuality) {
  return encodeJpeg(image.rgba.get(), image.width, image.height, quality);
}

}  // namespace platform::images
