#pragma once
// Draws the toolkit's widgets below a scene object onto a canvas, as a camera looking at the
// UI plane sees them.
//
// Order: widgets are drawn by the depth of their panel, then by their own depth; panels of the
// same depth keep the order in which the scene walk meets their objects, widgets of the same
// depth the order of the walk (parents before children, children in order). Widgets without a
// panel belong to one implicit panel of depth 0 that stands for the root, met before any other.
// So a window with a panel of its own goes over the windows before it. Each widget's colour multiplies its
// picture, and its alpha with those of the panels above it; a panel that clips limits the
// widgets below it, nested clips intersect, and a panel's clip softness fades the last pixels
// inside its edges.
//
// Sprites come from their atlas's texture (simple, sliced with the sprite's borders, filled
// horizontally; tiled ones are drawn stretched like simple ones), texture widgets from their
// texture, labels glyph by glyph from their font (rasterised once per character and size; a
// font that cannot rasterise, such as the size estimate of a label without a font, draws no
// text). The engine's UI graphics draw among them at depth 0 in their panel: an image without
// a sprite as a rectangle of its colour, a text in the engine's fonts, in the graphic's
// rectangle centred on its object. A sprite missing from its atlas, or an atlas without a picture, draws nothing and
// is logged once per renderer.
//
// A mesh renderer with a picture on its "_MainTex" (a video playing into it) draws it stretched
// over its quad, tinted by its material's colour and faded with its panel, among the widgets of
// its panel with its sorting order as its depth. Panels do not clip it.
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/render/canvas.h"
#include "platform/ui/widgets.h"

namespace platform {
class MeshRenderer;
}
namespace platform::text {
class Font;
}
namespace platform::ui {
class Graphic;
class GuiLayer;
}

namespace platform::render {

// The world point at the frame's centre and the frame pixels per world unit; the layers drawn
// and the part of the frame drawn on (empty: all of it).
struct View {
  float centerX = 0, centerY = 0;
  float pixelsPerUnit = 1;
  LayerMask layers = LayerMask::everything();
  RectF viewport;
};

// What an orthographic camera shows on a frame of `width` x `height` (its viewport `rect`
// taken as fractions of it, rows from the bottom as the camera counts them).
View cameraView(const Camera& camera, int width, int height);

// What one render did.
struct RenderStats {
  int widgets = 0;  // visible widgets met
  int images = 0;   // pictures drawn (a sliced sprite counts up to nine)
};

class SceneRenderer {
 public:
  // The widgets below `root` (and on it) that would be drawn, in draw order.
  static std::vector<const ui::Widget*> drawOrder(const SceneObject& root);

  // Draws `root`'s widgets over what the canvas holds.
  RenderStats render(const SceneObject& root, Canvas& canvas, const View& view);

  // The engine's immediate-mode layers (in the order given, each over the ones before) over
  // what the canvas holds, their texts set in `font` (null: boxes without text). The number
  // of pictures drawn.
  int renderGui(const std::vector<const ui::GuiLayer*>& layers, Canvas& canvas, const text::Font* font);

  // The font that draws the characters a label's font lacks (none: they are drawn as the
  // label's font draws a missing character).
  void setFallbackFont(std::shared_ptr<const text::Font> font) { fallback_ = std::move(font); }

 private:
  int drawSprite(const ui::Sprite& sprite, Canvas& canvas, const RectF& target, Color tint, const Clip* clip,
                 float scale);
  int drawLabel(ui::Label& label, Canvas& canvas, Color tint, const Clip* clip, const View& view);
  int drawGraphic(const ui::Graphic& graphic, Canvas& canvas, const View& view);
  int drawMesh(const MeshRenderer& mesh, Canvas& canvas, const View& view);
  // `utf8` laid out in `font` in an area of width x height (text units, from its top left
  // corner, y up), each glyph's corner placed in the world by `place`, scaled by kx, ky.
  template <class Place>
  int drawText(const text::Font& font, const std::string& utf8, int fontSize, float width, float height,
               const Place& place, float kx, float ky, Canvas& canvas, Color tint, const Clip* clip,
               const View& view);
  // A rasterised glyph: white, with the glyph's coverage as alpha (null for a blank one), and
  // the offset of its top-left pixel from the pen (top: up).
  struct GlyphPicture {
    std::shared_ptr<const Texture> picture;
    int left = 0, top = 0;
  };
  const GlyphPicture& glyphPicture(const text::Font& font, char32_t c, int size);
  // One glyph's picture with its top left corner at `corner` (world space), scaled by kx, ky;
  // on whole pixels when `snap`.
  static void drawGlyph(const GlyphPicture& glyph, Vector3 corner, float kx, float ky, bool snap, Canvas& canvas,
                        Color tint, const Clip* clip, const View& view);
  void logOnce(const std::string& what);

  std::set<std::string> logged_;
  std::shared_ptr<const text::Font> fallback_;
  Clip viewportClip_;
  std::map<std::tuple<const text::Font*, char32_t, int>, GlyphPicture> glyphs_;
};

// The render queue the widgets draw in: each widget is a draw call of its own, so the n-th
// widget of its root's draw order has the queue kWidgetQueue + n.
constexpr int kWidgetQueue = 3000;
// A widget's queue as its root's draw order gives it; kWidgetQueue for one that is not drawn.
int renderQueueOf(const ui::Widget& widget);

// The frame rectangle of a world rectangle.
RectF toFrame(const ui::Rect& world, const View& view, const Canvas& canvas);

}  // namespace platform::render
