// Labels on real glyph geometry, the engine's font library and bitmap font templates.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/log/log.h"
#include "platform/text/font.h"
#include "platform/text/layout.h"
#include "platform/text/utf8.h"
#include "platform/ui/widgets.h"

namespace platform::ui {

// What a layout depended on, and what it gave.
struct LabelLayout {
  // While the key stays equal, updateLayout keeps the geometry it has. The case modifier needs no
  // member of its own because printed is the text after it; the font is compared by address.
  struct Key {
    std::string printed;
    const text::Font* font = nullptr;
    int fontSize = 0, width = 0, height = 0, maxLines = 0, spacingX = 0, spacingY = 0;
    Overflow overflow{};
    TextAlignment alignment{};
    Pivot pivot{};
    bool operator==(const Key&) const = default;
  };
  Key key;
  bool valid = false;
  text::TextLayout text;
  Vector2 origin;  // the text area's top left corner in the object's local space
  std::vector<Vector3> verts;
  std::vector<Vector2> uvs;
  std::vector<Color> cols;
  std::vector<Label::Glyph> glyphs;
};

namespace {

// One shared instance, so its address is the same on each call and a label without a font still
// gets an equal key.
const text::EstimateFont& estimateFont() {
  static const text::EstimateFont font;
  return font;
}

// Each font name that could not be found is reported once a run.
void reportMissing(const std::string& what) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  if (told.insert(what).second)
    log::Warningf("label font {}: not available, label sizes are estimates", what.empty() ? "(none)" : what);
}

std::unordered_map<const Engine*, FontLibrary*>& libraries() {
  static std::unordered_map<const Engine*, FontLibrary*> all;
  return all;
}

// An explicit alignment wins; Automatic leaves the first switch and takes the side of the pivot,
// with Top, Center and Bottom giving centred lines.
text::Alignment horizontal(TextAlignment a, Pivot p) {
  switch (a) {
    case TextAlignment::Left: return text::Alignment::Left;
    case TextAlignment::Center: return text::Alignment::Center;
    case TextAlignment::Right: return text::Alignment::Right;
    case TextAlignment::Automatic: break;
  }
  switch (p) {
    case Pivot::TopLeft: case Pivot::Left: case Pivot::BottomLeft: return text::Alignment::Left;
    case Pivot::TopRight: case Pivot::Right: case Pivot::BottomRight: return text::Alignment::Right;
    default: return text::Alignment::Center;
  }
}

// ASCII case changes; other characters stay as they are.
std::string changeCase(std::string s, bool upper) {
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and must pass unchanged. The
    // unsigned value also matters to toupper and tolower, which are undefined for negative
    // arguments other than EOF.
    if (u < 0x80) c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
  }
  return s;
}

}  // namespace

namespace {

// How a label lays out `width` x `height` (0: no limit that way) at `size`.
text::LayoutSettings settingsOf(const Label& l, const text::Font& f, int size, Overflow overflow, int width, int height) {
  text::LayoutSettings s;
  s.font = &f;
  s.fontSize = size;
  s.width = static_cast<float>(width);
  s.height = static_cast<float>(height);
  // The cast goes by number, so both Overflow enums must list their modes in the same order.
  s.overflow = static_cast<text::Overflow>(overflow);
  s.maxLines = l.maxLineCount;
  s.alignment = horizontal(l.alignment, l.pivot);
  s.spacingX = static_cast<float>(l.spacingX);
  s.spacingY = static_cast<float>(l.spacingY);
  return s;
}

}  // namespace

// Constructor and destructor are defined here because unique_ptr needs the complete LabelLayout to
// delete it.
Label::Label() : layout_(std::make_unique<LabelLayout>()) {}
Label::~Label() = default;

std::string Label::applyModifier(std::string s) const {
  switch (modifier) {
    case CaseModifier::ToUppercase: return changeCase(std::move(s), true);
    case CaseModifier::ToLowercase: return changeCase(std::move(s), false);
    // Custom without a function set prints the text as it is.
    case CaseModifier::Custom: return customModifier ? customModifier(s) : s;
    case CaseModifier::None: break;
  }
  return s;
}

std::string Label::printedText() { return applyModifier(text); }

// Tries the label's own face, then the engine's library, then the estimate. The estimate is not
// stored in fontFace, so a library that appears later is picked up by the next call, and the
// changed font address forces a new layout.
const text::Font& Label::face() {
  if (fontFace) return *fontFace;
  if (const FontLibrary* lib = FontLibrary::of(engine()))
    if (auto found = lib->find(font)) {
      fontFace = found;  // keeps the font alive as long as the label
      return *fontFace;
    }
  reportMissing(font);
  return estimateFont();
}

