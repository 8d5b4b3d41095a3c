/*
 * Collects what a scene tree shows into a sorted list and turns each entry into calls on the
 * canvas. render() asks sorted() for the list, which walk() fills depth first; graphics and meshes
 * go to their own methods, while widgets first get their alpha, clip and frame rectangle and are
 * then dispatched by type. World positions reach the frame through toFrame(), which also flips y.
 * Labels, engine texts and immediate-mode texts share glyphPicture() and drawGlyph(), so one glyph
 * cache serves them all. That cache, the set of logged messages and the viewport clip are kept in
 * the renderer between calls.
 */
#include "platform/render/scene_renderer.h"

#include <algorithm>
#include <map>

#include "platform/engine/renderers.h"
#include "platform/log/log.h"
#include "platform/text/font.h"
#include "platform/text/layout.h"
#include "platform/text/utf8.h"
#include "platform/ui/graphic.h"
#include "platform/ui/immediate_gui.h"

namespace platform::render {

namespace {

// A widget, an engine UI graphic (depth 0) or a mesh showing a picture (its sorting order as
// its depth), in the draw order.
struct Entry {
  // Just one of widget, graphic and mesh is set in an entry. They point into the scene and own
  // nothing, so a list of entries must not outlive a change to the tree.
  const ui::Widget* widget;
  int panelDepth;
  // The number the panel got when the walk first met it, -1 for the implicit panel; it separates
  // panels of equal depth.
  int panelOrder;
  // Unique within one walk, so no two entries ever compare equal.
  int walkOrder;
  const ui::Graphic* graphic = nullptr;
  const MeshRenderer* mesh = nullptr;
  int depth() const { return widget ? widget->depth : mesh ? mesh->sortingOrder : 0; }
};

// The picture a mesh shows on its main texture (a video playing into it); null for none.
const std::shared_ptr<const Texture>* meshPicture(const MeshRenderer& mesh) {
  // The result points into the mesh's own texture table, so it holds only while that entry stays
  // there.
  const auto found = mesh.textures.find("_MainTex");
  if (found == mesh.textures.end() || !found->second || found->second->width <= 0 || found->second->height <= 0)
    return nullptr;
  return &found->second;
}

// The search starts at the object itself, so a panel beside the graphic or mesh counts as its
// panel.
const ui::Panel* panelAbove(const SceneObject& object) {
  for (const SceneObject* at = &object; at; at = at->parent())
    if (const auto* p = at->getComponent<ui::Panel>()) return p;
  return nullptr;
}

// Appends the drawable components of the object and then of its children. `panels` and `order` are
// shared by the whole recursion, which keeps the numbers comparable across branches. An inactive
// object ends its whole branch.
void walk(const SceneObject& object, LayerMask layers, std::vector<Entry>& out, std::map<const ui::Panel*, int>& panels,
          int& order) {
  if (!object.activeInHierarchy()) return;
  // Numbering the panel when its object is met, before any component or child, gives it its place
  // in the walk even if its first drawable comes late. The map starts with the implicit panel, so
  // the first panel met gets 1, the next 2.
  if (const auto* own = object.getComponent<ui::Panel>()) panels.try_emplace(own, static_cast<int>(panels.size()));
  const bool seen = layers.contains(object.layer());
  // A hidden layer only empties this object's list; its children are still walked and judged by
  // their own layers.
  for (const Component* c : seen ? object.components() : std::vector<Component*>{}) {
    if (const auto* g = dynamic_cast<const ui::Graphic*>(c); g && g->isActiveAndEnabled()) {
      const ui::Panel* panel = panelAbove(object);
      // A panel already in the map keeps its number, since try_emplace changes nothing then; a
      // null panel finds the -1 entered by sorted().
      const int panelOrder = panels.try_emplace(panel, static_cast<int>(panels.size())).first->second;
      out.push_back({nullptr, panel ? panel->depth : 0, panelOrder, order++, g});
      continue;
    }
    const auto* w = dynamic_cast<const ui::Widget*>(c);
    if (!w) {
      const auto* m = dynamic_cast<const MeshRenderer*>(c);
      // Meshes without a usable picture are dropped here, so they take no walk number.
      if (!m || m->textures.empty() || !m->isActiveAndEnabled() || !meshPicture(*m)) continue;
      const ui::Panel* panel = panelAbove(object);
      const int panelOrder = panels.try_emplace(panel, static_cast<int>(panels.size())).first->second;
      out.push_back({nullptr, panel ? panel->depth : 0, panelOrder, order++, nullptr, m});
      continue;
    }
    if (!w->isActiveAndEnabled()) continue;
    // A widget names its panel itself, where graphics and meshes have theirs searched for up the
    // tree.
    const ui::Panel* panel = w->panel();  // null: the implicit panel
    const int panelOrder = panels.try_emplace(panel, static_cast<int>(panels.size())).first->second;  // a panel above the walk's root
    out.push_back({w, panel ? panel->depth : 0, panelOrder, order++});
  }
  for (const SceneObject* child : object.children()) walk(*child, layers, out, panels, order);
}

std::vector<Entry> sorted(const SceneObject& root, LayerMask layers = LayerMask::everything()) {
  std::vector<Entry> entries;
  // The implicit panel of widgets without one stands for the root: it comes first.
  std::map<const ui::Panel*, int> panels{{nullptr, -1}};
  int order = 0;
  walk(root, layers, entries, panels, order);
  // Panel keys come before the widget's depth, so depth only matters inside one panel: with two
  // panels of depth 0, a widget of depth 5 in the first is still drawn before one of depth 0 in
  // the second. The implicit panel's -1 counts only among panels of depth 0; a panel of depth -1
  // goes before it.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.panelDepth != b.panelDepth) return a.panelDepth < b.panelDepth;
    if (a.panelOrder != b.panelOrder) return a.panelOrder < b.panelOrder;
    if (a.depth() != b.depth()) return a.depth() < b.depth();
    return a.walkOrder < b.walkOrder;
  });
  return entries;
}

