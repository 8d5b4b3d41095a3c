#pragma once
// Components that window templates carry to animate themselves without script code: a
// multi-step mover, a multi-step scaler, a fader and a rotator on the tween library; the fold-out
// menu animation on the toolkit's tweens; and keyed timers that die with their object.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/tween/tween.h"

namespace platform {
class ComponentRegistry;
namespace tween {
class TweenManager;
}
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

// The tweens of the running scene; set by the start-up (null before and after it).
platform::tween::TweenManager* Tweens();
void SetTweens(platform::tween::TweenManager* tweens);

// One step of a mover or scaler.
struct EndData {
  platform::Vector3 EndV{1, 1, 1};
  float Duration = 1;
  bool EnabledLoop = false;
  int Loops = -1;
  platform::tween::LoopType LoopType = platform::tween::LoopType::Restart;
};

// The settings the four tween components share, and their Kill().
class TweenComponentBase : public platform::Component {
 public:
  bool EnabledLoop = false;
  int Loops = -1;
  platform::tween::LoopType LoopType = platform::tween::LoopType::Restart;
  bool PlayOnStart = false;
  bool PlayOnEnabled = false;

  virtual void Play() = 0;
  // Kills the tweens registered under this object, without completing them.
  virtual void Kill();

 protected:
  void start() override;
  void onEnable() override;
  // Gives `tween` this component's loops when EnabledLoop is set.
  void applyLoops(platform::tween::Tween& tween) const;
};

class DOMoveComponent : public TweenComponentBase {
 public:
  static constexpr const char* kTypeName = "DOMoveComponent";
  std::vector<EndData> EndDatas;
  bool IsLocal = true;
  bool IsEnabledResetPos = true;
  platform::Vector3 StartV;
  std::function<void(int)> onceCb;
  std::function<void()> allCb;

  void Play() override;
  void ResetPos();
  void RegisterCallback(std::function<void(int)> once, std::function<void()> all);
  void MoveToPos(int posIndex, float duration, std::function<void()> cb);

 protected:
  void awake() override;
  void onEnable() override;

 private:
  std::shared_ptr<platform::tween::Tweener> moveTo(const EndData& step, float duration);
};

class DOScaleComponent : public TweenComponentBase {
 public:
  static constexpr const char* kTypeName = "DOScaleComponent";
  platform::Vector3 StartV{1, 1, 1};
  std::vector<EndData> EndDatas;

  void Play() override;
  void Play(const std::vector<int>& indexs);
  void Play(const std::vector<EndData>& steps);
  void Scale(int scaleIndex, float duration);

 private:
  void playSteps(const std::vector<const EndData*>& steps);
};

class DOFadeComponent : public TweenComponentBase {
 public:
  static constexpr const char* kTypeName = "DOFadeComponent";
  float StartA = 0;
  float EndA = 1;
  float Duration = 1;
  platform::Weak<platform::ui::Image> image;
  platform::Weak<platform::ui::Text> text;

  void Play() override;
  // Kills the fades, then leaves the image and the text white and transparent.
  void Kill() override;

 protected:
  void awake() override;
};

class DORotateComponent : public TweenComponentBase {
 public:
  static constexpr const char* kTypeName = "DORotateComponent";
  platform::Vector3 StartV;
  platform::Vector3 EndV;
  float Duration = 1;
  bool IsLoacl = true;

  DORotateComponent() { EnabledLoop = true; }
  void Play() override;

 protected:
  // The rotator starts only before its first frame, and then whatever PlayOnEnabled says.
  void start() override {
    if (PlayOnStart) Play();
  }
  void onEnable() override {}
};

// The fold-out menu: `jzh` is the menu body, `jbg` its background, which grows and shrinks.
class PopAnim : public platform::Component {
 public:
  static constexpr const char* kTypeName = "PopAnim";
  platform::Weak<platform::SceneObject> jzh;
  platform::Weak<platform::SceneObject> jbg;
  bool isKai = false;

  void ClickJZ();
  void OpenJZ(platform::SceneObject* gameobj);
  void CloseJZ(platform::SceneObject* gameobj);
  void OpenDlgTime(platform::SceneObject* gameobj, std::vector<float> locationList, float dura, float sleep,
                   std::vector<float> posF);
  void PlayButtonAnima(platform::SceneObject* gameobj, std::vector<float> list, float dura, int buttonIndex);
  void PlayPos(platform::SceneObject* gameobj, std::vector<float> list, float dura, int buttonIndex);
  void ClickSign();
  void ClickTask();
  void ClickAchieve();

 private:
  platform::Routine openAfter(platform::Weak<platform::SceneObject> gameobj, std::vector<float> locationList,
                              float dura, float sleep, std::vector<float> posF);
};

// Keyed timers: delayed and repeated actions that stop with the object.
class OnEventNode : public platform::Component {
 public:
  static constexpr const char* kTypeName = "OnEventNode";
  using Action = std::function<void()>;
  using RepeatAction = std::function<void(int)>;

  static OnEventNode* AddOnEventNode(platform::SceneObject* go);
  void StartAction(const std::string& key, Action action, float delay);
  void StartRepeatAction(const std::string& key, float interval, int time, RepeatAction action, float delay);
  void StopAction(const std::string& key);
  void StopAllAction();
  // Stops every timer and closes the window named like this object.
  void OnClose();
  bool HasAction(const std::string& key) const { return mCoroutineList.count(key) != 0; }

 protected:
  void onDisable() override { StopAllAction(); }

 private:
  struct Timer {
    platform::RoutineHandle routine;
    std::uint64_t id = 0;
  };
  void startTimer(const std::string& key, float seconds, Action action);
  platform::Routine timer(float seconds, std::uint64_t id, Action action);
  std::map<std::string, Timer> mCoroutineList;
  std::uint64_t nextId_ = 1;
  std::uint64_t running_ = 0;  // the timer whose action runs now
};

void RegisterTweenComponents(platform::ComponentRegistry& registry);

}  // namespace lifeshell
