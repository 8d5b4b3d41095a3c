#pragma once
// What the payment flow and the device bridge need from other parts of the shell (the Lua
// manager, the windows, the bootstrap, the player session, the text tables), as callbacks the
// start-up code fills in. Keeping them here lets the SDK pieces build and run before, and
// without, those parts; every hook left empty does nothing harmful (see SetSdkHooks).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/ordered_map.h"

namespace platform {
class SceneObject;
}

namespace lifeshell {

using TextMap = platform::json::OrderedMap<std::string, std::string>;

struct SdkHooks {
  // Main.CallLuaMng(method, text).
  std::function<void(std::string_view method, std::string_view text)> callLuaMng;

  // The "CommonUI" window's script functions.
  std::function<void()> showLoad;  // "ShowLoad"
  std::function<void()> closeDlg;  // "CloseDlg"
  // "ShowNotifyDialog"(nil, text[, callback]); onClose empty: no callback passed.
  std::function<void(const std::string& text, std::function<void()> onClose)> showNotifyDialog;
  // "ShowNotifyDialog2"(title, text, callback).
  std::function<void(const std::string& title, const std::string& text, std::function<void()> onClose)>
      showNotifyDialog2;

  // Windows: whether the window exists and is active; a function of a window's script; a
  // function of the script on a scene object (false when it has no script or no such function);
  // closing every window of a type (CleanWindowByType).
  std::function<bool(std::string_view window)> windowActive;
  std::function<bool(std::string_view window, std::string_view function)> callWindow;
  std::function<bool(platform::SceneObject& object, std::string_view function)> callObjectScript;
  std::function<void(int windowType)> cleanWindowsByType;

  // Bootstrap and services.
  std::function<void()> resetFocus;  // GameManager.Reset: clears the pause and focus flags
  std::function<bool()> adDebug;     // the server settings' getADDebug
  std::function<std::string(std::string_view key)> getText;  // localized text by key
  std::function<std::string()> language;
  std::function<void(std::string_view sound)> playSound;
  std::function<void()> deleteAllPrefs;  // the whole preference store

  // The player session.
  std::function<std::string()> token;
  std::function<void(bool show)> showWaitUI;
  std::function<void(const TextMap& user)> onSDKLoginOK;
  // Stores the map as sdkLoginResult, then getUserGameServer(userId).
  std::function<void(const TextMap& user)> switchAccount;
  std::function<void(const std::string& locationJson)> setLocalInfo;
  // GetUserBase: roleId, roleName, level, balance, currency, power.
  std::function<TextMap()> userBase;
  // The profile's age; nothing while there is no profile.
  std::function<std::optional<int>()> profileAge;
};

// The hooks in use. Before SetSdkHooks every hook is a harmless default (getText gives the key,
// token and language "", userBase an empty map, adDebug false).
const SdkHooks& sdkHooks();
// Installs `hooks`, filling the ones left empty with the defaults.
void SetSdkHooks(SdkHooks hooks);

}  // namespace lifeshell
