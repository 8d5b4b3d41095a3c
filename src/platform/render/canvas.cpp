/*
 * Draws images and rectangles in software into a premultiplied RGBA frame, with pixman doing the
 * blending. drawImage and fillRect make a short-lived source image and hand it to composite, which
 * finds the covered pixels, maps them back to the source and blends them over the frame. Textures
 * are first converted to tinted, premultiplied copies, held in a cache that trimCache clears of
 * freed textures. read turns the frame back into straight alpha, and scaleBilinear uses a
 * temporary canvas for a single resize.
 */
#include "platform/render/canvas.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

pixman_image_t* img(void* p) { return static_cast<pixman_image_t*>(p); }

// Bytes R, G, B, A in memory: pixman's a8b8g8r8 on a little-endian machine.
constexpr pixman_format_code_t kFormat = PIXMAN_a8b8g8r8;

// Clamps, then rounds to nearest: 0.5 becomes 127.5 and then 128.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Adding 127 makes the integer division round to nearest. For c = 201 and a = 128 the product is
// 25728, which alone would give 100; 25855 / 255 gives 101. A channel never ends up above a, as
// premultiplied colour requires.
std::uint32_t premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const auto mul = [a](std::uint8_t c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
  return mul(r) | (mul(g) << 8) | (mul(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
}

// pixman takes solid colours as premultiplied 16-bit channels: red 1 at alpha 0.5 gives 32768 for
// both red and alpha.
pixman_color_t pixmanColor(Color c) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  const auto v = [a](float x) { return static_cast<std::uint16_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * a * 65535.0f)); };
  return {v(c.r), v(c.g), v(c.b), static_cast<std::uint16_t>(std::lround(a * 65535.0f))};
}

// The frame pixels whose centres lie inside [a, b).
std::pair<int, int> pixelSpan(float a, float b) {
  // The second value is one past the last pixel. For [1.2, 3.5) the result is 1 and 3, so pixels 1
  // and 2 are covered; the centre of pixel 3 lies on the end and is left out. Rectangles that
  // share an edge therefore neither overlap nor leave a gap.
  return {static_cast<int>(std::ceil(a - 0.5f)), static_cast<int>(std::ceil(b - 0.5f))};
}

// picture() reads width * height * 4 bytes without further checks, so the buffer size is verified
// here. The casts keep the product from overflowing int.
bool usable(const Texture& t) {
  return t.width > 0 && t.height > 0 && t.channels == 4 &&
         t.pixels.size() >= static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4;
}

}  // namespace

