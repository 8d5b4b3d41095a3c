/*
 * Places emoji pictures over text in two independent ways. The label swaps codes for placeholders
 * in printedText, records their character positions, and after the geometry is filled starts a
 * routine that moves pooled sprites onto the placeholder quads one frame later. EmoMgr instead
 * parses a text into codes and character ranges, substitutes spacing, lays out the given label and
 * turns the ranges into coordinates. Its state is static and shared, so the lists describe only
 * the latest SetEmo call and must be read before the next one.
 */
#include "ui/emoji_label.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/text/utf8.h"

namespace lifeshell {

using platform::Vector3;
namespace ui = platform::ui;
namespace text = platform::text;

namespace {

// Turns a byte offset from find into a character position, since multi-byte characters make the
// two differ: after one two-byte letter, byte 2 is character 1. The offset must lie within s and
// on a character boundary.
int charIndex(const std::string& s, std::size_t bytePos) {
  return static_cast<int>(text::countUtf8(std::string_view(s).substr(0, bytePos)));
}

// Characters the label draws no glyph for: it emits no vertices for them.
bool drawsNothing(char32_t c) { return text::isBlank(c) || c == '\n'; }

}  // namespace

// --- UIEmojiLabel ---

void UIEmojiLabel::awake() {
  // An atlas assigned after awake needs its own loadEmojAtlas call, because printedText looks only
  // at pEmojData.
  if (emojAtlas.get()) loadEmojAtlas();
}

// Rebuilds the code table from scratch, so calling it again after an atlas change leaves no codes
// of the old one. Without an atlas the table ends up empty and printedText replaces nothing.
void UIEmojiLabel::loadEmojAtlas() {
  pEmojData.clear();
  const ui::Atlas* atlas = emojAtlas.get();
  if (!atlas) return;
  for (const auto& sprite : atlas->sprites) pEmojData.emplace_back("[#" + sprite.name + "]", sprite.name);
}

// Codes are replaced in atlas order, not text order, so a later replacement can shorten the text
// in front of placeholders already recorded. Those entries move by offset, which is negative. For
// "[#b][#a]" with a handled first, a is recorded at 4; replacing b at 0 adds 1 - 4 = -3 and moves
// a to 1.
void UIEmojiLabel::AddEmoj(int index, const std::string& key, int offset) {
  for (UIEmojiShowData& d : pEmojShowData)
    if (d.index > index) d.index += offset;
  pEmojShowData.push_back({index, key});
}

std::string UIEmojiLabel::printedText() {
  if (text.empty()) return text;
  curEmojText = text;
  if (!pEmojData.empty()) {
    pEmojShowData.clear();
    for (const auto& [code, sprite] : pEmojData) {
      const int codeLength = static_cast<int>(text::countUtf8(code));
      // Searching from the start again is enough, because each pass removes one code and the
      // placeholder contains none.
      for (std::size_t at = curEmojText.find(code); at != std::string::npos; at = curEmojText.find(code)) {
        curEmojText.replace(at, code.size(), kPlaceholder);
        AddEmoj(charIndex(curEmojText, at), code, 1 - codeLength);
      }
    }
  }
  curEmojText = applyModifier(curEmojText);
  return curEmojText;
}

void UIEmojiLabel::onFill(std::vector<Vector3>& verts, std::vector<platform::Vector2>& uvs,
                          std::vector<platform::Color>& cols) {
  if (curEmojText.empty()) return;
  // A refill before the pending routine has run would otherwise leave two routines placing the
  // same sprites, the older one with outdated vertices.
  if (cortoDrawEmoj) engine().stopRoutine(cortoDrawEmoj);
  cortoDrawEmoj = engine().startRoutine(DrawEmoj(verts, uvs, cols), this);
}

// The vectors are taken by value because the routine suspends before using them: the copies live
// in its own frame, while the references given to onFill need not outlast that call.
platform::Routine UIEmojiLabel::DrawEmoj(std::vector<Vector3> verts, std::vector<platform::Vector2>,
                                         std::vector<platform::Color>) {
  co_await platform::NextFrame{};
  cleanEmojs();
  const auto chars = text::decodeUtf8(curEmojText);
  // The sprite is a square one and a half times the font size, rounded down: 30 for size 20, 31
  // for size 21.
  const int side = static_cast<int>(std::floor(static_cast<float>(fontSize) * 1.5f));
  for (std::size_t k = 0; k < pEmojShowData.size(); ++k) {
    const UIEmojiShowData& entry = pEmojShowData[k];
    std::string spriteName;
    for (const auto& [code, name] : pEmojData)
      if (code == entry.key) spriteName = name;
    // Sprites are pooled by slot: entry k reuses sprite k if it still exists. A slot whose sprite
    // was destroyed is refilled in place, so the other slots keep their numbers.
    ui::Sprite* sprite = k < emojSprs.size() ? emojSprs[k].get() : nullptr;
    if (sprite) {
      sprite->spriteName = spriteName;
    } else {
      platform::SceneObject* child = engine().createObject("emoj", &sceneObject());
      sprite = child->addComponent<ui::Sprite>();
      sprite->atlas = emojAtlas;
      sprite->spriteName = spriteName;
      sprite->depth = depth + 1;
      sprite->pivot = ui::Pivot::Center;
      sprite->width = sprite->height = side;
      if (k < emojSprs.size()) emojSprs[k] = platform::Weak<ui::Sprite>(sprite);
      else emojSprs.emplace_back(sprite);
    }
    sprite->sceneObject().setActive(true);
    // The placeholder's glyph number: the characters before it that draw a glyph.
    std::size_t glyph = 0;
    // Blanks and line breaks have no vertices, so the character position overstates the glyph
    // number. For "hi " plus a placeholder the index is 3 but the glyph is 2, and its corners are
    // vertices 8 to 11.
    for (int i = 0; i < entry.index && i < static_cast<int>(chars.size()); ++i)
      if (!drawsNothing(chars[static_cast<std::size_t>(i)])) ++glyph;
    Vector3 sum;
    int found = 0;
    for (std::size_t v = 4 * glyph; v < 4 * glyph + 4 && v < verts.size(); ++v, ++found) sum = sum + verts[v];
    // The corner average is the glyph's centre, raised by half the font size before emojOffset is
    // added. If the vertices end before this glyph, the sprite keeps the position it had.
    if (found > 0) {
      const float n = static_cast<float>(found);
      const Vector3 at{sum.x / n, sum.y / n + static_cast<float>(fontSize) / 2, sum.z / n};
      sprite->sceneObject().setLocalPosition(at + emojOffset);
    }
  }
  // Clearing the handle tells the next onFill that no routine is pending.
  cortoDrawEmoj = {};
}

// Hides the sprites without destroying them, so DrawEmoj can switch on just the slots the current
// text needs.
void UIEmojiLabel::cleanEmojs() {
  for (auto& s : emojSprs)
    if (ui::Sprite* sprite = s.get()) sprite->sceneObject().setActive(false);
}

void UIEmojiLabel::onDestroy() {
  // The routine uses this label's members when it resumes, so it must not outlive the label.
  if (cortoDrawEmoj) engine().stopRoutine(cortoDrawEmoj);
  cortoDrawEmoj = {};
  cleanEmojs();
}

// --- EmoMgr ---

std::vector<std::string> EmoMgr::AtlasDic;
platform::Weak<ui::Label> EmoMgr::mLab;
std::string EmoMgr::mText;
std::string EmoMgr::mSpace;
std::vector<std::string> EmoMgr::emoList;
std::vector<Vector3> EmoMgr::posList;
std::vector<Vector3> EmoMgr::verts;
std::vector<int> EmoMgr::indices;

void EmoMgr::Reset() {
  AtlasDic.clear();
  mLab = {};
  mText.clear();
  mSpace.clear();
  emoList.clear();
  posList.clear();
  verts.clear();
  indices.clear();
}

// The lists are emptied first because the parser continues from the last posList entry; a leftover
// one would shift every new range. mSpace must also be set before parsing, which measures its
// length.
void EmoMgr::SetEmo(ui::Label* lab, const std::string& text, const std::string& space) {
  emoList.clear();
  posList.clear();
  verts.clear();
  indices.clear();
  mLab = platform::Weak<ui::Label>(lab);
  mText = text;
  mSpace = space;
  SetEmo(text);
  UpdateCharacterPosition();
}

// Records each code's range as it will be after substitution: x is the start, y the end. With a
// two-character space, "ab#01cd#02" gives 2 to 4, then searching "cd#02" finds 2 again and adds
// the previous end, giving 6 to 8. A "#" with fewer than two characters after it ends the parsing.
void EmoMgr::SetEmo(const std::string& source) {
  const float spaceLength = static_cast<float>(text::countUtf8(mSpace));
  std::u32string rest;
  {
    const auto chars = text::decodeUtf8(source);
    rest.assign(chars.begin(), chars.end());
  }
  for (;;) {
    const std::size_t hash = rest.find(U'#');
    if (rest.empty() || hash == std::u32string::npos || rest.size() - hash < 3) return;
    const std::string code = text::encodeUtf8(std::u32string_view(rest).substr(hash, 3));
    if (std::find(AtlasDic.begin(), AtlasDic.end(), code) == AtlasDic.end()) return;
    const float a = posList.empty() ? 0 : posList.back().y;
    const float s = static_cast<float>(hash);
    posList.push_back({s + a, s + a + spaceLength, 0});
    emoList.push_back(code);
    rest = rest.substr(hash + 3);
  }
}

void EmoMgr::UpdateCharacterPosition() {
  ui::Label* lab = mLab.get();
  for (const std::string& code : emoList)
    for (std::size_t at = mText.find(code); at != std::string::npos; at = mText.find(code, at + mSpace.size()))
      mText.replace(at, code.size(), mSpace);
  // Without a label the text is still substituted, but posList keeps character ranges instead of
  // coordinates.
  if (!lab) return;
  lab->text = mText;
  const platform::SceneObject* parent = lab->sceneObject().parent();
  const platform::SceneObject* grand = parent ? parent->parent() : nullptr;
  lab->alignment = lab->height < 35 && grand && grand->name() == "rightGo" ? ui::TextAlignment::Right
                                                                            : ui::TextAlignment::Left;
  // Text and alignment are set before the layout update, so the positions are measured for what
  // the label will show.
  lab->updateLayout();
  lab->printExactCharacterPositions(mText, verts, indices);
  const float w = static_cast<float>(lab->width), h = static_cast<float>(lab->height);
  Vector3 shift;
  // Shifts positions from a top-left origin to the label's pivot. A centred label of 100 by 40
  // gets -50 and 20.
  switch (lab->pivot) {
    case ui::Pivot::TopLeft: shift = {0, 0, 0}; break;
    case ui::Pivot::Top: shift = {-w / 2, 0, 0}; break;
    case ui::Pivot::TopRight: shift = {-w, 0, 0}; break;
    case ui::Pivot::Left: shift = {0, h / 2, 0}; break;
    case ui::Pivot::Center: shift = {-w / 2, h / 2, 0}; break;
    case ui::Pivot::Right: shift = {-w, h / 2, 0}; break;
    case ui::Pivot::BottomLeft: shift = {0, h, 0}; break;
    case ui::Pivot::Bottom: shift = {-w / 2, h, 0}; break;
    case ui::Pivot::BottomRight: shift = {-w, h, 0}; break;
  }
  for (Vector3& v : verts) v = v + shift;
  for (Vector3& entry : posList) {
    // Looks up the range start among the character indices and overwrites the range with a vertex.
    // Vertices come two per index entry, so entry 3 reads vertex 6. A start that is not listed
    // leaves the range as it was.
    const auto k = std::find(indices.begin(), indices.end(), static_cast<int>(entry.x));
    if (k != indices.end()) entry = verts[2 * static_cast<std::size_t>(k - indices.begin())];
  }
}

UIEmojiWrapper& UIEmojiWrapper::Instance() {
  // Built on the first call and shared by all later ones.
  static UIEmojiWrapper instance;
  return instance;
}

void UIEmojiLabel::Register(platform::ComponentRegistry& registry) {
  auto b = registry.add<UIEmojiLabel>(kTypeName);
  ui::labelFields(b)
      .field("emojAtlas", &UIEmojiLabel::emojAtlas)
      .field("emojOffset", &UIEmojiLabel::emojOffset)
      .field("emSpace", &UIEmojiLabel::emSpace)
      .field("emCount", &UIEmojiLabel::emCount);
}

}  // namespace lifeshell
