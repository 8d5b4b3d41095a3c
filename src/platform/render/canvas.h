#pragma once
// A frame of RGBA pixels and the drawing calls the scene renderer makes on it: pictures (or a
// part of one) scaled onto a rectangle, tinted, faded and clipped, and solid rectangles. Built
// on pixman, which does the compositing and the bilinear filtering; nothing here needs a
// display.
//
// Frame coordinates are pixels from the top-left corner; rectangles may be fractional (the
// edge pixels then get the coverage pixman gives them). Pictures are converted to pixman's
// premultiplied form once and kept while their texture lives; the same picture with the same
// tint is converted once too.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/engine/math.h"
#include "platform/ui/widgets.h"

namespace platform::render {

using Texture = ui::Texture;

struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  IntRect intersect(const IntRect& o) const;
  bool operator==(const IntRect&) const = default;
};

struct RectF {
  float x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return !(width > 0) || !(height > 0); }
  RectF intersect(const RectF& o) const;
};

// Where drawing may reach: a rectangle and the width of the fade inside its edges.
struct Clip {
  RectF rect;
  float softX = 0, softY = 0;
  bool soft() const { return softX > 0 || softY > 0; }
};

// One picture drawn, as drawImage was asked (the benchmark replays them on pixman alone).
struct DrawCall {
  std::shared_ptr<const Texture> texture;
  IntRect source;
  RectF target;
  Color tint;
  std::optional<Clip> clip;
};

class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  void clear(Color color);
  // Draws `source` (a rectangle of `texture` in its pixels, from its top-left corner; the whole
  // picture when empty) onto `target`, bilinear when scaled. `tint` multiplies the colour,
  // its alpha the coverage. Nothing is drawn for an empty texture, rectangle or clip.
  void drawImage(const std::shared_ptr<const Texture>& texture, IntRect source, RectF target, Color tint,
                 const Clip* clip = nullptr);
  void fillRect(RectF target, Color color, const Clip* clip = nullptr);

  // The frame, or the part of it inside `area`, as RGBA rows from the top (not premultiplied).
  Texture read() const;
  Texture read(IntRect area) const;
  // Premultiplied pixels as pixman holds them (R, G, B, A bytes), for tests and encoders.
  const std::uint32_t* pixels() const { return pixels_.data(); }

  // Forgets converted pictures whose textures are gone; the scene renderer calls it per frame.
  void trimCache();
  std::size_t cachedPictures() const { return pictures_.size(); }
  // Every drawImage call is appended to `calls` while it is set (null: nothing is recorded).
  void record(std::vector<DrawCall>* calls) { recorded_ = calls; }

 private:
  struct Picture;
  Picture* picture(const std::shared_ptr<const Texture>& texture, Color tint);
  void composite(void* image, IntRect source, RectF target, float alpha, const Clip* clip, bool scaled);
  void* softMask(const Clip& clip, IntRect area);

  int width_, height_;
  std::vector<std::uint32_t> pixels_;
  void* image_ = nullptr;  // pixman_image_t*, kept out of the header
  std::map<std::tuple<const Texture*, std::uint32_t>, std::unique_ptr<Picture>> pictures_;
  std::vector<DrawCall>* recorded_ = nullptr;
  bool opaque_ = false;  // cleared to an opaque colour: nothing to un-premultiply on reading
};

// `source` scaled to `width` x `height` with bilinear filtering; an empty texture for an empty
// source or size.
Texture scaleBilinear(const Texture& source, int width, int height);

}  // namespace platform::render
