#pragma once
// The page flow and dialog service: a back stack of full-screen pages, forward and back moves
// with or without the splash curtain, and dialogs that pop in with a fade, a sound and a chain
// of overshooting scale steps.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

class WindowBase;

// A completion callback of the dialog loader; `owner` (when set) is the object it is bound to:
// once that object is destroyed the callback is skipped with a warning.
struct SceneCallBack {
  std::function<void()> fn;
  platform::Weak<platform::Object> owner;
  bool bound = false;
  SceneCallBack() = default;
  SceneCallBack(std::function<void()> f) : fn(std::move(f)) {}  // NOLINT: a static function
  SceneCallBack(std::function<void()> f, platform::Object* o) : fn(std::move(f)), owner(o), bound(true) {}
  explicit operator bool() const { return static_cast<bool>(fn); }
};

class SceneLoad : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SceneLoad";
  static SceneLoad* instance;

  using SceneCallBack = lifeshell::SceneCallBack;

  enum class FadeStatus : std::int32_t { Paused = 0, FadeIn = 1, FadeWaiting = 2, FadeOut = 3, Greenery = 4, GreeneryPause = 5 };
  enum class SplashType : std::int32_t { LoadNextLevelThenFadeOut = 0, FadeOutThenLoadNextLevel = 1 };

  static const std::vector<float> kDialogList;  // 0.6, 1.1, 0.95, 1.02, 1.0
  static const std::vector<float> kWindowList;  // 0.4, 1.05, 0.96, 1.02, 1.0
  static bool IsMainPage(std::string_view name);

  std::vector<platform::Weak<platform::SceneObject>> hisPageList;
  platform::Weak<platform::SceneObject> scene1;
  platform::Weak<platform::SceneObject> gameObj1;
  SceneCallBack sceneCall;
  std::vector<std::pair<std::uint64_t, std::function<void(const std::string&)>>> onSceneReActiveCall;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> trigger;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> triggerAtLoading;
  FadeStatus status = FadeStatus::Paused;
  float alpha = 0;
  float fadeSpeed = 0.5f;
  float waitTime = 0;
  float timeFadingInFinished = 0;
  bool waitForInput = false;
  SplashType splashType = SplashType::LoadNextLevelThenFadeOut;
  bool IsDealPlayer = false;

  static void Register(platform::ComponentRegistry& registry);

  // --- forward moves ---
  void Start(platform::SceneObject* scene, SceneCallBack scb);
  void Start(WindowBase* scene, SceneCallBack scb);
  void StartSplash(platform::SceneObject* scene, SceneCallBack scb);
  void StartSplash2(platform::SceneObject* scene, SceneCallBack scb);

  // --- back moves ---
  void OnBack(platform::SceneObject* scene);
  void OnBackMain(platform::SceneObject* scene);
  void OnBackNoSplash(platform::SceneObject* scene);
  void OnBackMainNoSplash(platform::SceneObject* scene);
  void OnBack2TopWindNoSplash(std::string_view windName);
  void OnBackPage();
  void OnBackPage2();
  void OnBackPage2(std::string_view windowName);
  void ShowWindow(platform::SceneObject* gobj);

  // --- dialogs ---
  platform::SceneObject* OpenUIElas(std::string_view ui, SceneCallBack scb, bool hasAnim);
  void OpenUIElas(platform::SceneObject* contentObj, SceneCallBack scb, bool hasAnim);
  void CloseUIElas(std::string_view ui, SceneCallBack callback = {});
  void OpenDlg(platform::SceneObject* gameobj, float sleep);
  void OpenDlg(platform::SceneObject* gameobj, std::vector<float> locationList, float time, float sleep);
  platform::Routine OpenDlgTime(platform::SceneObject* gameobj, std::vector<float> locationList, float dura,
                                float sleep, SceneCallBack scb);
  void PlayButtonAnima(platform::SceneObject* gameobj, std::vector<float> locationList, float dura, int buttonIndex,
                       SceneCallBack scb);
  void TweenAlpha(platform::SceneObject* gameobj, float duration);

  // --- callbacks and settings ---
  static void ResultCallBack(const SceneCallBack& callBack);
  std::uint64_t AddOnSceneReActiveCall(std::function<void(const std::string&)> call);
  void RemoveOnSceneReActiveCall(std::uint64_t id);
  std::uint64_t AddTrigger(std::function<void()> handler);
  void RemoveTrigger(std::uint64_t id);
  std::uint64_t AddTriggerAtLoading(std::function<void()> handler);
  void RemoveTriggerAtLoading(std::uint64_t id);
  void SetValue(int i);
  void setIsDealPlayer(bool isDealPlayer) { IsDealPlayer = isDealPlayer; }

  // The completion the splash curtain runs once it has covered the screen.
  void OnSplashClosed();

 protected:
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  void hidePage(platform::SceneObject* page, bool offScreen);
  void reActivated(const std::string& name);
  void walkBack(std::string_view stopAt, bool toMain);
  std::uint64_t nextHandlerId_ = 1;
};

}  // namespace lifeshell
