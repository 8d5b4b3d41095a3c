#pragma once
// The full-screen curtain played between scenes: it closes, runs the caller's action once the
// screen is covered, waits, opens again and moves out of view.
#include <cstdint>
#include <functional>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace animation {
class Armature;
}
}  // namespace platform

namespace lifeshell {

class SplashUtil : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SplashUtil";
  static SplashUtil* instance;

  enum class SplashAnim : std::int32_t { none = 0, dakai = 1, guanbi = 2 };

  platform::Weak<platform::animation::Armature> armature;
  SplashAnim CurAnim = SplashAnim::none;
  std::function<void()> OnclosedAct;
  bool isActionExcute = false;
  float delayTime = 1;
  bool isInited = false;

  static void Register(platform::ComponentRegistry& registry);
  static void ShowSplashPanel(float delay, std::function<void()> func);
  void Init(float delay, std::function<void()> func);
  void PlayAnim();

 protected:
  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  void onComplete();
};

}  // namespace lifeshell
