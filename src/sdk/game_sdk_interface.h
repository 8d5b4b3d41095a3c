#pragma once
// The one interface through which the shell reaches the device and the platform SDKs: device
// identifiers, application metadata, the clipboard, the photo album, the package installer,
// launcher icons, and the publisher's account, payment and advertising SDK. Callers go through
// GameSDKInterface::instance() and never name an implementation.
//
// The phone's activity is the engine player's "current activity" (SetCurrentActivity, given by
// the start-up code; the simulated device here).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/call.h"

namespace platform {
class Application;
}

namespace lifeshell {

// The engine player's current activity; null when there is none.
platform::device::SimulatedDevice* CurrentActivity();
void SetCurrentActivity(platform::device::SimulatedDevice* activity);

class GameSDKInterface {
 public:
  struct Environment {
    // The implementation for runs without the phone's side (settings "device.bridge":
    // "default"); otherwise the Android one over the current activity.
    bool useDefault = false;
    // The engine's application facts (the default implementation's device id).
    platform::Application* application = nullptr;
    // Folders the shell owns: pictures to save and packages to install must lie inside them.
    std::vector<std::string> ownedFolders;
  };

  // Sets what the next instance() is made from and drops the current one (start-up, tests).
  static void Setup(Environment environment);
  static const Environment& environment();
  // Made on first use, then the same object for the rest of the run.
  static GameSDKInterface& instance();
  // Puts an implementation of the host's own in place of the current one (tests, tools).
  static void Use(std::unique_ptr<GameSDKInterface> implementation);

  using PurchaseCallback = std::function<void(const std::string& signData, const std::string& signature)>;

  virtual ~GameSDKInterface() = default;
  virtual void SDKCall(const std::string& method) = 0;
  virtual void SavePng(const std::string& path, const std::string& filename) = 0;
  virtual std::string GetUUid() = 0;
  virtual std::string ChangeIcon(const std::string& targetAlias, const std::vector<std::string>& otherAliases) = 0;
  virtual bool IsMobile() = 0;
  virtual void InitIcon(const std::string& activityPath) = 0;
  virtual void InitParam(const std::string& url, const std::string& objectname) = 0;
  virtual void InstallApk(const std::string& path) = 0;
  virtual void StartLocate(const std::string& content) = 0;
  virtual void OpenLocate() = 0;
  virtual void StartPayApp(int payType, const std::string& json) = 0;
  virtual std::string GetIMEI() = 0;
  virtual std::string GetMacAddress() = 0;
  virtual void InitPay(const std::string& payIds, PurchaseCallback callback) = 0;
  virtual void Pay(const std::string& payId) = 0;
  virtual void InitAD(const std::string& param) = 0;
  virtual void ShowRewardVideo(const std::string& tag) = 0;
  virtual std::string GetIdfa() = 0;
  virtual void Login() = 0;
  virtual void SwitchAccount() = 0;
  virtual void CreateRole(const std::string& info) = 0;
  virtual void EnterGame(const std::string& info) = 0;
  virtual void NoviceProcess(const std::string& info) = 0;
  virtual void LevelUp(const std::string& info) = 0;
  virtual void CallUserCenter(const std::string& info) = 0;
  virtual std::string readApplicationMeta(const std::string& name) = 0;
  virtual void Copy(const std::string& content) = 0;
  virtual void ShowCoreTip() = 0;
};

// The device id derived from an Android id: the two-accumulator hash over its UTF-16 code
// units, as a UUID of (h sign-extended, h << 32).
std::string UuidFromAndroidId(const std::string& androidId);
std::int32_t AndroidIdHash(const std::string& androidId);

}  // namespace lifeshell
