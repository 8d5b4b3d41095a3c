#pragma once
// Frame-by-frame sprite animations of characters and props, the bird that flies before an
// action runs, and the table of character action names.
#include <functional>
#include <string>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class SpriteAnimation;
}
}  // namespace platform

namespace lifeshell {

// Drives the toolkit's sprite-frame animator on the same object; nothing happens without one.
class MovieClip : public platform::Component {
 public:
  static constexpr const char* kTypeName = "MovieClip";
  std::string namePrefix;
  platform::Weak<platform::ui::SpriteAnimation> animObj;

  // `Snap` is accepted and not used.
  void play(bool Snap);
  // Loops only when `sleep` is 0; with `sleep` > 0 the clip repeats for ever with a one-second
  // pause between runs, whatever the value of `sleep`.
  void play(bool Snap, int framesPerSecond, float sleep);
  void play2(bool Snap, int framesPerSecond, bool loop, std::function<void()> callBack);
  void stop();
  void finish(platform::SceneObject* obj);
  void startFinish(float waitTime, platform::SceneObject* obj);

 protected:
  void awake() override;

 private:
  platform::ui::SpriteAnimation* begin(int framesPerSecond, bool loop);
  platform::Routine restartAfter(float waitTime, platform::Weak<platform::SceneObject> obj);
};

class AnimationManager : public platform::Component {
 public:
  static constexpr const char* kTypeName = "AnimationManager";
  static AnimationManager* instance;
  std::function<void()> onaction;

  // Flies `bird` from `start` to `end` (world positions, 1.5 s), then runs `action` 1 s later;
  // with the same start and end, runs it after 2 s without showing the bird.
  void PlayBirdFly(platform::SceneObject* bird, platform::SceneObject* start, platform::SceneObject* end,
                   std::function<void()> action);
  void StartAction();

 protected:
  void awake() override { instance = this; }
  void onDestroy() override {
    if (instance == this) instance = nullptr;
  }
};

struct AnimationTypeProperty {
  std::string key;
  std::string value;
};

// The character action names: `key` names the action, `value` the animation that plays it.
struct AnimationType {
  static const AnimationTypeProperty sit, room_tiao, floor_tiao, bed_tiao, swing, eat, hungrycry, hungry,
      famished, dohomework, staremap, sofareadbook, sewclothes, newspapertea, lookadvertisement, drinktea, sleep,
      cold;
  // Every field in table order, with its field name.
  struct Entry {
    const char* field;
    const AnimationTypeProperty* property;
  };
  static const Entry kAll[18];
};

void RegisterMovieClips(platform::ComponentRegistry& registry);

}  // namespace lifeshell
