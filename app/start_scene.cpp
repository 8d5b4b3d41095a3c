#include "start_scene.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config_loader.h"
#include "core/datas_manager.h"
#include "core/core_components.h"
#include "core/game_manager.h"
#include "core/lua_behaviour.h"
#include "core/lua_bindings.h"
#include "core/script_host.h"
#include "core/main.h"
#include "core/preferences.h"
#include "core/script_call.h"
#include "core/server_manager.h"
#include "i18n/language_process.h"
#include "i18n/localize.h"
#include "net/http_components.h"
#include "net/http_process.h"
#include "net/net_process.h"
#include "platform/animation/armature.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/lua/api.h"
#include "platform/engine/renderers.h"
#include "platform/physics/physics.h"
#include "platform/webview/webview.h"
#include "platform/prefs/prefs.h"
#include "platform/render/screen.h"
#include "platform/settings/settings.h"
#include "platform/tween/tween_manager.h"
#include "platform/text/font.h"
#include "platform/ui/tweens.h"
#include "platform/web/web_client.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/pay_manager.h"
#include "session/upload_data_util.h"
#include "sdk/sdk_hooks.h"
#include "sdk/sdk_manager.h"
#include "sdk/share_ui.h"
#include "ui/shader_render_queue.h"
#include "platform/device/analytics.h"
#include "sdk/sdk_wiring.h"
#include "sdk/splash_util.h"
#include "sdk/debug_process.h"
#include "sdk/device_widgets.h"
#include "sdk/feedback_ui.h"
#include "sdk/video_ui.h"
#include "session/login_start_ui.h"
#include "session/main_player.h"
#include "session/session_wiring.h"
#include "shell_version.h"
#include "sound/sound_process.h"
#include "ui/dialog_widgets.h"
#include "ui/face_widgets.h"
#include "ui/emoji_label.h"
#include "ui/scene_load.h"
#include "ui/scroll_views.h"
#include "ui/tween_components.h"
#include "ui/splash_ui.h"
#include "ui/windows_manager.h"
#include "minigames/joyfulfruit.h"
#include "minigames/movie_clip.h"
#include "update/asset_layer.h"
#include "update/asset_manager.h"
#include "update/package_installer.h"
#include "update/update_ui.h"
#include "update/update_version_ui.h"
#include "util/game_tool_util.h"
#include "util/go_util.h"
#include "util/tool_utils.h"

