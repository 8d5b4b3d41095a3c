/*
 * Lets the shell run where no phone is present. An operation gives a fixed or empty answer, does
 * nothing, passes a simulated result to PayManager, or logs that it is not implemented. The logged
 * ones return normally, so a caller gets no sign of failure.
 */
#pragma once
// GameSDKInterface for runs without the phone's side: simulated or empty answers. Operations
// that only the phone can do fail with a not-implemented error (logged).
#include <string>
#include <vector>

#include "sdk/game_sdk_interface.h"

namespace lifeshell {

// Left open for derivation, so a variant can replace single operations and keep the other answers.
class SDKInterfaceDefault : public GameSDKInterface {
 public:
  // The pointer is borrowed: the application must outlive this object. Null is allowed and only
  // affects GetUUid.
  explicit SDKInterfaceDefault(platform::Application* application = nullptr) : application_(application) {}

  // The sample location OpenLocate delivers.
  static const char* const kSampleLocation;
  // The engine's system copy buffer.
  std::string systemCopyBuffer;

  void SDKCall(const std::string&) override {}
  void SavePng(const std::string&, const std::string&) override {}
  std::string GetUUid() override;
  // The same text the Android class returns, so callers can treat both alike.
  std::string ChangeIcon(const std::string&, const std::vector<std::string>&) override { return "success"; }
  bool IsMobile() override { return false; }
  void InitIcon(const std::string&) override { notImplemented("InitIcon"); }
  void InitParam(const std::string&, const std::string&) override { notImplemented("InitParam"); }
  void InstallApk(const std::string&) override { notImplemented("InstallApk"); }
  void StartLocate(const std::string&) override {}
  void OpenLocate() override;
  void StartPayApp(int, const std::string&) override { notImplemented("StartPayApp"); }
  std::string GetIMEI() override { return {}; }
  std::string GetMacAddress() override { return {}; }
  // The callback is dropped without being called, so nothing should wait for it.
  void InitPay(const std::string&, PurchaseCallback) override {}
  void Pay(const std::string&) override {}
  void InitAD(const std::string&) override {}
  void ShowRewardVideo(const std::string& tag) override;
  std::string GetIdfa() override { return {}; }
  void Login() override { notImplemented("Login"); }
  void SwitchAccount() override { notImplemented("SwitchAccount"); }
  void CreateRole(const std::string&) override {}
  void EnterGame(const std::string&) override {}
  void NoviceProcess(const std::string&) override {}
  void LevelUp(const std::string&) override {}
  void CallUserCenter(const std::string&) override {}
  std::string readApplicationMeta(const std::string&) override { return "OtherPalt"; }
  // Each copy replaces the previous text, and empty content clears it.
  void Copy(const std::string& content) override { systemCopyBuffer = content; }
  void ShowCoreTip() override {}

 private:
  // Only logs; despite the exception name in its message, nothing is thrown.
  static void notImplemented(const char* operation);
  platform::Application* application_;
};

}  // namespace lifeshell