// The clip of every clipping panel at or above the widget's panel, intersected; the softness
// of the innermost soft one.
bool clipFor(const ui::Widget& widget, const View& view, const Canvas& canvas, Clip& clip) {
  // The viewport, when there is one, is the first clip. On a false result `clip.rect` is still its
  // empty default, so the caller must check the result before reading the rectangle.
  bool any = !view.viewport.empty();
  if (any) clip.rect = view.viewport;
  bool softSet = false;
  for (const ui::Panel* p = widget.panel(); p; p = p->parentPanel()) {
    if (!p->clips()) continue;
    const RectF r = toFrame(p->worldClipRect(), view, canvas);
    // The first rectangle is taken as it is: intersecting it with the empty default would leave
    // nothing to draw.
    clip.rect = any ? clip.rect.intersect(r) : r;
    any = true;
    // The loop runs from the innermost panel outwards, so the first soft panel found wins and
    // outer ones no longer change the fade.
    if (!softSet && (p->clipSoftness.x > 0 || p->clipSoftness.y > 0)) {
      const Vector3 scale = p->sceneObject().lossyScale();
      // Softness is in the panel's own units and the clip wants frame pixels: 10 units at scale
      // 0.5 and 3 pixels per unit fade over 15 pixels.
      clip.softX = p->clipSoftness.x * std::abs(scale.x) * view.pixelsPerUnit;
      clip.softY = p->clipSoftness.y * std::abs(scale.y) * view.pixelsPerUnit;
      softSet = true;
    }
  }
  return any;
}

}  // namespace

// World y grows upwards and frame y downwards, so the top edge comes from yMax. With the centre at
// (0, 0), 2 pixels per unit and a 200 x 100 frame, the world rectangle x 10..30, y 5..15 lands at
// x = 20 + 100 = 120, y = 50 - 30 = 20, sized 40 x 20.
RectF toFrame(const ui::Rect& world, const View& view, const Canvas& canvas) {
  const float ppu = view.pixelsPerUnit;
  const RectF area = view.viewport.empty()
                         ? RectF{0, 0, static_cast<float>(canvas.width()), static_cast<float>(canvas.height())}
                         : view.viewport;
  return {(world.xMin - view.centerX) * ppu + area.x + area.width / 2,
          area.y + area.height / 2 - (world.yMax - view.centerY) * ppu, world.width() * ppu, world.height() * ppu};
}

