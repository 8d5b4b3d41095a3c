#include "core/game_manager.h"

#include <utility>

#include "core/lua_behaviour.h"
#include "core/preferences.h"
#include "net/http_process.h"
#include "net/message_fix.h"
#include "platform/crypto/crypto.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/lua/runtime.h"
#include "platform/prefs/prefs.h"
#include "session/main_player.h"
#include "update/asset.h"
#include "update/asset_manager.h"

namespace lifeshell {

GameManager* GameManager::Instance = nullptr;
GameManager::Startup GameManager::startup;

namespace {

struct ControllerScript {
  const char* label;
  const char* asset;
  platform::lua::Ref GameManager::*env;
};

constexpr ControllerScript kControllers[] = {
    {"Texts/AnimationController.lua", "Texts/AnimationController.lua.txt", &GameManager::animationController},
    {"Texts/EventTipManager.lua", "Texts/EventTipManager.lua.txt", &GameManager::eventTipManager},
    {"Texts/WarehouseStore.lua", "Texts/WarehouseStore.lua.txt", &GameManager::warehouseStore},
};

}  // namespace

void GameManager::Register(platform::ComponentRegistry& registry) {
  registry.add<GameManager>(kTypeName)
      .field("isADForbidden", &GameManager::isADForbidden)
      .field("openIdInput", &GameManager::openIdInput)
      .field("userCenterSeverIPInput", &GameManager::userCenterSeverIPInput)
      .field("isUseInput", &GameManager::isUseInput)
      .field("IsGMEnter", &GameManager::IsGMEnter)
      .field("IsDeBugEnter", &GameManager::IsDeBugEnter);
}

void GameManager::awake() {
  Instance = this;
  engine().application().setTargetFrameRate(60);
  InitGame();
  engine().application().setKeepScreenAwake(true);
  sceneObject().setPersistent(true);
  if (startup.createHttpProcess) startup.createHttpProcess(*this, startup.serverUrl ? startup.serverUrl() : "");
  MainPlayer::Create();
  if (startup.createNetProcess) startup.createNetProcess(*this);
  if (startup.createSoundProcess) startup.createSoundProcess(*this);
  MainPlayer::it->CurVersion = engine().application().version();
}

void GameManager::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

int GameManager::AddOnhttpRecived(OnHttpRecivedDelegate handler) {
  onhttpRecived_.emplace_back(nextHandler_, std::move(handler));
  return nextHandler_++;
}

void GameManager::RemoveOnhttpRecived(int id) {
  std::erase_if(onhttpRecived_, [id](const auto& entry) { return entry.first == id; });
}

void GameManager::InitGame() {
  AddOnhttpRecived([this](const PlatformCallBack& msg) { OnHttpReceiveReady(msg); });
}

void GameManager::OnHttpReceiveReady(const PlatformCallBack& msg) {
  if (msg.callback) HttpProcess::ResultCallBack(msg.callback, msg.result);
}

void GameManager::update() {
  // At most one reply every third frame spreads the script work replies cause over frames.
  if (engine().frameCount() % 3 == 0) {
    if (std::optional<PlatformCallBack> reply = MessageFix::GetInstance().HttpDequeue()) {
      const auto handlers = onhttpRecived_;
      for (const auto& [id, handler] : handlers) handler(*reply);
    }
  }
  if (startup.clearPrefsOnKeyC && engine().input().getKeyDown("c")) {
    if (platform::Prefs* prefs = Preferences()) prefs->deleteAll();
    platform::log::Log("clear");
  }
}

void GameManager::StartGame() { InitConfigLoader(); }

void GameManager::InitConfigLoader() {
  if (configLoaded_) return;  // the controller environments are made once and never replaced
  configLoaded_ = true;
  platform::SceneObject* holder = engine().createObject("loadResource");
  holder->setActive(false);
  LuaBehaviour* behaviours[3] = {};
  for (int i = 0; i < 3; ++i) {
    behaviours[i] = holder->addComponent<LuaBehaviour>();
    std::optional<std::string> text;
    if (startup.loadText) {
      text = startup.loadText(kControllers[i].label, kControllers[i].asset);
    } else if (AssetManager* assets = AssetManager::Instance) {
      if (auto asset = assets->LoadAsset<TextAsset>(kControllers[i].label, kControllers[i].asset)) text = asset->text();
    }
    if (!text) platform::log::Errorf("no controller script \"{}\"", kControllers[i].asset);
    behaviours[i]->luaScript = text.value_or("");
  }
  holder->setActive(true);  // makes the three environments and runs the scripts
  for (int i = 0; i < 3; ++i) this->*kControllers[i].env = behaviours[i]->scriptEnv;
  animationController.setRef("eventTipManager", eventTipManager);
  animationController.setRef("warehouseStore", warehouseStore);
  eventTipManager.setRef("animationController", animationController);
  eventTipManager.setRef("warehouseStore", warehouseStore);
  warehouseStore.setRef("eventTipManager", eventTipManager);
  warehouseStore.setRef("animationController", animationController);
  holder->setPersistent(true);
}

void GameManager::OpenUrl(const std::string& url) { engine().application().openURL(url); }

void GameManager::DestoryWin() {
  platform::SceneObject* windows = engine().find("WindowsRoot/Camera/windows");
  if (!windows) return;
  for (platform::SceneObject* child : windows->children()) {
    if (child->name().find("ReceiveGiftUI") != std::string::npos) child->setActive(false);
  }
}

void GameManager::onEnable() { Reset(); }

void GameManager::Reset() {
  isPause = false;
  isFocus = false;
}

void GameManager::onApplicationPause(bool paused) {
  if (isPause && paused) isFocus = true;
  isPause = true;
}

void GameManager::onApplicationFocus(bool focused) {
  if (focused) {
    if (isFocus) platform::log::Log("OnApplicationFocus");
    return;
  }
  if (startup.onFocusLost) startup.onFocusLost();
}

std::string GameManager::GetMd5(std::string_view content) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t byte : platform::crypto::md5(content)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

}  // namespace lifeshell
