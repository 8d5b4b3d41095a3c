/*
 * Takes the player from the SDK login to the session's game server lookup. start() subscribes to
 * the session's SDK login call; its answer shows the enter button, and a press asks the gateway
 * for a queue rank. A rank of zero or more schedules another poll, a negative one runs
 * StartEnter(). Two flags carry the state between polls: inCD says a wait is running,
 * queueLoginServer that the player still wants in. Callbacks hold the screen by a weak handle,
 * because it may be gone when they run. The debug entry can replace the user center address
 * beforehand.
 */
#include "session/login_start_ui.h"

#include <algorithm>
#include <cctype>

#include "core/config_loader.h"
#include "core/game_manager.h"
#include "core/server_manager.h"
#include "core/text_format.h"
#include "net/http_models.h"
#include "net/http_msg_type.h"
#include "net/http_process.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/log/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/widgets.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/sdk_manager.h"
#include "session/main_player.h"

namespace lifeshell {

namespace log = platform::log;

// Calls OnClick(arg) of the script on `object` (login_start_ui_lua.cpp).
bool InvokeScriptClick(platform::SceneObject& object, const LoginStartUI::InvokeClickArg& arg);

LoginStartUI* LoginStartUI::subscriber_ = nullptr;

void SetShown(const platform::Weak<platform::SceneObject>& object, bool shown) {
  if (platform::SceneObject* o = object.get()) o->setActive(shown);
}

namespace {

// Empty text counts as blank too, since all_of holds for an empty range. Taking each character as
// unsigned char keeps bytes above 127 within the range isspace accepts.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

ServerManager* servers() { return MainPlayer::it ? MainPlayer::it->servers : nullptr; }

// The developer entry's inputs count only where the session allows the entry (not in Release).
bool developerEntry() { return MainPlayer::it && MainPlayer::it->DeveloperEntry(); }

// Empty text covers no session, no SDK result and a result without "userId"; onEnterClick relies
// on this to ignore a press before the login is done.
std::string sdkUserId() {
  if (!MainPlayer::it || !MainPlayer::it->sdkLoginResult) return {};
  const auto& result = *MainPlayer::it->sdkLoginResult;
  auto found = result.find("userId");
  return found == result.end() ? std::string() : found->second;
}

}  // namespace

void LoginStartUI::Register(platform::ComponentRegistry& registry) {
  registry.add<LoginStartUI>(kTypeName)
      .field("goProress", &LoginStartUI::goProress)
      .field("goAageNoticeNode", &LoginStartUI::goAageNoticeNode)
      .field("goAgeNotice", &LoginStartUI::goAgeNotice)
      .field("goAnim", &LoginStartUI::goAnim)
      .field("gobtnEnter", &LoginStartUI::gobtnEnter)
      .field("queueEnterPanel", &LoginStartUI::queueEnterPanel)
      .field("labQueueDesc", &LoginStartUI::labQueueDesc)
      .field("labAgeTip", &LoginStartUI::labAgeTip)
      .field("fixResourcesGo", &LoginStartUI::fixResourcesGo);
  DebugEnterServer::Register(registry);
}

// Only the text as a whole can fail. A missing key gives empty text or 0, and a value that cannot
// be read as an integer gives 0.
std::optional<LoginStartUI::serverinfo> LoginStartUI::serverinfo::FromJson(const std::string& json) {
  const auto map = Json::Deserialize<JsonMap>(json);
  if (!map) return std::nullopt;
  const auto text = [&map](const char* key) {
    const JsonValue* v = map->find(key);
    return v ? v->toText() : std::string();
  };
  const auto number = [&map](const char* key) {
    const JsonValue* v = map->find(key);
    return v ? static_cast<int>(v->asInteger().value_or(0)) : 0;
  };
  return serverinfo{text("host"), text("name"), number("id"), number("sort"), number("status")};
}

platform::SceneObject* LoginStartUI::OpenWindow() { return WindowBase::OpenWindow(kWindowName, WindowType::LoginType); }

platform::SceneObject* LoginStartUI::OpenWindow(bool updateResources) {
  platform::SceneObject* window = OpenWindow();
  if (auto* ui = window ? window->getComponent<LoginStartUI>() : nullptr) ui->isUpdateResources = updateResources;
  return window;
}

// Position 99 waits 5 seconds, 100 waits 30 and 1500 waits 90. From 2000 on the wait is a tenth of
// the position: 2500 gives 250, and 6000 or more stays at 600.
float LoginStartUI::QueueSeconds(int position) {
  if (position < 100) return 5;
  if (position < 1000) return 30;
  if (position < 2000) return 90;
  return static_cast<float>(std::min(position / 10, 600));
}

// --- life cycle ---

void LoginStartUI::start() {
  SetShown(goAageNoticeNode, false);
  if (platform::SceneObject* enter = gobtnEnter.get()) {
    platform::Weak<LoginStartUI> self(this);
    // One handler serves both forms of the enter object: with a Button component it joins that
    // button's click event, without one it goes to a click listener on the object.
    const auto press = [self] {
      if (LoginStartUI* ui = self.get()) ui->onEnterClick();
    };
    if (auto* button = enter->getComponent<platform::ui::Button>())
      button->onClick.add(press);
    else
      platform::ui::ClickListener::get(*enter).onClick = [press](platform::SceneObject&) { press(); };
  }
  if (platform::ui::Label* tip = labAgeTip.get())
    tip->text = ConfigLoader::It().getText("shilingtishishuoming").value_or("");
  if (MainPlayer::it) {
    platform::Weak<LoginStartUI> self(this);
    MainPlayer::it->onSDKLoginOKCall = [self] {
      if (LoginStartUI* ui = self.get()) ui->onLoginSDKOK();
    };
    subscriber_ = this;
  }
  // This comes after the subscription above, so an answer that arrives at once still finds its
  // handler.
  GameSDKInterface::instance().Login();
}

void LoginStartUI::onDestroy() {
  // Only this screen's own subscription goes; a newer screen may have taken the call since.
  if (subscriber_ != this) return;
  subscriber_ = nullptr;
  if (MainPlayer::it) MainPlayer::it->onSDKLoginOKCall = nullptr;
}

// --- the screen ---

void LoginStartUI::onLoginSDKOK() {
  // Ready: the age-notice buttons and the enter button.
  SetShown(goAageNoticeNode, true);
  SetShown(gobtnEnter, true);
  SetShown(goProress, false);
  SetShown(goAgeNotice, false);
  // The repair script's handler runs only when isUpdateResources is already set at this point, so
  // whoever opens the window must set it before the SDK login answers.
  if (platform::SceneObject* repair = fixResourcesGo.get(); repair && isUpdateResources)
    InvokeScriptClick(*repair, InvokeClickArg{"startRepair", true});
  SdkManager::Send("LoginSDKEnd");
}

void LoginStartUI::onOpenAgeTipClick() {
  SetShown(goAgeNotice, true);
  SetShown(goAnim, false);
}

void LoginStartUI::onCloseAgeTipclick() {
  SetShown(goAgeNotice, false);
  SetShown(goAnim, true);
}

void LoginStartUI::onEnterClick() {
  if (sdkUserId().empty()) return;
  queueLoginServer = true;
  SetShown(goAgeNotice, false);
  SetShown(gobtnEnter, false);
  SetShown(goProress, true);
  // A wait is already running and its end will poll again, so only the panel is shown. Sending
  // another request here would start a second chain of polls beside the first.
  if (inCD) {
    SetShown(queueEnterPanel, true);
    return;
  }
  CheckLoginQueue();
}

// The scheduled poll is not stopped. When its wait ends, CheckLoginQueue finds queueLoginServer
// false and sends nothing; if the player presses enter again before that, the same wait carries on
// for the new attempt.
void LoginStartUI::OnCancelQueue() {
  queueLoginServer = false;
  SetShown(queueEnterPanel, false);
  SetShown(goProress, false);
  SetShown(gobtnEnter, true);
}

// --- the queue ---

void LoginStartUI::CheckLoginQueue() {
  // Cleared before the test below, so that a wait ending after a cancel does not leave the flag
  // set and make the next press wait for a poll that will not come.
  inCD = false;
  if (!queueLoginServer) return;
  ServerManager* addresses = servers();
  if (!HttpProcess::Instance || !addresses) {
    log::Error("CheckLoginQueue: no HTTP service or server addresses");
    return;
  }
  DataForm form;
  form.AddField("centerId", addresses->centerId);
  form.AddField("deviceId", sdkUserId());
  platform::Weak<LoginStartUI> self(this);
  HttpProcess::Instance->SendHttp(
      addresses->gateWayServer.GetUrl() + std::string(ShellHttpPath::LoginQueue),
      [self](bool, const std::string& text) {
        if (LoginStartUI* ui = self.get()) ui->onQueueReply(text);
      },
      std::move(form));
}

void LoginStartUI::onQueueReply(const std::string& text) {
  if (text.empty()) {
    log::Log("====================checkLoginQueue:info Is Empty!====================");
    return;
  }
  const auto reply = Json::Deserialize<DataResult>(text);
  const JsonValue* rankValue = reply ? reply->result.find("rank") : nullptr;
  const std::optional<std::int64_t> rank = rankValue ? rankValue->asInteger() : std::nullopt;
  if (!rank) {
    // Nothing to go by: stay as we are, as with an empty reply.
    log::Warning("checkLoginQueue: the reply has no rank");
    return;
  }
  // A negative rank means there is no one to wait for. Clearing queueLoginServer before entering
  // stops a leftover poll from asking again.
  if (*rank < 0) {
    queueLoginServer = false;
    SetShown(queueEnterPanel, false);
    StartEnter();
    return;
  }
  // The rank counts from zero: rank 0 is shown as position 1 and polled again after 5 seconds. The
  // position is capped before the cast to int, so a huge 64-bit rank cannot wrap to a negative
  // number and get the shortest wait.
  const std::int64_t position = *rank + 1;
  queueTime = QueueSeconds(static_cast<int>(std::min<std::int64_t>(position, 1 << 30)));
  inCD = true;
  SetShown(queueEnterPanel, true);
  if (platform::ui::Label* desc = labQueueDesc.get()) {
    // Position 2000 is shown as it is; 2001 and above become "2000+".
    const std::string shown = position > 2000 ? "2000+" : std::to_string(position);
    desc->text = FormatText(ConfigLoader::It().getText("manyuanpaiduitishi").value_or(""), {shown});
  }
  startRoutine(pollAfter(queueTime));
}

platform::Routine LoginStartUI::pollAfter(double seconds) {
  co_await platform::WaitForSeconds{seconds};
  CheckLoginQueue();
}

void LoginStartUI::StartEnter() {
  std::string username = sdkUserId();
  // developerEntry() is true only when GameManager::Instance exists, which is why it is
  // dereferenced without a test. The typed open id replaces the SDK's user id, and a non-blank
  // address replaces the user center's before the lookup reads it.
  if (developerEntry()) {
    GameManager& gm = *GameManager::Instance;
    username = gm.openIdInput;
    if (!blank(gm.userCenterSeverIPInput) && servers())
      servers()->userCenterServer.Url = "http://" + gm.userCenterSeverIPInput;
  }
  if (MainPlayer::it) MainPlayer::it->getUserGameServer(username);
}

// --- the debug entry ---

void DebugEnterServer::Register(platform::ComponentRegistry& registry) {
  registry.add<DebugEnterServer>(kTypeName)
      .field("UpdataUIGo", &DebugEnterServer::UpdataUIGo)
      .field("ServerInput", &DebugEnterServer::ServerInput)
      .field("TokenInput", &DebugEnterServer::TokenInput);
}

// Unless the debug switch is on and the run mode is known and not Release, the screen gives way at
// once and its input is not used.
void DebugEnterServer::start() {
  const bool allowed = GameManager::Instance && GameManager::Instance->IsDeBugEnter && servers() &&
                       servers()->runMode != RunMode::Release;
  if (!allowed) handOver();
}

void DebugEnterServer::OnConfirmClick() {
  if (UpdataUIGo.get() && !blank(ServerInput) && servers())
    servers()->userCenterServer.Url = "http://" + ServerInput + ":8081";
  handOver();
}

void DebugEnterServer::handOver() {
  SetShown(UpdataUIGo, true);
  // The debug screen goes; the launch screen stays even when it lies inside it.
  platform::SceneObject* launch = UpdataUIGo.get();
  // Destroying the scene object would take its children with it. When the launch screen is one of
  // them, only this component is removed and the object stays.
  if (launch && launch->isChildOf(sceneObject()))
    engine().destroy(this);
  else
    engine().destroy(&sceneObject());
}

}  // namespace lifeshell
