#pragma once
// The headless UI toolkit: widgets, panels and atlases as components. Geometry and state only;
// nothing is drawn. Sizes are in UI units, positions are the object's transform.
#include "platform/engine/engine.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

enum class Pivot { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

struct Rect {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool contains(float x, float y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
  float width() const { return xMax - xMin; }
  float height() const { return yMax - yMin; }
};

// The offset of a rectangle's lower-left corner from its pivot point, in units of its size.
Vector2 pivotOffset(Pivot pivot);

class Panel;

// Something with a size, a depth and a colour. Its alpha multiplies with the enclosing panel's.
class Widget : public Component {
 public:
  int width = 100;
  int height = 100;
  int depth = 0;
  Pivot pivot = Pivot::Center;
  Color color;
  // When set, a box collider on this object takes the widget's rectangle (see BoxCollider).
  bool autoResizeBoxCollider = false;

  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
  // Own alpha times the alpha of the nearest panel at or above this object.
  float finalAlpha() const;
  // The nearest panel on this object or an ancestor; null when there is none.
  Panel* panel() const;
  // The rectangle in the object's local space and in world space (position and scale, no rotation).
  Rect localRect() const;
  Rect worldRect() const;
  // Active, enabled, not transparent and not clipped away by its panel.
  bool isVisible() const;
};

enum class Overflow { ShrinkContent, ClampContent, ResizeFreely, ResizeHeight };

class Label : public Widget {
 public:
  std::string text;
  std::string font;  // name of the bitmap font
  int fontSize = 20;
  Overflow overflow = Overflow::ShrinkContent;
  int maxLineCount = 0;  // 0: no limit

  // An estimate of the printed size: monospace glyphs of half the font size, one line per "\n".
  Vector2 printedSize() const;
};

// A set of named sprites sharing one texture. Loaded as a component of an atlas template.
class Atlas : public Component {
 public:
  struct SpriteInfo {
    std::string name;
    int width = 0;
    int height = 0;
  };
  std::string atlasName;
  std::vector<SpriteInfo> sprites;

  const SpriteInfo* find(std::string_view name) const;
  // Sprite names as a template lists them; sizes default to 0.
  void setSpriteNames(const std::vector<std::string>& names);
  std::vector<std::string> spriteNames() const;
};

// A bitmap font, loaded as a component of a font template; labels name it.
class BitmapFont : public Component {
 public:
  std::string fontName;
  int size = 20;
  int lineHeight = 0;
};

class Sprite : public Widget {
 public:
  Weak<Atlas> atlas;
  std::string spriteName;
  bool fillCenter = true;
  float fillAmount = 1;  // filled sprites (progress rings): 0..1

  // True when the atlas holds the named sprite.
  bool isValid() const;
  // Takes the size of the sprite in its atlas (nothing when unknown).
  void makePixelPerfect();
};

// Image data a texture widget shows: pixels decoded elsewhere, or only the size.
struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<unsigned char> pixels;  // may be empty
};

class TextureWidget : public Widget {
 public:
  std::shared_ptr<const Texture> mainTexture;
  void makePixelPerfect();
};

enum class Clipping { None, SoftClip, ConstrainButDontClip };

// Groups the widgets below it: an alpha for all of them, a depth order and an optional clip.
class Panel : public Component {
 public:
  float alpha = 1;
  int depth = 0;
  Clipping clipping = Clipping::None;
  // Centre (x, y) and size (z = width, w = height) of the clip region in the panel's space.
  float clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
  Vector2 clipOffset;
  // Width of the fading edge inside the clip region on each side; content is kept within the
  // region shrunk by it.
  Vector2 clipSoftness;

  float finalAlpha() const;  // own alpha times the alpha of the panels above
  Panel* parentPanel() const;
  // The clip rectangle in world space; the whole plane when the panel does not clip.
  Rect worldClipRect() const;
  bool clips() const { return clipping == Clipping::SoftClip; }
};

// Registers the widget types and their fields by name.
void registerWidgets(ComponentRegistry& registry);

}  // namespace platform::ui
