#pragma once
// The base component for receivers of the publisher SDK's messages. Each message is a named
// message with one JSON text; the receiver of the same name reads the keys into the typed
// record and calls the virtual operation. Receivers of operations without a record ignore the
// text. Text fields take the JSON value's text (a number gives its digits); a missing key reads
// as empty text, false or 0. A text that is not a JSON object is logged and goes no further.
#include <string_view>

#include "platform/engine/object.h"
#include "sdk/tovix_sdk.h"

namespace tovixsdk {

class TovixSDKListener : public platform::Component {
 public:
  virtual void onInitSuccess() {}
  virtual void onInitFailure(const ErrorInfo&) {}
  virtual void onAdInitSuccess() {}
  virtual void onAdInitFailure(const ErrorInfo&) {}
  virtual void onLoginSuccess(const UserInfo&) {}
  virtual void onLoginFailure(const ErrorInfo&) {}
  virtual void onLogoutSuccess() {}
  virtual void onLogoutFailure(const ErrorInfo&) {}
  virtual void onExitGame() {}
  virtual void onContinueGame() {}
  virtual void onSubmitRoleInfoSuccess() {}
  virtual void onSubmitRoleInfoFailure(const ErrorInfo&) {}
  virtual void onPaySuccess(const PayCallBackInfo&) {}
  virtual void onPayFailure(const PayCallBackInfo&) {}
  virtual void onOpenUserCenterSuccess() {}
  virtual void onOpenUserCenterFailure(const ErrorInfo&) {}
  virtual void onCloseUserCenter() {}
  virtual void onRewardedAdStartPlay(const AdInfo&) {}
  virtual void onRewardedAdEndPlay(const AdInfo&) {}
  virtual void onRewardedAdPlayFailure(const AdInfo&) {}
  virtual void onRewardedAdClicked(const AdInfo&) {}
  virtual void onRewardedAdReward(const AdInfo&) {}
  virtual void onRewardedAdClosed(const AdInfo&) {}
  virtual void onInterstitialAdStardPlay(const AdInfo&) {}
  virtual void onInterstitialAdEndPlay(const AdInfo&) {}
  virtual void onInterstitialAdPlayFailure(const AdInfo&) {}
  virtual void onInterstitialAdShow(const AdInfo&) {}
  virtual void onInterstitialAdShowFailure(const AdInfo&) {}
  virtual void onInterstitialAdClicked(const AdInfo&) {}
  virtual void onInterstitialAdClosed(const AdInfo&) {}
  virtual void onGetRealNameStatusSuccess(const RealNameStatusInfo&) {}
  virtual void onGetRealNameStatusFailure(const ErrorInfo&) {}
  virtual void onUploadArchivesFileSuccess() {}
  virtual void onUploadArchivesFileFailure(const ErrorInfo&) {}
  virtual void onDownloadArchivesFileSuccess(const ArchivesInfo&) {}
  virtual void onDownloadArchivesFileFailure(const ErrorInfo&) {}
  virtual void onSubmitGameProgressPointSuccess() {}
  virtual void onSubmitGameProgressPointFailure(const ErrorInfo&) {}

  // The receiver of one message: true when `method` names one.
  bool receive(std::string_view method, std::string_view json);

 protected:
  bool onMessage(std::string_view method, std::string_view argument) override { return receive(method, argument); }
};

}  // namespace tovixsdk
