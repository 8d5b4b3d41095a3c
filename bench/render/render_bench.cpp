// The demo's main screen with the share window over it at 1080 x 1920, drawn by the scene
// renderer (walk, sort, clips, picture cache; also with a video frame on a mesh in the share
// window) beside pixman drawing the same list of pictures
// directly; and a capture (the frame read back) with JPEG encoding beside stb_image_write alone
// on the same pixels; the screen drawn beside the screen drawn and shown in a desktop window.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stb/stb_image_write.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/engine/engine.h"
#include "platform/engine/renderers.h"
#include "platform/images/images.h"
#include "platform/render/screen.h"
#include "platform/text/font.h"
#include "platform/ui/widgets.h"
#include "platform/window/window.h"

using namespace platform;
using namespace platform::render;

namespace {

constexpr int kWidth = 1080, kHeight = 1920;

std::shared_ptr<Texture> loadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto image = images::decode(bytes.str());
  auto t = std::make_shared<Texture>();
  // A picture that cannot be decoded gives an empty texture, not a null pointer.
  if (!image) return t;
  t->width = image->width;
  t->height = image->height;
  // The pixels are copied because the decoded image goes away on return.
  t->pixels.assign(image->rgba.get(), image->rgba.get() + image->size());
  return t;
}

// The main screen and the share window as the demo content lays them out.
struct MainScreen {
  // engine must stay declared before root, whose initializer uses it.
  Engine engine;
  SceneObject* root = engine.createObject("windows");
  ui::Atlas* atlas = nullptr;
  // One font shared by all labels, read from a fixed system path.
  std::shared_ptr<const text::Font> font = text::loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

  MainScreen() {
    atlas = engine.createObject("common")->addComponent<ui::Atlas>();
    atlas->atlasName = "common";
    atlas->texture = loadPicture(std::string(LIFESHELL_SOURCE_DIR) + "/content/packages/UISprites/common/common_atlas.png");
    // "shade" and "share" leave out the last four numbers; they are the two sprites drawn simple,
    // while "panel" and "button" are drawn sliced.
    atlas->sprites = {{"panel", 64, 64, 0, 0, 16, 16, 16, 16}, {"button", 96, 48, 64, 0, 16, 16, 16, 16},
                      {"shade", 8, 8, 160, 0}, {"share", 48, 48, 128, 64}};
    // The window names are part of a path: the video benchmark looks up "windows/ShareUI".
    SceneObject* main = window("MainUI", 0);
    sprite(main, "panel", 0, 0, 1080, 1920, {0.353f, 0.667f, 0.314f}, true);
    label(main, "Demo", -300, 860, 40);
    label(main, "100", 300, 860, 40);
    label(main, "spring", 0, 700, 40);
    label(main, "My home", 0, 560, 56);
    label(main, "Welcome home", 0, 420, 48);
    label(main, "hi there", 0, -700, 40);
    // An empty text gives only the background; the share icon is put over it by the next line.
    button(main, "", 460, 700, 110, 110);
    sprite(main, "share", 460, 700, 72, 72, {0.3f, 0.6f, 0.3f}, false);
    button(main, "Language", 380, -860, 240, 80);
    sprite(main, "panel", -120, -860, 600, 80, {1, 1, 1}, true);
    label(main, "...", -120, -860, 36);

    SceneObject* share = window("ShareUI", 1);
    sprite(share, "shade", 0, 0, 1080, 1920, {1, 1, 1}, false);
    sprite(share, "panel", 0, -260, 1000, 860, {1, 0.941f, 0.863f}, true);
    label(share, "Share", 0, 80, 48);
    const char* names[] = {"WeChat", "Moments", "QQ", "QZone", "Weibo", "Facebook", "Twitter", "Album"};
    // Two rows of four: i = 5, "Facebook", lands at x = -360 + 240 * 1 = -120, y = -560. Columns
    // are 240 apart and buttons 220 wide, which leaves a gap of 20.
    for (int i = 0; i < 8; ++i) button(share, names[i], -360 + 240 * (i % 4), i < 4 ? -380 : -560, 220, 120);
    button(share, "X", 420, 80, 220, 120);
  }

