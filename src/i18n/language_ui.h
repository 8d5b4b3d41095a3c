#pragma once
// The settings window where the player picks a language: one toggle per language, named after it.
#include <vector>

#include "ui/windows_manager.h"

namespace platform::ui {
class Toggle;
}

namespace lifeshell {

class LanguageUI : public WindowBase {
 public:
  static constexpr const char* kTypeName = "LanguageUI";
  static constexpr const char* kWindowName = "LanguageUI";

  std::vector<platform::Weak<platform::ui::Toggle>> toggles;

  static platform::SceneObject* OpenWindow();
  // Every toggle off, then the current language's on.
  void LoadValue();
  // A toggle changed: when it is on, its language is stored, the text tables reloaded and the
  // open main windows refreshed (see the .cpp).
  void OnChangeLanguage(platform::SceneObject* obj);

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void start() override;
};

}  // namespace lifeshell