IntRect IntRect::intersect(const IntRect& o) const {
  const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  const int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  // Rectangles that only touch, or lie apart, give size zero, never a negative one.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

RectF RectF::intersect(const RectF& o) const {
  const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  const float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  // Written as negated comparisons so that an edge that comes out as NaN also gives an empty
  // rectangle.
  if (!(x1 > x0) || !(y1 > y0)) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

// A texture in pixman's premultiplied form, as long as the texture lives.
struct Canvas::Picture {
  // Weak, so the cache does not keep a texture alive and can tell when it is gone.
  std::weak_ptr<const Texture> texture;
  int width = 0, height = 0;
  std::vector<std::uint32_t> bits;
  pixman_image_t* image = nullptr;
  // This body runs before the members are destroyed, so the image is released ahead of the bits it
  // points into.
  ~Picture() {
    if (image) pixman_image_unref(image);
  }
};

Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
  // The image draws straight into pixels_, which must therefore keep its storage and size as long
  // as the image exists.
  image_ = pixman_image_create_bits(kFormat, width_, height_, pixels_.empty() ? nullptr : pixels_.data(), width_ * 4);
}

Canvas::~Canvas() {
  pictures_.clear();
  if (image_) pixman_image_unref(img(image_));
}

void Canvas::clear(Color color) {
  if (pixels_.empty()) return;
  // The opaque test below uses the rounded alpha, so 0.999 becomes 255 and counts as opaque.
  const std::uint32_t p = premultiplied(channel(color.r), channel(color.g), channel(color.b), channel(color.a));
  std::fill(pixels_.begin(), pixels_.end(), p);
  // Every drawing call composites OVER, which keeps an opaque frame opaque.
  opaque_ = (p >> 24) == 255;
}

// Converted pixels of freed textures stay in memory until this runs; drawing only replaces an
// entry when the same address and tint come up again.
void Canvas::trimCache() {
  std::erase_if(pictures_, [](const auto& entry) { return entry.second->texture.expired(); });
}

// Matches by texture object and tint, not by content, so pixels altered after the first draw would
// not show. The returned pointer belongs to the cache and is valid until its entry is replaced or
// trimmed.
Canvas::Picture* Canvas::picture(const std::shared_ptr<const Texture>& texture, Color tint) {
  // The tint's alpha is left out because composite applies it, so a fading sprite reuses one
  // picture. Each different tint colour costs a full copy of the texture.
  const std::uint32_t tintKey = channel(tint.r) | (channel(tint.g) << 8) | (channel(tint.b) << 16);
  auto& slot = pictures_[{texture.get(), tintKey}];
  // A texture freed and another made at the same address is a different picture.
  if (slot && slot->texture.lock() == texture) return slot.get();
  slot = std::make_unique<Picture>();
  slot->texture = texture;
  slot->width = texture->width;
  slot->height = texture->height;
  slot->bits.resize(static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height));
  const std::uint8_t* in = texture->pixels.data();
  const std::uint32_t tr = tintKey & 0xFF, tg = (tintKey >> 8) & 0xFF, tb = (tintKey >> 16) & 0xFF;
  // (c * 255 + 127) / 255 is c again, so a white tint can skip the multiplication.
  const bool white = tintKey == 0xFFFFFF;
  for (std::size_t i = 0; i < slot->bits.size(); ++i, in += 4) {
    if (white) {
      slot->bits[i] = premultiplied(in[0], in[1], in[2], in[3]);
    } else {
      // The tint applies to the straight colour, before premultiplying.
      slot->bits[i] = premultiplied(static_cast<std::uint8_t>((in[0] * tr + 127) / 255),
                                    static_cast<std::uint8_t>((in[1] * tg + 127) / 255),
                                    static_cast<std::uint8_t>((in[2] * tb + 127) / 255), in[3]);
    }
  }
  slot->image = pixman_image_create_bits(kFormat, slot->width, slot->height, slot->bits.data(), slot->width * 4);
  return slot.get();
}

void Canvas::drawImage(const std::shared_ptr<const Texture>& texture, IntRect source, RectF target, Color tint,
                       const Clip* clip) {
  if (!texture || !usable(*texture) || target.empty() || !(tint.a > 0) || !image_) return;
  // Records the source rectangle as the caller gave it, before it is cut to the texture. The clip
  // is copied because the pointer is the caller's.
  if (recorded_) recorded_->push_back({texture, source, target, tint, clip ? std::optional<Clip>(*clip) : std::nullopt});
  const IntRect whole{0, 0, texture->width, texture->height};
  // An empty source stands for the whole texture, while one entirely outside it draws nothing.
  source = source.empty() ? whole : source.intersect(whole);
  if (source.empty()) return;
  // The image made below borrows this picture's memory, so the cache entry must outlive it. It
  // starts source.y rows and source.x pixels in and keeps the full row stride: in a texture 100
  // wide, source (10, 2) starts at element 210.
  Picture* pic = picture(texture, tint);
  // The sprite's own rectangle as a picture of its own, padded at its edges: filtering never
  // reaches the neighbouring sprites of an atlas.
  pixman_image_t* part = pixman_image_create_bits(
      kFormat, source.width, source.height,
      pic->bits.data() + static_cast<std::size_t>(source.y) * static_cast<std::size_t>(pic->width) + source.x,
      pic->width * 4);
  pixman_image_set_repeat(part, PIXMAN_REPEAT_PAD);
  // The tolerance keeps float rounding from sending a sprite of unchanged size through the filter.
  const bool scaled = std::abs(target.width - static_cast<float>(source.width)) > 1e-3f ||
                      std::abs(target.height - static_cast<float>(source.height)) > 1e-3f;
  composite(part, source, target, tint.a, clip, scaled);
  pixman_image_unref(part);
}

