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
// texture. A sprite missing from its atlas, or an atlas without a picture, draws nothing and
// is logged once per renderer.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/canvas.h"
#include "platform/ui/widgets.h"

namespace platform::render {

// The world point at the frame's centre and the frame pixels per world unit.
struct View {
  float centerX = 0, centerY = 0;
  float pixelsPerUnit = 1;
};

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

  // Draws a label (text is not drawn when unset); `target` is the label's frame rectangle.
  using LabelPainter = std::function<int(const ui::Label&, Canvas&, const RectF& target, Color tint,
                                         const Clip* clip, float pixelsPerUnit)>;
  void setLabelPainter(LabelPainter painter) { labelPainter_ = std::move(painter); }

 private:
  int drawSprite(const ui::Sprite& sprite, Canvas& canvas, const RectF& target, Color tint, const Clip* clip,
                 float scale);
  void logOnce(const std::string& what);

  std::set<std::string> logged_;
  LabelPainter labelPainter_;
};

// The frame rectangle of a world rectangle.
RectF toFrame(const ui::Rect& world, const View& view, const Canvas& canvas);

}  // namespace platform::render
