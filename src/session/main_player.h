#pragma once
// The player's session: the login's token and user id, the publisher SDK's login result, the
// account and profile records, the values kept for the scripts, and the login itself (game
// server lookup at the user center, then the game server login), the account logins after a
// WeChat, Facebook or Google authorisation, the reconnection, the first-task routing and the
// waiting and locking overlays. It reaches the other services through their instances.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/data_form.h"
#include "net/http_models.h"

namespace platform {
class Engine;
class SceneObject;
}  // namespace platform

namespace lifeshell {

class ServerManager;
class Texture2D;

using StringMap = std::map<std::string, std::string>;

// How far the login got: the lookup of the game server, then the game server's login.
enum class LoginStep : int {
  BeforeLookup = 0,   // nothing sent yet (the launch screen resets to it)
  LookupSent = 1,     // the user center was asked for the game server
  GameLoginSent = 2,  // the lookup was answered; the game server login is sent
  LoggedIn = 3,       // the game server accepted the login
};

// What the `flag` of an account login reply says (HttpWeixinLogin).
enum class AccountFlag : int {
  SignedIn = 1000,          // signed in with that account ("Commm_tip_20")
  Linked = 2000,            // the account is this role's ("Commm_tip_01")
  HasOtherRole = 1001,      // the account has a role of its own: offer to bind it ("Commm_tip_02")
  BoundToOtherRole = 2001,  // the account is bound to another role ("Commm_tip_09")
};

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
  LoginStep LoginProgress = LoginStep::BeforeLookup;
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

  // Reads the device's location switch (IsOpenLocalServer); the start-up code sets it. Unset:
  // off.
  std::function<bool()> locationSwitch;
  // The server addresses (the start-up code's); without them no login request is sent.
  ServerManager* servers = nullptr;
  // The engine of the run, given by the start-up; without it nothing is opened, timed or loaded.
  void setEngine(platform::Engine* engine) { engine_ = engine; }

  // Stores the SDK's login result (when given) and calls onSDKLoginOKCall.
  void OnSDKLoginOK(const std::optional<StringMap>& resultdata);

  // --- login ---
  // Step 1: asks the user center for the game server of `username`.
  void getUserGameServer(const std::string& username);
  // Step 2: logs in to the game server with the SDK's login result.
  void HttpLoginByOpenID(const StringMap& resultdata);
  void LoginedToServer(const std::optional<std::string>& token);
  // Resumes the login after a lost session; a value >= 0 becomes LoginProgress first.
  void ReConectGameServer(int reloginprogress);
  void NewLifeEnterGame();
  // Whether the developer entry (GameManager.IsGMEnter) is on. It logs in as any typed
  // account, so it counts only when the run mode is not Release.
  bool DeveloperEntry() const;

  // --- account operations after a WeChat, Facebook or Google authorisation ---
  void HttpWeixinLogin0(DataForm loginData);
  void HttpWeixinLogin(DataForm loginData);
  void HttpChangeWeixin(DataForm loginData);
  // The user source of LoginFrom (1 -> 2, 2 -> 4, 3 -> 6), 0 outside 1-3.
  int LoginUserSource() const;

  void HttpUserGet();

  // --- first task ---
  void GetTask();
  void ProcessTask(const std::string& json);
  void ProcessTask(const JsonMap& map);
  void TryOpenMainUI(const JsonMap& result);
  void DelayCloseLoginStart(int delayTime);

  // --- records ---
  void setTempUserprofile(const std::string& jsonstr);
  // roleId, roleName, level, balance, currency, power (empty without a profile).
  platform::json::OrderedMap<std::string, std::string> GetUserBase() const;
  // Always the empty text.
  std::string GetUserBasedatajson() const { return {}; }
  void RefreshFamily();
  void setLocalInfo(const std::string& info);
  // Whether the user has enabled location services.
  bool IsOpenLocalServer() const;

  // --- overlays ---
  platform::SceneObject* WaitingUI();
  platform::SceneObject* LockedUI();
  // Shows the waiting overlay unless the loading window is up (then hides it).
  void setWaitingUI(bool show);
  void showWaitUI(bool show);
  void LockUIInteract(bool show);

 private:
  platform::Engine* engine() const { return engine_; }
  platform::Engine* engine_ = nullptr;
  platform::SceneObject* overlay(const char* name);
  void onLookup(const std::string& username, const std::string& text);
  void onGameLogin(const std::string& text);
  void openLoading();
  void accountReply(int source, const std::string& text, const DataForm& form);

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
