// Pixel tests of the renderer: small scenes whose pixels are known from the rules, checked a
// few pixels at a time with a tolerance of a few levels per channel.
#include "platform/engine/engine.h"
#include "platform/engine/renderers.h"
#include "platform/images/images.h"
#include "platform/log/log.h"
#include "platform/render/screen.h"
#include "platform/text/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/immediate_gui.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

using namespace platform;
using namespace platform::render;

namespace {

using Rgba = std::array<int, 4>;

Rgba at(const Texture& t, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * t.width + x) * 4;
  return {t.pixels[i], t.pixels[i + 1], t.pixels[i + 2], t.pixels[i + 3]};
}

::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance = 3) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(got[c] - want[c]) > tolerance)
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
                                           << "), want (" << want[0] << ", " << want[1] << ", " << want[2] << ", "
                                           << want[3] << ")";
  return ::testing::AssertionSuccess();
}

// A picture of `w` x `h` filled by `colour(x, y)`.
template <class F>
std::shared_ptr<Texture> picture(int w, int h, F colour) {
  auto t = std::make_shared<Texture>();
  t->width = w;
  t->height = h;
  t->pixels.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba c = colour(x, y);
      for (int k = 0; k < 4; ++k) t->pixels[(static_cast<std::size_t>(y) * w + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
    }
  return t;
}

constexpr Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// A 100 x 100 frame showing the world from (-50, -50) to (50, 50): frame pixel (x, y) is the
// world point (x - 50 + 0.5, 49.5 - y).
struct Scene {
  Engine engine;
  SceneObject* root = engine.createObject("Root");
  ui::Atlas* atlas = nullptr;

  Scene() {
    // Atlas 8 x 4: red sprite "r" at (0, 0) 2 x 2, green "g" at (2, 0) 2 x 2, and "frame" at
    // (4, 0) 4 x 4: a blue middle of 2 x 2 in a white border one pixel wide.
    atlas = engine.createObject("Atlas")->addComponent<ui::Atlas>();
    atlas->atlasName = "test";
    atlas->texture = picture(8, 4, [](int x, int y) {
      if (x < 2) return y < 2 ? kRed : kBlack;
      if (x < 4) return y < 2 ? kGreen : kBlack;
      return (x == 4 || x == 7 || y == 0 || y == 3) ? kWhite : kBlue;
    });
    atlas->sprites = {{"r", 2, 2, 0, 0}, {"g", 2, 2, 2, 0}, {"frame", 4, 4, 4, 0, 1, 1, 1, 1}};
  }

  ui::Sprite* sprite(const std::string& name, SceneObject* parent, float x, float y, int w, int h, int depth = 0) {
    auto* object = engine.createObject(name + "Sprite", parent);
    object->setLocalPosition({x, y, 0});
    auto* s = object->addComponent<ui::Sprite>();
    s->atlas = atlas;
    s->spriteName = name;
    s->width = w;
    s->height = h;
    s->depth = depth;
    return s;
  }

  Texture draw() {
    Canvas canvas(100, 100);
    canvas.clear({0, 0, 0, 1});
    SceneRenderer renderer;
    renderer.render(*root, canvas, {});
    return canvas.read();
  }
};

}  // namespace

TEST(Render, SpriteCoversItsRectangleAndNothingElseWithoutBleedingFromItsNeighbours) {
  Scene s;
  s.sprite("g", s.root, 0, 0, 20, 20);  // centred: world -10..10, frame 40..60
  const Texture f = s.draw();
  EXPECT_TRUE(near(at(f, 50, 50), kGreen));
  EXPECT_TRUE(near(at(f, 40, 40), kGreen));  // the corner pixel: the red neighbour stays out
  EXPECT_TRUE(near(at(f, 59, 59), kGreen));  // and the black one below
  EXPECT_TRUE(near(at(f, 39, 50), kBlack));
  EXPECT_TRUE(near(at(f, 60, 50), kBlack));
}

