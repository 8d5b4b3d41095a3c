/*
 * Switches a button's colliders for the HTTP code and registers its small components by name.
 * GoldStore::it is claimed in awake by the first instance and released in onDestroy or the
 * destructor, whichever runs first. GongGao shifts its text on each update.
 */
#include "net/http_components.h"

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/physics/physics.h"
#include "platform/ui/controls.h"
#include "platform/ui/widgets.h"

namespace lifeshell {

void SwitchBoxColliders(platform::SceneObject& object, bool enabled) {
  for (platform::ui::BoxCollider* collider : object.getComponents<platform::ui::BoxCollider>()) collider->setEnabled(enabled);
  for (platform::physics::BoxCollider* collider : object.getComponents<platform::physics::BoxCollider>())
    collider->setEnabled(enabled);
}

GoldStore* GoldStore::it = nullptr;

GoldStore::~GoldStore() {
  if (it == this) it = nullptr;
}

void GoldStore::awake() {
  if (it == nullptr) it = this;
}

void GoldStore::onDestroy() {
  if (it == this) it = nullptr;
}

void GongGao::SetContent(const std::string& text) {
  if (auto* label = content.get()) label->text = text;
}

void GongGao::update() {
  auto* label = content.get();
  if (!label) return;
  platform::SceneObject& text = label->sceneObject();
  const platform::Vector3 at = text.localPosition();
  // A frame of 0.02 seconds moves the text 2 units to the left.
  float x = at.x - kSpeed * static_cast<float>(engine().deltaTime());
  const platform::ui::Widget* background = bg.get();
  // With a background 400 wide the jump comes at x = -400 and goes to the label's own width;
  // without a background the text just keeps moving left.
  if (background && x <= -static_cast<float>(background->width)) x = static_cast<float>(label->width);
  text.setLocalPosition({x, 0, at.z});
}

void RegisterHttpComponents(platform::ComponentRegistry& registry) {
  registry.add<GoldStore>("GoldStore");
  registry.add<GongGao>("GongGao").field("bg", &GongGao::bg).field("content", &GongGao::content);
  registry.add<ZtTool>("ZtTool");
}

}  // namespace lifeshell
