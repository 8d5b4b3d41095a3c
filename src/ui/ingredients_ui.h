#pragma once
// The ingredients window: a native window whose only operation is opening it.
#include "ui/windows_manager.h"

namespace lifeshell {

class IngredientsUI : public WindowBase {
 public:
  static constexpr const char* kTypeName = "IngredientsUI";
  static constexpr const char* kWindowName = "IngredientsUI";

  static platform::SceneObject* OpenWindow() { return WindowBase::OpenWindow(kWindowName, WindowType::MainType); }
  static void Register(platform::ComponentRegistry& registry);
};

}  // namespace lifeshell
