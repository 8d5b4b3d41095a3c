#pragma once
// The client's receiver of the publisher SDK: the native bridge calls it for login, logout,
// role reports, payments, the user centre and rewarded ads, and it hands the SDK's answers to
// PayManager. Its scene object's name is the message target registered with the SDK, so the
// object keeps its name for the whole run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/tovix_sdk_listener.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

class TovixSdkManager final : public tovixsdk::TovixSDKListener {
 public:
  static constexpr const char* kTypeName = "TovixSdkManager";
  static TovixSdkManager* Instance;
  static void Register(platform::ComponentRegistry& registry);

  std::string rewardVideoTag;
  bool needDownload = false;
  bool isAdForbiddenPlatform = false;

  // --- called by the native bridge and scripts ---
  void init();
  void login();
  void logout();
  void exit();
  void openUserCenter();
  void closeRightAgeFloatView();
  // A role report: `info` read as a role record, missing fields defaulted.
  void submitRoleInfo(std::string_view info, std::string_view scene);
  // A payment from the game server's order reply.
  void pay(int payType, std::string_view json);
  void playRewardedAd(std::string_view tag, std::string_view placementId);
  void playInsterstitialAd();
  void uploadArchivesFile();
  void downloadArchivesFile();
  void setAccountChangeClose();
  void submitGameProgressPoint();

  // The role record submitRoleInfo sends (exposed for the bridge's callers and tests).
  static tovixsdk::RoleInfo RoleInfoFromJson(std::string_view info, std::string_view scene);
  // The order reply read as the flat key-value map the payment relies on; nothing (with the
  // reason in `why`) when a piece has no colon or one of the eight keys is missing.
  static std::optional<tovixsdk::PayInfo> PayInfoFromOrder(std::string_view json, std::string* why = nullptr);
  // The local time in ticks (100-nanosecond units since 0001-01-01) as decimal text.
  static std::string NowTicks();

  // --- listener ---
  void onInitFailure(const tovixsdk::ErrorInfo& e) override;
  void onAdInitSuccess() override { isAdForbiddenPlatform = false; }
  void onAdInitFailure(const tovixsdk::ErrorInfo&) override { isAdForbiddenPlatform = true; }
  void onLoginSuccess(const tovixsdk::UserInfo& user) override;
  void onLoginFailure(const tovixsdk::ErrorInfo& e) override;
  void onLogoutSuccess() override;
  void onLogoutFailure(const tovixsdk::ErrorInfo& e) override;
  void onExitGame() override;
  void onSubmitRoleInfoSuccess() override;
  void onSubmitRoleInfoFailure(const tovixsdk::ErrorInfo& e) override;
  void onPaySuccess(const tovixsdk::PayCallBackInfo& info) override;
  void onPayFailure(const tovixsdk::PayCallBackInfo& info) override;
  void onOpenUserCenterSuccess() override;
  void onOpenUserCenterFailure(const tovixsdk::ErrorInfo& e) override;
  void onRewardedAdStartPlay(const tovixsdk::AdInfo&) override;
  void onRewardedAdEndPlay(const tovixsdk::AdInfo&) override;
  void onRewardedAdPlayFailure(const tovixsdk::AdInfo& ad) override;
  void onRewardedAdClicked(const tovixsdk::AdInfo&) override;
  void onRewardedAdReward(const tovixsdk::AdInfo&) override;
  void onRewardedAdClosed(const tovixsdk::AdInfo&) override;
  void onInterstitialAdStardPlay(const tovixsdk::AdInfo&) override;
  void onInterstitialAdEndPlay(const tovixsdk::AdInfo&) override;
  void onInterstitialAdPlayFailure(const tovixsdk::AdInfo& ad) override;
  void onInterstitialAdShow(const tovixsdk::AdInfo&) override;
  void onInterstitialAdShowFailure(const tovixsdk::AdInfo& ad) override;
  void onInterstitialAdClicked(const tovixsdk::AdInfo&) override;
  void onInterstitialAdClosed(const tovixsdk::AdInfo&) override;
  void onGetRealNameStatusSuccess(const tovixsdk::RealNameStatusInfo& info) override;
  void onGetRealNameStatusFailure(const tovixsdk::ErrorInfo& e) override;
  void onUploadArchivesFileSuccess() override;
  void onUploadArchivesFileFailure(const tovixsdk::ErrorInfo& e) override;
  void onDownloadArchivesFileFailure(const tovixsdk::ErrorInfo& e) override;
  void onSubmitGameProgressPointSuccess() override;
  void onSubmitGameProgressPointFailure(const tovixsdk::ErrorInfo& e) override;

