/*
 * Carries the session from the SDK's login result to the first window. getUserGameServer asks the
 * user center for the game server's address, a token and a uid; onLookup stores them and logs in
 * through HttpLoginByOpenID; onGameLogin announces the success. GetTask fetches the task from
 * which ProcessTask chooses the window to open. LoginProgress records the step reached, and
 * ReConectGameServer repeats the work from there. Reply handlers go through the static `it` and
 * test it, since a reply may arrive after Destroy().
 */
#include "session/main_player.h"

#include <fmt/core.h>

#include <array>

#include "core/config_loader.h"
#include "core/game_manager.h"
#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/preferences.h"
#include "core/script_call.h"
#include "core/server_manager.h"
#include "core/task_manager.h"
#include "core/text_format.h"
#include "net/http_msg_type.h"
#include "net/http_process.h"
#include "platform/engine/engine.h"
#include "platform/json/json.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "sdk/app_util.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/notification_center.h"
#include "sdk/pay_manager.h"
#include "sdk/sdk_manager.h"
#include "sdk/tovix_sdk_manager.h"
#include "session/login_start_ui.h"
#include "ui/windows_manager.h"
#include "update/asset_manager.h"
#include "update/update_ui.h"
#include "update/update_version_ui.h"

namespace lifeshell {

namespace log = platform::log;
using platform::SceneObject;

MainPlayer* MainPlayer::it = nullptr;

MainPlayer* MainPlayer::Create() {
  if (!it) it = new MainPlayer;
  return it;
}

void MainPlayer::Destroy() {
  delete it;
  it = nullptr;
}

namespace {

constexpr const char* kCamera = "WindowsRoot/Camera";
constexpr const char* kWindowsRoot = "WindowsRoot/Camera/windows";

std::string text(std::string_view key) { return ConfigLoader::It().getText(key).value_or(std::string()); }

// The configured name of an account kind ("accountTypeName" + user source).
std::string accountName(int source) { return text("accountTypeName" + std::to_string(source)); }

void setPref(const char* key, const std::string& value) {
  if (platform::Prefs* prefs = Preferences()) prefs->setString(key, value);
}

// Null when the window is not open or carries no script. The pointer leads into the window's own
// component, so it must not be kept beyond the window's life.
const platform::lua::Ref* windowScript(std::string_view name) {
  SceneObject* window = WindowsManager::Instance ? WindowsManager::Instance->GetWindowObj(name) : nullptr;
  auto* behaviour = window ? window->getComponent<LuaBehaviour>() : nullptr;
  return behaviour ? &behaviour->scriptEnv : nullptr;
}

// The window is looked up by name at each call, so it must be opened first. Otherwise nothing is
// called, a warning is logged and the result is false.
bool callWindow(std::string_view name, std::string_view function, std::initializer_list<ScriptArg> args = {}) {
  const platform::lua::Ref* env = windowScript(name);
  if (!env) {
    log::Warningf("no window {} for {}", name, function);
    return false;
  }
  return CallScript(*env, "window " + std::string(name), function, args);
}

// The path of an account kind (LoginFrom 1 WeChat, 2 Facebook, 3 Google); WeChat's otherwise.
std::string_view byAccountKind(int from, std::array<std::string_view, 3> paths) {
  // Kind 2 takes paths[1]; 0 or 4 falls back to paths[0]. The range test comes before the cast, so
  // no index outside the three entries is formed.
  return from >= 1 && from <= 3 ? paths[static_cast<std::size_t>(from - 1)] : paths[0];
}

void closeMainWindows() { WindowsManager::CleanWindowByType(WindowType::MainType); }

// A reply's `result` object as a map; empty when it is not an object.
JsonMap objectOf(const JsonValue& value) {
  if (!value.isObject()) return {};
  return Json::Deserialize<JsonMap>(value.json()).value_or(JsonMap());
}

std::string textOf(const JsonMap& map, const char* key) {
  const JsonValue* value = map.find(key);
  return value ? value->toText() : std::string();
}

// The login reply as it may be logged: the token's value left out, wherever it appears.
std::string withoutToken(const std::string& reply, const std::optional<std::string>& sessionToken) {
  std::string out = reply;
  std::optional<std::string> replyToken;
  // First pass: when the reply has the expected shape, result.token is emptied and the whole reply
  // is written out again. A reply that cannot be parsed stays as raw text for the second pass.
  if (auto map = Json::Deserialize<JsonMap>(reply)) {
    if (JsonValue* result = map->find("result"); result && result->isObject()) {
      JsonMap inner = objectOf(*result);
      if (JsonValue* token = inner.find("token")) {
        replyToken = token->toText();
        *token = JsonValue::Text("");
        *result = JsonValue::Parse(Json::Serializer(inner)).value_or(JsonValue());
        out = Json::Serializer(*map);
      }
    }
  }
  for (const auto& secret : {replyToken, sessionToken}) {
    // An empty token must be skipped: find("") matches at every position and erases nothing, so
    // the loop below would not end. For a real token the search resumes at the same position,
    // because the erase has moved the following text there.
    if (!secret || secret->empty()) continue;
    for (auto at = out.find(*secret); at != std::string::npos; at = out.find(*secret, at)) out.erase(at, secret->size());
  }
  return out;
}

void closeLoginNow() { WindowsManager::CloseWindow(LoginStartUI::kWindowName); }

// The tasks that go straight to the main screen.
bool isMainScreenTask(const std::string& code) {
  for (const char* task : {TaskCode::BuyGuideSnacks, TaskCode::IndoorRandomEvent, TaskCode::EatEvent,
                           TaskCode::RandomEvent, TaskCode::OtherEvent, TaskCode::Sleep, TaskCode::Cold,
                           TaskCode::ThirdRandomEvent})
    if (code == task) return true;
  return false;
}

// Without an asset manager `then` runs at once, before this function returns; otherwise it runs
// when the preload reports back. The loaded template is ignored, so `then` also runs if that is
// null. Callers must work with either timing.
void preload(const char* label, const char* asset, std::function<void()> then) {
  if (!AssetManager::Instance) {
    then();
    return;
  }
  AssetManager::Instance->PreloadAsset(label, asset, "SceneObject",
                                       [then = std::move(then)](std::shared_ptr<SceneObjectTemplate>) { then(); });
}

}  // namespace

// Needs the game manager's IsGMEnter flag and a known run mode other than Release. onGameLogin
// clears the flag after a successful login, which ends the developer entry for later calls.
bool MainPlayer::DeveloperEntry() const {
  return GameManager::Instance && GameManager::Instance->IsGMEnter && servers && servers->runMode != RunMode::Release;
}

// An absent result keeps the one from an earlier login, but the login screen is notified either
// way. The result is stored first, because the screen reads the user id from it.
void MainPlayer::OnSDKLoginOK(const std::optional<StringMap>& resultdata) {
  if (resultdata) sdkLoginResult = resultdata;
  if (onSDKLoginOKCall) onSDKLoginOKCall();
}

// --- step 1: the game server lookup ------------------------------------------------------------

void MainPlayer::getUserGameServer(const std::string& username) {
  // The step and the name are recorded before anything can fail, so ReConectGameServer can repeat
  // the lookup with the same name even if this attempt stops below.
  LoginProgress = LoginStep::LookupSent;
  tempLoginUsername = username;
  if (!HttpProcess::Instance || !servers) {
    log::Error("getUserGameServer: no HTTP service or server addresses");
    return;
  }
  DataForm form;
  form.AddField("username", username);
  form.AddField("channel", GameSDKInterface::instance().readApplicationMeta("TOVIX_GAMEID"));
  HttpProcess::Instance->SendHttp(
      servers->userCenterServer.GetUrl() + std::string(ShellHttpPath::CenterLogin),
      [username](bool, const std::string& reply) {
        if (it) it->onLookup(username, reply);
      },
      std::move(form));
}

void MainPlayer::onLookup(const std::string& username, const std::string& reply) {
  const auto envelope = BaseModelMap::Parse(reply);
  if (!envelope || !envelope->CheckCode()) return;
  const JsonMap result = objectOf(envelope->result);
  const std::string code = textOf(result, "code");
  // Compared as text, so a reply without a code gives "" and is treated as an error as well.
  // Nothing of the session has been changed up to here.
  if (code != "0") {
    Main::CallLuaMng("showpopui", "GetServerError!Code:" + code);
    return;
  }
  setPref("username", username);
  log::Log("=============================================Logined==OpenID===" + username);
  token = textOf(result, "token");
  userId = textOf(result, "uid");
  // Has to come before the login is sent below, since this reply is what tells the client which
  // game server to use.
  if (HttpProcess::Instance) HttpProcess::Instance->SetGameSeverUrl(textOf(result, "serverUrl"));
  // With an SDK result only the user id is replaced; its time and vsign stay as the SDK gave them.
  // Without one, as when a name was typed at the developer entry, a result is built from the
  // lookup: token "abc" gives the vsign "dev_abc". Reading *token is valid because it was assigned
  // just above.
  if (sdkLoginResult) {
    (*sdkLoginResult)["userId"] = username;
  } else {
    sdkLoginResult = StringMap{{"userId", username}, {"time", TovixSdkManager::NowTicks()}, {"vsign", "dev_" + *token}};
  }
  // Set before sending, so that a reconnect after a lost login repeats only the login and not the
  // lookup. That repeat uses the sdkLoginResult completed above.
  LoginProgress = LoginStep::GameLoginSent;
  HttpLoginByOpenID(*sdkLoginResult);
}

// --- step 2: the game server login ----------------------------------------------------------------

void MainPlayer::HttpLoginByOpenID(const StringMap& resultdata) {
  const auto value = [&resultdata](const char* key) {
    auto found = resultdata.find(key);
    return found == resultdata.end() ? std::string() : found->second;
  };
  const std::string path(HttpMsgType::auth_resloginUnique);
  log::Log("send:" + path);
  platform::Engine* e = engine();
  // "dev" remains for the developer entry, for a missing engine and for a platform other than the
  // two named below.
  std::string deviceType = "dev";
  if (!DeveloperEntry()) {
    const std::string platformName = e ? e->application().platform() : std::string();
    if (platformName == "Android") deviceType = "android";
    else if (platformName == "IPhonePlayer") deviceType = "ios";
  }
  GameSDKInterface& device = GameSDKInterface::instance();
  DataForm form;
  form.AddField("openid", value("userId"));
  form.AddField("uid", value("userId"));
  form.AddField("cUid", userId.value_or(""));
  form.AddField("cToken", token.value_or(""));
  form.AddField("time", value("time"));
  form.AddField("vsign", value("vsign"));
  form.AddField("deviceType", deviceType);
  form.AddField("deviceUniqueIdentifier", device.GetUUid());
  form.AddField("deviceModel", e ? e->application().deviceModel() : std::string());
  form.AddField("deviceName", e ? e->application().deviceName() : std::string());
  form.AddField("operatingSystem", e ? e->application().operatingSystem() : std::string());
  form.AddField("imei", device.GetIMEI());
  form.AddField("idfa", device.GetIdfa());
  form.AddField("mac", device.GetMacAddress());
  form.AddField("version", AppUtil::GetAppVersion());
  form.AddField("platform", AppUtil::GetPlatformNameToLower());
  form.AddField("channel", device.readApplicationMeta("TOVIX_PLATFORM"));
  HttpProcess::SendPost(
      path, std::move(form),
      [](const std::string& reply) {
        if (it) it->onGameLogin(reply);
      },
      false, nullptr, false);
}

void MainPlayer::onGameLogin(const std::string& reply) {
  // Sent for each reply, whether the login succeeded or not, so it marks the end of the attempt
  // and not a success.
  SdkManager::Send("EnterGameEnd");
  log::Log("auth_resloginUnique:" + withoutToken(reply, token));
  const auto login = Json::Deserialize<LoginResult>(reply);
  if (login && login->CheckCode()) {
    if (GameManager::Instance) GameManager::Instance->IsGMEnter = false;
    LoginProgress = LoginStep::LoggedIn;
    LoginedToServer(login->result.token);
    return;
  }
  // When the reply does not fit the login model, its plain envelope is tried, so that the message
  // can still show the server's code.
  const int code = login ? login->resultcode : BaseModelMap::Parse(reply).value_or(BaseModelMap(0)).resultcode;
  Main::CallLuaMng("showpopui", "auth_resloginUniqueError!Code:" + std::to_string(code));
}

// A missing or empty token is only logged; the loginOk notification and the product request go out
// all the same.
void MainPlayer::LoginedToServer(const std::optional<std::string>& loginToken) {
  if (!loginToken || loginToken->empty()) log::Error("token is null");
  EventManager::Instance().PostNotification(SEventType::loginOk);
  if (PayManager::instance) PayManager::instance->GetChargeProduct();
}

// --- reconnection -----------------------------------------------------------------------------------

void MainPlayer::ReConectGameServer(int reloginprogress) {
  // A negative argument keeps the recorded step; zero or more overrides it. The cast does not
  // check the number, so an unknown one ends in the default branch below.
  if (reloginprogress >= 0) LoginProgress = static_cast<LoginStep>(reloginprogress);
  // Cleared before the switch, so the requests sent from the branches no longer find the server
  // marked as closed.
  if (HttpProcess::Instance) HttpProcess::Instance->isServerClosed = false;
  switch (LoginProgress) {
    // Nothing has been sent yet, so the launch screen's update check is started over. If that
    // screen is gone, this branch does nothing.
    case LoginStep::BeforeLookup: {
      platform::Engine* e = engine();
      SceneObject* launch = e ? e->find(UpdateUI::kWindowPath) : nullptr;
      if (auto* ui = launch ? launch->getComponent<UpdateUI>() : nullptr) {
        ui->ResetProgreess();
        ui->GetUpdateInfo();
      }
      break;
    }
    case LoginStep::LookupSent:
      closeMainWindows();
      getUserGameServer(tempLoginUsername);
      break;
    case LoginStep::GameLoginSent:
      if (sdkLoginResult) HttpLoginByOpenID(*sdkLoginResult);
      else log::Error("ReConectGameServer: no SDK login result to log in with");
      break;
    // The login is not repeated directly: the login screen opens again, and its start() runs the
    // SDK login, so the player goes through the whole path once more.
    case LoginStep::LoggedIn:
      closeMainWindows();
      LoginStartUI::OpenWindow();
      break;
    default:
      log::Errorf("ReConectGameServer: unknown login progress {}", static_cast<int>(LoginProgress));
      break;
  }
}

void MainPlayer::NewLifeEnterGame() {
  EventManager::Instance().PostNotification(SEventType::None);
  ReConectGameServer(1);
}

// --- account operations -----------------------------------------------------------------------------

int MainPlayer::LoginUserSource() const {
  switch (LoginFrom()) {
    case 1: return static_cast<int>(UserSource::Weixin);
    case 2: return static_cast<int>(UserSource::FaceBook);
    case 3: return static_cast<int>(UserSource::Google);
    default: return 0;
  }
}

void MainPlayer::openLoading() {
  closeMainWindows();
  NNLoadUI::OpenWindow();
}

void MainPlayer::HttpWeixinLogin0(DataForm loginData) {
  const std::string_view path =
      byAccountKind(LoginFrom(), {HttpMsgType::weixinLogin, ShellHttpPath::HomeFaceBookLogin, ShellHttpPath::HomeGoogleLogin});
  // Taken when the request is sent, so the dialog names the account kind that was used even if
  // LoginFrom() has changed by the time the reply comes.
  const int source = LoginUserSource();
  HttpProcess::Post(path, std::move(loginData), [source](const std::string& reply) {
    if (!it) return;
    // Hidden before the reply is examined, so that a reply that is unreadable or refused does not
    // leave the waiting overlay on the screen.
    it->showWaitUI(false);
    const auto envelope = BaseModelMap::Parse(reply);
    if (!envelope) return;
    if (!envelope->CheckCode()) {
      // Three refusals have their own text; for another message `tip` stays null and no dialog
      // appears.
      const char* tip = envelope->message == ErrorCode::AccountNotExist    ? "Commm_tip_06"
                        : envelope->message == ErrorCode::PwdWrong         ? "Commm_tip_07"
                        : envelope->message == ErrorCode::AccountForbidden ? "Commm_tip_08"
                                                                             : nullptr;
      if (tip) callWindow("CommonUI", "ShowNotifyDialog", {text("Commm_tip_title"), text(tip)});
      return;
    }
    const JsonMap result = objectOf(envelope->result);
    setPref("token", textOf(result, "token"));
    // The token is already stored at this point. A missing or false flag goes straight to the
    // loading window; a true one asks first and loads from the dialog's callback.
    const JsonValue* flag = result.find("flag");
    if (!flag || !flag->asBoolean().value_or(false)) {
      it->openLoading();
      return;
    }
    const std::function<void()> then = [] {
      if (it) it->openLoading();
    };
    callWindow("CommonUI", "ShowWeixinLoginDialog", {FormatText(text("Commm_tip_20"), {accountName(source)}), &then});
  });
}

void MainPlayer::HttpWeixinLogin(DataForm loginData) {
  const std::string_view path =
      byAccountKind(LoginFrom(), {HttpMsgType::auth_login, ShellHttpPath::FaceBookLogin, ShellHttpPath::GoogleLogin});
  const int source = LoginUserSource();
  // Copied before loginData is moved into the request: accountReply may need the same fields again
  // to bind the account.
  DataForm form = loginData;
  HttpProcess::Post(path, std::move(loginData), [source, form](const std::string& reply) {
    if (it) it->accountReply(source, reply, form);
  });
}

void MainPlayer::accountReply(int source, const std::string& reply, const DataForm& form) {
  const auto answer = Json::Deserialize<UserResult>(reply);
  if (!answer || !answer->CheckCode()) return;
  const UserResult::User& account = answer->result;
  const std::string name = accountName(source);
  // Creates the user record if there is none, but touches the photo only when a profile has been
  // loaded. The kind is a parameter because the branches below record different ones.
  const auto takeAccount = [this, &account](int userSource) {
    if (!user) user = UserResult::User{};
    user->userName = account.userName;
    user->userSource = userSource;
    if (userProfile) userProfile->photoLink = account.photoLink;
  };
  switch (static_cast<AccountFlag>(account.flag)) {
    case AccountFlag::SignedIn:
      callWindow("CommonUI", "ShowWeixinLoginDialog", {FormatText(text("Commm_tip_20"), {name}), nullptr});
      takeAccount(static_cast<int>(UserSource::Weixin));
      break;
    case AccountFlag::Linked:
      callWindow("CommonUI", "ShowNotifyDialog", {nullptr, FormatText(text("Commm_tip_01"), {name})});
      takeAccount(source);
      break;
    case AccountFlag::HasOtherRole: {
      // Runs only if the player confirms. It sends the original login fields again with
      // "userSource" added; on success the reply's result is the new token, which is stored before
      // the loading window opens. It captures copies, because the reply and the form are gone by
      // then.
      const std::function<void()> bind = [source, form] {
        DataForm fields = form;
        fields.AddField("userSource", source);
        HttpProcess::Post(HttpMsgType::bingUser, std::move(fields), [](const std::string& bound) {
          const auto envelope = BaseModelMap::Parse(bound);
          if (!it || !envelope || !envelope->CheckCode()) return;
          setPref("token", envelope->result.toText());
          it->openLoading();
        });
      };
      callWindow("CommonUI", "ShowSelectDialog", {FormatText(text("Commm_tip_02"), {name}), &bind});
      break;
    }
    case AccountFlag::BoundToOtherRole:
      callWindow("CommonUI", "ShowNotifyDialog", {nullptr, FormatText(text("Commm_tip_09"), {name, name})});
      break;
    default:
      break;
  }
}

void MainPlayer::HttpChangeWeixin(DataForm loginData) {
  const int named = LoginUserSource();
  loginData.AddField("userSource", named);
  HttpProcess::Post(HttpMsgType::changeWeixin, std::move(loginData), [named](const std::string& reply) {
    const auto envelope = BaseModelMap::Parse(reply);
    if (!it || !envelope || !envelope->CheckCode()) return;
    const std::string newToken = envelope->result.toText();
    // A non-empty result is the token of the changed account, and the client reloads with it. An
    // empty one is still an accepted reply, but leads to a notice and keeps the stored token.
    if (!newToken.empty()) {
      setPref("token", newToken);
      it->openLoading();
      return;
    }
    const std::string name = accountName(named);
    callWindow("CommonUI", "ShowNotifyDialog", {nullptr, FormatText(text("Commm_tip_34"), {name, name})});
  });
}

void MainPlayer::HttpUserGet() {
  HttpProcess::Post(HttpMsgType::GetUser, [](const std::string& reply) {
    const auto answer = Json::Deserialize<UserResult>(reply);
    // Replaces the whole record; a reply that cannot be read or was refused leaves the former one
    // in place.
    if (it && answer && answer->CheckCode()) it->user = answer->result;
  });
}

// --- first task -----------------------------------------------------------------------------------

void MainPlayer::GetTask() {
  HttpProcess::Post(HttpMsgType::GetTask, [](const std::string& reply) {
    const auto answer = Json::Deserialize<DataResult>(reply);
    if (it && answer && answer->CheckCode()) it->ProcessTask(answer->result);
    // The script side gets the raw reply in each case, also when it was refused or unreadable, and
    // after the native handling has run.
    Main::CallLuaMng("OnGetTask", reply);
  });
}

void MainPlayer::ProcessTask(const std::string& json) {
  const auto map = Json::Deserialize<JsonMap>(json);
  if (!map) {
    log::Error("ProcessTask: the task is not a JSON object");
    return;
  }
  ProcessTask(*map);
}

void MainPlayer::ProcessTask(const JsonMap& map) {
  if (NNLoadUI::instance) {
    // The static pointer is emptied before the window closes, so code that runs during the close
    // no longer finds a loading window there.
    NNLoadUI* loading = std::exchange(NNLoadUI::instance, nullptr);
    loading->CloseThisWindow();
  }
  const std::string code = textOf(map, "taskCode");
  if (code == TaskCode::LingDan) {
    IsGuideRunning = true;
    WindowsManager::OpenWindow("BeginUI", WindowType::LoginType);
    closeLoginNow();
  } else if (code == TaskCode::GiveName) {
    IsGuideRunning = true;
    // The login screen stays up while MainUI loads and closes just before it opens. OpenWithMask
    // must follow OpenWindow, since callWindow needs the window to exist.
    preload("UIGo/MainUI", "UIGo/MainUI.prefab", [] {
      closeLoginNow();
      WindowsManager::OpenWindow("MainUI", WindowType::MainType);
      callWindow("MainUI", "OpenWithMask");
      if (Main::Instance)
        CallScript(Main::Instance->luaMng, "the Lua manager", "OpenPanelwithJsonParam",
                   {"GiveNameUI", 0, R"({"updateType":"3"})"});
    });
  } else if (code == TaskCode::GiveSelfName) {
    IsGuideRunning = true;
    preload("UIGo/MainUI", "UIGo/MainUI.prefab", [] {
      closeLoginNow();
      WindowsManager::OpenWindow("MainUI", WindowType::MainType);
      callWindow("MainUI", "OpenWithMask");
      // Nested so that the guide's assets are requested only once MainUI is open, and the guide
      // panel opens on top of it.
      preload("UIGo/GuideUI", "UIGo/GuideUI.prefab", [] {
        if (Main::Instance) Main::Instance->OpenPanel("GuideUI", 0);
      });
    });
  } else if (isMainScreenTask(code)) {
    // Set before TryOpenMainUI, which reads it to decide whether the warehouse store is refreshed.
    IsGuideRunning = false;
    TryOpenMainUI(map);
  } else {
    // An unknown code opens nothing: the loading window has been closed above, and the login
    // screen stays if it is open.
    log::Error("不存在的 TaskCode， TaskCode = " + code);
  }
}

void MainPlayer::TryOpenMainUI(const JsonMap& result) {
  const std::string json = Json::Serializer(result);
  // With MainUI already there, no preload or store refresh is needed: the login screen closes at
  // once and the window is shown again with the new task.
  if (WindowsManager::Instance && WindowsManager::Instance->GetWindowObj("MainUI")) {
    DelayCloseLoginStart(0);
    WindowsManager::OpenWindow("MainUI", WindowType::MainType);
    callWindow("MainUI", "ShowAnimation", {json});
    return;
  }
  // The task travels as JSON text captured by value, because `result` belongs to the caller and
  // may be gone when the preload finishes.
  preload("UIGo/MainUI", "UIGo/MainUI.prefab", [json] {
    if (!it) return;
    closeLoginNow();
    if (!it->IsGuideRunning && GameManager::Instance)
      CallScript(GameManager::Instance->warehouseStore, "the warehouse store", "RefreshStore");
    WindowsManager::OpenWindow("MainUI", WindowType::MainType);
    callWindow("MainUI", "ShowAnimation", {json});
  });
}

void MainPlayer::DelayCloseLoginStart(int delayTime) {
  // Zero closes before this call returns. Without a window manager there is nothing to run the
  // delay, so the close is immediate then too.
  if (delayTime == 0 || !WindowsManager::Instance) {
    closeLoginNow();
    return;
  }
  WindowsManager::Instance->CoroutineDelayCall(delayTime, closeLoginNow);
}

// --- records --------------------------------------------------------------------------------------

void MainPlayer::setTempUserprofile(const std::string& jsonstr) {
  auto reply = Json::Deserialize<UserProfileResult>(jsonstr);
  if (!reply || !reply->CheckCode()) return;
  UserProfileResult::UserProfile profile = std::move(reply->result);
  // The medals are carried over from the current profile, and those in the reply are dropped. A
  // first profile starts with an empty map. This must happen before userProfile is overwritten
  // below.
  profile.medalInfoVoMap = userProfile ? userProfile->medalInfoVoMap : decltype(profile.medalInfoVoMap){};
  userProfile = std::move(profile);
}

platform::json::OrderedMap<std::string, std::string> MainPlayer::GetUserBase() const {
  platform::json::OrderedMap<std::string, std::string> base;
  // Without a profile the map is empty, not filled with zeros, so callers must expect missing
  // keys.
  if (!userProfile) return base;
  const auto& p = *userProfile;
  base.set("roleId", std::to_string(p.roleId));
  base.set("roleName", p.nickname);
  base.set("level", std::to_string(p.age));
  base.set("balance", std::to_string(p.totalGold));
  base.set("currency", std::to_string(p.totalSsets));
  base.set("power", std::to_string(p.nutritional));
  return base;
}

void MainPlayer::RefreshFamily() {
  if (!userProfile) return;
  userProfile->isMarry = false;
  userProfile->marryStatus = 0;  // Unmarried
}

void MainPlayer::setLocalInfo(const std::string& info) {
  const auto map = Json::Deserialize<JsonMap>(info);
  const JsonValue* data = map ? map->find("data") : nullptr;
  // A reply without a "data" object leaves the stored location alone. Once there is one, all three
  // values are overwritten, and a missing key becomes empty text.
  if (!data || !data->isObject()) return;
  const JsonMap fix = objectOf(*data);
  wd = textOf(fix, "wd");
  jd = textOf(fix, "jd");
  city = textOf(fix, "chengshi");
}

// False as long as no locationSwitch callback has been set.
bool MainPlayer::IsOpenLocalServer() const { return locationSwitch && locationSwitch(); }

// --- overlays -------------------------------------------------------------------------------------

SceneObject* MainPlayer::overlay(const char* name) {
  platform::Engine* e = engine();
  SceneObject* camera = e ? e->find(kCamera) : nullptr;
  if (!camera) return nullptr;
  if (SceneObject* existing = camera->findChild(name)) return existing;
  auto found = AssetManager::Instance ? AssetManager::Instance->LoadTemplate("uigo", name) : nullptr;
  if (!found) return nullptr;
  // `e` needs no test here: a camera was found, and that is possible only with an engine.
  SceneObject* made = e->instantiate(found->objectTemplate(), camera);
  if (!made) return nullptr;
  // The lookup above goes by this name; without it the next call could miss the object and build a
  // second one.
  made->setName(name);
  made->setLocalPosition(platform::Vector3::zero());
  made->setLocalScale(platform::Vector3::one());
  // A new overlay starts hidden; showWaitUI and LockUIInteract decide when it appears.
  made->setActive(false);
  return made;
}

SceneObject* MainPlayer::WaitingUI() { return overlay("WaitingUI"); }
SceneObject* MainPlayer::LockedUI() { return overlay("LockedUI"); }

void MainPlayer::setWaitingUI(bool show) {
  platform::Engine* e = engine();
  SceneObject* windows = e ? e->find(kWindowsRoot) : nullptr;
  // While the loading window is open the waiting overlay is kept off, even for show = true.
  // showWaitUI skips this test and sets the state directly.
  const bool loading = windows && windows->findChild(NNLoadUI::kWindowName);
  showWaitUI(show && !loading);
}

void MainPlayer::showWaitUI(bool show) {
  if (SceneObject* waiting = WaitingUI()) waiting->setActive(show);
}

void MainPlayer::LockUIInteract(bool show) {
  if (SceneObject* locked = LockedUI()) locked->setActive(show);
  // The flag is set even when the overlay could not be made, so the locked state does not depend
  // on the asset.
  setIsUILocked(show);
  // Scripts hear of the change after the flag is set. They get the texts "True" and "False", not a
  // boolean.
  if (Main::Instance && Main::Instance->luaMng.valid())
    Main::CallLuaMngThree("CS2LuaEventNotice", "IsUILocked", show ? "True" : "False", nullptr);
}

}  // namespace lifeshell