void Canvas::fillRect(RectF target, Color color, const Clip* clip) {
  if (target.empty() || !(color.a > 0) || !image_) return;
  // The solid is made opaque and the alpha goes to composite instead, so it is applied once and
  // not twice.
  const pixman_color_t c = pixmanColor({color.r, color.g, color.b, 1});
  pixman_image_t* solid = pixman_image_create_solid_fill(&c);
  composite(solid, {}, target, color.a, clip, false);
  pixman_image_unref(solid);
}

void Canvas::composite(void* sourceImage, IntRect source, RectF target, float alpha, const Clip* clip, bool scaled) {
  // Only reach shrinks with the clip. target stays whole because the mapping to the source is
  // worked out from it, so clipping cuts a sprite without squeezing it.
  RectF reach = target;
  if (clip) reach = reach.intersect(clip->rect);
  if (reach.empty()) return;
  const auto [x0, x1] = pixelSpan(reach.x, reach.x + reach.width);
  const auto [y0, y1] = pixelSpan(reach.y, reach.y + reach.height);
  const IntRect area = IntRect{x0, y0, x1 - x0, y1 - y0}.intersect({0, 0, width_, height_});
  if (area.empty()) return;

  pixman_image_t* src = img(sourceImage);
  // These serve a solid fill, which looks the same everywhere, and the transformed case, where the
  // matrix takes frame coordinates.
  int srcX = area.x, srcY = area.y;
  if (!source.empty()) {
    // Frame pixel centres map onto the source through the target rectangle.
    const double sx = source.width / static_cast<double>(target.width);
    // A source 32 pixels wide drawn 64 wide at x = 10 has scale 0.5 and offset -5, so the centre
    // of frame pixel 11 maps to 11.5 * 0.5 - 5 = 0.75.
    const double sy = source.height / static_cast<double>(target.height);
    const double tx = std::round(target.x), ty = std::round(target.y);
    // An unscaled sprite at a whole pixel needs only an offset, which copies its texels unblurred.
    // With the target at 10 and the area starting at 12, reading starts at source column 2.
    if (!scaled && std::abs(tx - target.x) < 1e-3 && std::abs(ty - target.y) < 1e-3) {
      srcX = area.x - static_cast<int>(tx);
      srcY = area.y - static_cast<int>(ty);
    } else {
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      t.matrix[0][0] = pixman_double_to_fixed(sx);
      t.matrix[0][2] = pixman_double_to_fixed(-target.x * sx);
      t.matrix[1][1] = pixman_double_to_fixed(sy);
      t.matrix[1][2] = pixman_double_to_fixed(-target.y * sy);
      pixman_image_set_transform(src, &t);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
  }

  pixman_image_t* fade = nullptr;
  // At full strength the mask stays null, which pixman takes as no mask.
  if (alpha < 1.0f) {
    const pixman_color_t a = pixmanColor({1, 1, 1, alpha});
    fade = pixman_image_create_solid_fill(&a);
  }
  if (!clip || !clip->soft()) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, fade, img(image_), srcX, srcY, 0, 0, area.x, area.y, area.width,
                             area.height);
  } else {
    // A soft edge is a second mask: the faded source goes to a scratch picture first.
    pixman_image_t* scratch = pixman_image_create_bits(kFormat, area.width, area.height, nullptr, 0);
    // SRC stores the faded source as it is, alpha included. The scratch picture and the mask both
    // begin at the area's corner, hence the zero offsets in the next step.
    pixman_image_composite32(PIXMAN_OP_SRC, src, fade, scratch, srcX, srcY, 0, 0, 0, 0, area.width, area.height);
    pixman_image_t* mask = img(softMask(*clip, area));
    pixman_image_composite32(PIXMAN_OP_OVER, scratch, mask, img(image_), 0, 0, 0, 0, area.x, area.y, area.width,
                             area.height);
    pixman_image_unref(mask);
    pixman_image_unref(scratch);
  }
  if (fade) pixman_image_unref(fade);
}

