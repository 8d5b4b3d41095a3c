#pragma once
// The launch screen's controller: reads the local resource version, asks the gateway for the
// user center and the user center for updates, offers the application update, downloads
// changed packages, starts the Lua manager and the controller scripts, shows the announcement
// board and hands over to the login screen. Visible progress runs through a step queue: a
// step that animates the bar holds the queue until the bar reaches its target.
//
// The services of other subsystems it calls (analytics, device facts, dialogs, login window,
// tips box, quitting, texts) come in through its `Services`, handed to each instance by its
// creator (the start-up registers the type with them), so this file needs none of their headers.
// An unset service does nothing and gives nothing; nothing falls back to another subsystem.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data_form.h"
#include "platform/engine/object.h"

namespace platform {
namespace animation {
class Armature;
}
class ComponentRegistry;
class Routine;
namespace ui {
class ProgressBar;
class Label;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

class ServerManager;

namespace AssetBundles {
class AssetBundleClient;
}

class UpdateUI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "UpdateUI";
  static constexpr const char* kWindowPath = "WindowsRoot/Camera/windows/UpdateUI";
  static UpdateUI* instance;

  using LinkedDelegate = std::function<void()>;
  using HttpResult = std::function<void(bool success, const std::string& text)>;

  struct Services {
    // The server addresses (the game manager's); without them no request is sent.
    ServerManager* serverManager = nullptr;
    // POST through the HTTP service (HttpProcess::SendHttp, not a new-work request).
    std::function<void(const std::string& url, HttpResult cb, DataForm form)> sendHttp;
    std::function<void(const std::string& event)> sendAnalyticsEvent;  // SDK facade
    std::function<std::string()> deviceId;                             // native bridge's GetUUid
    std::function<std::string()> channel;                              // metadata "TOVIX_PLATFORM"
    std::function<std::string()> storedUserId;                         // preference "userId"
    // TipsBoxUI.ShowTips(title, content, left, right, leftBtnName, rightBtnName).
    std::function<void(const std::string& title, const std::string& content, LinkedDelegate left,
                       LinkedDelegate right, int leftBtnName, int rightBtnName)>
        showTips;
    std::function<void()> quit;
    // SceneLoad: opens the dialog "BillboradUI" (OpenUIElas) and calls `opened` when it is up;
    // closes it again.
    std::function<void(LinkedDelegate opened)> openBillboard;
    std::function<void()> closeBillboard;
    // LoginStartUI.OpenWindow, given isUpdateResources.
    std::function<void(bool isUpdateResources)> openLogin;
    // Text tables for the current language, the controller scripts (GameManager.StartGame).
    std::function<void()> loadConfig;
    std::function<void()> startGame;
    // Text by key (ConfigLoader.getText); the device model; the current language.
    std::function<std::optional<std::string>(const std::string& key)> getText;
    std::function<std::string()> deviceModel;
    std::function<std::string()> language;
  };
  UpdateUI();
  explicit UpdateUI(std::shared_ptr<const Services> services);
  // Before the component is created (its object inactive): the services it calls.
  void setServices(std::shared_ptr<const Services> services);
  const Services& services() const { return *services_; }

  // Window content (linked by the window template).
  platform::Weak<platform::ui::ProgressBar> LoadingNode;
  platform::Weak<platform::animation::Armature> AnimNode;
  platform::Weak<platform::ui::Label> progressText;
  platform::Weak<platform::SceneObject> UpdateFailed, UpdateFailedLabel1, UpdateFailedLabel2;
  platform::Weak<platform::SceneObject> UpdateFailedBtn, NewSelectPanel;
  platform::Weak<platform::ui::Label> RondomTip;

  bool isUpdateResources = false;
  std::deque<LinkedDelegate> eventList;
  bool hasEvent = false;
  static const std::vector<std::string> BangsModels;
  static const std::vector<std::string> prograssAnimName;
  float prograssTargetValue = 0;
  bool prograssIsAdd = true;
  int prograssAnimIndex = 0;
  std::string localcrc;
  bool isNeedUpdate = false;

  // Registers "UpdateUI"; every instance made from a template gets `services`.
  static void Register(platform::ComponentRegistry& registry, std::shared_ptr<const Services> services = {});

  void GetUpdateInfo();
  void ResetProgreess() { SetPrograssValue(0, false); }
  void SetPrograssValue(float value, bool anim);
  void AddEventItem(LinkedDelegate item);
  void CallNextEvent();
  // True when the application must be updated (see the launch sequence for the last number).
  static bool CheckUpdateApk(const std::vector<std::string>& localVersions,
                             const std::vector<std::string>& serverVersions);
  // Fades the launch screen out over 0.5 s, destroys it, then runs `callback` (at once when
  // there is no launch screen).
  static void TryClose(LinkedDelegate callback);
  void ShowTipsBox(const std::string& title, const std::string& message, LinkedDelegate ok, LinkedDelegate cancle,
                   int leftBtnName, int rightBtnName);
  void onBillboradClosed(const std::string& mainevent);
  void RefreshRondomTip();
  // Random tips are drawn from this generator (seeded from the clock when created).
  void seedTips(std::uint32_t seed);

  // The terminal failure states, for tests and scripts.
  bool failureShown() const { return failureShown_; }

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  AssetBundles::AssetBundleClient* client() const;
  std::string mainManifestPath() const;
  platform::Routine getUpdateInfoRoutine();
  void withLocalVersion(const std::string& version);
  void onRouting(bool success, const std::string& text);
  void sendUpdateCheck();
  void onUpdateCheck(bool success, const std::string& text);
  // The steps of onUpdateCheck: the announcements' request, the reply read and applied (false
  // when the check must fail), and what follows from the versions.
  void requestAnnouncements();
  struct CheckResult;
  bool applyUpdateReply(const std::string& text, CheckResult& out);
  void decideAfterCheck(const CheckResult& result);
  void finishAfterSplash(float bar);
  void ShowUpdateApk();
  void CheckNeedUpdate(const std::string& serverCrc);
  platform::Routine checkRoutine(std::string serverCrc);
  void ShowUpdateFailed(bool checkFailed);
  void UpdateFinish();
  void CheckBillborad();
  void startLogin();
  void prograssTick();
  platform::Routine fadeOut(LinkedDelegate callback);

  std::shared_ptr<const Services> services_;
  int mainEventId_ = 0;
  bool failureShown_ = false;
  bool loginStarted_ = false;
  std::uint32_t tipState_ = 0;
};

}  // namespace lifeshell