TEST(Render, ColourTintsAndAlphaMultipliesThroughTwoPanels) {
  Scene s;
  s.root->addComponent<ui::Panel>()->alpha = 0.5f;
  auto* inner = s.engine.createObject("Inner", s.root);
  inner->addComponent<ui::Panel>()->alpha = 0.5f;
  auto* sprite = s.sprite("r", inner, 0, 0, 20, 20);
  sprite->color = {1, 1, 1, 1};
  auto* tinted = s.sprite("frame", s.root, 30, 30, 20, 20);  // white border, blue middle
  tinted->color = {1, 0.5f, 0, 1};
  const Texture f = s.draw();
  EXPECT_TRUE(near(at(f, 50, 50), {64, 0, 0, 255}));  // red at a quarter over black
  // White times (1, 0.5, 0) at the panel's half alpha.
  EXPECT_TRUE(near(at(f, 70, 10), {128, 64, 0, 255}));
}

TEST(Render, DepthOrdersByPanelDepthThenWidgetDepthWhateverTheChildOrder) {
  Scene s;
  // Two overlapping sprites in one panel: the later child has the lower depth.
  s.root->addComponent<ui::Panel>();
  s.sprite("g", s.root, 0, 0, 20, 20, /*depth=*/5);
  s.sprite("r", s.root, 5, 0, 20, 20, /*depth=*/1);
  // A panel of depth 1 below the root panel: its sprite of depth -10 still goes over both.
  auto* top = s.engine.createObject("Top", s.root);
  top->addComponent<ui::Panel>()->depth = 1;
  s.sprite("frame", top, 12, 0, 4, 4, -10);
  const Texture f = s.draw();
  EXPECT_TRUE(near(at(f, 57, 50), kGreen));  // green (depth 5) over red
  EXPECT_TRUE(near(at(f, 61, 50), kBlue));  // the upper panel's sprite over green
  EXPECT_TRUE(near(at(f, 64, 50), kRed));   // only red reaches this far
  EXPECT_EQ(SceneRenderer::drawOrder(*s.root).size(), 3u);
}

TEST(Render, ClipHasAHardEdgeOrASoftOneAndNestedClipsIntersect) {
  Scene s;
  auto* panel = s.root->addComponent<ui::Panel>();
  panel->clipping = ui::Clipping::SoftClip;
  panel->clipWidth = 20;  // world -10..10: frame columns 40..59
  panel->clipHeight = 100;
  s.sprite("g", s.root, 0, 0, 60, 60);
  Texture f = s.draw();
  EXPECT_TRUE(near(at(f, 40, 50), kGreen));
  EXPECT_TRUE(near(at(f, 59, 50), kGreen));
  EXPECT_TRUE(near(at(f, 39, 50), kBlack));
  EXPECT_TRUE(near(at(f, 60, 50), kBlack));

  // A softness of 4: the edge pixel (centre 0.5 inside) gets an eighth, the middle all of it.
  panel->clipSoftness = {4, 0};
  f = s.draw();
  EXPECT_TRUE(near(at(f, 40, 50), {0, 32, 0, 255}));
  EXPECT_TRUE(near(at(f, 42, 50), {0, 159, 0, 255}, 3));
  EXPECT_TRUE(near(at(f, 50, 50), kGreen));

  // A clipping child panel narrower on the left: the two clips intersect.
  panel->clipSoftness = {};
  auto* inner = s.engine.createObject("Inner", s.root);
  auto* innerPanel = inner->addComponent<ui::Panel>();
  innerPanel->clipping = ui::Clipping::SoftClip;
  innerPanel->clipX = 15;
  innerPanel->clipWidth = 20;  // world 5..25
  innerPanel->clipHeight = 100;
  s.sprite("r", inner, 0, 0, 60, 60);
  f = s.draw();
  EXPECT_TRUE(near(at(f, 52, 50), kGreen));  // world 2.5: outside the inner clip
  EXPECT_TRUE(near(at(f, 57, 50), kRed));
  EXPECT_TRUE(near(at(f, 62, 50), kBlack));  // world 12.5: outside the outer clip
}

TEST(Render, SlicedSpriteKeepsItsBordersAndFilledDrawsAPart) {
  Scene s;
  auto* sliced = s.sprite("frame", s.root, 0, 0, 40, 40);  // frame 30..69
  sliced->type = ui::SpriteType::Sliced;
  Texture f = s.draw();
  EXPECT_TRUE(near(at(f, 30, 50), kWhite));  // the one-pixel border stays one pixel wide
  EXPECT_TRUE(near(at(f, 31, 50), kBlue));
  EXPECT_TRUE(near(at(f, 50, 69), kWhite));
  EXPECT_TRUE(near(at(f, 50, 68), kBlue));
  sliced->type = ui::SpriteType::Filled;
  sliced->spriteName = "g";
  sliced->fillAmount = 0.5f;
  f = s.draw();
  EXPECT_TRUE(near(at(f, 49, 50), kGreen));
  EXPECT_TRUE(near(at(f, 50, 50), kBlack));
}