  SceneObject* window(const char* name, int depth) {
    SceneObject* w = engine.createObject(name, root);
    w->addComponent<ui::Panel>()->depth = depth;
    return w;
  }
  // Each widget gets an object of its own, placed relative to its window. They all share the name
  // "part", so a lookup by name cannot tell them apart.
  SceneObject* at(SceneObject* parent, float x, float y) {
    SceneObject* o = engine.createObject("part", parent);
    o->setLocalPosition({x, y, 0});
    return o;
  }
  // Reads the atlas member, so the constructor has to set it before the first sprite.
  void sprite(SceneObject* parent, const char* name, float x, float y, int w, int h, Color c, bool sliced) {
    auto* s = at(parent, x, y)->addComponent<ui::Sprite>();
    s->atlas = atlas;
    s->spriteName = name;
    s->width = w;
    s->height = h;
    s->color = c;
    s->type = sliced ? ui::SpriteType::Sliced : ui::SpriteType::Simple;
  }
  void label(SceneObject* parent, const char* text, float x, float y, int size) {
    auto* l = at(parent, x, y)->addComponent<ui::Label>();
    l->fontFace = font;
    l->text = text;
    l->width = 800;
    l->height = 120;
    l->fontSize = size;
    l->color = {0.15f, 0.15f, 0.2f};
  }
  // text must not be null, as its first character is read to decide whether there is a label.
  void button(SceneObject* parent, const char* text, float x, float y, int w, int h) {
    sprite(parent, "button", x, y, w, h, {1, 1, 1}, true);
    if (*text) label(parent, text, x, y, 34);
  }
};

// Built on first use and shared by the benchmarks, so one that adds objects must remove them
// before it ends, or the later ones draw a different screen.
MainScreen& scene() {
  static MainScreen s;
  return s;
}

void BM_SceneRenderer(benchmark::State& state) {
  MainScreen& s = scene();
  Canvas canvas(kWidth, kHeight);
  // Kept across iterations, so pictures cached by the first draw serve the following ones.
  SceneRenderer renderer;
  RenderStats stats;
  for (auto _ : state) {
    canvas.clear({0, 0, 0, 1});
    // stats is replaced on each draw, so the counter shows the pictures of one frame, not a sum.
    stats = renderer.render(*s.root, canvas, {});
    benchmark::DoNotOptimize(canvas.pixels());
  }
  state.counters["pictures"] = stats.images;
}
BENCHMARK(BM_SceneRenderer)->Unit(benchmark::kMillisecond);