void Label::updateLayout() {
  LabelLayout& L = *layout_;
  LabelLayout::Key key;
  key.printed = printedText();
  const text::Font& f = face();
  key.font = &f;
  key.fontSize = fontSize;
  // A resizing label's own size follows the layout, so it is not part of what the layout depends on.
  key.width = overflow == Overflow::ResizeFreely ? 0 : width;
  // Only shrinking and clamping limit the height; the other modes pass 0, which means no limit.
  key.height = overflow == Overflow::ShrinkContent || overflow == Overflow::ClampContent ? height : 0;
  key.maxLines = maxLineCount;
  key.spacingX = spacingX;
  key.spacingY = spacingY;
  key.overflow = overflow;
  key.alignment = alignment;
  key.pivot = pivot;
  if (!L.valid || !(L.key == key)) {
    const text::LayoutSettings s = settingsOf(*this, f, fontSize, overflow, key.width, key.height);
    const std::u32string chars = [&] {
      auto v = text::decodeUtf8(key.printed);
      return std::u32string(v.begin(), v.end());
    }();
    L.text = text::layoutText(chars, s);
    L.key = std::move(key);
    L.valid = true;
    // The size is written back before localRect is read, so the text is placed in the new
    // rectangle. Rounding up keeps the text inside: 80.2 x 15.5 becomes 81 x 16.
    if (overflow == Overflow::ResizeFreely) {
      width = static_cast<int>(std::ceil(L.text.width));
      height = static_cast<int>(std::ceil(L.text.height));
    } else if (overflow == Overflow::ResizeHeight) {
      height = static_cast<int>(std::ceil(L.text.height));
    }
    // Place the text area: horizontally the layout aligned it, vertically it follows the pivot.
    const Rect r = localRect();
    float top = r.yMax;
    // In a rectangle 40 high, text 16 high leaves room 24: middle pivots lower the top by 12,
    // bottom pivots by 24. Text taller than the rectangle makes room negative, which raises the
    // top instead.
    const float room = r.height() - L.text.height;
    switch (pivot) {
      case Pivot::Left: case Pivot::Center: case Pivot::Right: top -= room / 2; break;
      case Pivot::BottomLeft: case Pivot::Bottom: case Pivot::BottomRight: top -= room; break;
      default: break;
    }
    // A rectangle fitted to its text starts it at the top edge, whatever the pivot; the fraction
    // left by rounding up is not shared out.
    if (overflow == Overflow::ResizeFreely || overflow == Overflow::ResizeHeight) top = r.yMax;
    L.origin = {r.xMin, top};
    L.verts.clear();
    L.uvs.clear();
    L.cols.clear();
    L.glyphs.clear();
    for (const text::PlacedChar& c : L.text.chars) {
      // Blank characters get no quad, so positions in glyphs differ from positions in the text;
      // each Glyph carries c.index to lead back.
      if (c.blank) continue;
      const float x0 = L.origin.x + c.x + c.glyph.x0, x1 = L.origin.x + c.x + c.glyph.x1;
      const float y0 = L.origin.y + c.baseline + c.glyph.y0, y1 = L.origin.y + c.baseline + c.glyph.y1;
      // Four corners per glyph, starting at (x0, y0) and going by way of (x0, y1); uvs and cols
      // follow the same order. As filled here, glyph n owns entries 4n to 4n + 3, so the third
      // glyph has 8 to 11.
      L.verts.insert(L.verts.end(), {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
      L.uvs.insert(L.uvs.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
      L.cols.insert(L.cols.end(), 4, color);
      L.glyphs.push_back({c.c, static_cast<int>(c.index), {x0, y0, x1, y1}, L.text.fontSize});
    }
    // Runs once per rebuilt layout, after all the buffers are filled, and not on calls that find
    // the key unchanged.
    onFill(L.verts, L.uvs, L.cols);
  }
}

// Asking for the size can itself change width and height, since a resizing label is laid out here
// first.
Vector2 Label::printedSize() {
  updateLayout();
  return {layout_->text.width, layout_->text.height};
}

int Label::finalFontSize() {
  updateLayout();
  return layout_->text.fontSize;
}

// The reference points into the label's own layout, and a later call that rebuilds it refills the
// same vector.
const std::vector<Vector3>& Label::vertices() {
  updateLayout();
  return layout_->verts;
}

const std::vector<Label::Glyph>& Label::glyphs() {
  updateLayout();
  return layout_->glyphs;
}

// Lays out source as given, without the case modifier, and yields two opposite corners per
// character, blanks included: indices[i] belongs to verts[2i] and verts[2i + 1].
void Label::printExactCharacterPositions(std::string_view source, std::vector<Vector3>& verts,
                                         std::vector<int>& indices) {
  updateLayout();
  // At the size the label printed with: a shrunk label's characters stand where it drew them.
  const text::LayoutSettings s = settingsOf(
      *this, face(), layout_->text.fontSize > 0 ? layout_->text.fontSize : fontSize,
      overflow == Overflow::ShrinkContent ? Overflow::ClampContent : overflow, layout_->key.width, layout_->key.height);
  const auto decoded = text::decodeUtf8(source);
  const text::TextLayout t = text::layoutText(std::u32string_view(decoded.data(), decoded.size()), s);
  // Relative to the top left corner, with the same vertical placement as the label's glyphs.
  const Rect r = localRect();
  // The distance from the rectangle's top down to the text: 0 for a top pivot, -12 for a middle
  // one with 24 units of room.
  const float dy = layout_->origin.y - r.yMax;
  verts.clear();
  indices.clear();
  for (const text::PlacedChar& c : t.chars) {
    verts.push_back({c.x, dy + c.baseline - t.metrics.descent, 0});
    verts.push_back({c.x + c.advance, dy + c.baseline + t.metrics.ascent, 0});
    indices.push_back(static_cast<int>(c.index));
  }
}

// --- FontLibrary ---

FontLibrary::~FontLibrary() = default;

FontLibrary* FontLibrary::of(const Engine& engine) {
  const auto& all = libraries();
  const auto it = all.find(&engine);
  return it == all.end() ? nullptr : it->second;
}

// A library that wakes later on the same engine takes the place of the earlier one.
void FontLibrary::awake() { libraries()[&engine()] = this; }

void FontLibrary::onDestroy() {
  auto& all = libraries();
  // Erases only its own entry, so destroying a replaced library leaves its successor registered.
  if (auto it = all.find(&engine()); it != all.end() && it->second == this) all.erase(it);
}

void FontLibrary::add(const std::string& name, std::shared_ptr<const text::Font> font) {
  for (auto& [n, f] : fonts_)
    if (n == name) {
      // Replacing in place keeps the order that fonts() reports. Labels that already hold the
      // former font keep it through their fontFace.
      f = std::move(font);
      return;
    }
  fonts_.emplace_back(name, std::move(font));
}

bool FontLibrary::addFile(const std::string& name, const std::string& path) {
  std::string error;
  auto font = text::loadFontFile(path, &error);
  if (!font) {
    // The error is part of the reported string, so one name failing for two different reasons is
    // logged twice. A font already stored under the name stays.
    reportMissing(name + " (" + error + ")");
    return false;
  }
  add(name, std::move(font));
  return true;
}

std::shared_ptr<const text::Font> FontLibrary::find(std::string_view name) const {
  // A name stored with a null font counts as not found and gives the default, which may itself be
  // null.
  for (const auto& [n, f] : fonts_)
    if (n == name && f) return f;
  return default_;
}

std::vector<std::shared_ptr<const text::Font>> FontLibrary::fonts() const {
  std::vector<std::shared_ptr<const text::Font>> out;
  for (const auto& [n, f] : fonts_) out.push_back(f);
  // The default comes last, and only if no name already lists that same font object.
  if (default_ && std::find(out.begin(), out.end(), default_) == out.end()) out.push_back(default_);
  return out;
}

// --- BitmapFont ---

std::shared_ptr<const text::Font> BitmapFont::face() {
  // Built on first use and then kept, so later edits to glyphs, kerning or metrics do not reach a
  // face already made.
  if (face_) return face_;
  std::vector<text::BitmapFont::Glyph> g;
  for (const GlyphInfo& i : glyphs)
    g.push_back({static_cast<char32_t>(i.id), i.x, i.y, i.width, i.height, i.offsetX, i.offsetY, i.advance});
  std::vector<text::BitmapFont::KerningPair> k;
  for (const auto& p : kerning) k.push_back({static_cast<char32_t>(p[0]), static_cast<char32_t>(p[1]), p[2]});
  face_ = std::make_shared<text::BitmapFont>(fontName, size, lineHeight, baseline, std::move(g), std::move(k));
  return face_;
}

}  // namespace platform::ui
