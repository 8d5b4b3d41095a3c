#pragma once
// The splash screens at launch. SplashUI plays a logo and fades out, running the callbacks
// queued while it showed; Splash2UI opens the launch screen behind its two logos and the game
// notice and starts the launch sequence when the notice has faded; ShowSplash2UI puts a
// Splash2UI up from its template.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace platform {
namespace animation {
class Armature;
}
namespace audio {
class AudioSource;
}
class ComponentRegistry;
class Routine;
namespace ui {
class AlphaTween;
}
}  // namespace platform

namespace lifeshell {

class UpdateUI;

class SplashUI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SplashUI";
  using DestroyDelegate = std::function<void()>;

  static SplashUI* instance;
  platform::Weak<platform::animation::Armature> anim;
  std::vector<DestroyDelegate> destroyDelegates;

  // Queues `delegate` while a splash is showing; otherwise runs it at once.
  static void TryToRunEventAfterClose(DestroyDelegate delegate);
  // Hides and destroys the splash, then runs the queued callbacks in order.
  void CLose();

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  void fadeOut();
  bool closed_ = false;
};

class Splash2UI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "Splash2UI";
  // Opens a window through the window manager (WindowsManager.OpenWnd) and returns its object.
  static std::function<platform::SceneObject*(const std::string& name, int type)> openWnd;

  platform::Weak<platform::ui::AlphaTween> twaLogo1;
  platform::Weak<platform::ui::AlphaTween> twaGameNotice;
  platform::Weak<platform::SceneObject> goLogo2;
  platform::Weak<platform::animation::Armature> aniLogo2;
  platform::Weak<platform::audio::AudioSource> logo2audio;
  float audioDelaytime = 0.5f;
  platform::Weak<UpdateUI> uiUpdateUI;

  void OnLogo1Playend();
  void OnGameNoticePlayend();

 protected:
  void awake() override;
  void start() override;

 private:
  void OnLogo2Complete();
};

class ShowSplash2UI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ShowSplash2UI";
  static constexpr const char* kLabel = "UIGo/Splash2UI";
  static constexpr const char* kAsset = "UIGo/Splash2UI.prefab";

 protected:
  void start() override;

 private:
  platform::Routine showNextFrame();
};

void RegisterSplashComponents(platform::ComponentRegistry& registry);

}  // namespace lifeshell
