/*
 * Runs the panel as a small state machine driven by the armature's "complete" event. A request
 * brings the panel to the origin and plays the closing clip; the end of that clip runs the
 * caller's action and schedules the opening clip, whose end sends the panel away again. CurAnim
 * tells which clip's end is awaited, and isActionExcute shuts out completions that arrive while
 * one is being handled.
 */
#include "sdk/splash_util.h"

#include "platform/animation/armature.h"
#include "platform/engine/engine.h"
#include "sound/sound_process.h"

namespace lifeshell {

using platform::Vector3;

SplashUtil* SplashUtil::instance = nullptr;

namespace {
const char* animName(SplashUtil::SplashAnim a) {
  switch (a) {
    case SplashUtil::SplashAnim::dakai: return "dakai";
    case SplashUtil::SplashAnim::guanbi: return "guanbi";
    case SplashUtil::SplashAnim::none: break;
  }
  return "none";
}
constexpr float kOutOfView = 2000;
}  // namespace

void SplashUtil::Register(platform::ComponentRegistry& registry) {
  registry.add<SplashUtil>(kTypeName).field("armature", &SplashUtil::armature).field("delayTime", &SplashUtil::delayTime);
}

void SplashUtil::awake() {
  instance = this;
  if (!armature.get()) armature = sceneObject().getComponent<platform::animation::Armature>();
  if (auto* arm = armature.get()) {
    // The listener holds a weak reference, so a completion that arrives after this component is
    // gone does nothing.
    platform::Weak<SplashUtil> self(this);
    arm->addEventListener("complete", [self](const platform::animation::ArmatureEvent&) {
      if (SplashUtil* s = self.get()) s->onComplete();
    });
  }
  sceneObject().setLocalPosition(sceneObject().localPosition() + Vector3(0, kOutOfView, 0));
  isInited = true;
}

void SplashUtil::start() {
  // With CurAnim still none, the end of this first clip moves nothing and just leaves
  // isActionExcute set.
  if (auto* arm = armature.get()) arm->play("dakai", 1);
}

void SplashUtil::onDestroy() {
  if (instance == this) instance = nullptr;
}

void SplashUtil::ShowSplashPanel(float delay, std::function<void()> func) {
  if (!instance) return;
  // Clearing the state lets a new request replace one still running; Init by itself returns early
  // unless CurAnim is none.
  instance->CurAnim = SplashAnim::none;
  instance->Init(delay, std::move(func));
}

void SplashUtil::Init(float delay, std::function<void()> func) {
  if (CurAnim != SplashAnim::none) return;
  CurAnim = SplashAnim::guanbi;
  delayTime = delay;
  sceneObject().setLocalPosition(Vector3::zero());
  sceneObject().setActive(true);
  OnclosedAct = std::move(func);
  // PlayAnim reads CurAnim when it fires, so an opening left waiting from an earlier run would
  // start the new closing clip at the wrong time.
  cancelInvoke("PlayAnim");
  invoke([this] { PlayAnim(); }, 0.1, "PlayAnim");
  isActionExcute = false;
}

void SplashUtil::PlayAnim() {
  if (!isInited) return;
  SoundProcess::PlaySound("Splash_Open", 1, "", false);
  if (auto* arm = armature.get()) arm->play(animName(CurAnim), 1);
}

void SplashUtil::onComplete() {
  if (isActionExcute) return;
  isActionExcute = true;
  switch (CurAnim) {
    case SplashAnim::guanbi: {
      // The action is taken out first, so the member is already empty while the action runs.
      auto act = std::move(OnclosedAct);
      OnclosedAct = nullptr;
      if (act) act();
      CurAnim = SplashAnim::dakai;
      invoke([this] { PlayAnim(); }, delayTime, "PlayAnim");
      isActionExcute = false;
      break;
    }
    case SplashAnim::dakai:
      sceneObject().setLocalPosition(sceneObject().localPosition() + Vector3(0, kOutOfView, 0));
      OnclosedAct = nullptr;
      CurAnim = SplashAnim::none;
      isActionExcute = false;
      break;
    case SplashAnim::none:
      break;  // stays set until the next Init
  }
}

}  // namespace lifeshell