TEST(Render, MissingSpritesAndEmptyTexturesDrawNothingAndAreLoggedOnce) {
  Scene s;
  log::Capture capture;
  s.sprite("nothere", s.root, 0, 0, 20, 20);
  auto* empty = s.engine.createObject("Empty", s.root)->addComponent<ui::TextureWidget>();
  empty->mainTexture = std::make_shared<Texture>();  // 0 x 0
  Canvas canvas(100, 100);
  canvas.clear({0, 0, 0, 1});
  SceneRenderer renderer;
  renderer.render(*s.root, canvas, {});
  renderer.render(*s.root, canvas, {});
  const Texture f = canvas.read();
  EXPECT_TRUE(near(at(f, 50, 50), kBlack));
  EXPECT_EQ(capture.count("no sprite \"nothere\" in atlas \"test\""), 1u);
}

TEST(Render, TextureWidgetScalesBilinearly) {
  Scene s;
  auto* widget = s.engine.createObject("Tex", s.root)->addComponent<ui::TextureWidget>();
  widget->mainTexture = picture(2, 1, [](int x, int) { return x == 0 ? kBlack : kWhite; });
  widget->width = 40;
  widget->height = 10;
  const Texture f = s.draw();  // frame columns 30..69
  EXPECT_TRUE(near(at(f, 32, 50), kBlack));
  EXPECT_TRUE(near(at(f, 67, 50), kWhite));
  const Rgba mid = at(f, 49, 50);
  EXPECT_GT(mid[0], 90);  // between the two: filtered, not the nearest pixel
  EXPECT_LT(mid[0], 165);

  const Texture scaled = scaleBilinear(*picture(2, 1, [](int x, int) { return x == 0 ? kBlack : kWhite; }), 4, 1);
  ASSERT_EQ(scaled.width, 4);
  EXPECT_TRUE(near(at(scaled, 0, 0), kBlack));
  EXPECT_TRUE(near(at(scaled, 1, 0), {64, 64, 64, 255}));
  EXPECT_TRUE(near(at(scaled, 2, 0), {191, 191, 191, 255}));
  EXPECT_TRUE(scaleBilinear(Texture{}, 4, 4).pixels.empty());
  EXPECT_TRUE(scaleBilinear(scaled, 0, 4).pixels.empty());
}