 protected:
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
};

// The sample receiver: one operation per SDK call with fixed sample values; its listener
// operations only log. The client does not use it.
class TovixGameDemo final : public tovixsdk::TovixSDKListener {
 public:
  static constexpr const char* kTypeName = "TovixGameDemo";
  static void Register(platform::ComponentRegistry& registry);

  bool needDownload = true;

  void Init();
  void Login();
  void Logout();
  void Exit();
  void SubmitRoleInfo();
  void Pay();
  void OpenUserCenter();
  void PlayRewardedAd();
  void PlayInterstitialAd();
  void UploadArchivesFile();
  void DownloadArchivesFile();
  void CloseRightAgeFloatView();
  void SetAccountChangeClose();
  void SubmitGameProgressPoint();

  void onInitFailure(const tovixsdk::ErrorInfo& e) override;
  void onLoginSuccess(const tovixsdk::UserInfo& user) override;
  void onLoginFailure(const tovixsdk::ErrorInfo& e) override;
  void onLogoutFailure(const tovixsdk::ErrorInfo& e) override;
  void onExitGame() override;
  void onSubmitRoleInfoSuccess() override;
  void onSubmitRoleInfoFailure(const tovixsdk::ErrorInfo& e) override;
  void onPaySuccess(const tovixsdk::PayCallBackInfo& info) override;
  void onPayFailure(const tovixsdk::PayCallBackInfo& info) override;
  void onOpenUserCenterSuccess() override;
  void onOpenUserCenterFailure(const tovixsdk::ErrorInfo& e) override;
  void onRewardedAdStartPlay(const tovixsdk::AdInfo&) override;
  void onRewardedAdEndPlay(const tovixsdk::AdInfo&) override;
  void onRewardedAdPlayFailure(const tovixsdk::AdInfo& ad) override;
  void onRewardedAdClicked(const tovixsdk::AdInfo&) override;
  void onRewardedAdReward(const tovixsdk::AdInfo&) override;
  void onRewardedAdClosed(const tovixsdk::AdInfo&) override;
  void onInterstitialAdStardPlay(const tovixsdk::AdInfo&) override;
  void onInterstitialAdEndPlay(const tovixsdk::AdInfo&) override;
  void onInterstitialAdPlayFailure(const tovixsdk::AdInfo& ad) override;
  void onInterstitialAdShow(const tovixsdk::AdInfo&) override;
  void onInterstitialAdShowFailure(const tovixsdk::AdInfo& ad) override;
  void onInterstitialAdClicked(const tovixsdk::AdInfo&) override;
  void onInterstitialAdClosed(const tovixsdk::AdInfo&) override;
  void onGetRealNameStatusSuccess(const tovixsdk::RealNameStatusInfo& info) override;
  void onGetRealNameStatusFailure(const tovixsdk::ErrorInfo& e) override;
  void onUploadArchivesFileSuccess() override;
  void onUploadArchivesFileFailure(const tovixsdk::ErrorInfo& e) override;
  void onDownloadArchivesFileFailure(const tovixsdk::ErrorInfo& e) override;
  void onSubmitGameProgressPointSuccess() override;
  void onSubmitGameProgressPointFailure(const tovixsdk::ErrorInfo& e) override;

 protected:
  void start() override;
  void update() override;
};

}  // namespace lifeshell
