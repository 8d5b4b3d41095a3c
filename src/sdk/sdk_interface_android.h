#pragma once
// The phone's implementation of GameSDKInterface: the operating system through the current
// activity, and account, payment and ad operations through TovixSdkManager.
#include <optional>
#include <string>
#include <vector>

#include "sdk/game_sdk_interface.h"

namespace lifeshell {

class SDKInterfaceAndroid final : public GameSDKInterface {
 public:
  // Takes the current activity; without one, the operations that need it log an error and
  // answer empty.
  explicit SDKInterfaceAndroid(std::vector<std::string> ownedFolders = {});

  platform::device::SimulatedDevice* jo = nullptr;

  void SDKCall(const std::string& method) override;
  // The further forms: with arguments, and with a text result (nothing when the call failed).
  void SDKCall(const std::string& method, const std::vector<platform::device::Arg>& params);
  std::optional<std::string> SDKCallResult(const std::string& method,
                                           const std::vector<platform::device::Arg>& params = {});

  void SavePng(const std::string& path, const std::string& filename) override;
  std::string GetUUid() override;
  std::string ChangeIcon(const std::string& targetAlias, const std::vector<std::string>& otherAliases) override;
  bool IsMobile() override { return true; }
  void InitIcon(const std::string&) override {}
  void InitParam(const std::string&, const std::string&) override {}
  void InstallApk(const std::string& path) override;
  void StartLocate(const std::string& content) override;
  void OpenLocate() override {}
  void StartPayApp(int payType, const std::string& json) override;
  std::string GetIMEI() override { return {}; }
  std::string GetMacAddress() override { return {}; }
  void InitPay(const std::string&, PurchaseCallback) override {}
  void Pay(const std::string&) override {}
  void InitAD(const std::string&) override {}
  void ShowRewardVideo(const std::string& tag) override;
  std::string GetIdfa() override { return {}; }
  void Login() override;
  void SwitchAccount() override;
  void CreateRole(const std::string& info) override;
  void EnterGame(const std::string& info) override;
  void NoviceProcess(const std::string&) override {}
  void LevelUp(const std::string& info) override;
  void CallUserCenter(const std::string& info) override;
  std::string readApplicationMeta(const std::string& name) override;
  void Copy(const std::string& content) override;
  void ShowCoreTip() override;

 private:
  bool haveActivity(const char* operation) const;
  // The path as an absolute path inside one of the shell's folders; "" when it is outside.
  std::string ownedPath(const std::string& path) const;

  std::vector<std::string> ownedFolders_;
};

}  // namespace lifeshell