// Sorts the widget's whole tree on each call, so asking for many widgets one by one is costly. The
// third widget drawn gets kWidgetQueue + 2; one that is not drawn gets the same value as the
// first.
int renderQueueOf(const ui::Widget& widget) {
  const SceneObject* root = &widget.sceneObject();
  while (root->parent()) root = root->parent();
  const std::vector<const ui::Widget*> order = SceneRenderer::drawOrder(*root);
  const auto at = std::find(order.begin(), order.end(), &widget);
  return at == order.end() ? kWidgetQueue : kWidgetQueue + static_cast<int>(at - order.begin());
}

View cameraView(const Camera& camera, int width, int height) {
  View view;
  const Vector3 at = camera.sceneObject().position();
  view.centerX = at.x;
  view.centerY = at.y;
  const Rectangle r = camera.rect;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // The camera counts y from the bottom, the frame from the top: a rect with y 0 and height 0.25
  // on a frame 400 high starts at (1 - 0 - 0.25) * 400 = 300 and is 100 high. Intersecting with
  // the frame keeps the viewport inside the canvas.
  view.viewport = RectF{r.x * w, (1 - r.y - r.height) * h, r.width * w, r.height * h}.intersect({0, 0, w, h});
  const float size = camera.orthographicSize;
  // The orthographic size is half the visible height, so a viewport 100 pixels high with size 5
  // gives 100 / 10 = 10 pixels per unit. A size of zero or less gives 0, which makes the targets
  // of widgets and meshes empty, and render() skips them.
  view.pixelsPerUnit = size > 0 ? view.viewport.height / (2 * size) : 0;
  view.layers = camera.cullingMask;
  return view;
}

// Uses the same sort as render(), but over all layers, and leaves graphics and meshes out.
std::vector<const ui::Widget*> SceneRenderer::drawOrder(const SceneObject& root) {
  std::vector<const ui::Widget*> out;
  for (const Entry& e : sorted(root))
    if (e.widget && e.widget->isVisible()) out.push_back(e.widget);
  return out;
}

// The message itself is the key: insert() reports true only the first time, so a sprite missing in
// every frame is logged once.
void SceneRenderer::logOnce(const std::string& what) {
  if (logged_.insert(what).second) log::Warning(what);
}

RenderStats SceneRenderer::render(const SceneObject& root, Canvas& canvas, const View& view) {
  RenderStats stats;
  // The canvas finds converted pictures by texture address, so those of textures that are gone are
  // dropped before this frame looks up its own.
  canvas.trimCache();
  for (const Entry& e : sorted(root, view.layers)) {
    if (e.graphic) {
      stats.images += drawGraphic(*e.graphic, canvas, view);
      continue;
    }
    if (e.mesh) {
      stats.images += drawMesh(*e.mesh, canvas, view);
      continue;
    }
    const ui::Widget& w = *e.widget;
    const float alpha = w.finalAlpha();
    // At this alpha even white adds only about 0.001 * 255 = 0.26 of one colour step, so the
    // widget cannot be seen.
    if (alpha <= 0.001f) continue;
    Clip clip;
    const bool clipped = clipFor(w, view, canvas, clip);
    if (clipped && clip.rect.empty()) continue;
    const RectF target = toFrame(w.worldRect(), view, canvas);
    if (target.empty()) continue;
    // Counted before the type is known, so a widget that then draws no picture, such as a label
    // without text, still counts.
    ++stats.widgets;
    // finalAlpha() replaces the colour's own alpha; the drawing methods below take the tint as the
    // complete fade and look at no panel.
    const Color tint{w.color.r, w.color.g, w.color.b, alpha};
    const Clip* c = clipped ? &clip : nullptr;
    // Frame pixels per unit of the widget's own size.
    const float scale = w.width > 0 ? target.width / static_cast<float>(w.width) : 1.0f;
    if (const auto* sprite = dynamic_cast<const ui::Sprite*>(&w)) {
      stats.images += drawSprite(*sprite, canvas, target, tint, c, scale);
    } else if (const auto* texture = dynamic_cast<const ui::TextureWidget*>(&w)) {
      if (texture->mainTexture && texture->mainTexture->width > 0 && texture->mainTexture->height > 0) {
        canvas.drawImage(texture->mainTexture, {}, target, tint, c);
        ++stats.images;
      }
    } else if (const auto* label = dynamic_cast<const ui::Label*>(&w)) {
      // The label keeps its layout between frames, which asking for it may update.
      if (!label->text.empty()) stats.images += drawLabel(const_cast<ui::Label&>(*label), canvas, tint, c, view);
    }
  }
  return stats;
}

