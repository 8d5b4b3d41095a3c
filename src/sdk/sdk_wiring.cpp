/*
 * Builds the device side at start-up and supplies the hooks through which SDK code reaches the
 * rest of the shell. StartDeviceSide fills process-wide slots (current activity, bridge, publisher
 * SDK instances) before it adds the components, and StopDeviceSide clears the same slots.
 * ShellSdkHooks returns a table of small closures that look up the window manager, session record
 * or preferences when called, so a hook does nothing or returns a fallback while its target is
 * absent. Window hooks share one path: find the object by name, take its LuaBehaviour environment,
 * then call the script function.
 */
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
#include "sound/sound_process.h"
#include "ui/windows_manager.h"

namespace lifeshell {

// The caller owns the returned phone, while the current activity is only a raw pointer to it. Keep
// the result alive until StopDeviceSide has cleared that pointer.
std::unique_ptr<platform::device::SimulatedDevice> StartDeviceSide(platform::Engine& engine,
                                                                   const platform::Settings& settings,
                                                                   platform::SceneObject& gameManager) {
  auto& app = engine.application();
  auto phone = std::make_unique<platform::device::SimulatedDevice>(
      engine, platform::device::DeviceConfig::fromSettings(settings));
  SetCurrentActivity(phone.get());
  // The first value is true only for the exact text "default"; any other text gives false.
  GameSDKInterface::Setup({settings.text("device.bridge") == "default", &app,
                           {app.persistentDataPath(), app.temporaryCachePath()}});
  // Clears instances left by an earlier run in the same process before the new receiver is
  // created.
  tovixsdk::TovixSDK::ResetInstances();

  gameManager.addComponent<PayManager>();
  platform::SceneObject* receiver = engine.createObject("TovixSdkManager");
  receiver->setPersistent(true);
  receiver->addComponent<TovixSdkManager>();
  return phone;
}

void StopDeviceSide() {
  tovixsdk::TovixSDK::ResetInstances();
  GameSDKInterface::Setup({});
  SetCurrentActivity(nullptr);
}

namespace {

// Null when the object carries no LuaBehaviour. The reference points into the component, so use it
// at once and do not store it.
const platform::lua::Ref* scriptOf(platform::SceneObject& object) {
  auto* behaviour = object.getComponent<LuaBehaviour>();
  return behaviour ? &behaviour->scriptEnv : nullptr;
}

// False for a null object or one without a script, otherwise whatever CallScript reports. This
// lets the hooks pass on a window lookup without checking it first.
bool callOn(platform::SceneObject* object, std::string_view where, std::string_view function,
            std::initializer_list<ScriptArg> args = {}) {
  if (!object) return false;
  const auto* env = scriptOf(*object);
  return env && CallScript(*env, where, function, args);
}

}  // namespace

// The closures keep the engine and `servers` as raw pointers, so both must outlive the returned
// hooks.
SdkHooks ShellSdkHooks(platform::Engine& engine, const ServerManager* servers) {
  platform::Engine* e = &engine;
  // Open windows by name through the window manager; the scene path when there is none.
  const auto window = [e](std::string_view name) -> platform::SceneObject* {
    // Once a manager exists its answer is final: a null from it does not fall through to the scene
    // path.
    if (WindowsManager::Instance) return WindowsManager::Instance->GetWindowObj(name);
    return e->find("WindowsRoot/Camera/windows/" + std::string(name));
  };
  SdkHooks h;
  h.callLuaMng = [](std::string_view method, std::string_view text) { Main::CallLuaMng(method, text); };
  h.showLoad = [window] { callOn(window("CommonUI"), "window CommonUI", "ShowLoad"); };
  h.closeDlg = [window] { callOn(window("CommonUI"), "window CommonUI", "CloseDlg"); };
  h.showNotifyDialog = [window](const std::string& text, std::function<void()> onClose) {
    // An empty onClose is left out, so the script gets two arguments instead of three. The null
    // comes first, where ShowNotifyDialog2 takes its title.
    if (onClose) callOn(window("CommonUI"), "window CommonUI", "ShowNotifyDialog", {nullptr, text, &onClose});
    else callOn(window("CommonUI"), "window CommonUI", "ShowNotifyDialog", {nullptr, text});
  };
  h.showNotifyDialog2 = [window](const std::string& title, const std::string& text, std::function<void()> onClose) {
    callOn(window("CommonUI"), "window CommonUI", "ShowNotifyDialog2", {title, text, &onClose});
  };
  h.windowActive = [window](std::string_view name) {
    // A window that is not found counts as inactive.
    auto* w = window(name);
    return w && w->activeInHierarchy();
  };
  h.callWindow = [window](std::string_view name, std::string_view function) {
    return callOn(window(name), "window " + std::string(name), function);
  };
  h.callObjectScript = [](platform::SceneObject& object, std::string_view function) {
    return callOn(&object, "window " + object.name(), function);
  };
  // The number is cast without a range check, so callers must pass a valid WindowType value.
  h.cleanWindowsByType = [](int type) { WindowsManager::CleanWindowByType(static_cast<WindowType>(type)); };
  h.resetFocus = [] {
    if (GameManager::Instance) GameManager::Instance->Reset();
  };
  // Without `servers` the hook keeps whatever SdkHooks starts with.
  if (servers) h.adDebug = [servers] { return servers->getADDebug(); };
  // A key without a text is answered with the key itself, so callers always have something to
  // show.
  h.getText = [](std::string_view key) { return ConfigLoader::It().getText(key).value_or(std::string(key)); };
  h.language = [] { return LanguageProcess::getLanguage(); };
  // Sounds of the payment flow play as effects: full rate, the effect folder, once.
  h.playSound = [](std::string_view sound) { SoundProcess::PlaySound(sound, 1, "", false); };
  h.deleteAllPrefs = [] {
    if (auto* prefs = Preferences()) prefs->deleteAll();
  };
  // An empty string stands for both no session record and a token not yet set.
  h.token = [] { return MainPlayer::it && MainPlayer::it->token ? *MainPlayer::it->token : std::string(); };
  h.onSDKLoginOK = [](const TextMap& user) {
    if (!MainPlayer::it) return;
    std::map<std::string, std::string> map(user.begin(), user.end());
    MainPlayer::it->OnSDKLoginOK(map);
  };
  h.switchAccount = [](const TextMap& user) {
    if (!MainPlayer::it) return;
    // The login result is stored before the lookup starts, so it is already in place while
    // getUserGameServer runs. A map without "userId" leads to a lookup with an empty id.
    MainPlayer::it->sdkLoginResult = std::map<std::string, std::string>(user.begin(), user.end());
    const std::string* id = user.find("userId");
    MainPlayer::it->getUserGameServer(id ? *id : std::string());
  };
  h.setLocalInfo = [](const std::string& info) {
    if (MainPlayer::it) MainPlayer::it->setLocalInfo(info);
  };
  h.showWaitUI = [](bool show) {
    if (MainPlayer::it) MainPlayer::it->showWaitUI(show);
  };
  h.userBase = [] { return MainPlayer::it ? MainPlayer::it->GetUserBase() : TextMap(); };
  // An empty optional means no profile is loaded, which keeps that case apart from an age of 0.
  h.profileAge = []() -> std::optional<int> {
    if (!MainPlayer::it || !MainPlayer::it->userProfile) return std::nullopt;
    return MainPlayer::it->userProfile->age;
  };
  return h;
}

}  // namespace lifeshell
