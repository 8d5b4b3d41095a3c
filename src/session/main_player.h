#pragma once
// The player's session record: the login's token and user id, the publisher SDK's login
// result, the account and profile records, and the values kept for the scripts. The login
// operations themselves belong to the session and build on these fields.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net/http_models.h"

namespace lifeshell {

class Texture2D;

class MainPlayer {
 public:
  // The one session, made by Create (the application start calls it once).
  static MainPlayer* it;
  // Makes the instance when there is none; a second call changes nothing.
  static MainPlayer* Create();
  // Drops the instance (tests, and the end of the run).
  static void Destroy();

  std::optional<std::string> token;
  std::optional<std::string> userId;
  // The SDK's login result: "userId", "time", "vsign".
  std::optional<std::map<std::string, std::string>> sdkLoginResult;
  std::function<void()> onSDKLoginOKCall;
  std::string tempLoginUsername;
  // 0 before the lookup, 1 lookup sent, 2 game server login sent, 3 logged in.
  int LoginProgress = 0;
  std::optional<UserResult::User> user;
  std::optional<UserProfileResult::UserProfile> userProfile;
  // Head pictures already loaded, by address.
  std::map<std::string, std::shared_ptr<Texture2D>> headCache;
  std::string CurVersion;
  int payType = 1;
  std::optional<std::string> adUrl;
  std::optional<std::string> wsserver;
  bool IsGuideRunning = false;
  int otherTempEventCode = -1;
  int isFamilyRed = 0;
  int isFriendRed = 0;
  std::string wd;
  std::string jd;
  std::string city = "sea";

  // 1 WeChat, 2 Facebook, 3 Google.
  int LoginFrom() const { return mLoginFrom; }
  void setLoginFrom(int v) { mLoginFrom = v; }
  // 0 first login, 1 login, other values change of the bound account.
  int WeixinLogin() const { return mWeixinLogin; }
  void setWeixinLogin(int v) { mWeixinLogin = v; }
  int VideoNum() const { return mVideoNum; }
  void setVideoNum(int v) { mVideoNum = v; }
  int LookVideoLimit() const { return mLookVideoLimit; }
  void setLookVideoLimit(int v) { mLookVideoLimit = v; }
  bool isUILocked() const { return _isUILocked; }
  void setIsUILocked(bool v) { _isUILocked = v; }

  const std::string& localWd() const { return wd; }
  const std::string& localJd() const { return jd; }
  const std::string& localCity() const { return city; }

  // Stores the SDK's login result (when given) and calls onSDKLoginOKCall.
  void OnSDKLoginOK(const std::optional<std::map<std::string, std::string>>& resultdata);
  // Always the empty text.
  std::string GetUserBasedatajson() const { return {}; }

 private:
  int mLoginFrom = 0;
  int mWeixinLogin = 0;
  int mVideoNum = 0;
  int mLookVideoLimit = 0;
  bool _isUILocked = false;
};

// A location reply; no operation reads these.
struct PosData {
  std::string wd;
  std::string jd;
  std::string pos;
};
struct Pos {
  int error = 0;
  std::optional<PosData> data;
};

}  // namespace lifeshell