TEST(Render, AMeshShowsItsMainTextureOnItsQuadAmongTheWidgetsOfItsPanel) {
  // A full green shade (depth 0) and a small red sprite (depth 1, frame 30..40 at the top
  // left), and after them the mesh, whose 40 x 40 quad covers frame 30..70 with a 4 x 4
  // picture of four colours in 2 x 2 blocks: blue, white / yellow, cyan.
  const Rgba kYellow{255, 255, 0, 255}, kCyan{0, 255, 255, 255};
  const auto frame = picture(4, 4, [&](int x, int y) { return y < 2 ? (x < 2 ? kBlue : kWhite) : (x < 2 ? kYellow : kCyan); });
  struct Case {
    const char* what;
    int sortingOrder;
    bool ownPanel;  // of depth 1, below the root
    bool shown;
    Rgba topLeft, bottomRight;
  };
  const Case cases[] = {
      {"below the shade's depth: under it", -1, false, true, kRed, kGreen},
      {"the shade's depth, met after it: over it, under the red sprite", 0, false, true, kRed, kCyan},
      {"past the red sprite's depth: over both", 2, false, true, kBlue, kCyan},
      {"in a panel above theirs: over both whatever its order", -5, true, true, kBlue, kCyan},
      {"no picture: nothing", 2, false, false, kRed, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.sprite("g", s.root, 0, 0, 100, 100);
    s.sprite("r", s.root, -15, 15, 10, 10, 1);
    SceneObject* object = s.engine.createObject("Video", s.root);
    if (c.ownPanel) object->addComponent<ui::Panel>()->depth = 1;
    auto* video = object->addComponent<MeshRenderer>();
    video->width = 40;
    video->height = 40;
    video->sortingOrder = c.sortingOrder;
    if (c.shown) video->textures["_MainTex"] = frame;
    const Texture f = s.draw();
    EXPECT_TRUE(near(at(f, 35, 35), c.topLeft));
    EXPECT_TRUE(near(at(f, 65, 65), c.bottomRight));
    EXPECT_EQ(SceneRenderer::drawOrder(*s.root).size(), 2u);  // widgets only: their queues stay
    if (c.sortingOrder != 2 || !c.shown) continue;
    // Stretched over the quad, and nothing outside it.
    EXPECT_TRUE(near(at(f, 40, 40), kBlue));
    EXPECT_TRUE(near(at(f, 64, 35), kWhite));
    EXPECT_TRUE(near(at(f, 35, 64), kYellow));
    EXPECT_TRUE(near(at(f, 69, 69), kCyan));
    for (const auto& [x, y] : {std::pair{29, 50}, {70, 50}, {50, 29}, {50, 70}}) EXPECT_TRUE(near(at(f, x, y), kGreen));
  }
  // A scaled object scales its quad, its panel fades it; a disabled renderer draws nothing.
  Scene s;
  auto* object = s.engine.createObject("Video", s.root);
  object->setLocalScale({0.5f, 0.5f, 1});
  auto* panel = object->addComponent<ui::Panel>();
  auto* video = object->addComponent<MeshRenderer>();
  video->width = 40;
  video->height = 40;
  video->textures["_MainTex"] = frame;
  Texture f = s.draw();  // frame 40..60
  EXPECT_TRUE(near(at(f, 42, 42), kBlue));
  EXPECT_TRUE(near(at(f, 57, 57), kCyan));
  EXPECT_TRUE(near(at(f, 38, 50), kBlack));
  panel->alpha = 0.5f;
  EXPECT_TRUE(near(at(s.draw(), 42, 42), {0, 0, 128, 255}));
  video->setEnabled(false);
  f = s.draw();
  EXPECT_TRUE(near(at(f, 50, 50), kBlack));
}

TEST(Render, ScreenCaptureOfARectangleIsClippedToTheScreen) {
  Engine engine;
  Screen screen(engine, 100, 100);
  auto* root = engine.createObject("Root");
  auto* widget = root->addComponent<ui::TextureWidget>();
  widget->mainTexture = picture(1, 1, [](int, int) { return kRed; });
  widget->pivot = ui::Pivot::BottomLeft;
  widget->width = 50;
  widget->height = 50;  // the screen's upper right quarter
  log::Capture capture;

  const Texture whole = screen.capture();
  EXPECT_EQ(whole.width, 100);
  EXPECT_TRUE(near(at(whole, 75, 25), kRed));
  EXPECT_TRUE(near(at(whole, 25, 75), kBlack));

  // From the bottom-left corner: (40, 40) 20 x 20 straddles the quarter's corner; half of it
  // hangs over the screen's top when moved to (40, 90).
  Texture part = screen.capture({40, 40, 20, 20});
  ASSERT_EQ(part.width, 20);
  EXPECT_TRUE(near(at(part, 15, 5), kRed));
  EXPECT_TRUE(near(at(part, 5, 15), kBlack));
  part = screen.capture({40, 90, 20, 20});
  EXPECT_EQ(part.height, 10);

  EXPECT_TRUE(screen.capture({200, 200, 10, 10}).pixels.empty());
  EXPECT_TRUE(capture.containsPart("lies outside the 100x100 screen"));
  EXPECT_TRUE(screen.capture({0, 0, 0, 0}).pixels.empty());
}

TEST(Render, PicturesAreEncodedAndWrittenWholeOrNotAtAll) {
  const auto source = picture(16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; });
  testsupport::TempDir dir("render");
  const std::string png = (dir.path() / "shots" / "a.png").string();
  ASSERT_TRUE(writePng(*source, png));
  auto back = images::decode(testsupport::readFile(png));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 16);
  EXPECT_EQ(back->rgba.get()[0], 255);

  const std::string jpg = (dir.path() / "a.jpg").string();
  ASSERT_TRUE(writeJpeg(*source, 50, jpg));
  back = images::decode(testsupport::readFile(jpg));
  ASSERT_TRUE(back);
  const std::uint8_t* p = back->rgba.get() + (4 * 16 + 2) * 4;  // well inside the red half
  EXPECT_GT(p[0], 230);
  EXPECT_LT(p[2], 30);

  // A folder that is a file: nothing is written, the reason comes back.
  const auto blocker = dir.write("blocked", "x");
  std::string why;
  EXPECT_FALSE(writePng(*source, (blocker / "b.png").string(), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(writePng(Texture{}, (dir.path() / "empty.png").string(), &why));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty.png"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty.png.part"));
}

