#pragma once
// The first component of the start scene: creates the persistent services in their order,
// delivers HTTP replies on the main thread (one every third frame), loads the three controller
// scripts, and keeps the pause and focus flags.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/platform_call_back.h"
#include "platform/engine/object.h"
#include "platform/lua/ref.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

class GameManager : public platform::Component {
 public:
  static constexpr const char* kTypeName = "GameManager";
  static GameManager* Instance;

  // What the start-up code provides before the component is created: each service of the start
  // order as a step (a service whose subsystem is not part of the build is left out), and how
  // the controller scripts' texts are read.
  struct Startup {
    std::function<void(GameManager&, const std::string& serverUrl)> createHttpProcess;
    std::function<void(GameManager&)> createNetProcess;
    std::function<void(GameManager&)> createSoundProcess;
    std::function<std::string()> serverUrl;  // serverManager.getServerUrl()
    // (package label, asset name) -> the text asset's text; when unset, the asset manager's
    // LoadAsset of a text asset.
    std::function<std::optional<std::string>(const std::string& label, const std::string& asset)> loadText;
    // Developer aid: the key C clears the whole preference store. Off unless the debug
    // setting turns it on, since any typed C would erase the player's settings.
    bool clearPrefsOnKeyC = false;
    // Focus lost: the "CommonUI" window's "HideLoadSha" (the window manager provides it).
    std::function<void()> onFocusLost;
  };
  static Startup startup;

  using OnHttpRecivedDelegate = std::function<void(const PlatformCallBack& msg)>;

  bool isADForbidden = false;
  std::string openIdInput;
  std::string userCenterSeverIPInput;
  bool isUseInput = false;
  bool IsGMEnter = false;
  bool IsDeBugEnter = false;
  platform::lua::Ref animationController;
  platform::lua::Ref eventTipManager;
  platform::lua::Ref warehouseStore;
  bool isPause = false;
  bool isFocus = false;

  static void Register(platform::ComponentRegistry& registry);

  // Subscribers of delivered replies; OnHttpReceiveReady is the first (InitGame).
  int AddOnhttpRecived(OnHttpRecivedDelegate handler);
  void RemoveOnhttpRecived(int id);

  void StartGame();
  void InitConfigLoader();
  void InitGame();
  void OnHttpReceiveReady(const PlatformCallBack& msg);
  void InitPush() {}
  void OpenUrl(const std::string& url);
  void DestoryWin();
  void Reset();
  static std::string GetMd5(std::string_view content);

 protected:
  void awake() override;
  void onEnable() override;
  void update() override;
  void onDestroy() override;
  void onApplicationFocus(bool focused) override;
  void onApplicationPause(bool paused) override;

 private:
  std::vector<std::pair<int, OnHttpRecivedDelegate>> onhttpRecived_;
  int nextHandler_ = 1;
  bool configLoaded_ = false;
};

}  // namespace lifeshell