// Returns the number of pictures drawn. Simple and tiled sprites, and sliced ones without borders,
// end at the single stretched draw at the bottom.
int SceneRenderer::drawSprite(const ui::Sprite& sprite, Canvas& canvas, const RectF& target, Color tint,
                              const Clip* clip, float scale) {
  const ui::Atlas* atlas = sprite.atlas.get();
  // A sprite not given its atlas yet (scripts often set it after the template is made) is
  // not drawn.
  if (sprite.spriteName.empty() || !atlas) return 0;
  const ui::Atlas::SpriteInfo* info = atlas->find(sprite.spriteName);
  // Used in the log messages only; an atlas without a name goes by its object's.
  const std::string atlasName = atlas->atlasName.empty() ? atlas->sceneObject().name() : atlas->atlasName;
  if (!info) {
    logOnce("no sprite \"" + sprite.spriteName + "\" in atlas \"" + atlasName + "\"");
    return 0;
  }
  if (!atlas->texture || atlas->texture->width <= 0 || atlas->texture->height <= 0) {
    logOnce("atlas \"" + atlasName + "\" has no picture");
    return 0;
  }
  // A sprite without a size of its own is the whole picture.
  IntRect src{info->x, info->y, info->width, info->height};
  if (src.empty()) src = {0, 0, atlas->texture->width, atlas->texture->height};

  switch (sprite.type) {
    case ui::SpriteType::Filled: {
      const float f = std::clamp(sprite.fillAmount, 0.0f, 1.0f);
      // The fill is cut at a whole source pixel and the target is shortened by that rounded width,
      // so the picture keeps its scale. A source 10 wide filled to 0.33 shows 3 pixels, on 30 of a
      // 100-wide target rather than 33. A fill that rounds to no pixel draws nothing.
      const int w = static_cast<int>(std::lround(static_cast<float>(src.width) * f));
      if (w <= 0) return 0;
      canvas.drawImage(atlas->texture, {src.x, src.y, w, src.height},
                       {target.x, target.y, target.width * static_cast<float>(w) / static_cast<float>(src.width),
                        target.height},
                       tint, clip);
      return 1;
    }
    case ui::SpriteType::Sliced: {
      // Left and top borders are served first and the opposite ones get what remains: borders of 8
      // and 6 on a source 10 wide become 8 and 2. The cuts below therefore never cross.
      const int l = std::min(info->borderLeft, src.width), r = std::min(info->borderRight, src.width - l);
      const int t = std::min(info->borderTop, src.height), b = std::min(info->borderBottom, src.height - t);
      if (l + r + t + b > 0) {
        // Borders keep their size on the frame; when they do not fit, they shrink together.
        float dl = static_cast<float>(l) * scale, dr = static_cast<float>(r) * scale;
        float dt = static_cast<float>(t) * scale, db = static_cast<float>(b) * scale;
        if (dl + dr > target.width) {
          // Each axis shrinks by its own factor: borders of 20 and 30 on a target 25 wide are
          // halved to 10 and 15 and meet, leaving no middle column.
          const float k = target.width / (dl + dr);
          dl *= k;
          dr *= k;
        }
        if (dt + db > target.height) {
          const float k = target.height / (dt + db);
          dt *= k;
          db *= k;
        }
        // Four cuts bound three columns or rows. Neighbouring pieces read the same cut value, so
        // no gap opens between them on the frame.
        const int sx[4] = {src.x, src.x + l, src.x + src.width - r, src.x + src.width};
        const int sy[4] = {src.y, src.y + t, src.y + src.height - b, src.y + src.height};
        const float dx[4] = {target.x, target.x + dl, target.x + target.width - dr, target.x + target.width};
        const float dy[4] = {target.y, target.y + dt, target.y + target.height - db, target.y + target.height};
        int drawn = 0;
        for (int row = 0; row < 3; ++row)
          for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !sprite.fillCenter) continue;
            const IntRect piece{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            const RectF onto{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            // A border of zero makes an empty row or column. A sprite with only left and right
            // borders is thus drawn as three pieces, not nine.
            if (piece.empty() || onto.empty()) continue;
            canvas.drawImage(atlas->texture, piece, onto, tint, clip);
            ++drawn;
          }
        return drawn;
      }
      break;
    }
    case ui::SpriteType::Simple:
    case ui::SpriteType::Tiled:
      break;
  }
  canvas.drawImage(atlas->texture, src, target, tint, clip);
  return 1;
}