TEST(Render, ALabelDrawsItsGlyphsCoverageInItsColour) {
  const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string why;
  auto font = text::loadFontFile(fontFile, &why);
  ASSERT_TRUE(font) << why;
  Scene s;
  auto* label = s.engine.createObject("Label", s.root)->addComponent<ui::Label>();
  label->fontFace = font;
  label->fontSize = 40;
  label->width = 80;
  label->height = 60;
  label->text = "H";
  label->color = {1, 1, 0, 1};
  ASSERT_EQ(label->glyphs().size(), 1u);
  ASSERT_TRUE(font->glyph('H', label->glyphs()[0].size).found);
  const ui::Label::Glyph glyph = label->glyphs()[0];
  const Texture f = s.draw();

  // Every pixel of the glyph's bitmap lands where the rasteriser puts it from the pen (on
  // whole pixels), coverage as the share of the label's colour over black.
  const text::GlyphBitmap bitmap = font->render('H', glyph.size);
  ASSERT_GT(bitmap.width, 0);
  const text::GlyphMetrics m = font->glyph('H', glyph.size);
  const float penX = glyph.box.xMin - m.x0, penY = glyph.box.yMax - m.y1;
  const int left = static_cast<int>(std::round(penX + bitmap.left + 50));
  const int top = static_cast<int>(std::round(50 - (penY + bitmap.top)));
  int full = 0, empty = 0;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x) {
      const int coverage = bitmap.coverage[static_cast<std::size_t>(y) * bitmap.width + x];
      if (coverage != 255 && coverage != 0) continue;
      EXPECT_TRUE(near(at(f, left + x, top + y), {coverage, coverage, 0, 255})) << x << ", " << y;
      ++(coverage ? full : empty);
    }
  EXPECT_GT(full, 20);
  EXPECT_GT(empty, 20);  // between the two stems
  EXPECT_TRUE(near(at(f, 5, 5), kBlack));
}

TEST(Render, CamerasDrawByDepthInTheirViewportsWhatTheirLayersShow) {
  Engine engine;
  registerCamera(engine.registry());
  Screen screen(engine, 100, 100);
  // A red square at the world origin on layer 0, a green one on layer 5 at (100, 0).
  auto* red = engine.createObject("Red");
  auto* r = red->addComponent<ui::TextureWidget>();
  r->mainTexture = picture(1, 1, [](int, int) { return kRed; });
  r->width = r->height = 20;
  auto* green = engine.createObject("Green");
  green->setLayer(5);
  green->setLocalPosition({100, 0, 0});
  auto* g = green->addComponent<ui::TextureWidget>();
  g->mainTexture = picture(1, 1, [](int, int) { return kGreen; });
  g->width = g->height = 20;

  // The first camera shows layer 0 on the left half; the second, deeper, looks at (100, 0)
  // at twice the scale over the whole screen, seeing layer 5 only.
  auto* left = engine.createObject("Left")->addComponent<Camera>();
  left->orthographic = true;
  left->orthographicSize = 50;
  left->rect = {0, 0, 0.5f, 1};
  left->cullingMask = LayerMask::of(0);
  auto* zoom = engine.createObject("Zoom");
  zoom->setLocalPosition({100, 0, 0});
  auto* z = zoom->addComponent<Camera>();
  z->orthographic = true;
  z->orthographicSize = 25;
  z->depth = 1;
  z->cullingMask = LayerMask::of(5);

  const Texture f = screen.capture();
  EXPECT_TRUE(near(at(f, 25, 50), kRed));    // the left viewport's centre
  EXPECT_TRUE(near(at(f, 16, 50), kRed));    // red is 20 units wide: 10 pixels each side
  EXPECT_TRUE(near(at(f, 14, 50), kBlack));
  EXPECT_TRUE(near(at(f, 50, 50), kGreen));  // green at twice the scale: 40 pixels
  EXPECT_TRUE(near(at(f, 31, 50), kGreen));
  EXPECT_TRUE(near(at(f, 71, 50), kBlack));

  // A render texture of the zooming camera alone, at half the size.
  const Texture rt = renderToTexture(engine, *z, 50, 50);
  ASSERT_EQ(rt.width, 50);
  EXPECT_TRUE(near(at(rt, 25, 25), kGreen));
  EXPECT_EQ(at(rt, 2, 2)[1], 0);
}

