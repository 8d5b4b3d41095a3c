/*
 * Joins the player session to the rest of the client through function hooks, so other services
 * reach the player without holding a pointer to it. StartSession creates the player and fills the
 * hooks; StopSession clears the launch window and account source hooks and then destroys the
 * player. The hooks look up MainPlayer::it on each call, so they follow whichever player exists at
 * that moment.
 */
#include "session/session_wiring.h"

#include "core/config_loader.h"
#include "core/script_host.h"
#include "core/lua_bindings.h"
#include "i18n/language_process.h"
#include "net/http_process.h"
#include "platform/engine/engine.h"
#include "session/login_start_ui.h"
#include "session/main_player.h"
#include "ui/windows_manager.h"
#include "update/update_ui.h"
#include "update/update_version_ui.h"

namespace lifeshell {

void StartSession(platform::Engine& engine, ServerManager& servers, ScriptHost& scripts) {
  LoginStartUI::Register(engine.registry());
  scripts.addBindings([](lua_State* L) { bindLoginScreens(L); });
  MainPlayer* player = MainPlayer::Create();
  player->servers = &servers;
  player->setEngine(&engine);

  // With no HTTP service the hooks in this block are skipped. Token and user id come back as empty
  // strings while there is no player or no value.
  if (HttpProcess* http = HttpProcess::Instance) {
    HttpProcess::Hooks& hooks = http->hooks();
    hooks.sessionToken = [] { return MainPlayer::it ? MainPlayer::it->token.value_or("") : std::string(); };
    hooks.sessionUserId = [] { return MainPlayer::it ? MainPlayer::it->userId.value_or("") : std::string(); };
    hooks.showWaiting = [](bool show) {
      if (MainPlayer::it) MainPlayer::it->setWaitingUI(show);
    };
    // A language hook that is already set is kept.
    if (!hooks.language) hooks.language = [] { return LanguageProcess::getLanguage(); };
  }
  // The launch windows open and close through the window manager unless the start-up gave others.
  if (!LaunchWindows::windows.open)
    LaunchWindows::windows.open = [](const std::string& name, int type) {
      return WindowsManager::OpenWindow(name, static_cast<WindowType>(type));
    };
  if (!LaunchWindows::windows.close)
    LaunchWindows::windows.close = [](platform::SceneObject& window) { WindowsManager::CloseWindow(window.name()); };
  LaunchWindows::windows.reconnect = [](int step) {
    if (MainPlayer::it) MainPlayer::it->ReConectGameServer(step);
  };
  // -1 stands for no player or no loaded user.
  ConfigLoader::accountSource = [] {
    return MainPlayer::it && MainPlayer::it->user ? MainPlayer::it->user->userSource : -1;
  };
}

void StopSession() {
  // The hooks go first, then the player they read.
  ConfigLoader::accountSource = nullptr;
  LaunchWindows::windows = {};
  MainPlayer::Destroy();
}

}  // namespace lifeshell
