#pragma once
// The headless UI toolkit: widgets, panels and atlases as components. Geometry and state only;
// nothing is drawn. Sizes are in UI units, positions are the object's transform.
#include "platform/engine/engine.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {
class Font;
}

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
enum class TextAlignment { Automatic, Left, Center, Right };  // Automatic: after the pivot
enum class CaseModifier { None, ToUppercase, ToLowercase, Custom };

class FontLibrary;
struct LabelLayout;

// A text laid out with its font (see platform/text): wrapped, shrunk or clamped to its size as
// `overflow` says. The layout is kept until something it depends on changes, so asking again
// for an unchanged label looks up no glyph.
class Label : public Widget {
 public:
  // One printed glyph: the character, its box in the object's local space and the size it is
  // drawn at (the renderer rasterises it from `face()`).
  struct Glyph {
    char32_t c = 0;
    int index = 0;  // in the printed text, in characters
    Rect box;
    int size = 0;
  };

  Label();
  ~Label() override;

  std::string text;
  std::string font;  // name of the font in the engine's font library
  int fontSize = 20;
  Overflow overflow = Overflow::ShrinkContent;
  int maxLineCount = 0;  // 0: no limit
  TextAlignment alignment = TextAlignment::Automatic;
  int spacingX = 0;
  int spacingY = 0;
  CaseModifier modifier = CaseModifier::None;
  std::function<std::string(std::string_view)> customModifier;  // for CaseModifier::Custom
  // The font itself; when unset the label looks `font` up in the engine's font library, and
  // without either it estimates sizes (half the font size per glyph, a full one for wide ones).
  std::shared_ptr<const text::Font> fontFace;

  // The text as the label prints it: `text` with the case modifier applied. Derived labels
  // change what is printed here.
  virtual std::string printedText();
  // Lays the label out if anything changed (the sizes of resizing labels follow).
  void updateLayout();
  Vector2 printedSize();
  int finalFontSize();  // the size used, smaller than fontSize when shrunk
  const text::Font& face();
  // Four vertices per printed glyph, none for blanks (lower left, upper left, upper right,
  // lower right), in the object's local space; with texture coordinates and colours.
  const std::vector<Vector3>& vertices();
  const std::vector<Glyph>& glyphs();
  // Where the characters of `source` would stand if the label printed it: two vertices per
  // printed character (lower left and upper right of its cell) relative to the label's top
  // left corner, and the character's index in `source`. Blanks are included, line breaks not.
  void printExactCharacterPositions(std::string_view source, std::vector<Vector3>& verts, std::vector<int>& indices);

 protected:
  // `s` with the case modifier applied.
  std::string applyModifier(std::string s) const;
  // Called after the label has filled its geometry; derived labels add theirs.
  virtual void onFill(std::vector<Vector3>& verts, std::vector<Vector2>& uvs, std::vector<Color>& cols) {}

 private:
  std::unique_ptr<LabelLayout> layout_;
};

// Fonts by name for the labels of one engine: a component of a persistent object made by the
// start-up. A font that could not be loaded is reported once and its labels estimate.
class FontLibrary : public Component {
 public:
  ~FontLibrary() override;
  static FontLibrary* of(const Engine& engine);

  void add(const std::string& name, std::shared_ptr<const text::Font> font);
  // Loads a TrueType/OpenType file under `name`; false (logged once) when it is missing or no font.
  bool addFile(const std::string& name, const std::string& path);
  void setDefault(std::shared_ptr<const text::Font> font) { default_ = std::move(font); }
  // The named font, else the default one; null when there is neither.
  std::shared_ptr<const text::Font> find(std::string_view name) const;
  std::vector<std::shared_ptr<const text::Font>> fonts() const;

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  std::vector<std::pair<std::string, std::shared_ptr<const text::Font>>> fonts_;
  std::shared_ptr<const text::Font> default_;
};

struct Texture;

// A set of named sprites sharing one texture. Loaded as a component of an atlas template.
class Atlas : public Component {
 public:
  // A sprite's rectangle in the texture (x, y from the texture's top-left corner, in pixels)
  // and the borders that a sliced sprite keeps unstretched.
  struct SpriteInfo {
    std::string name;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;
  };
  std::string atlasName;
  std::vector<SpriteInfo> sprites;
  // The picture the sprites are cut from (null: the atlas carries names only, nothing is drawn).
  // `textureName` names it in the atlas's package; the asset layer loads it.
  std::string textureName;
  std::shared_ptr<const Texture> texture;