// The returned reference points into the cache, and a later call may clear the cache. Callers must
// finish with one glyph before they ask for the next.
const SceneRenderer::GlyphPicture& SceneRenderer::glyphPicture(const text::Font& font, char32_t c, int size) {
  // The key holds the font that was asked for, even when the fallback font draws the glyph.
  const auto key = std::make_tuple(&font, c, size);
  if (const auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  if (glyphs_.size() > 8192) glyphs_.clear();  // a bound for texts that never repeat
  // The fallback steps in only when the font lacks the character. If the fallback lacks it too,
  // its own rendering of the character is what gets cached.
  const bool fallback = fallback_ && !font.glyph(c, size).found;
  const text::GlyphBitmap bitmap = (fallback ? *fallback_ : font).render(c, size);
  GlyphPicture glyph;
  glyph.left = bitmap.left;
  glyph.top = bitmap.top;
  // A blank glyph keeps a null picture but is cached all the same, so it is not rasterised again;
  // callers must test the picture.
  if (bitmap.width > 0 && bitmap.height > 0) {
    auto picture = std::make_shared<Texture>();
    picture->width = bitmap.width;
    picture->height = bitmap.height;
    // All bytes start at 255, which makes every pixel white, so the tint alone decides the text's
    // colour. The loop then replaces only the alpha, every fourth byte: coverage 5 goes to byte 5
    // * 4 + 3 = 23.
    picture->pixels.assign(bitmap.coverage.size() * 4, 255);
    for (std::size_t i = 0; i < bitmap.coverage.size(); ++i) picture->pixels[i * 4 + 3] = bitmap.coverage[i];
    glyph.picture = std::move(picture);
  }
  return glyphs_.emplace(key, std::move(glyph)).first->second;
}

int SceneRenderer::drawGraphic(const ui::Graphic& graphic, Canvas& canvas, const View& view) {
  const SceneObject& object = graphic.sceneObject();
  const ui::Panel* panel = panelAbove(object);
  // Graphics have their panel's fade multiplied in here, and a graphic without a panel keeps its
  // own alpha.
  const float alpha = graphic.color.a * (panel ? panel->finalAlpha() : 1.0f);
  if (alpha <= 0.001f) return 0;
  const Color tint{graphic.color.r, graphic.color.g, graphic.color.b, alpha};
  // The pointer is to a member that the next line fills, so it is valid for all the drawing below.
  // The clip is the viewport alone.
  const Clip* clip = view.viewport.empty() ? nullptr : &viewportClip_;
  viewportClip_ = Clip{view.viewport};
  const float hw = graphic.width / 2, hh = graphic.height / 2;
  // Opposite corners are transformed and then sorted by min and max, because a negative scale
  // swaps them: a width of 40 at scale -1 gives a.x = 20 and b.x = -20 about the object, and
  // toFrame() needs xMin below xMax.
  const Vector3 a = object.transformPoint({-hw, -hh, 0}), b = object.transformPoint({hw, hh, 0});
  const ui::Rect world{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (const auto* image = dynamic_cast<const ui::Image*>(&graphic)) {
    // A named sprite would need an atlas the engine's image does not know: only the plain
    // rectangle is drawn.
    if (!image->sprite.empty()) return 0;
    canvas.fillRect(toFrame(world, view, canvas), tint, clip);
    return 1;
  }
  const auto* textGraphic = dynamic_cast<const ui::Text*>(&graphic);
  if (!textGraphic || textGraphic->text.empty()) return 0;
  // Without a font library or the named font the text is left out and counts as no picture.
  const ui::FontLibrary* fonts = ui::FontLibrary::of(graphic.engine());
  const auto font = fonts ? fonts->find(textGraphic->font) : nullptr;
  if (!font) return 0;
  const Vector3 scale = object.lossyScale();
  const float kx = std::abs(scale.x) * view.pixelsPerUnit, ky = std::abs(scale.y) * view.pixelsPerUnit;
  // Text space runs from the rectangle's top left corner, y up.
  const auto place = [&](float x, float y) { return object.transformPoint({-hw + x, hh + y, 0}); };
  // Width and height go in unscaled: the layout works in the graphic's own units, and kx and ky
  // only size the finished glyph pictures.
  return drawText(*font, textGraphic->text, textGraphic->fontSize, graphic.width, graphic.height, place, kx, ky,
                  canvas, tint, clip, view);
}

int SceneRenderer::drawMesh(const MeshRenderer& mesh, Canvas& canvas, const View& view) {
  const std::shared_ptr<const Texture>* picture = meshPicture(mesh);
  const SceneObject& object = mesh.sceneObject();
  const ui::Panel* panel = panelAbove(object);
  const float alpha = mesh.color.a * (panel ? panel->finalAlpha() : 1.0f);
  // The picture is tested before its first use below, so the method also copes with a mesh that
  // has none.
  if (!picture || alpha <= 0.001f) return 0;
  const float hw = mesh.width / 2, hh = mesh.height / 2;
  const Vector3 a = object.transformPoint({-hw, -hh, 0}), b = object.transformPoint({hw, hh, 0});
  const ui::Rect world{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  const RectF target = toFrame(world, view, canvas);
  if (target.empty()) return 0;
  viewportClip_ = Clip{view.viewport};
  canvas.drawImage(*picture, {}, target, {mesh.color.r, mesh.color.g, mesh.color.b, alpha},
                   view.viewport.empty() ? nullptr : &viewportClip_);
  return 1;
}

// Lays the whole text out first, then draws one picture for each character that is not blank.
// `place` is the only link between layout and world, which lets scene texts and immediate-mode
// texts share this code.
template <class Place>
int SceneRenderer::drawText(const text::Font& font, const std::string& utf8, int fontSize, float width, float height,
                            const Place& place, float kx, float ky, Canvas& canvas, Color tint, const Clip* clip,
                            const View& view) {
  // The layout receives only a view of these characters, so the vector has to stay alive during
  // the call.
  const std::vector<char32_t> chars = text::decodeUtf8(utf8);
  text::LayoutSettings settings;
  settings.font = &font;
  settings.fontSize = fontSize;
  settings.width = width;
  settings.height = height;
  settings.overflow = text::Overflow::ClampContent;
  const text::TextLayout laid = text::layoutText(std::u32string_view(chars.data(), chars.size()), settings);
  int drawn = 0;
  for (const text::PlacedChar& c : laid.chars) {
    if (c.blank) continue;
    // Glyphs are rasterised at the size the layout reports, not at the one asked for, so that they
    // match the positions it computed.
    const GlyphPicture& glyph = glyphPicture(font, c.c, laid.fontSize);
    if (!glyph.picture) continue;
    // The layout's y grows upwards, so the glyph's top offset is added to the baseline.
    const Vector3 corner = place(c.x + static_cast<float>(glyph.left), c.baseline + static_cast<float>(glyph.top));
    drawGlyph(glyph, corner, kx, ky, true, canvas, tint, clip, view);
    ++drawn;
  }
  return drawn;
}

int SceneRenderer::renderGui(const std::vector<const ui::GuiLayer*>& layers, Canvas& canvas, const text::Font* font) {
  // Screen pixels from the top left: the world point (x, -y) is the frame pixel (x, y).
  View pixels;
  // With this centre toFrame() only undoes the minus sign: on a frame 600 high centerY is -300,
  // and an element at y 100, world y -100, lands at 300 - (-100 + 300) = 100.
  pixels.centerX = static_cast<float>(canvas.width()) / 2;
  pixels.centerY = -static_cast<float>(canvas.height()) / 2;
  constexpr float kPadding = 4;
  const Color panel{0, 0, 0, 0.6f}, rim{1, 1, 1, 0.25f};
  int drawn = 0;
  for (const ui::GuiLayer* layer : layers)
    for (const ui::GuiElement& e : layer->elements()) {
      const RectF area{e.x, e.y, e.width, e.height};
      if (area.empty()) continue;
      // Text in a box starts kPadding pixels in from the left and top; other elements start their
      // text at the very corner.
      float inset = 0;
      if (e.kind == ui::GuiElement::Kind::Box) {
        // The panel and a faint one-pixel rim.
        canvas.fillRect(area, panel);
        // The sides begin one pixel down and are two pixels shorter than the box. Otherwise the
        // half-transparent rim would be blended twice at the corners and show brighter there.
        for (const RectF edge : {RectF{e.x, e.y, e.width, 1}, RectF{e.x, e.y + e.height - 1, e.width, 1},
                                 RectF{e.x, e.y + 1, 1, e.height - 2}, RectF{e.x + e.width - 1, e.y + 1, 1, e.height - 2}})
          canvas.fillRect(edge, rim);
        drawn += 5;
        inset = kPadding;
      }
      if (!font || e.text.empty()) continue;
      // Texts are not wrapped: what does not fit is cut at the element's rectangle.
      const Clip clip{area};
      // The inset is subtracted with e.y because world y is the negated screen row: e.y 50, inset
      // 4 and text y -10 give world y -64, which is frame row 64.
      const auto place = [&](float x, float y) { return Vector3{e.x + inset + x, -(e.y + inset) + y, 0}; };
      drawn += drawText(*font, e.text, e.fontSize, 0, 0, place, 1, 1, canvas, e.textColor, &clip, pixels);
    }
  return drawn;
}

// Needs a glyph with a picture; both callers skip blank ones first.
void SceneRenderer::drawGlyph(const GlyphPicture& glyph, Vector3 corner, float kx, float ky, bool snap,
                              Canvas& canvas, Color tint, const Clip* clip, const View& view) {
  // A rectangle of zero size carries the single point through toFrame(); only its x and y are
  // used.
  RectF at = toFrame({corner.x, corner.y, corner.x, corner.y}, view, canvas);
  if (snap) {
    // A picture at its own size but between pixels would be blurred by the bilinear filter, so its
    // corner moves to the nearest whole pixel.
    at.x = std::round(at.x);
    at.y = std::round(at.y);
  }
  canvas.drawImage(glyph.picture, {},
                   {at.x, at.y, static_cast<float>(glyph.picture->width) * kx,
                    static_cast<float>(glyph.picture->height) * ky},
                   tint, clip);
}

int SceneRenderer::drawLabel(ui::Label& label, Canvas& canvas, Color tint, const Clip* clip, const View& view) {
  const text::Font& font = label.face();
  const SceneObject& object = label.sceneObject();
  const Vector3 scale = object.lossyScale();
  const float kx = std::abs(scale.x) * view.pixelsPerUnit, ky = std::abs(scale.y) * view.pixelsPerUnit;
  // Only glyphs drawn one to one are snapped. On a scaled label, rounding each glyph by itself
  // would make the letter spacing uneven.
  const bool unscaled = std::abs(kx - 1) < 1e-4f && std::abs(ky - 1) < 1e-4f;
  int drawn = 0;
  for (const ui::Label::Glyph& g : label.glyphs()) {
    const GlyphPicture& glyph = glyphPicture(font, g.c, g.size);
    if (!glyph.picture) continue;
    // Back from the glyph's box to the pen on the baseline; the picture hangs from the pen at
    // the rasteriser's offset, on whole pixels when drawn at its own size.
    const text::GlyphMetrics m = font.glyph(g.c, g.size);
    // Undoes the metrics contained in the box: xMin 12 with x0 2 puts the pen at 10, and a
    // glyph.left of 1 then puts the picture at 11. The metrics are from the label's own font even
    // when the fallback drew the picture, whose left and top are then the fallback's.
    const float penX = g.box.xMin - m.x0, penY = g.box.yMax - m.y1;
    const Vector3 corner = object.transformPoint({penX + static_cast<float>(glyph.left), penY + static_cast<float>(glyph.top), 0});
    drawGlyph(glyph, corner, kx, ky, unscaled, canvas, tint, clip, view);
    ++drawn;
  }
  return drawn;
}

}  // namespace platform::render
