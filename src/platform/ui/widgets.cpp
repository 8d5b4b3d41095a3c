/*
 * Works out where widgets and panels lie, how opaque they are and whether they can be seen, and
 * registers the component types with the fields templates may set. A widget finds its panel by
 * walking up the object tree at each question, with nothing cached, so a moved object or a changed
 * alpha counts the next time. Alpha and clipping then follow the chain of panels from the nearest
 * to the topmost. The custom field setters turn a Value into members and return false to refuse a
 * wrong shape or range.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <limits>

namespace platform::ui {

namespace {

// Starts at `object` itself, so a widget on the same object as a panel belongs to that panel. A
// null `object`, or a root reached without a panel, gives null.
Panel* nearestPanel(const SceneObject* object) {
  for (const SceneObject* at = object; at; at = at->parent())
    if (auto* panel = at->getComponent<Panel>()) return panel;
  return nullptr;
}

// Transforms two opposite corners and sorts them, since a negative scale swaps them: local x
// 0..100 under scale -1 at the origin gives a.x = 0 and b.x = -100, returned as -100..0. Unsorted,
// the overlap test in isVisible would compare the wrong edges. Two corners are enough only while
// the object is not rotated.
Rect toWorld(const SceneObject& object, const Rect& local) {
  const Vector3 a = object.transformPoint({local.xMin, local.yMin, 0});
  const Vector3 b = object.transformPoint({local.xMax, local.yMax, 0});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

// y grows upwards: a top pivot has the whole rectangle below it, hence -1, and a bottom pivot has
// it above, hence 0.
Vector2 pivotOffset(Pivot pivot) {
  switch (pivot) {
    case Pivot::TopLeft: return {0, -1};
    case Pivot::Top: return {-0.5f, -1};
    case Pivot::TopRight: return {-1, -1};
    case Pivot::Left: return {0, -0.5f};
    case Pivot::Center: return {-0.5f, -0.5f};
    case Pivot::Right: return {-1, -0.5f};
    case Pivot::BottomLeft: return {0, 0};
    case Pivot::Bottom: return {-0.5f, 0};
    case Pivot::BottomRight: return {-1, 0};
  }
  // Reached only by a value that matches no enumerator, as a cast from an integer can produce; it
  // counts as Center.
  return {-0.5f, -0.5f};
}

Panel* Widget::panel() const { return nearestPanel(&sceneObject()); }

// Without a panel the factor is 1. An own alpha of 0.5 in a panel of 0.5 that sits below one of
// 0.8 gives 0.5 * (0.5 * 0.8) = 0.2.
float Widget::finalAlpha() const {
  const Panel* p = panel();
  return color.a * (p ? p->finalAlpha() : 1.0f);
}

Rect Widget::localRect() const {
  // A 100 by 40 widget spans (-50, -20) to (50, 20) with pivot Center, and (0, -40) to (100, 0)
  // with TopLeft.
  const Vector2 o = pivotOffset(pivot);
  const float x = o.x * static_cast<float>(width);
  const float y = o.y * static_cast<float>(height);
  return {x, y, x + static_cast<float>(width), y + static_cast<float>(height)};
}

Rect Widget::worldRect() const { return toWorld(sceneObject(), localRect()); }

bool Widget::isVisible() const {
  if (!isActiveAndEnabled() || finalAlpha() <= 0.001f) return false;
  // Goes through the outer panels too, because a widget inside the nearest clip may still lie
  // outside one further up. A panel that does not clip is passed over without ending the walk.
  for (const Panel* p = panel(); p; p = p->parentPanel()) {
    if (!p->clips()) continue;
    const Rect clip = p->worldClipRect();
    const Rect own = worldRect();
    // Only a widget wholly outside is hidden, and touching edges still count as visible: with a
    // clip ending at x = 50, a widget starting at 50 passes and one starting at 50.5 does not.
    if (own.xMax < clip.xMin || own.xMin > clip.xMax || own.yMax < clip.yMin || own.yMin > clip.yMax)
      return false;
  }
  return true;
}

// With duplicate names the first entry wins. The pointer aims into `sprites` and dangles once that
// vector is cleared or reallocates, so use it at once and do not store it.
const Atlas::SpriteInfo* Atlas::find(std::string_view name) const {
  for (const auto& s : sprites)
    if (s.name == name) return &s;
  return nullptr;
}

void Atlas::setSpriteNames(const std::vector<std::string>& names) {
  // Replaces the whole list. makePixelPerfect takes a width of 0 as unknown and leaves the
  // widget's size alone for such a sprite.
  sprites.clear();
  for (const auto& n : names) sprites.push_back({n, 0, 0});
}

std::vector<std::string> Atlas::spriteNames() const {
  std::vector<std::string> out;
  for (const auto& s : sprites) out.push_back(s.name);
  return out;
}

bool Sprite::isValid() const {
  const Atlas* a = atlas.get();
  return a && a->find(spriteName);
}

void Sprite::makePixelPerfect() {
  const Atlas* a = atlas.get();
  // `info` is null without an atlas or a matching sprite. The widget then keeps its size, as it
  // does for a sprite of width 0, instead of collapsing to nothing.
  if (const auto* info = a ? a->find(spriteName) : nullptr; info && info->width > 0) {
    width = info->width;
    height = info->height;
  }
}

void TextureWidget::makePixelPerfect() {
  if (mainTexture && mainTexture->width > 0) {
    width = mainTexture->width;
    height = mainTexture->height;
  }
}

// The search must start at the parent: from its own object nearestPanel would find a panel on that
// same object again, and finalAlpha and the walk in isVisible would not end.
Panel* Panel::parentPanel() const {
  const SceneObject* parent = sceneObject().parent();
  return parent ? nearestPanel(parent) : nullptr;
}

// Recurses up to the topmost panel, where the missing parent counts as 1. An alpha of 0 on one
// panel therefore hides everything below it.
float Panel::finalAlpha() const {
  const Panel* up = parentPanel();
  return alpha * (up ? up->finalAlpha() : 1.0f);
}

Rect Panel::worldClipRect() const {
  if (!clips()) {
    constexpr float big = std::numeric_limits<float>::max();
    return {-big, -big, big, big};
  }
  // clipOffset shifts the centre: clipX 10, offset 5 and width 100 give local x -35..65.
  // clipSoftness does not shrink this rectangle.
  const float cx = clipX + clipOffset.x, cy = clipY + clipOffset.y;
  const Rect local{cx - clipWidth / 2, cy - clipHeight / 2, cx + clipWidth / 2, cy + clipHeight / 2};
  return toWorld(sceneObject(), local);
}


void registerWidgets(ComponentRegistry& registry) {
  {
    auto b = registry.add<Widget>("Widget");
    widgetFields(b);
  }
  {
    auto b = registry.add<Label>("Label");
    labelFields(b);
  }
  {
    auto b = registry.add<Sprite>("Sprite");
    widgetFields(b).field("atlas", &Sprite::atlas).field("spriteName", &Sprite::spriteName)
        .field("fillAmount", &Sprite::fillAmount)
        .field("type", [](Component& c, const Value& v) {
          // The test for an empty result has to come before `*n` is read. Valid numbers run from 0
          // (Simple) to 3 (Filled); for others the sprite keeps its type.
          auto n = v.asInt();
          if (!n || *n < 0 || *n > static_cast<int>(SpriteType::Filled)) return false;
          static_cast<Sprite&>(c).type = static_cast<SpriteType>(*n);
          return true;
        }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const Sprite&>(c).type)); });
  }
  {
    // Templates set only the common widget fields here; mainTexture is not among them and has to
    // be assigned in code.
    auto b = registry.add<TextureWidget>("TextureWidget");
    widgetFields(b);
  }
  // Atlas and font templates are recognised by these names when packages are loaded.
  registry.add<Atlas>("UIAtlas")
      .field("atlasName", &Atlas::atlasName)
      .field("textureName", &Atlas::textureName)
      .field("sprites",
             [](Component& c, const Value& v) {
               // ["name", ...] or [{"name": n, "width": w, "height": h, "x": x, "y": y,
               // "border": [left, right, top, bottom]}, ...]
               auto& atlas = static_cast<Atlas&>(c);
               if (v.kind() != Value::Kind::List) return false;
               atlas.sprites.clear();
               for (const Value& item : v.items()) {
                 // A bare name is the short form of an entry, with size, position and borders all
                 // 0.
                 if (auto name = item.asText()) {
                   atlas.sprites.push_back({*name, 0, 0});
                   continue;
                 }
                 const Value* name = item.member("name");
                 if (!name || !name->asText()) return false;
                 Atlas::SpriteInfo info{*name->asText(), 0, 0};
                 // An absent key keeps the 0 and a value that is no integer becomes 0, so neither
                 // refuses the list.
                 if (const Value* w = item.member("width")) info.width = static_cast<int>(w->asInt().value_or(0));
                 if (const Value* h = item.member("height")) info.height = static_cast<int>(h->asInt().value_or(0));
                 if (const Value* x = item.member("x")) info.x = static_cast<int>(x->asInt().value_or(0));
                 if (const Value* y = item.member("y")) info.y = static_cast<int>(y->asInt().value_or(0));
                 if (const Value* border = item.member("border")) {
                   if (border->kind() != Value::Kind::List || border->items().size() != 4) return false;
                   // This order must match the getter below. Negative sides are raised to 0: [4,
                   // -2, 3, 3] gives left 4, right 0, top 3 and bottom 3.
                   int* sides[] = {&info.borderLeft, &info.borderRight, &info.borderTop, &info.borderBottom};
                   for (std::size_t i = 0; i < 4; ++i)
                     *sides[i] = std::max(0, static_cast<int>(border->items()[i].asInt().value_or(0)));
                 }
                 // A negative size or position is not corrected as a border is; it refuses the
                 // field.
                 if (info.width < 0 || info.height < 0 || info.x < 0 || info.y < 0) return false;
                 atlas.sprites.push_back(std::move(info));
               }
               return true;
             },
             [](const Component& c) {
               // Writes the record form for each sprite, also for those read as bare names, and
               // the setter above accepts it again.
               std::vector<Value> items;
               for (const auto& s : static_cast<const Atlas&>(c).sprites)
                 items.push_back(Value::record({{"name", Value::text(s.name)},
                                                {"width", Value::integer(s.width)},
                                                {"height", Value::integer(s.height)},
                                                {"x", Value::integer(s.x)},
                                                {"y", Value::integer(s.y)},
                                                {"border", Value::list({Value::integer(s.borderLeft),
                                                                        Value::integer(s.borderRight),
                                                                        Value::integer(s.borderTop),
                                                                        Value::integer(s.borderBottom)})}}));
               return Value::list(std::move(items));
             });
  registry.add<BitmapFont>("UIFont")
      .field("fontName", &BitmapFont::fontName)
      .field("size", &BitmapFont::size)
      .field("lineHeight", &BitmapFont::lineHeight)
      .field("baseline", &BitmapFont::baseline)
      .field("glyphs",
             [](Component& c, const Value& v) {
               // [{"id": 65, "x": 0, "y": 0, "width": 10, "height": 14, "offsetX": 0, "offsetY": 2, "advance": 11}, ...]
               if (v.kind() != Value::Kind::List) return false;
               std::vector<BitmapFont::GlyphInfo> glyphs;
               for (const Value& item : v.items()) {
                 BitmapFont::GlyphInfo g;
                 // A key the item lacks leaves the glyph's default of 0, so a template may omit
                 // zero offsets.
                 auto get = [&](const char* key, int& out) {
                   if (const Value* m = item.member(key)) out = static_cast<int>(m->asInt().value_or(0));
                 };
                 get("id", g.id), get("x", g.x), get("y", g.y), get("width", g.width), get("height", g.height);
                 get("offsetX", g.offsetX), get("offsetY", g.offsetY), get("advance", g.advance);
                 glyphs.push_back(g);
               }
               static_cast<BitmapFont&>(c).glyphs = std::move(glyphs);
               return true;
             })
      .field("kerning", [](Component& c, const Value& v) {
        // [[left, right, amount], ...]
        if (v.kind() != Value::Kind::List) return false;
        // Collected apart and moved in at the end, so one malformed entry refuses the field and
        // the font keeps its earlier pairs. An entry needs exactly three items; one that is no
        // integer counts as 0.
        std::vector<std::array<int, 3>> pairs;
        for (const Value& item : v.items()) {
          if (item.kind() != Value::Kind::List || item.items().size() != 3) return false;
          std::array<int, 3> p{};
          for (int k = 0; k < 3; ++k) p[k] = static_cast<int>(item.items()[k].asInt().value_or(0));
          pairs.push_back(p);
        }
        static_cast<BitmapFont&>(c).kerning = std::move(pairs);
        return true;
      });
  // Has no template fields; its fonts come in through add, addFile and setDefault.
  registry.add<FontLibrary>("FontLibrary");
  registry.add<Panel>("Panel")
      .field("alpha", &Panel::alpha)
      .field("depth", &Panel::depth)
      .field("clipping", [](Component& c, const Value& v) {
        auto n = v.asInt();
        // 2 is ConstrainButDontClip, the last Clipping value, so the bound must follow the enum.
        // Only 1 (SoftClip) makes clips() true.
        if (!n || *n < 0 || *n > 2) return false;
        static_cast<Panel&>(c).clipping = static_cast<Clipping>(*n);
        return true;
      }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const Panel&>(c).clipping)); })
      .field("clipX", &Panel::clipX).field("clipY", &Panel::clipY)
      .field("clipWidth", &Panel::clipWidth).field("clipHeight", &Panel::clipHeight)
      .field("clipOffset", &Panel::clipOffset)
      .field("clipSoftness", &Panel::clipSoftness);
}

}  // namespace platform::ui