namespace lifeshell {

namespace fs = std::filesystem;

struct StartScene::Services {
  std::unique_ptr<platform::Prefs> prefs;
  std::unique_ptr<platform::web::WebClient> web;
  std::unique_ptr<platform::device::SimulatedDevice> phone;
  // This scene's share facade (SdkManager::instance may be another scene's, built beside it).
  platform::Weak<SdkManager> sdk;
  std::unique_ptr<platform::device::AnalyticsSdk> analytics;
  std::unique_ptr<platform::render::Screen> screen;
  ServerManager servers;
  // The runtime and its binders; closed by its teardown step, before what the binders captured.
  std::unique_ptr<ScriptHost> scripts;
  platform::Engine* engine = nullptr;
  platform::Engine::HookId webHook = 0;
  // Colliders, ray casts, triggers and pointer events over colliders.
  std::unique_ptr<platform::physics::World> physics;
  // The scene's tweens (the tween components', the scripts').
  std::unique_ptr<platform::tween::TweenManager> tweens;
  // The labels' default font (the default face with the fallback behind it); its figures are
  // logged at the end of the run.
  std::shared_ptr<const platform::text::FontChain> labelFont;
  // What each start-up step set up outside the scene, undone in reverse order by the teardown.
  std::vector<std::function<void()>> teardown;
};

StartScene::StartScene() : services(std::make_unique<Services>()) {}

void StartScene::shutdown() {
  // The share facade lets go of the phone's share SDK before the phone goes.
  if (SdkManager* sdk = services->sdk.get()) sdk->ReleaseShareClient();
  if (MainPlayer::it) MainPlayer::it->locationSwitch = nullptr;
  services->phone.reset();
  if (const auto& font = services->labelFont)
    platform::log::Logf("label fonts: glyph cache {} bytes, {} characters in none of the fonts", font->cacheBytes(),
                        font->missingEverywhere());
}

platform::device::SimulatedDevice* StartScene::phone() const { return services->phone.get(); }

platform::render::Screen* StartScene::screen() const { return services->screen.get(); }

ScriptHost& StartScene::scripts() const { return *services->scripts; }

StartScene::~StartScene() {
  // The engine's objects are gone by now: undo the start-up's steps, last first.
  for (auto step = services->teardown.rbegin(); step != services->teardown.rend(); ++step) (*step)();
}

namespace {

void registerComponents(platform::ComponentRegistry& registry, std::shared_ptr<const UpdateUI::Services> launch) {
  platform::ui::registerToolkit(registry);
  platform::audio::registerAudio(registry);
  platform::animation::registerAnimation(registry);
  RegisterCoreComponents(registry);
  RegisterHttpComponents(registry);
  WindowsManager::Register(registry);
  SceneLoad::Register(registry);
  SoundProcess::Register(registry);
  SplashUtil::Register(registry);
  RegisterDialogWidgets(registry);
  RegisterLocalizeComponents(registry);
  UIEmojiLabel::Register(registry);
  RegisterSdkManager(registry);
  RegisterShareWindows(registry);
  RegisterShaderRenderQueue(registry);
  RegisterSplashComponents(registry);
  UpdateUI::Register(registry, std::move(launch));
  UpdateVersionUI::Register(registry);
  NNLoadUI::Register(registry);
  RegisterScrollLists(registry);
  RegisterTweenComponents(registry);
  RegisterFaceWidgets(registry);
  RegisterMovieClips(registry);
  RegisterMiniGames(registry);
  RegisterDeviceWidgets(registry);
  RegisterFeedbackWindows(registry);
  RegisterVideoWindow(registry);
  DebugProcess::Register(registry);
}

// The dialog "OfflineUI" through the dialog loader; with a code, its script's initTypeCode gets it.
void openOfflineUI(std::optional<int> code) {
  if (!SceneLoad::instance) return;
  platform::SceneObject* dialog = SceneLoad::instance->OpenUIElas("OfflineUI", {}, false);
  auto* script = dialog ? dialog->getComponent<LuaBehaviour>() : nullptr;
  if (script && code) CallScript(script->scriptEnv, "window OfflineUI", "initTypeCode", {*code});
}

void addScriptBindings(ScriptHost& scripts, const platform::Settings& settings, const platform::Engine& engine,
                       platform::web::WebClient* web) {
  const std::string data = engine.application().persistentDataPath();
  const std::string packaged = engine.application().dataPath();
  HttpLuaSettings http{.aesIv = settings.text("secrets.aesIv"), .readableFolders = {data}, .writableFolder = data};
  if (!packaged.empty()) http.readableFolders.push_back(packaged);
  scripts.addBindings([http, web](lua_State* L) {
    platform::web::bindWeb(L, *web);
    platform::ui::bindToolkit(L);
    platform::audio::bindAudio(L);
    platform::animation::bindAnimation(L);
    bindWindows(L);
    bindScrollLists(L);
    platform::ui::bindGraphics(L);
    if (platform::tween::TweenManager* tweens = Tweens()) platform::tween::bindTweens(L, *tweens);
    bindTweenComponents(L);
    bindDialogWidgets(L);
    bindMovieClips(L);
    bindMiniGames(L);
    bindSound(L);
    bindSplashUtil(L);
    bindDeviceServices(L);
    bindLaunchScreens(L);
    bindHttp(L, http);
    bindBuffers(L);
    bindMessageBodies(L);
    bindNetProcess(L);
    bindConfig(L);
    bindDatasManager(L);
    bindLocalize(L);
    bindEmojiLabel(L);
  });
}

// The launch screen's services, one by one; every "UpdateUI" made from its template gets them.
std::shared_ptr<const UpdateUI::Services> launchScreenServices(platform::Engine& engine, ServerManager& servers) {
  auto services = std::make_shared<UpdateUI::Services>();
  UpdateUI::Services& ui = *services;
  ui.serverManager = &servers;
  ui.sendHttp = [](const std::string& url, UpdateUI::HttpResult cb, DataForm form) {
    if (HttpProcess::Instance) HttpProcess::Instance->SendHttp(url, std::move(cb), std::move(form), false);
  };
  ui.sendAnalyticsEvent = [](const std::string& event) {
    if (SdkManager::instance) SdkManager::instance->SendAnalyticsEvent(event);
  };
  ui.deviceId = [] { return GameSDKInterface::instance().GetUUid(); };
  ui.channel = [] { return GameSDKInterface::instance().readApplicationMeta("TOVIX_PLATFORM"); };
  ui.storedUserId = [] {
    platform::Prefs* prefs = Preferences();
    return prefs ? prefs->getString("userId") : std::string();
  };
  ui.showTips = [](const std::string& title, const std::string& content, UpdateUI::LinkedDelegate left,
                   UpdateUI::LinkedDelegate right, int leftBtnName, int rightBtnName) {
    auto* box = UpdateUI::instance ? UpdateUI::instance->sceneObject().getComponentInChildren<TipsBoxUI>(true) : nullptr;
    if (box) box->ShowTips(title, content, std::move(left), std::move(right), leftBtnName, rightBtnName);
  };
  ui.quit = [&engine] { engine.application().quit(0); };
  ui.openBillboard = [](UpdateUI::LinkedDelegate opened) {
    if (SceneLoad::instance) SceneLoad::instance->OpenUIElas("BillboradUI", SceneCallBack(std::move(opened)), true);
  };
  ui.closeBillboard = [] {
    if (SceneLoad::instance) SceneLoad::instance->CloseUIElas("BillboradUI");
  };
  ui.loadConfig = [] { ConfigLoader::It().LoadConfig(LanguageProcess::getLanguage()); };
  ui.startGame = [] {
    if (GameManager::Instance) GameManager::Instance->StartGame();
  };
  ui.getText = [](const std::string& key) { return ConfigLoader::It().getText(key); };
  ui.deviceModel = [&engine] { return engine.application().deviceModel(); };
  ui.language = [] { return LanguageProcess::getLanguage(); };
  ui.openLogin = [](bool isUpdateResources) { LoginStartUI::OpenWindow(isUpdateResources); };
  return services;
}

// The start scene built on a bare engine (no settings, no packages; its data in a temporary
// folder, removed after), for what the build lists from it.
void onBareStartScene(const std::function<void(platform::Engine&, StartScene&)>& use) {
  std::error_code ec;
  const fs::path data = fs::temp_directory_path(ec) / ("lifeshell-bare-start-" + std::to_string(::getpid()));
  fs::create_directories(data, ec);
  if (ec) throw std::runtime_error("cannot make the folder " + data.string() + ": " + ec.message());
  {
    platform::Application application;
    application.setPersistentDataPath(data.string());
    application.setTemporaryCachePath(data.string());
    platform::Engine engine(nullptr, std::move(application));
    std::unique_ptr<StartScene> scene = buildStartScene(engine, platform::Settings{});
    use(engine, *scene);
    scene->shutdown();
  }
  fs::remove_all(data, ec);
}

}  // namespace

std::vector<std::string> componentTypeNames() {
  // The same registrations as the start-up's, with stand-ins for the services they capture.
  platform::Engine engine;
  platform::ComponentRegistry& registry = engine.registry();
  registerComponents(registry, nullptr);
  platform::web::WebClient web([] { return 0.0; }, platform::web::CurlOptions{});
  platform::webview::registerWebView(registry, web);
  GOUtil::Register(registry, nullptr);
  platform::registerCamera(registry);
  platform::physics::World physics(engine);
  physics.registerComponents(registry);
  platform::registerSceneParts(registry);
  LoginStartUI::Register(registry);  // registered when the session starts
  return registry.names();
}

std::vector<std::string> writeScriptApi(const std::string& dir, const std::function<void(lua_State*)>& inspect) {
  std::vector<std::string> unrecorded;
  onBareStartScene([&](platform::Engine&, StartScene& scene) {
    lua_State* L = scene.scripts().runtime().state();
    platform::lua::writeApiFiles(platform::lua::apiRecords(L), dir);
    unrecorded = platform::lua::unrecordedGlobals(L);
    if (inspect) inspect(L);
  });
  return unrecorded;
}

// The start-up, in order. Each step that sets something up outside the engine's objects (a
// process-wide instance, hook or value) says how to undo it; the teardown runs those undos in
// reverse order once the engine's objects are gone, so that no process static points at this
// scene afterwards. A new component type is registered in registerComponents (step 4), a new
// script binding goes with the step of the service it binds, and a new service gets a step of
// its own in the start order.
std::unique_ptr<StartScene> buildStartScene(platform::Engine& engine, const platform::Settings& settings) {
  auto scene = std::make_unique<StartScene>();
  StartScene::Services& s = *scene->services;
  s.engine = &engine;
  const auto undo = [&s](std::function<void()> step) { s.teardown.push_back(std::move(step)); };

  // 1. Application facts and deployment values: AppUtil from the engine's application,
  //    FileUtility's folders and scrambler key, Config's addresses and signing key.
  ConfigureApplication(engine, settings);
  undo(ResetApplication);

  // 2. The preference store ("prefs.db" in the data folder), reached through Preferences().
  s.prefs = std::make_unique<platform::Prefs>((fs::path(engine.application().persistentDataPath()) / "prefs.db").string());
  SetPreferences(s.prefs.get());
  undo([] { SetPreferences(nullptr); });

  // 3. The script host: the one runtime, made when the first script needs it.
  s.scripts = std::make_unique<ScriptHost>(engine, s.prefs.get());
  undo([&s] { s.scripts.reset(); });

  // 4. The web client, polled every frame ("net.caFile", a private CA, is trusted by every HTTPS
  //    request, not only the game connection), the server addresses, and the component types;
  //    the launch screen's are made with its services.
  s.web = std::make_unique<platform::web::WebClient>(
      [&engine] { return engine.time(); },
      platform::web::CurlOptions{.caFile = settings.text("net.caFile"), .userAgent = UserAgent()});
  platform::web::WebClient* web = s.web.get();
  s.webHook = engine.addFrameHook([web] { web->poll(); });
  s.servers.Configure(settings);
  registerComponents(engine.registry(), launchScreenServices(engine, s.servers));
  // The in-app web view loads its pages through the same client.
  platform::webview::registerWebView(engine.registry(), *web);
  s.scripts->addBindings([web](lua_State* L) { platform::webview::bindWebView(L, *web); });
  GOUtil::Register(engine.registry(), web);  // its downloads go through the web client

  // 5. The engine's own services: the scene's tweens, the screen, the UI camera type, the
  //    collision world, and the fonts (labels without a font of their own print with the
  //    default one).
  s.tweens = std::make_unique<platform::tween::TweenManager>(engine);
  SetTweens(s.tweens.get());
  undo([] { SetTweens(nullptr); });
  s.screen = std::make_unique<platform::render::Screen>(engine);
  platform::registerCamera(engine.registry());
  s.physics = std::make_unique<platform::physics::World>(engine);
  s.physics->registerComponents(engine.registry());
  s.scripts->addBindings([world = s.physics.get()](lua_State* L) { platform::physics::bindPhysics(L, *world); });
  SetMiniGamePhysics(s.physics.get());  // the fruit harvest's ray casts
  undo([] { SetMiniGamePhysics(nullptr); });
  platform::registerSceneParts(engine.registry());
  platform::SceneObject* fonts = engine.createObject("Fonts");
  fonts->setPersistent(true);
  auto* fontLibrary = fonts->addComponent<platform::ui::FontLibrary>();
  std::vector<std::shared_ptr<const platform::text::Font>> chain;
  if (fontLibrary->addFile("default", settings.text("device.screen.font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")))
    chain.push_back(fontLibrary->find("default"));
  if (fontLibrary->addFile("fallback", settings.text("device.screen.fallbackFont",
                                                     "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"))) {
    s.screen->renderer().setFallbackFont(fontLibrary->find("fallback"));
    chain.push_back(fontLibrary->find("fallback"));
  }
  // Labels lay out with the characters the default face lacks taken from the fallback, and the
  // language's font ("cnFont") is the same chain.
  if (!chain.empty()) {
    s.labelFont = std::make_shared<platform::text::FontChain>(chain);
    fontLibrary->setDefault(s.labelFont);
    fontLibrary->add("cnFont", s.labelFont);
  }

  // 6. The scripts' view of the launch: web requests, the toolkit, media, windows, sound, the
  //    launch screens, signed HTTP and the game connection.
  addScriptBindings(*s.scripts, settings, engine, web);

  // 7. The asset layer: the persistent "AssetManager" with its package client, the script text
  //    loaders and the resource bindings; then the language service ("LanguageManager").
  AssetLayerOptions assetOptions;
  assetOptions.web = web;
  assetOptions.scripts = s.scripts.get();
  StartAssetLayer(engine, settings, assetOptions);
  LanguageProcess::Create(engine);

  // 8. The services GameManager creates in its start order when it is created (step 10): the
  //    HTTP service, the session, the telemetry upload, the game connection, the sound service.
  ServerManager* servers = &s.servers;
  GameManager::Startup& start = GameManager::startup;
  start.serverUrl = [servers] { return servers->getServerUrl(); };
  start.createHttpProcess = [web, servers](GameManager& gm, const std::string& url) {
    HttpProcess::Settings http;
    http.hooks.userCenterUrl = [servers] { return servers->userCenterServer.GetUrl(); };
    http.hooks.openOfflineUI = openOfflineUI;
    http.hooks.setCollider = SwitchBoxColliders;
    // A downloaded installer goes to the payment service, which hands it to the phone.
    http.hooks.clearPauseAndFocus = [] {
      if (GameManager::Instance != nullptr) GameManager::Instance->Reset();
    };
    http.hooks.installPackage = [](const std::string& path) {
      if (PayManager::instance != nullptr) PayManager::instance->InstallApk(path);
    };
    HttpProcess::Create(gm.engine(), *web, url, std::move(http));
  };
  NetProcess::Settings net = NetProcess::SettingsFrom(settings);
  net.openOfflineUI = [] { openOfflineUI(std::nullopt); };
  start.createNetProcess = [net](GameManager& gm) { NetProcess::Create(gm.engine(), net); };
  start.createUploadData = [web, up = UploadDataUtil::Settings::From(settings)](GameManager& gm) {
    UploadDataUtil::Create(gm.engine(), *web, up);
  };
  start.createSoundProcess = [](GameManager& gm) { SoundProcess::Create(gm.engine()); };
  start.clearPrefsOnKeyC = settings.flag("debug.clearPrefsOnKeyC");
  start.web = web;
  undo([] { GameManager::startup = {}; });

  // 9. The window root "WindowsRoot/Camera/windows" under the UI camera (one world unit a pixel,
  //    the screen's centre at the root's origin), with the window manager and the dialog loader;
  //    the splash opens its windows through the window manager.
  platform::SceneObject* windowsRoot = engine.createObject("WindowsRoot");
  platform::SceneObject* camera = engine.createObject("Camera", windowsRoot);
  platform::SceneObject* windows = engine.createObject("windows", camera);
  auto* windowCamera = camera->addComponent<platform::Camera>();
  windowCamera->orthographic = true;
  windowCamera->orthographicSize = float(engine.application().screenHeight()) / 2;
  windowCamera->nearClipPlane = -10;
  windowCamera->farClipPlane = 10;
  camera->addComponent<platform::audio::AudioListener>();
  camera->addComponent<platform::ui::PointerInput>();
  auto* manager = windowsRoot->addComponent<WindowsManager>();
  manager->mWindowRoot = windows;
  windowsRoot->addComponent<SceneLoad>();
  Splash2UI::openWnd = [](const std::string& name, int type) {
    return WindowsManager::Instance ? WindowsManager::Instance->OpenWnd(name, static_cast<WindowType>(type)) : nullptr;
  };
  undo([] { Splash2UI::openWnd = nullptr; });

  // 10. "GameManager" with GameManager (which creates the services of step 8) and Main.
  platform::SceneObject* gameManager = engine.createObject("GameManager");
  gameManager->addComponent<GameManager>();
  gameManager->addComponent<Main>();
  gameManager->addComponent<DatasManager>();  // the profile holder scripts read (DatasManager.Instance)
  // The scripts' tool utilities; Main's picture download helper (DatasManager.LoadHead uses it).
  gameManager->getComponent<Main>()->goUtil = gameManager->addComponent<GOUtil>(web);
  s.scripts->addBindings([&engine, world = s.physics.get()](lua_State* L) {
    bindToolUtils(L, engine);
    bindToolkitUtils(L, engine, world);
    bindDateUtil(L);
    bindGOUtil(L);
  });
  undo([] {
    GameToolUtil::Reset();
    ToolUtils::DEBUG = false;  // a script's switch, not the next scene's
  });

  // 11. The phone's side: the simulated device, the SDK bridges, payments and analytics; the
  //     hooks the SDK side reaches the shell through; the device's script bindings.
  s.phone = StartDeviceSide(engine, settings, *gameManager);
  undo(StopDeviceSide);
  SetSdkHooks(ShellSdkHooks(engine, &s.servers));
  undo([] { SetSdkHooks({}); });
  platform::device::SimulatedDevice* phone = s.phone.get();
  // The share and analytics facade on its persistent object, beside the share SDK's companion.
  // The analytics SDK keeps its events in the data folder, as the phone's SDK keeps its queue.
  s.analytics = std::make_unique<platform::device::AnalyticsSdk>(
      (fs::path(engine.application().persistentDataPath()) / "analytics.jsonl").string());
  platform::SceneObject* shareClient = engine.createObject("ShareClient");
  shareClient->setPersistent(true);
  shareClient->addComponent<ShareClientCompanion>();
  auto* sdk = shareClient->addComponent<SdkManager>(s.analytics.get(), &phone->share(), s.screen.get());
  s.sdk = platform::Weak<SdkManager>(sdk);
  sdk->analyticsAppKey = settings.text("analytics.appKey");
  sdk->analyticsChannelId = settings.text("analytics.channelId");
  sdk->SetDownloadHost(settings.text("share.downloadHost", "https://127.0.0.1"));
  s.scripts->addBindings([phone](lua_State* L) { bindSdk(L, phone); });

  // 12. The session: the player record, the hooks other services reach it through, the login
  //     screens and their bindings.
  StartSession(engine, s.servers, *s.scripts);
  undo(StopSession);
  // The player's location switch is the phone's.
  if (MainPlayer::it) MainPlayer::it->locationSwitch = [phone] { return phone->location().isEnabledByUser(); };

  // 13. The device services and the debug console: the location routine reads the phone's
  //     location service, AppDebug's log file is in the data folder, and the console
  //     ("DebugProcess", writing <data>/debugLog.txt) runs when "debug.console" says so (unset:
  //     outside Release).
  ZtGPSLoader::service = &phone->location();
  AppDebug::logFileUrl = engine.application().persistentDataPath() + "/logCustom.txt";
  PlayVideoUI::sampleUrl = settings.text("video.sampleUrl", "video/sample.mp4");
  if (!PlayVideoUI::sampleUrl.empty() && PlayVideoUI::sampleUrl.find("://") == std::string::npos &&
      fs::path(PlayVideoUI::sampleUrl).is_relative())
    PlayVideoUI::sampleUrl = (fs::path(engine.application().dataPath()) / PlayVideoUI::sampleUrl).string();
  undo([] {
    PlayVideoUI::sampleUrl.clear();
    ZtGPSLoader::service = nullptr;
    AppDebug::logFileUrl.clear();
    DebugProcess::ResetShared();
  });
  if (settings.flag("debug.console", s.servers.runMode != RunMode::Release)) {
    platform::SceneObject* console = engine.createObject("DebugProcess");
    console->setPersistent(true);
    console->addComponent<DebugProcess>(/*writeLog=*/true);
  }

  // 14. The launch: the splash comes up from its template in the next frame and opens "UpdateUI".
  camera->addComponent<ShowSplash2UI>();
  platform::log::Logf("start scene: \"GameManager\", \"{}\", services: {}{}{}", kWindowsRoot,
                      HttpProcess::Instance ? "\"HttpProcess\" " : "", NetProcess::It ? "\"NetProcess2\" " : "",
                      SoundProcess::service.get() ? "\"AudioManager\"" : "");
  return scene;
}

std::chrono::microseconds fastFramePause(const StartScene& scene) {
  using std::chrono::microseconds;
  if (scene.services->web && scene.services->web->activeCount() > 0) return microseconds(200);
  if (AssetManager::Instance != nullptr && AssetManager::Instance->isLoading) return microseconds(200);
  if (NetProcess::It != nullptr && !NetProcess::It->url.empty()) return microseconds(200);
  // Downloaded packages being written and flushed: at the short pause, a flush slowed by other
  // programs' writes cost a minute of engine time and ran a test's run out.
  if (AssetBundles::PackageInstaller::anyBusy()) return microseconds(2000);
  return microseconds(0);
}

void WindowWatch::check(const platform::Engine& engine) {
  std::vector<std::string> now;
  if (const platform::SceneObject* root = engine.find(kWindowsRoot))
    for (const platform::SceneObject* window : root->children())
      if (window->activeSelf()) now.push_back(window->name());
  for (const std::string& name : shown_)
    if (std::find(now.begin(), now.end(), name) == now.end()) platform::log::Logf("window closed: {}", name);
  for (const std::string& name : now)
    if (std::find(shown_.begin(), shown_.end(), name) == shown_.end()) {
      platform::log::Logf("window opened: {}", name);
      if (onOpened) onOpened(name);
    }
  shown_ = std::move(now);
}

std::function<void(const std::string&)> screenshotWriter(platform::Engine& engine, const StartScene& scene,
                                                          std::string folder) {
  return screenshotWriter(
      engine,
      [&scene] {
        platform::render::Screen* screen = scene.screen();
        return screen ? screen->capture() : platform::ui::Texture{};
      },
      std::move(folder));
}

std::function<void(const std::string&)> screenshotWriter(platform::Engine& engine,
                                                          std::function<platform::ui::Texture()> capture,
                                                          std::string folder) {
  return [&engine, capture = std::move(capture), folder = std::move(folder)](const std::string& window) {
    std::string name = window;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    const std::string file = (fs::path(folder) / fmt::format("{}-{:.3f}.png", name, engine.time())).string();
    std::string why;
    if (platform::render::writePng(capture(), file, &why))
      platform::log::Logf("screenshot: {}", file);
    else
      platform::log::Errorf("screenshot of {} not written: {}", window, why);
  };
}

bool windowOpen(const platform::Engine& engine, const char* name) {
  return engine.find(std::string(kWindowsRoot) + "/" + name) != nullptr;
}

}  // namespace lifeshell
