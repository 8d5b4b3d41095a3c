/*
 * Runs the start-up sequence and delivers HTTP replies on the main thread. awake publishes
 * Instance, subscribes the built-in reply handler and calls the steps stored in startup, which
 * must therefore be filled in before the component wakes. update takes replies from the MessageFix
 * queue and passes them to the subscribers. StartGame separately builds the controller
 * environments and links them to one another. Packaged pictures go on their widgets at once, while
 * web head pictures pass through a routine that ends in the session's head cache.
 */
#include "core/game_manager.h"

#include "core/text_util.h"
#include "core/web_wait.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/lua_behaviour.h"
#include "core/preferences.h"
#include "core/script_call.h"
#include "net/http_process.h"
#include "net/message_fix.h"
#include "platform/crypto/crypto.h"
#include "platform/engine/engine.h"
#include "platform/images/images.h"
#include "platform/log/log.h"
#include "platform/lua/runtime.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/widgets.h"
#include "platform/web/web_client.h"
#include "session/main_player.h"
#include "ui/windows_manager.h"
#include "update/asset.h"
#include "update/asset_manager.h"

namespace lifeshell {

GameManager* GameManager::Instance = nullptr;
GameManager::Startup GameManager::startup;

namespace {

struct ControllerScript {
  const char* label;
  const char* asset;
  // A pointer to member names the field that receives this script's environment, so one loop can
  // fill three different fields.
  platform::lua::Ref GameManager::*env;
};

// InitConfigLoader's array and loops are fixed at three entries, so a row added here needs them
// enlarged as well.
constexpr ControllerScript kControllers[] = {
    {"Texts/AnimationController.lua", "Texts/AnimationController.lua.txt", &GameManager::animationController},
    {"Texts/EventTipManager.lua", "Texts/EventTipManager.lua.txt", &GameManager::eventTipManager},
    {"Texts/WarehouseStore.lua", "Texts/WarehouseStore.lua.txt", &GameManager::warehouseStore},
};

std::shared_ptr<Texture2D> packagedTexture(const std::string& path, const std::string& id, const std::string& extension) {
  return AssetManager::Instance ? AssetManager::Instance->LoadTexture(path, id, extension) : nullptr;
}

// Puts a packaged picture on the widget and shows the widget's object; a missing picture shows
// an empty widget.
void showPackagedTexture(platform::ui::TextureWidget* widget, const std::string& path, const std::string& id,
                         const std::string& extension) {
  if (!widget) return;
  widget->mainTexture = WidgetTexture(packagedTexture(path, id, extension));
  widget->sceneObject().setActive(true);
}

bool isBlank(const std::string& text) {
  // An empty string counts as blank, because all_of is true for an empty range. The parameter is
  // unsigned char since isspace is undefined for the negative values a plain char can hold.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}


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
  // The session must exist before the last line of awake, which writes through MainPlayer::it
  // without a null test. Steps left unset around it are skipped without changing the order of the
  // others.
  MainPlayer::Create();
  if (startup.createUploadData) startup.createUploadData(*this);
  if (startup.createNetProcess) startup.createNetProcess(*this);
  if (startup.createSoundProcess) startup.createSoundProcess(*this);
  MainPlayer::it->CurVersion = engine().application().version();
}

void GameManager::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

int GameManager::AddOnhttpRecived(OnHttpRecivedDelegate handler) {
  onhttpRecived_.emplace_back(nextHandler_, std::move(handler));
  // The id is the value before the increment: the first handler gets 1, the next 2. Removing a
  // handler does not free its number, so an old id cannot remove a newer handler.
  return nextHandler_++;
}

void GameManager::RemoveOnhttpRecived(int id) {
  std::erase_if(onhttpRecived_, [id](const auto& entry) { return entry.first == id; });
}

void GameManager::InitGame() {
  AddOnhttpRecived([this](const PlatformCallBack& msg) { OnHttpReceiveReady(msg); });
}

void GameManager::OnHttpReceiveReady(const PlatformCallBack& msg) {
  // A reply without a callback is skipped by this handler only; the other subscribers still
  // receive it.
  if (msg.callback) HttpProcess::ResultCallBack(msg.callback, msg.result);
}

void GameManager::update() {
  // At most one reply every third frame spreads the script work replies cause over frames.
  if (engine().frameCount() % 3 == 0) {
    if (std::optional<PlatformCallBack> reply = MessageFix::GetInstance().HttpDequeue()) {
      // Iterating over a copy lets a handler add or remove subscribers while it runs. Such a
      // change takes effect from the next reply; a handler removed during this one is still called
      // for it.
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
  // Set before the work starts, so a controller script that calls StartGame while it is being
  // created does not start a second round.
  configLoaded_ = true;
  platform::SceneObject* holder = engine().createObject("loadResource");
  // An inactive holder keeps the added behaviours from waking, which leaves time to set luaScript
  // and scriptPath; their awake reads both.
  holder->setActive(false);
  LuaBehaviour* behaviours[3] = {};
  for (int i = 0; i < 3; ++i) {
    behaviours[i] = holder->addComponent<LuaBehaviour>();
    std::optional<std::string> text;
    // A loadText that is set replaces the asset manager entirely: when it returns nothing, no
    // second source is tried.
    if (startup.loadText) {
      text = startup.loadText(kControllers[i].label, kControllers[i].asset);
    } else if (AssetManager* assets = AssetManager::Instance) {
      if (auto asset = assets->LoadAsset<TextAsset>(kControllers[i].label, kControllers[i].asset)) text = asset->text();
    }
    if (!text) platform::log::Errorf("no controller script \"{}\"", kControllers[i].asset);
    // A missing text becomes an empty script, so the behaviour can still make an environment for
    // the links below.
    behaviours[i]->luaScript = text.value_or("");
    const std::string_view asset = kControllers[i].asset;  // the file name inside its package
    // The first row gives "Texts/AnimationController.lua/AnimationController.lua.txt". An asset
    // name without a slash would be kept whole, because npos + 1 wraps to 0.
    behaviours[i]->scriptPath = std::string(kControllers[i].label) + "/" + std::string(asset.substr(asset.rfind('/') + 1));
  }
  holder->setActive(true);  // makes the three environments and runs the scripts
  for (int i = 0; i < 3; ++i) this->*kControllers[i].env = behaviours[i]->scriptEnv;
  // The controllers could not get these links in their own awake: the three fields were still
  // empty then, and LuaBehaviour::linkSharedTables skips empty ones. A controller script can
  // therefore use the other two only after its top-level code and awake have run.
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
    // Matching windows are hidden, not destroyed. The substring test also catches names with a
    // suffix, such as "ReceiveGiftUI(Clone)".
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
  // Nothing may stay hidden behind a loading shade while the player is away.
  if (auto* common = WindowsManager::GetWindow<LuaBehaviour>("CommonUI")) {
    CallScript(common->scriptEnv, "window CommonUI", "HideLoadSha");
  }
}

void GameManager::LoadHead(const std::optional<std::string>& url, const std::string& mUserId,
                           platform::ui::TextureWidget* textur, bool refresh) {
  if (!url) return;
  MainPlayer* player = MainPlayer::it;
  // Dropping the entry first makes the cache lookup below miss, which sends a refresh to the
  // download. Until that succeeds, the address has no cached picture.
  if (refresh && player) player->headCache.erase(*url);
  // This loose test only separates addresses from figure names; loadImage applies the strict check
  // before it asks the web.
  if (url->find("http") != std::string::npos) {
    if (player) {
      if (auto cached = player->headCache.find(*url); cached != player->headCache.end()) {
        if (textur) textur->mainTexture = WidgetTexture(cached->second);
        return;
      }
    }
    startRoutine(loadImage(*url, mUserId, textur));
    return;
  }
  // A built-in figure: a_b from figure set 1, a_b_n from figure set n.
  const std::vector<std::string> parts = SplitText(*url, '_');
  if (parts.size() < 2) {
    platform::log::Warningf("head picture \"{}\" is neither an address nor a figure name", *url);
    return;
  }
  // "3_5_2" loads picture "3_5" from "UISprites/figure_2", and "3_5" loads the same name from
  // "UISprites/figure_1". Parts after the third are ignored.
  const std::string set = parts.size() >= 3 ? parts[2] : "1";
  if (textur) textur->mainTexture = WidgetTexture(packagedTexture("UISprites/figure_" + set, parts[0] + "_" + parts[1], ".png"));
}

platform::Routine GameManager::loadImage(std::string url, std::string mUserId, platform::ui::TextureWidget* textur) {
  (void)mUserId;  // part of the scripts' call; the address alone names the picture
  // The widget may be destroyed while the download runs, so only this weak handle is used after
  // the wait. The strings are taken by value for the same reason: the routine needs its own copies
  // once the caller has returned.
  platform::Weak<platform::ui::TextureWidget> widget(textur);
  if (isBlank(url)) co_return;
  // Head addresses come from other players' profiles: only the web is asked, never a local file.
  if (!platform::web::isWebAddress(url)) {
    platform::log::Warningf("head picture {} is not a web address; not downloaded", url);
    co_return;
  }
  if (!startup.web) {
    platform::log::Errorf("head picture {} cannot be downloaded: no web client", url);
    co_return;
  }
  platform::web::WebRequest request = startup.web->get(url);
  co_await UntilDone(request);
  std::shared_ptr<Texture2D> picture = DownloadedPicture(request, "head picture");
  // Nothing is cached on failure, so a later LoadHead for this address starts a new download.
  if (!picture) co_return;
  // The widget comes first because the next line moves the picture away. The cache is filled even
  // when the widget is gone, so the download still serves later calls.
  if (platform::ui::TextureWidget* shown = widget.get()) shown->mainTexture = WidgetTexture(picture);
  if (MainPlayer::it) MainPlayer::it->headCache[url] = std::move(picture);
}

void GameManager::LoadShopTexture(const std::string& textcode, platform::ui::TextureWidget* textur) {
  showPackagedTexture(textur, "UISprites/shop", textcode, ".png");
}

void GameManager::LoadPhoto(const std::optional<std::string>& textcode, platform::ui::TextureWidget* textur) {
  if (textcode) showPackagedTexture(textur, "UISprites/photo", *textcode, ".jpg");
}

void GameManager::LoadCollection(const std::optional<std::string>& textcode, platform::ui::TextureWidget* textur) {
  if (textcode) showPackagedTexture(textur, "UISprites/collection_photo", *textcode, ".png");
}

std::string GameManager::GetMd5(std::string_view content) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t byte : platform::crypto::md5(content)) {
    // The high half goes first: byte 0xa7 appends "a7", and the 16 digest bytes give 32 lower-case
    // characters.
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

}  // namespace lifeshell
