#pragma once
// Two small windows of the launch: the application-update dialog offered to scripts, and the
// loading window shown while the player session reconnects. The window manager's open and
// close come in through `windows` (WindowsManager.OpenWindow / CloseWindow).
#include <functional>
#include <string>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

struct LaunchWindows {
  // Opens a window by name with a window type (2 = login type) and returns its object.
  std::function<platform::SceneObject*(const std::string& name, int type)> open;
  // Closes a window (destroyed when empty).
  std::function<void(platform::SceneObject& window)> close;
  // The player session's ReConectGameServer(step).
  std::function<void(int step)> reconnect;
  std::function<void()> quit;
  static LaunchWindows windows;
  static constexpr int kLoginType = 2;
};

class UpdateVersionUI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "UpdateVersionUI";
  static UpdateVersionUI* instance;

  platform::Weak<platform::SceneObject> gengxin, shaohou;
  std::function<void()> gengxinAction, continueAction;

  static UpdateVersionUI* OpenWindow();
  // Shows "button/next" when `isnext`; otherwise hides it and centres "button/gengxin".
  void Init(bool isnext);
  void MustUpdate(std::function<void()> action) { gengxinAction = std::move(action); }
  void ClickContinueEvent(std::function<void()> action) { continueAction = std::move(action); }
  void ClickGengxin();
  void ClickContinue();
  void ClickQueDing();
  void CloseThisWindow();

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void awake() override { instance = this; }
  void onDestroy() override {
    if (instance == this) instance = nullptr;
  }
};

class NNLoadUI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "NNLoadUI";
  static constexpr const char* kWindowName = "LoadUI";
  static NNLoadUI* instance;

  bool isConnected = false;
  bool isEnterGame = false;

  static NNLoadUI* OpenWindow();
  void LuaCallStart() { instance = this; }
  void LuaCallOnEnable() { ResLogin(); }
  // Resumes login where it stopped.
  void ResLogin();
  void CloseThisWindow();

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void onEnable() override;
  void onDestroy() override {
    if (instance == this) instance = nullptr;
  }
};

}  // namespace lifeshell
