/*
 * Puts texts, sprites, textures and positions for the current language onto scene objects. One
 * component does this once at its start, taking texts and positions from the option table and
 * pictures from the asset manager. Another adds itself to a shared list of weak references, and a
 * single changeLanguage handler walks that list to refresh every live entry. Data that cannot be
 * found mostly leaves the template's look in place. The registration at the end makes these
 * components and the language window known to the engine.
 */
#include "i18n/localize.h"

#include <algorithm>
#include <charconv>

#include "core/config_loader.h"
#include "core/datas_manager.h"
#include "i18n/language_process.h"
#include "i18n/language_ui.h"
#include "platform/engine/engine.h"
#include "platform/ui/controls.h"
#include "platform/ui/widgets.h"
#include "sdk/notification_center.h"
#include "update/asset_manager.h"

namespace lifeshell {

namespace ui = platform::ui;

namespace {

constexpr platform::Color kWhite{1, 1, 1, 1};

// Accepts a string only when all of it is one int: "-40" gives -40, while "", "12px", " 12", "+5"
// and values out of int's range give nothing.
std::optional<int> parseInt(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The live components of MoreLanguage: one handler under its tag refreshes them all (the hub
// keeps one handler per tag and event).
std::vector<platform::Weak<MoreLanguage>>& liveMoreLanguage() {
  static std::vector<platform::Weak<MoreLanguage>> all;
  return all;
}

}  // namespace

// --- CUILocalize ---

void CUILocalize::start() {
  // The order matters when `key` is empty: RefreshSprite may fill it from the sprite's name, and
  // the texture and layout steps then use that key. The label step has already run by then and
  // leaves the text alone.
  RefreshLabel();
  RefreshSprite();
  RefreshTexture();
  RefreshLayout();
}

void CUILocalize::RefreshLabel() {
  auto* label = sceneObject().getComponent<ui::Label>();
  if (key.empty() || !label) return;
  // A missing or empty entry keeps the text the template gave the label.
  if (const RoomOptionItem* item = ConfigLoader::It().getOptionItem(key); item && !item->value.empty())
    label->text = item->value;
}

void CUILocalize::RefreshSprite() {
  auto* sprite = sceneObject().getComponent<ui::Sprite>();
  if (atlasName.empty() || !sprite || !AssetManager::Instance) return;
  const std::string lang = LanguageProcess::getLanguage();
  ui::Atlas* atlas = AssetManager::Instance->UIAtlasInstance(path + lang, atlasName + "_" + lang + "_atlas");
  // Without the atlas nothing changes, and an empty `key` stays empty too.
  if (!atlas) return;
  if (key.empty()) key = sprite->spriteName;
  sprite->atlas = platform::Weak<ui::Atlas>(atlas);
  sprite->spriteName = key;
  for (ui::Button* button : sceneObject().getComponents<ui::Button>()) {
    platform::SceneObject* target = button->tweenTarget.get();
    // A button that tweens another object keeps its sprites; one without a target counts as
    // belonging to this object.
    if (target && target != &sceneObject()) continue;
    button->normalSprite = button->pressedSprite = button->hoverSprite = key;
  }
}

void CUILocalize::RefreshTexture() {
  auto* widget = sceneObject().getComponent<ui::TextureWidget>();
  if (key.empty() || !widget || !AssetManager::Instance) return;
  // With the default path, English stored and key "title", this asks for "title" with ".png" in
  // "UISprites/multilingual/english".
  auto texture = AssetManager::Instance->LoadTexture(path + "/" + LanguageProcess::getLanguage(), key, ".png");
  if (!texture) return;
  widget->mainTexture = WidgetTexture(texture);
  if (auto* button = sceneObject().getComponent<ui::Button>()) button->defaultColor = kWhite;
}

// Moves the object to the "x,y" of the option entry. "120,-40" sets x to 120 and y to -40;
// "120,abc" sets x only; "120" alone does nothing. Parts after the second are ignored and z keeps
// its value.
void CUILocalize::RefreshLayout() {
  const RoomOptionItem* item = key.empty() ? nullptr : ConfigLoader::It().getOptionItem(key);
  if (!item || item->location.empty()) return;
  std::vector<std::string_view> parts;
  std::string_view rest = item->location;
  for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
    parts.push_back(rest.substr(0, comma));
  // The text after the last comma is always added, even when empty, so "5," counts as two parts
  // and leaves y unchanged.
  parts.push_back(rest);
  if (parts.size() < 2) return;
  platform::Vector3 at = sceneObject().localPosition();
  if (auto x = parseInt(parts[0])) at.x = static_cast<float>(*x);
  if (auto y = parseInt(parts[1])) at.y = static_cast<float>(*y);
  sceneObject().setLocalPosition(at);
}

// --- MoreLanguage ---

std::string MoreLanguage::GetLanguage() { return LanguageProcess::getLanguage(); }

void MoreLanguage::start() {
  auto& live = liveMoreLanguage();
  // Entries whose component is gone are dropped here, so the list does not grow with dead
  // references.
  std::erase_if(live, [](const platform::Weak<MoreLanguage>& w) { return !w.get(); });
  live.emplace_back(this);
  EventManager::Instance().AddEventHandler(
      SEventType::changeLanguage,
      [] {
        // The loop runs over a copy, so a refresh that starts or destroys another of these
        // components cannot invalidate it; destroyed ones come back null from the weak reference.
        const auto snapshot = liveMoreLanguage();
        for (const auto& w : snapshot)
          if (MoreLanguage* m = w.get()) m->Refresh();
      },
      kEventTag);
  Refresh();
}

void MoreLanguage::onDestroy() {
  auto& live = liveMoreLanguage();
  // `this` is matched explicitly, so the result does not depend on whether its weak reference
  // still resolves during destruction. The last component to leave also removes the shared
  // handler.
  std::erase_if(live, [this](const platform::Weak<MoreLanguage>& w) { return !w.get() || w.get() == this; });
  if (live.empty()) EventManager::Instance().RemoveEventHandlerByTag(kEventTag);
}

// Works in one of two modes. If either list has entries, the language's index picks from them and
// `key` is not used at all; otherwise the language data of `key` supplies the text and the
// picture's name.
void MoreLanguage::Refresh() {
  const std::string lang = GetLanguage();
  auto* widget = sceneObject().getComponent<ui::TextureWidget>();
  auto* label = sceneObject().getComponent<ui::Label>();
  auto* button = sceneObject().getComponent<ui::Button>();
  if (!Images.empty() || !Texts.empty()) {
    const auto found = languageIndex.find(lang);
    // A language without an index uses entry 0. An index past a list's end changes nothing:
    // "korean" is 2, so a label with two Texts keeps its text.
    const int index = found == languageIndex.end() ? 0 : found->second;
    if (widget && index >= 0 && index < static_cast<int>(Images.size())) {
      widget->mainTexture = Images[static_cast<std::size_t>(index)];
      if (button) button->defaultColor = button->disabledColor = kWhite;
    }
    if (label && index >= 0 && index < static_cast<int>(Texts.size())) label->text = Texts[static_cast<std::size_t>(index)];
    return;
  }
  // The object's own name becomes the key and is kept for later refreshes.
  if (key.empty()) key = sceneObject().name();
  const std::optional<std::string> value = DatasManager::Instance ? DatasManager::Instance->GetLanguageData(key) : std::nullopt;
  if (widget && AssetManager::Instance) {
    // The language data doubles as the picture's file name; without it the key itself is tried.
    if (auto texture = AssetManager::Instance->LoadTexture("UISprites/multilingual/" + lang, value.value_or(key), ".png")) {
      widget->mainTexture = WidgetTexture(texture);
      if (button) button->defaultColor = kWhite;
    }
  }
  // Without language data, a label beside a texture widget shows the key, and a label on its own
  // is emptied.
  if (label) label->text = value ? *value : widget ? key : std::string();
}

// --- AccountUILocalize ---

void AccountUILocalize::onEnable() { (void)LanguageProcess::isChinese(); }

void RegisterLocalizeComponents(platform::ComponentRegistry& registry) {
  registry.add<CUILocalize>(CUILocalize::kTypeName)
      .field("key", &CUILocalize::key)
      .field("path", &CUILocalize::path)
      .field("atlasName", &CUILocalize::atlasName);
  // `Images` and `languageIndex` are not registered as fields, unlike `key` and `Texts`.
  registry.add<MoreLanguage>(MoreLanguage::kTypeName)
      .field("key", &MoreLanguage::key)
      .field("Texts", &MoreLanguage::Texts);
  registry.add<AccountUILocalize>(AccountUILocalize::kTypeName);
  LanguageUI::Register(registry);
}

}  // namespace lifeshell
