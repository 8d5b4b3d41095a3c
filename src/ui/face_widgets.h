#pragma once
// One-purpose components of the window templates: the face animation switch, the endless
// bobbing of a prop and nodes hidden while their object is off the screen's right edge.
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class Camera;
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

// Hides `nodes` while the object is beyond the right edge of the screen (or while isInvisible).
class ShowWithNodeIn : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ShowWithNodeIn";
  std::vector<platform::Weak<platform::SceneObject>> nodes;
  bool isInvisible = false;

  bool SetIsInvisible(bool b);

 protected:
  void start() override;
  void update() override;

 private:
  void apply();
  std::vector<platform::Weak<platform::Camera>> cameras_;
};

void RegisterFaceWidgets(platform::ComponentRegistry& registry);

}  // namespace lifeshell