// The same screen with a 160 x 120 video frame on a mesh's 640 x 480 quad in the share window,
// the frame the same one every draw (0) or a new one every draw (1: the picture converted each
// time, as when the clip moves on every frame).
void BM_SceneRendererWithVideo(benchmark::State& state) {
  MainScreen& s = scene();
  SceneObject* object = s.engine.createObject("video", s.engine.find("windows/ShareUI"));
  auto* mesh = object->addComponent<MeshRenderer>();
  mesh->width = 640;
  mesh->height = 480;
  mesh->sortingOrder = 1;
  Texture frame;
  frame.width = 160;
  frame.height = 120;
  // All four channels are 200, alpha included, so the frame is not fully opaque. It takes 160 *
  // 120 * 4 = 76,800 bytes.
  frame.pixels.assign(160 * 120 * 4, 200);
  mesh->textures["_MainTex"] = std::make_shared<const Texture>(frame);
  Canvas canvas(kWidth, kHeight);
  SceneRenderer renderer;
  RenderStats stats;
  for (auto _ : state) {
    // The bytes are the same but the texture object is new, which makes it a new picture for the
    // renderer. Copying the 76,800 bytes is part of the time measured for case 1.
    if (state.range(0) == 1) mesh->textures["_MainTex"] = std::make_shared<const Texture>(frame);
    canvas.clear({0, 0, 0, 1});
    stats = renderer.render(*s.root, canvas, {});
    benchmark::DoNotOptimize(canvas.pixels());
  }
  state.counters["pictures"] = stats.images;
  // The scene is shared, so the video object goes at once and the benchmarks after this one see
  // the plain screen again.
  s.engine.destroyImmediate(object);
}
BENCHMARK(BM_SceneRendererWithVideo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The pictures the scene renderer drew, replayed with pixman alone: the same premultiplied
// pictures made once, the same sub-rectangles, transforms, fades and clips.
// The same screen drawn by the application's screen alone, and drawn and shown in a desktop
// window (run under a display, e.g. xvfb-run; without one the window's case says so and skips).
void BM_ScreenDrawn(benchmark::State& state) {
  MainScreen& s = scene();
  Screen screen(s.engine, kWidth, kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(screen.draw().pixels());
}
BENCHMARK(BM_ScreenDrawn)->Unit(benchmark::kMillisecond);

void BM_ScreenPresentedInWindow(benchmark::State& state) {
  MainScreen& s = scene();
  Screen screen(s.engine, kWidth, kHeight);
  std::string why;
  auto window = window::Window::open(s.engine, screen, {}, &why);
  // Returns before the timed loop, with the reason reported by open.
  if (!window) {
    state.SkipWithError(("no window: " + why).c_str());
    return;
  }
  for (auto _ : state) window->present();
}
BENCHMARK(BM_ScreenPresentedInWindow)->Unit(benchmark::kMillisecond);

void BM_PixmanSameQuads(benchmark::State& state) {
  MainScreen& s = scene();
  // One render is recorded to get the draw list. The canvas and renderer end with the inner scope,
  // so the timed loop below runs on pixman alone.
  std::vector<DrawCall> calls;
  {
    Canvas canvas(kWidth, kHeight);
    SceneRenderer renderer;
    canvas.record(&calls);
    renderer.render(*s.root, canvas, {});
  }
  // pixman neither copies nor owns the pixels it is given, so bits must not be resized once image
  // exists. A std::map does not move its entries when others are added, which keeps both in place.
  struct Prepared {
    std::vector<std::uint32_t> bits;
    pixman_image_t* image = nullptr;
  };
  // The key is the texture and its colour tint, so one texture in two tints becomes two pictures.
  // The tint's alpha is left out, as it is applied while drawing. The raw pointers stay valid
  // because calls holds the textures.
  std::map<std::pair<const Texture*, std::uint32_t>, Prepared> pictures;
  auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  for (const DrawCall& c : calls) {
    // Red goes in the low byte: the main panel's colour {0.353, 0.667, 0.314} becomes 90, 170, 80,
    // packed as 0x50AA5A.
    const std::uint32_t tint = channel(c.tint.r) | channel(c.tint.g) << 8 | channel(c.tint.b) << 16;
    Prepared& p = pictures[{c.texture.get(), tint}];
    if (p.image) continue;
    const Texture& t = *c.texture;
    p.bits.resize(static_cast<std::size_t>(t.width) * t.height);
    for (std::size_t i = 0; i < p.bits.size(); ++i) {
      const std::uint32_t a = t.pixels[i * 4 + 3];
      // Tints, then premultiplies by alpha, rounding at each step, because pixman's OVER expects
      // premultiplied colour. A value of 200 with tint 90 and alpha 128 gives 18127 / 255 = 71,
      // then 9215 / 255 = 36.
      const auto mul = [&](int k, std::uint32_t by) { return (((t.pixels[i * 4 + k] * by + 127) / 255) * a + 127) / 255; };
      // a8b8g8r8 has alpha in the top byte and red in the lowest.
      p.bits[i] = mul(0, tint & 0xFF) | mul(1, (tint >> 8) & 0xFF) << 8 | mul(2, (tint >> 16) & 0xFF) << 16 | a << 24;
    }
    p.image = pixman_image_create_bits(PIXMAN_a8b8g8r8, t.width, t.height, p.bits.data(), t.width * 4);
  }
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, kWidth, kHeight, frame.data(), kWidth * 4);
  for (auto _ : state) {
    std::fill(frame.begin(), frame.end(), 0xFF000000u);
    for (const DrawCall& c : calls) {
      const std::uint32_t tint = channel(c.tint.r) | channel(c.tint.g) << 8 | channel(c.tint.b) << 16;
      // Finds the entry made above; calls has not changed, so nothing is added inside the timed
      // loop.
      Prepared& p = pictures[{c.texture.get(), tint}];
      const Texture& t = *c.texture;
      // An empty source means the whole texture.
      const IntRect src = c.source.empty() ? IntRect{0, 0, t.width, t.height} : c.source;
      // An image over just the sub-rectangle, with the full texture's stride. Its edges are then
      // the picture's edges, so PAD repeats the border pixels and the bilinear filter does not mix
      // in neighbours from the atlas.
      pixman_image_t* part = pixman_image_create_bits(PIXMAN_a8b8g8r8, src.width, src.height,
                                                      p.bits.data() + static_cast<std::size_t>(src.y) * t.width + src.x,
                                                      t.width * 4);
      pixman_image_set_repeat(part, PIXMAN_REPEAT_PAD);
      RectF reach = c.target;
      if (c.clip) reach = reach.intersect(c.clip->rect);
      // A pixel is drawn when its centre lies inside the area. For x = 10.4 and width 3 this gives
      // x0 = ceil(9.9) = 10 and x1 = ceil(12.9) = 13, so pixels 10, 11 and 12. Pictures that share
      // an edge neither overlap nor leave a gap.
      const int x0 = static_cast<int>(std::ceil(reach.x - 0.5f)), x1 = static_cast<int>(std::ceil(reach.x + reach.width - 0.5f));
      const int y0 = static_cast<int>(std::ceil(reach.y - 0.5f)), y1 = static_cast<int>(std::ceil(reach.y + reach.height - 0.5f));
      const IntRect area = IntRect{x0, y0, x1 - x0, y1 - y0}.intersect({0, 0, kWidth, kHeight});
      // Also keeps a target of zero width or height away from the divisions below.
      if (!area.empty()) {
        pixman_transform_t m;
        pixman_transform_init_identity(&m);
        // pixman's transform goes from destination to source, hence source size over target size.
        // A picture 64 wide drawn 128 wide at x = 100 has sx = 0.5 and offset -50, so canvas x =
        // 100 maps to 0.
        const double sx = src.width / static_cast<double>(c.target.width), sy = src.height / static_cast<double>(c.target.height);
        m.matrix[0][0] = pixman_double_to_fixed(sx);
        m.matrix[0][2] = pixman_double_to_fixed(-c.target.x * sx);
        m.matrix[1][1] = pixman_double_to_fixed(sy);
        m.matrix[1][2] = pixman_double_to_fixed(-c.target.y * sy);
        pixman_image_set_transform(part, &m);
        pixman_image_set_filter(part, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_t* fade = nullptr;
        if (c.tint.a < 1) {
          // A solid mask whose alpha scales the whole picture: 0.5 becomes 32767. With full alpha
          // no mask is made, which spares pixman the extra work.
          const pixman_color_t a{65535, 65535, 65535, static_cast<std::uint16_t>(c.tint.a * 65535)};
          fade = pixman_image_create_solid_fill(&a);
        }
        // area.x and area.y serve as both source and destination position, since the transform
        // takes canvas coordinates.
        pixman_image_composite32(PIXMAN_OP_OVER, part, fade, dst, area.x, area.y, 0, 0, area.x, area.y, area.width,
                                 area.height);
        if (fade) pixman_image_unref(fade);
      }
      // Drops only the per-draw wrapper; the pixels belong to the Prepared entry.
      pixman_image_unref(part);
    }
    benchmark::DoNotOptimize(frame.data());
  }
  pixman_image_unref(dst);
  for (auto& [key, p] : pictures) pixman_image_unref(p.image);
  state.counters["pictures"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_PixmanSameQuads)->Unit(benchmark::kMillisecond);

// stb hands over the JPEG in pieces, so each call appends to the string passed as context.
void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The screenshot path: the drawn frame read back into a texture, then JPEG at quality 50.
void BM_CaptureAndJpeg(benchmark::State& state) {
  MainScreen& s = scene();
  Canvas canvas(kWidth, kHeight);
  SceneRenderer renderer;
  canvas.clear({0, 0, 0, 1});
  // Drawn once, outside the loop: only the read back and the encoding are timed.
  renderer.render(*s.root, canvas, {});
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Each iteration makes a new texture of 1080 * 1920 * 4 = 8,294,400 bytes, as a real capture
    // would.
    const Texture shot = canvas.read();
    bytes = encodeJpeg(shot, 50).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CaptureAndJpeg)->Unit(benchmark::kMillisecond);

void BM_StbJpegAlone(benchmark::State& state) {
  MainScreen& s = scene();
  Canvas canvas(kWidth, kHeight);
  SceneRenderer renderer;
  canvas.clear({0, 0, 0, 1});
  renderer.render(*s.root, canvas, {});
  // Read back before the loop, so this case times the encoder alone, at the same quality of 50.
  const Texture shot = canvas.read();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh string per iteration, so its growth counts towards the time.
    std::string out;
    // Four channels are passed, but JPEG has no alpha and stb ignores the fourth.
    stbi_write_jpg_to_func(appendBytes, &out, shot.width, shot.height, 4, shot.pixels.data(), 50);
    bytes = out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StbJpegAlone)->Unit(benchmark::kMillisecond);

}  // namespace
