/*
 * Turns picture bytes into shared RGBA pixels and RGBA pixels back into PNG or JPEG bytes held in
 * a string. Decoding first asks the header for its dimensions, applies the pixel limit, and then
 * unpacks the picture. Both encoders pass the same size check and collect their output through one
 * append callback. Decoding reports failure as nullopt with an optional message, encoding as an
 * empty string.
 */
#include "platform/images/images.h"

#include <cstring>

// The encoder comes from the stb library itself (libstb), as the simulated device's does.
#include <stb/stb_image_write.h>

// stb_image's implementation lives in this one translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace platform::images {

std::optional<Image> decode(std::string_view bytes, std::string* error) {
  // stb_image takes the length as an int, so a larger buffer has to be refused before the cast
  // below.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    if (error) *error = "not a picture";
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    if (error) *error = std::string("not a picture: ") + stbi_failure_reason();
    return std::nullopt;
  }
  // Widened before multiplying: 65536 x 65536 would overflow an int. 8192 x 8192 is exactly the
  // limit and still passes.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) {
    if (error) *error = "picture too large";
    return std::nullopt;
  }
  // The final 4 makes stb expand every picture to RGBA; `channels` still receives the file's own
  // channel count.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (!pixels) {
    if (error) *error = std::string("damaged picture: ") + stbi_failure_reason();
    return std::nullopt;
  }
  Image image;
  image.width = width;
  image.height = height;
  // The buffer came from stb's allocator, so the last owner must release it with stbi_image_free,
  // not delete.
  image.rgba = std::shared_ptr<const std::uint8_t>(pixels, [](const std::uint8_t* p) {
    stbi_image_free(const_cast<std::uint8_t*>(p));
  });
  return image;
}

namespace {

void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool encodable(const std::uint8_t* rgba, int width, int height) {
  return rgba && width > 0 && height > 0 && static_cast<long long>(width) * height <= kMaxPixels;
}

}  // namespace

std::string encodePng(const std::uint8_t* rgba, int width, int height) {
  std::string out;
  if (!encodable(rgba, width, height)) return out;
  // The stride is width * 4 because rows are packed without padding. A failed encode may have
  // appended some bytes already, hence the clear.
  if (!stbi_write_png_to_func(appendBytes, &out, width, height, 4, rgba, width * 4)) out.clear();
  return out;
}

std::string encodeJpeg(const std::uint8_t* rgba, int width, int height, int quality) {
  std::string out;
  if (!encodable(rgba, width, height)) return out;
  quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
  if (!stbi_write_jpg_to_func(appendBytes, &out, width, height, 4, rgba, quality)) out.clear();
  return out;
}

}  // namespace platform::images
