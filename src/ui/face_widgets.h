#pragma once
// One-purpose components of the window templates: the face animation switch and the endless
// bobbing of a prop.
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace animation {
class Animator;
}
namespace ui {
class Sprite;
}
}  // namespace platform

namespace lifeshell {

// Switches a face between its still sprites and its animator.
class FaceBase : public platform::Component {
 public:
  static constexpr const char* kTypeName = "FaceBase";
  std::vector<platform::Weak<platform::ui::Sprite>> spL;
  platform::Weak<platform::animation::Animator> an;
  bool isPlay = false;

  // Collects the sprites under the object, takes its animator and disables it.
  void Init();
  // Hides the sprites and lets the animator run.
  void Play();
  void Stop();
};

// Bobs up and down for ever: a relative move of (0, 0, 2) over 2 s and back, elastic.
class PuTong : public platform::Component {
 public:
  static constexpr const char* kTypeName = "PuTong";

 protected:
  void start() override;
};

void RegisterFaceWidgets(platform::ComponentRegistry& registry);

}  // namespace lifeshell
