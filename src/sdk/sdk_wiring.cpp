#include "sdk/sdk_wiring.h"

#include "core/config_loader.h"
#include "core/game_manager.h"
#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/preferences.h"
#include "core/script_call.h"
#include "core/server_manager.h"
#include "i18n/language_process.h"
#include "platform/device/analytics.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/settings/settings.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/pay_manager.h"
#include "sdk/sdk_manager.h"
#include "sdk/tovix_sdk.h"
#include "sdk/tovix_sdk_manager.h"
#include "session/main_player.h"

namespace lifeshell {

DeviceSide::DeviceSide() = default;
DeviceSide::~DeviceSide() = default;
DeviceSide::DeviceSide(DeviceSide&&) noexcept = default;
DeviceSide& DeviceSide::operator=(DeviceSide&&) noexcept = default;

DeviceSide StartDeviceSide(platform::Engine& engine, const platform::Settings& settings,
                           platform::GameObject& gameManager) {
  auto& app = engine.application();
  DeviceSide side;
  side.phone = std::make_unique<platform::device::SimulatedDevice>(
      engine, platform::device::DeviceConfig::fromSettings(settings));
  std::string analyticsFile = settings.text("device.analyticsFile");
  if (analyticsFile.empty() && !app.persistentDataPath().empty())
    analyticsFile = app.persistentDataPath() + "/analytics.jsonl";
  side.analytics = std::make_unique<platform::device::AnalyticsSdk>(analyticsFile);

  SetCurrentActivity(side.phone.get());
  GameSDKInterface::Setup({settings.text("device.bridge") == "default", &app,
                           {app.persistentDataPath(), app.temporaryCachePath()}});
  tovixsdk::TovixSDK::ResetInstances();

  gameManager.addComponent<PayManager>();
  gameManager.addComponent<SdkManager>(side.analytics.get());
  platform::GameObject* receiver = engine.createObject("TovixSdkManager");
  receiver->setPersistent(true);
  receiver->addComponent<TovixSdkManager>();
  return side;
}

namespace {

constexpr const char* kWindows = "WindowsRoot/Camera/windows/";

const platform::lua::Ref* scriptOf(platform::GameObject& object) {
  auto* behaviour = object.getComponent<LuaBehaviour>();
  return behaviour ? &behaviour->scriptEnv : nullptr;
}

bool callOn(platform::GameObject* object, std::string_view where, std::string_view function,
            std::initializer_list<ScriptArg> args = {}) {
  if (!object) return false;
  const auto* env = scriptOf(*object);
  return env && CallScript(*env, where, function, args);
}

}  // namespace

SdkHooks ShellSdkHooks(platform::Engine& engine, const ServerManager* servers) {
  platform::Engine* e = &engine;
  const auto window = [e](std::string_view name) { return e->find(std::string(kWindows) + std::string(name)); };
  SdkHooks h;
  h.callLuaMng = [](std::string_view method, std::string_view text) { Main::CallLuaMng(method, text); };
  h.showLoad = [window] { callOn(window("CommonUI"), "window CommonUI", "ShowLoad"); };
  h.closeDlg = [window] { callOn(window("CommonUI"), "window CommonUI", "CloseDlg"); };
  h.showNotifyDialog = [window](const std::string& text, std::function<void()> onClose) {
    if (onClose) callOn(window("CommonUI"), "window CommonUI", "ShowNotifyDialog", {nullptr, text, &onClose});
    else callOn(window("CommonUI"), "window CommonUI", "ShowNotifyDialog", {nullptr, text});
  };
  h.showNotifyDialog2 = [window](const std::string& title, const std::string& text, std::function<void()> onClose) {
    callOn(window("CommonUI"), "window CommonUI", "ShowNotifyDialog2", {title, text, &onClose});
  };
  h.windowActive = [window](std::string_view name) {
    auto* w = window(name);
    return w && w->activeInHierarchy();
  };
  h.callWindow = [window](std::string_view name, std::string_view function) {
    return callOn(window(name), "window " + std::string(name), function);
  };
  h.callObjectScript = [](platform::GameObject& object, std::string_view function) {
    return callOn(&object, "window " + object.name(), function);
  };
  h.resetFocus = [] {
    if (GameManager::Instance) GameManager::Instance->Reset();
  };
  if (servers) h.adDebug = [servers] { return servers->getADDebug(); };
  h.getText = [](std::string_view key) { return ConfigLoader::It().getText(key).value_or(std::string(key)); };
  h.language = [] { return LanguageProcess::getLanguage(); };
  h.deleteAllPrefs = [] {
    if (auto* prefs = Preferences()) prefs->deleteAll();
  };
  h.token = [] { return MainPlayer::it && MainPlayer::it->token ? *MainPlayer::it->token : std::string(); };
  h.onSDKLoginOK = [](const TextMap& user) {
    if (!MainPlayer::it) return;
    std::map<std::string, std::string> map(user.begin(), user.end());
    MainPlayer::it->OnSDKLoginOK(map);
  };
  h.switchAccount = [](const TextMap& user) {
    if (MainPlayer::it) MainPlayer::it->sdkLoginResult = std::map<std::string, std::string>(user.begin(), user.end());
  };
  h.userBase = [] {
    TextMap base;
    if (!MainPlayer::it || !MainPlayer::it->userProfile) return base;
    const auto& p = *MainPlayer::it->userProfile;
    base.set("roleId", std::to_string(p.roleId));
    base.set("roleName", p.nickname);
    base.set("level", std::to_string(p.age));
    base.set("balance", std::to_string(p.totalGold));
    base.set("currency", std::to_string(p.totalSsets));
    base.set("power", std::to_string(p.nutritional));
    return base;
  };
  h.profileAge = []() -> std::optional<int> {
    if (!MainPlayer::it || !MainPlayer::it->userProfile) return std::nullopt;
    return MainPlayer::it->userProfile->age;
  };
  return h;
}

}  // namespace lifeshell