// Returns a new image that the caller must unref. Its pixel (0, 0) is the corner of area, while
// the clip is in frame coordinates.
void* Canvas::softMask(const Clip& clip, IntRect area) {
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, area.width, area.height, nullptr, 0);
  auto* bits = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(mask));
  // In bytes, and possibly more than the width, because pixman pads rows to four bytes: 5 pixels
  // take 8.
  const int stride = pixman_image_get_stride(mask);
  // Coverage rises linearly from the clip's edge over the softness, on each axis.
  const auto ramp = [](float from, float to, float at, float soft) {
    // Without softness this axis has full coverage, which also avoids dividing by zero; area is
    // already cut to the clip.
    if (!(soft > 0)) return 1.0f;
    // The nearer edge decides. With the clip starting at 10 and a softness of 4, a centre at 11.5
    // gets 1.5 / 4 = 0.375.
    return std::clamp(std::min(at - from, to - at) / soft, 0.0f, 1.0f);
  };
  // The vertical ramp depends only on the row, so it is worked out once and multiplied with each
  // column's value; corners fade by both.
  std::vector<float> rows(static_cast<std::size_t>(area.height));
  for (int j = 0; j < area.height; ++j)
    rows[j] = ramp(clip.rect.y, clip.rect.y + clip.rect.height, static_cast<float>(area.y + j) + 0.5f, clip.softY);
  for (int i = 0; i < area.width; ++i) {
    const float fx = ramp(clip.rect.x, clip.rect.x + clip.rect.width, static_cast<float>(area.x + i) + 0.5f, clip.softX);
    for (int j = 0; j < area.height; ++j) bits[j * stride + i] = static_cast<std::uint8_t>(std::lround(fx * rows[j] * 255));
  }
  return mask;
}

Texture Canvas::read() const { return read({0, 0, width_, height_}); }

Texture Canvas::read(IntRect area) const {
  Texture out;
  area = area.intersect({0, 0, width_, height_});
  if (area.empty()) return out;
  out.width = area.width;
  out.height = area.height;
  // The frame's bytes are R, G, B, A already: copied row by row, then only the pixels that are
  // neither opaque nor clear are un-premultiplied.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels_.data());
  const std::size_t rowBytes = static_cast<std::size_t>(area.width) * 4;
  // Rows of full width lie next to each other in memory, so one copy takes them all.
  if (area.x == 0 && area.width == width_) {
    const std::size_t begin = static_cast<std::size_t>(area.y) * width_ * 4;
    out.pixels.assign(bytes + begin, bytes + begin + rowBytes * area.height);
  } else {
    out.pixels.reserve(rowBytes * area.height);
    for (int j = 0; j < area.height; ++j) {
      const std::uint8_t* row = bytes + (static_cast<std::size_t>(area.y + j) * width_ + area.x) * 4;
      out.pixels.insert(out.pixels.end(), row, row + rowBytes);
    }
  }
  if (opaque_) return out;
  std::uint8_t* p = out.pixels.data();
  for (std::size_t i = 0, n = out.pixels.size(); i < n; i += 4) {
    const std::uint32_t a = p[i + 3];
    // Opaque pixels would not change, and zero alpha would divide by zero.
    if (a == 255 || a == 0) continue;
    // Adding a / 2 rounds to nearest: a stored 101 at alpha 128 gives (25755 + 64) / 128 = 201.
    // The limit of 255 catches a channel that is larger than its alpha.
    for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (p[i + c] * 255 + a / 2) / a));
  }
  return out;
}

Texture scaleBilinear(const Texture& source, int width, int height) {
  if (!usable(source) || width <= 0 || height <= 0) return {};
  // drawImage takes a shared pointer, so the source is copied; the copy and its cached picture go
  // away with this call.
  auto shared = std::make_shared<const Texture>(source);
  Canvas canvas(width, height);
  // Over a fully clear frame, OVER leaves just the source, so its transparency is carried into the
  // result.
  canvas.clear({0, 0, 0, 0});
  canvas.drawImage(shared, {}, {0, 0, static_cast<float>(width), static_cast<float>(height)}, {1, 1, 1, 1});
  Texture out = canvas.read();
  out.name = source.name;
  return out;
}

}  // namespace platform::render
