#include "i18n/language_ui.h"

#include "core/config_loader.h"
#include "i18n/language_process.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/controls.h"

namespace lifeshell {

namespace ui = platform::ui;

namespace {

// Off and on again, so that its components read their texts anew.
void reactivate(platform::SceneObject* g) {
  if (!g) return;
  g->setActive(false);
  g->setActive(true);
}

}  // namespace

platform::SceneObject* LanguageUI::OpenWindow() { return WindowBase::OpenWindow(kWindowName, WindowType::MainType); }

void LanguageUI::start() {
  if (toggles.empty()) {
    // A window template without the list: the toggles below the window, in order.
    std::vector<platform::SceneObject*> stack{&sceneObject()};
    while (!stack.empty()) {
      platform::SceneObject* g = stack.back();
      stack.pop_back();
      for (ui::Toggle* t : g->getComponents<ui::Toggle>()) toggles.emplace_back(t);
      stack.insert(stack.end(), g->children().rbegin(), g->children().rend());
    }
  }
  LoadValue();
  // Bound after LoadValue, so that showing the current choice changes nothing.
  for (auto& weak : toggles)
    if (ui::Toggle* t = weak.get()) {
      platform::Weak<LanguageUI> self(this);
      platform::Weak<platform::SceneObject> obj(&t->sceneObject());
      t->onChange.add([self, obj] {
        if (LanguageUI* ui = self.get()) ui->OnChangeLanguage(obj.get());
      });
    }
}

void LanguageUI::LoadValue() {
  const std::string current = LanguageProcess::getLanguage();
  ui::Toggle* chosen = nullptr;
  for (auto& weak : toggles)
    if (ui::Toggle* t = weak.get()) {
      if (t->sceneObject().name() == current) chosen = t;
    }
  // A radio group keeps one option on, so the chosen one goes on first; the rest go off.
  if (chosen) chosen->setValue(true);
  for (auto& weak : toggles)
    if (ui::Toggle* t = weak.get(); t && t != chosen) t->setValue(false);
}

void LanguageUI::OnChangeLanguage(platform::SceneObject* obj) {
  ui::Toggle* toggle = obj ? obj->getComponent<ui::Toggle>() : nullptr;
  if (toggle && toggle->value()) {
    const std::string lang = obj->name();
    LanguageProcess::SaveConfig(lang);
    ConfigLoader::It().LoadConfig(lang);
    platform::log::Logf("language changed to {}", lang);
    for (const char* name : {"MainUI", "RoomUI"}) {
      platform::SceneObject* window = WindowsManager::Instance ? WindowsManager::Instance->GetWindowObj(name) : nullptr;
      if (window && window->activeInHierarchy()) {
        reactivate(window);
        break;
      }
    }
    if (platform::SceneObject* street = engine().find("WindowsRoot/Camera/windows/StreetUI");
        street && street->activeInHierarchy())
      reactivate(street);
  }
  reactivate(sceneObject().find("content/GroupObj/Title"));
  reactivate(sceneObject().find("content/DescLabel"));
}

void LanguageUI::Register(platform::ComponentRegistry& registry) {
  registry.add<LanguageUI>(kTypeName).field("toggles", [](platform::Component& c, const platform::Value& v) {
    // [object, ...]: the toggles, each on an object named after its language.
    if (v.kind() != platform::Value::Kind::List) return false;
    auto& self = static_cast<LanguageUI&>(c);
    self.toggles.clear();
    for (const platform::Value& item : v.items()) {
      platform::Weak<ui::Toggle> t;
      if (!platform::detail::fromValue(item, t, c.engine())) return false;
      self.toggles.push_back(t);
    }
    return true;
  });
}

}  // namespace lifeshell
