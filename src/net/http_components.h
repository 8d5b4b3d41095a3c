#pragma once
// Small components of the HTTP side that object templates may carry.
#include <mutex>
#include <string>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class Label;
class Widget;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

// The HTTP service's collider hook: switches every box collider of a button that started a
// request (the toolkit's and the physics one), so that a second tap cannot send it again while
// the first is on its way.
void SwitchBoxColliders(platform::SceneObject& object, bool enabled);

// Holds the key prefix of the stored gold amounts and the lock that guards them; the first one
// created becomes `it`.
class GoldStore final : public platform::Component {
 public:
  static GoldStore* it;
  ~GoldStore() override;

  std::string _key = "goldNum_";
  std::mutex lockObject;

 protected:
  void awake() override;
  void onDestroy() override;
};

// The scrolling notice line: the text runs right to left at 100 units a second over its
// background and comes back in from the right once it has passed the background's width.
class GongGao final : public platform::Component {
 public:
  static constexpr float kSpeed = 100;

  platform::Weak<platform::ui::Widget> bg;
  platform::Weak<platform::ui::Label> content;

  void SetContent(const std::string& text);

 protected:
  void update() override;
};

// A marker component with no fields and no behaviour of its own.
class ZtTool final : public platform::Component {};

// Registers the types above by name, for templates and scripts.
void RegisterHttpComponents(platform::ComponentRegistry& registry);

}  // namespace lifeshell