  const SpriteInfo* find(std::string_view name) const;
  // Sprite names as a template lists them; sizes default to 0.
  void setSpriteNames(const std::vector<std::string>& names);
  std::vector<std::string> spriteNames() const;
};

// A bitmap font, loaded as a component of a font template; labels name it. Its glyphs (as the
// template lists them) make a text::BitmapFont for the font library.
class BitmapFont : public Component {
 public:
  struct GlyphInfo {
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int offsetX = 0, offsetY = 0, advance = 0;
  };
  std::string fontName;
  int size = 20;
  int lineHeight = 0;
  int baseline = 0;
  std::vector<GlyphInfo> glyphs;
  std::vector<std::array<int, 3>> kerning;  // left, right, amount

  // The font made of the glyphs above (once).
  std::shared_ptr<const text::Font> face();

 private:
  std::shared_ptr<const text::Font> face_;
};

// Simple stretches the whole sprite over the widget; Sliced keeps the sprite's borders at their
// size and stretches the middle; Filled draws the left `fillAmount` of it.
enum class SpriteType { Simple, Sliced, Tiled, Filled };

class Sprite : public Widget {
 public:
  Weak<Atlas> atlas;
  std::string spriteName;
  SpriteType type = SpriteType::Simple;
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
  // region shrunk by it. The renderer fades the last pixels inside the edges over it.
  Vector2 clipSoftness;

  float finalAlpha() const;  // own alpha times the alpha of the panels above
  Panel* parentPanel() const;
  // The clip rectangle in world space; the whole plane when the panel does not clip.
  Rect worldClipRect() const;
  bool clips() const { return clipping == Clipping::SoftClip; }
};

// The fields templates may set, for a widget type and for label types (the toolkit's and
// derived ones).
template <class T>
auto& widgetFields(ComponentRegistry::Builder<T>& b) {
  // Members of the base class: name the member type so the pointer converts to T's.
  return b.template field<int>("width", &T::width)
      .template field<int>("height", &T::height)
      .template field<int>("depth", &T::depth)
      .template field<Color>("color", &T::color)
      .template field<bool>("autoResizeBoxCollider", &T::autoResizeBoxCollider)
      .field("pivot", [](Component& c, const Value& v) {
        auto n = v.asInt();
        if (!n || *n < 0 || *n > static_cast<int>(Pivot::BottomRight)) return false;
        static_cast<T&>(c).pivot = static_cast<Pivot>(*n);
        return true;
      }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const T&>(c).pivot)); });
}

// An enum member set from its number in templates.
template <class T, class E>
void enumField(ComponentRegistry::Builder<T>& b, const char* name, E T::*member, int last) {
  b.field(name, [member, last](Component& c, const Value& v) {
    auto n = v.asInt();
    if (!n || *n < 0 || *n > last) return false;
    static_cast<T&>(c).*member = static_cast<E>(*n);
    return true;
  }, [member](const Component& c) { return Value::integer(static_cast<int>(static_cast<const T&>(c).*member)); });
}

template <class T>
auto& labelFields(ComponentRegistry::Builder<T>& b) {
  widgetFields(b)
      .template field<std::string>("text", &T::text)
      .template field<std::string>("font", &T::font)
      .template field<int>("fontSize", &T::fontSize)
      .template field<int>("maxLineCount", &T::maxLineCount)
      .template field<int>("spacingX", &T::spacingX)
      .template field<int>("spacingY", &T::spacingY);
  enumField<T, Overflow>(b, "overflow", &T::overflow, static_cast<int>(Overflow::ResizeHeight));
  enumField<T, TextAlignment>(b, "alignment", &T::alignment, static_cast<int>(TextAlignment::Right));
  enumField<T, CaseModifier>(b, "modifier", &T::modifier, static_cast<int>(CaseModifier::ToLowercase));
  return b;
}

// Registers the widget types and their fields by name.
void registerWidgets(ComponentRegistry& registry);

}  // namespace platform::ui