TEST(Render, EngineImagesAndTextsDrawInTheirRectangles) {
  Engine engine;
  auto* fonts = engine.createObject("Fonts")->addComponent<ui::FontLibrary>();
  fonts->setDefault(text::loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  auto* root = engine.createObject("Root");
  auto* image = engine.createObject("Image", root)->addComponent<ui::Image>();
  image->width = 20;
  image->height = 10;
  image->color = {0, 0, 1, 0.5f};
  auto* label = engine.createObject("Text", root);
  label->setLocalPosition({0, 30, 0});
  auto* text = label->addComponent<ui::Text>();
  text->text = "HHH";
  text->fontSize = 20;
  text->width = 80;
  text->height = 30;
  Canvas canvas(100, 100);
  canvas.clear({0, 0, 0, 1});
  SceneRenderer renderer;
  renderer.render(*root, canvas, {});
  const Texture f = canvas.read();
  EXPECT_TRUE(near(at(f, 50, 50), {0, 0, 128, 255}));  // half-faded blue, 20 x 10 around the middle
  EXPECT_TRUE(near(at(f, 50, 56), kBlack));
  int lit = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (at(f, x, y)[0] > 128) {
        ++lit;
        EXPECT_TRUE(x >= 10 && x < 90 && y >= 5 && y < 35) << "text pixel outside its rectangle at " << x << ", " << y;
      }
  EXPECT_GT(lit, 30);
}

TEST(Render, ImmediateModeLayersDrawOverTheSceneByDepthInTheDefaultFont) {
  Engine engine;
  auto* fonts = engine.createObject("Fonts")->addComponent<ui::FontLibrary>();
  fonts->setDefault(text::loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  Screen screen(engine, 200, 100);
  screen.background = {0.5f, 0.5f, 0.5f, 1};
  const auto redPixels = [](const Texture& f, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < f.width; ++x)
        if (const Rgba p = at(f, x, y); p[0] > 150 && p[1] < 90) ++n;
    return n;
  };
  {
    // Made first but at a lower depth: drawn over the box of the layer made after it. The
    // label's second line falls outside its rectangle.
    ui::GuiLayer top(engine, -1);
    ui::GuiLayer below(engine, 0);
    top.label(10, 10, 100, 25, "HHH\nHHH", {20, {1, 0, 0, 1}});
    below.box(0, 0, 200, 100, "", {});
    // A box's text too long for it is cut at its right edge.
    top.box(10, 50, 60, 30, "HHHHHHHHHH", {20, {1, 0, 0, 1}});
    const Texture f = screen.capture();
    EXPECT_GT(redPixels(f, 10, 35), 40);
    EXPECT_EQ(redPixels(f, 35, 50), 0);
    EXPECT_GT(redPixels(f, 50, 80), 40);
    EXPECT_EQ(redPixels(f, 80, 100), 0);
    int pastTheBox = 0;
    for (int y = 50; y < 80; ++y)
      for (int x = 70; x < 200; ++x)
        if (const Rgba p = at(f, x, y); p[0] > 150 && p[1] < 90) ++pastTheBox;
    EXPECT_EQ(pastTheBox, 0);
    EXPECT_TRUE(near(at(f, 150, 80), {51, 51, 51, 255}));  // the panel darkens what lies below
    EXPECT_GT(at(f, 0, 50)[0], 51);                         // its rim is lighter
    // The next pass replaces the last one.
    top.clear();
    EXPECT_EQ(redPixels(screen.capture(), 0, 100), 0);
  }
  // A layer gone draws nothing.
  EXPECT_TRUE(near(at(screen.capture(), 150, 80), {128, 128, 128, 255}));
}
