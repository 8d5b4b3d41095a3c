// The demo content (content/packages, and content/server laid over it) bundled with the
// bundler and loaded into the start scene the application builds: every window template
// resolves and its script defines what the shell calls; the Lua manager and the controller
// scripts run in the real script host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "bundler.h"
#include "config.h"
#include "server.h"
#include "core/game_manager.h"
#include "net/http_process.h"
#include "platform/device/device.h"
#include "support/http_test_server.h"
#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/script_call.h"
#include "core/script_host.h"
#include "core/config_loader.h"
#include "core/preferences.h"
#include "net/net_process.h"
#include "minigames/joyfulfruit.h"
#include "platform/audio/audio.h"
#include "platform/engine/camera.h"
#include "sdk/game_sdk_interface.h"
#include "sound/sound_process.h"
#include "update/asset_manager.h"
#include "sdk/sdk_hooks.h"
#include "ui/scene_load.h"
#include "ui/splash_ui.h"
#include "update/update_ui.h"
#include "update/update_version_ui.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_template.h"
#include "platform/log/log.h"
#include "platform/lua/binding.h"
#include "platform/lua/ref.h"
#include "platform/lua/runtime.h"
#include "platform/images/images.h"
#include "platform/render/screen.h"
#include "platform/settings/settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/widgets.h"
#include "core/data_form.h"
#include "autoplay.h"
#include "start_scene.h"
#include "session/main_player.h"
#include "ui/windows_manager.h"
#include "sdk/debug_process.h"
#include "sdk/feedback_ui.h"
#include "sdk/video_ui.h"
#include "platform/engine/renderers.h"
#include "platform/ui/text_input.h"
#include "update/asset_manager.h"
#include "update/template_asset.h"
#include "support/script_eval.h"

namespace {

namespace fs = std::filesystem;
using lifeshell::LuaBehaviour;
using platform::SceneObject;

const fs::path kContent = fs::path(LIFESHELL_SOURCE_DIR) / "content";
// The content folders as the build packs them (their sounds encoded to MP3).
const fs::path kStaged = fs::path(LIFESHELL_BINARY_DIR) / "content";

struct TempDir {
  TempDir() {
    std::random_device seed;
    path = fs::temp_directory_path() / ("lifeshell-content-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

lifeshell::bundle::Result bundle(const fs::path& content, const fs::path& output) {
  lifeshell::bundle::Options options;
  options.content = content;
  options.output = output;
  return lifeshell::bundle::build(options);
}

// The start scene over the shipped packages, on the manual clock, with no servers.
struct Demo {
  explicit Demo(platform::Settings given = {}) : settings(std::move(given)) {
    const auto built = bundle(kStaged / "packages", dir.path / "packaged");
    EXPECT_TRUE(built.ok) << built.error;
    platform::Application application;
    application.setDataPath((dir.path / "packaged").string());
    application.setPersistentDataPath((dir.path / "data").string());
    application.setTemporaryCachePath((dir.path / "tmp").string());
    fs::create_directories(dir.path / "data");
    fs::create_directories(dir.path / "tmp");
    engine = std::make_unique<platform::Engine>(nullptr, std::move(application));
    scene = lifeshell::buildStartScene(*engine, settings);
  }
  ~Demo() {
    scene->shutdown();
    engine.reset();
    scene.reset();
  }

  SceneObject* openWindow(const std::string& name) {
    return lifeshell::WindowsManager::OpenWindow(name, lifeshell::WindowType::MainType);
  }
  platform::lua::Ref& envOf(SceneObject* object) { return object->getComponent<LuaBehaviour>()->scriptEnv; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame();
  }
  // The Lua manager made from its template as the launch screen makes it.
  SceneObject* startLuaManager() {
    auto found = lifeshell::AssetManager::Instance->LoadAsset<lifeshell::SceneObjectTemplate>(
        "prefabs/LuaManager", "prefabs/LuaManager.prefab");
    if (!found) return nullptr;
    SceneObject* copy = engine->instantiate(found->objectTemplate());
    copy->setName(found->objectTemplate().name());
    copy->setActive(true);
    return copy;
  }

  platform::log::Capture capture;
  TempDir dir;
  platform::Settings settings;
  std::unique_ptr<platform::Engine> engine;
  std::unique_ptr<lifeshell::StartScene> scene;
};

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool isFunction(platform::lua::Ref& env, const char* name) { return env.valid() && env.field(name).isFunction(); }

std::vector<std::string> errorsOf(const platform::log::Capture& capture) {
  std::vector<std::string> errors;
  for (const auto& line : capture.lines())
    if (line.level == platform::log::Level::Error) errors.push_back(line.text);
  return errors;
}

TEST(DemoContent, TheSplashOpensTheLaunchScreenAndStartsIt) {
  Demo demo;
  demo.frames(10);
  EXPECT_NE(demo.engine->find("WindowsRoot/Camera/Splash2UI"), nullptr);
  EXPECT_TRUE(lifeshell::windowOpen(*demo.engine, "UpdateUI"));
  // The logos and the game notice take a few seconds; then the launch sequence begins.
  demo.frames(6 * 60);
  EXPECT_EQ(demo.engine->find("WindowsRoot/Camera/Splash2UI"), nullptr);
  EXPECT_TRUE(demo.capture.containsPart("localcrc:")) << "the launch screen read the local version";
  EXPECT_TRUE(demo.capture.contains("[game] splash: the game's logo (64x32)")) << "the logo picture decoded";
}

// Sharing through the real start scene: a screenshot of the main screen becomes a poster with
// the language's QR strip (1080 wide: a strip of 407 rows), and a share callback that raises a
// script error is logged while the share goes on to its success and its telemetry record.
TEST(DemoContent, AScreenshotShareMakesThePosterAndSurvivesAFailingCallback) {
  Demo demo;
  demo.frames(10);
  ASSERT_NE(demo.startLuaManager(), nullptr);
  ASSERT_NE(demo.openWindow("MainUI"), nullptr);
  demo.frames(2);
  const std::string result = testsupport::RunForText(lifeshell::ScriptHost::Instance->runtime(), R"(
    local sdk = SdkManager.instance
    sdk:CaptureScreen()
    sdk:ShowToShareNoJie(22, function(platform) error("the reward failed") end, 3, 4)
    return sdk.tuid)", "share");
  EXPECT_EQ(result, "3");
  demo.frames(6);
  const fs::path poster = demo.dir.path / "data" / "screenShot" / "result.png";
  auto image = platform::images::decode(readBytes(poster));
  ASSERT_TRUE(image) << poster;
  EXPECT_EQ(image->width, 1080);
  EXPECT_EQ(image->height, 1920 + 407);
  const std::uint8_t* strip = image->rgba.get() + (static_cast<std::size_t>(1920 + 200) * 1080 + 1000) * 4;
  EXPECT_GT(strip[0], 230) << "the strip's white margin";
  EXPECT_TRUE(demo.capture.containsPart("the reward failed")) << "the script error is logged";
  EXPECT_TRUE(demo.capture.containsPart("share successfully - share result :"));
  EXPECT_TRUE(demo.capture.containsPart(R"("logType":"share")"));
}

// In the real start scene, require finds modules in the packages and never on the host's disk;
// what reaches the machine (programs, native libraries, files read as code, files outside the
// application's folders) is not there for scripts.
TEST(DemoContent, ScriptsRequireFromThePackagesAndCannotReachTheMachine) {
  Demo demo;
  demo.frames(10);
  auto eval = [](const std::string& text) {
    return testsupport::RunForText(lifeshell::ScriptHost::Instance->runtime(), "return " + text, "probe");
  };
  EXPECT_EQ(eval("require('strutil').trim('  hello ')"), "hello");
  EXPECT_EQ(eval("#require('strutil').split('a,b,,c', ',')"), "4");
  EXPECT_EQ(eval("type(require('rapidjson').decode)"), "function");
  // A name that is no package, or a host path, is not searched for on disk.
  const fs::path onDisk = fs::temp_directory_path() / "strutil_probe.lua";
  std::ofstream(onDisk) << "return 'from the disk'";
  for (const std::string& name : {std::string("nosuch"), onDisk.string(), fs::path(onDisk).replace_extension().string(),
                                  std::string("../../../etc/passwd")}) {
    const std::string said = eval("select(2, pcall(require, '" + name + "'))");
    EXPECT_NE(said.find("module '" + name + "' not found"), std::string::npos) << said;
    EXPECT_EQ(said.find("no file"), std::string::npos) << "searched the disk: " << said;
  }
  fs::remove(onDisk);
  struct Case {
    const char* probe;
    const char* expected;
  };
  const Case cases[] = {
      {"os.execute", "nil"},         {"io.popen", "nil"},      {"package.loadlib", "nil"},
      {"loadfile", "nil"},           {"dofile", "nil"},        {"os.exit", "nil"},
      {"io.lines", "nil"},           {"type(os.time)", "function"},
      {"load('return 1 + 1')()", "2"},
      {"load(function() return nil end) ~= nil", "true"},
      {"select(2, load(string.dump(function() return 1 end)))", "attempt to load a binary chunk (mode is 't')"},
      {"select(2, load(string.dump(function() return 1 end), 'x', 'b'))", "attempt to load a binary chunk (mode is 't')"},
      {"load('return x', 'env', 't', {x = 5})()", "5"},
      {"select(2, pcall(function() local f = io.open('/etc/hostname') return f end))", "probe:1: path outside the application's folders: /etc/hostname"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.probe), c.expected) << c.probe;
  // Inside the data folder a script still writes and reads its own files.
  const std::string data = demo.engine->application().persistentDataPath();
  EXPECT_EQ(eval("(function() local path = '" + data + "/probe.txt' "
                 "local f = assert(io.open(path, 'w')) f:write('kept') f:close() "
                 "f = assert(io.open(path)) local text = f:read('a') f:close() return text end)()"),
            "kept");
}

// Two start scenes one after the other in one process (as tests and a restart build them): each
// gets a fresh runtime whose bindings reach its own services, and nothing of the first is left
// pointing at it (the sanitizer run catches a binding that still reaches the first's store).
TEST(DemoContent, TwoStartScenesInOneProcessEachGetTheirOwnScriptHost) {
  auto eval = [](const std::string& text) {
    return testsupport::RunForText(lifeshell::ScriptHost::Instance->runtime(), "return " + text, "probe");
  };
  {
    Demo first;
    first.frames(10);
    ASSERT_NE(lifeshell::ScriptHost::Instance, nullptr);
    EXPECT_EQ(eval("(function() marker = 'first' Preferences.SetString('who', 'first') return marker end)()"), "first");
    EXPECT_EQ(eval("Preferences.GetString('who', 'none')"), "first");
    EXPECT_EQ(errorsOf(first.capture), std::vector<std::string>{});
  }
  // What the start-up set outside the scene, undone by its teardown.
  using namespace lifeshell;
  EXPECT_EQ(ScriptHost::Instance, nullptr);
  EXPECT_EQ(Preferences(), nullptr);
  EXPECT_FALSE(GameManager::startup.createHttpProcess);
  EXPECT_EQ(GameManager::startup.web, nullptr);
  EXPECT_FALSE(Splash2UI::openWnd);
  EXPECT_FALSE(LaunchWindows::windows.open);
  EXPECT_FALSE(ConfigLoader::accountSource);
  EXPECT_EQ(sdkHooks().getText("key"), "key") << "the SDK hooks are the defaults again";
  EXPECT_EQ(GameSDKInterface::environment().application, nullptr);
  EXPECT_EQ(MainPlayer::it, nullptr);
  // The services' instances went with their objects.
  EXPECT_EQ(GameManager::Instance, nullptr);
  EXPECT_EQ(Main::Instance, nullptr);
  EXPECT_EQ(HttpProcess::Instance, nullptr);
  EXPECT_EQ(NetProcess::It, nullptr);
  EXPECT_EQ(WindowsManager::Instance, nullptr);
  EXPECT_EQ(SceneLoad::instance, nullptr);
  EXPECT_EQ(AssetManager::Instance, nullptr);
  EXPECT_EQ(UpdateUI::instance, nullptr);

  Demo second;
  second.frames(10);
  ASSERT_NE(lifeshell::ScriptHost::Instance, nullptr);
  EXPECT_EQ(eval("marker"), "nil") << "a fresh runtime";
  EXPECT_EQ(eval("Preferences.GetString('who', 'none')"), "none") << "the second scene's own store";
  EXPECT_TRUE(lifeshell::windowOpen(*second.engine, "UpdateUI"));
  EXPECT_EQ(errorsOf(second.capture), std::vector<std::string>{});
}

TEST(DemoContent, EveryWindowTemplateResolvesAndItsScriptAnswersTheShell) {
  struct Case {
    const char* window;
    std::vector<const char*> functions;
  };
  const std::vector<Case> cases = {
      {"CommonUI",
       {"HideLoadSha", "ShowNotifyDialog", "ShowNotifyDialog2", "ShowLoad", "CloseDlg", "ShowWeixinLoginDialog",
        "ShowSelectDialog"}},
      {"OfflineUI", {"initTypeCode"}},
      {"MainUI", {"ShowAnimation", "OpenWithMask", "ShowStand", "opened"}},
      {"LoginStartUI", {"opened"}},
      {"BillboradUI", {}},
      {"LoadUI", {"onEnable"}},
      {"BeginUI", {}},
      {"GuideUI", {}},
      {"GiveNameUI", {"setParams"}},
      {"WaitingUI", {"onEnable", "onDisable"}},
      {"LockedUI", {"onEnable", "onDisable"}},
      {"UpdateVersionUI", {}},
      {"UpdateUI", {}},
      {"IngredientsUI", {"awake"}},
  };
  Demo demo;
  ASSERT_NE(demo.startLuaManager(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    demo.capture.clear();
    SceneObject* window = demo.openWindow(c.window);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->getComponent<LuaBehaviour>(), nullptr);
    platform::lua::Ref& env = demo.envOf(window);
    EXPECT_TRUE(env.valid()) << "the script ran";
    for (const char* function : c.functions) EXPECT_TRUE(isFunction(env, function)) << function;
    EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
    EXPECT_FALSE(demo.capture.containsPart("unknown component type")) << "every component type is registered";
  }
}

// Each window drawn as the screen shows it when it opens: the middle of the screen has the
// colour of the window's panel (or, for the lock overlay, its sign), and no picture is one
// flat colour. Windows open on top of each other in the order of the table.
TEST(DemoContent, EveryWindowIsDrawnWithItsOwnColours) {
  struct Case {
    const char* window;
    std::array<int, 3> middle;
  };
  const std::vector<Case> cases = {
      {"UpdateUI", {51, 115, 191}},   {"MainUI", {90, 170, 80}},      {"BeginUI", {230, 160, 90}},      {"BillboradUI", {240, 220, 170}},
      {"OfflineUI", {200, 90, 80}},   {"UpdateVersionUI", {120, 180, 230}}, {"LoginStartUI", {40, 150, 140}},
      {"GiveNameUI", {170, 130, 200}}, {"GuideUI", {250, 240, 200}},    {"LoadUI", {60, 60, 90}},
      {"WaitingUI", {80, 80, 80}},    {"LockedUI", {255, 217, 77}},      {"CommonUI", {230, 230, 240}},
      {"ShareUI", {255, 240, 220}},
  };
  Demo demo;
  demo.frames(10);  // the splash opens the launch screen
  ASSERT_NE(demo.startLuaManager(), nullptr);
  platform::render::Screen* screen = demo.scene->screen();
  ASSERT_NE(screen, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    SceneObject* window = demo.openWindow(c.window);
    ASSERT_NE(window, nullptr);
    if (std::string(c.window) == "CommonUI")  // its dialog shows with a notice
      ASSERT_TRUE(lifeshell::CallScript(demo.envOf(window), "window CommonUI", "ShowNotifyDialog", {"", "hello"}));
    demo.frames(2);
    const platform::render::Texture shot = screen->capture();
    ASSERT_EQ(shot.width, 1080);
    ASSERT_EQ(shot.height, 1920);
    const std::uint8_t* middle = shot.pixels.data() + (960 * 1080 + 540) * 4;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(middle[k], c.middle[k], 3) << "channel " << k;
    bool flat = true;
    for (std::size_t i = 4; i < shot.pixels.size() && flat; i += 4)
      flat = std::equal(shot.pixels.begin() + static_cast<long>(i), shot.pixels.begin() + static_cast<long>(i) + 4,
                        shot.pixels.begin());
    EXPECT_FALSE(flat) << "the screenshot is one colour";
  }
  EXPECT_FALSE(demo.capture.containsPart("no sprite")) << "every sprite of the windows is in the atlas";
}

TEST(DemoContent, TheLuaManagerAndItsChildrenAnswerEveryCallOfTheShell) {
  Demo demo;
  SceneObject* manager = demo.startLuaManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->name(), "LuaManager");
  ASSERT_TRUE(lifeshell::Main::Instance->luaMng.valid()) << "the copy became the Lua manager";
  for (const char* child : {"GoManager", "MessageType", "Common", "Events", "Server", "Models", "TableData"}) {
    SCOPED_TRACE(child);
    SceneObject* object = manager->find(child);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(demo.envOf(object).valid());
  }
  platform::lua::Ref& mng = lifeshell::Main::Instance->luaMng;
  for (const char* function :
       {"OpenPanel", "AddPanel", "closeWindow", "showpopui", "OnGetTask", "OpenPanelwithJsonParam", "CS2LuaEventNotice",
        "CS2LuaUpdateTotalSset", "GetStreetHuaDongList", "OnPayFinished", "rewardVideoSucc", "rewardVideoClose",
        "rewardVideoFail", "SendPos", "OnSDKLogout", "onShareSuccesGetReward", "onFeedbacksubmited"})
    EXPECT_TRUE(isFunction(mng, function)) << function;

  // A notice for the player goes through the common dialog, opened on demand.
  lifeshell::Main::CallLuaMng("showpopui", "GetServerError!Code:7");
  SceneObject* common = demo.engine->find(std::string(lifeshell::kWindowsRoot) + "/CommonUI");
  ASSERT_NE(common, nullptr);
  EXPECT_TRUE(common->find("dialog")->activeSelf());
  EXPECT_EQ(common->find("dialog/text")->getComponent<platform::ui::Label>()->text, "GetServerError!Code:7");
  lifeshell::Main::CallLuaMng("OnGetTask", R"({"resultcode":1,"message":"","result":{"taskCode":"0004"}})");
  EXPECT_TRUE(demo.capture.contains("[game] first task 0004"));
  lifeshell::Main::Instance->OpenPanel("GuideUI", 0);
  EXPECT_TRUE(lifeshell::windowOpen(*demo.engine, "GuideUI"));
  EXPECT_EQ(lifeshell::CallScriptForText(mng, "the Lua manager", "GetStreetHuaDongList"),
            std::optional<std::string>("MainUI,StreetUI"));
  EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
}

TEST(DemoContent, TheControllerScriptsRunAndSeeEachOther) {
  Demo demo;
  ASSERT_NE(demo.startLuaManager(), nullptr);
  lifeshell::GameManager* game = lifeshell::GameManager::Instance;
  ASSERT_NE(game, nullptr);
  game->StartGame();
  ASSERT_TRUE(game->animationController.valid());
  ASSERT_TRUE(game->eventTipManager.valid());
  ASSERT_TRUE(game->warehouseStore.valid());
  EXPECT_TRUE(game->warehouseStore.field("eventTipManager").isTable());
  EXPECT_TRUE(lifeshell::CallScript(game->warehouseStore, "the warehouse store", "RefreshStore"));
  EXPECT_TRUE(demo.capture.contains("[game] warehouse refreshed: 2 kinds of goods")) << "it read the goods table";
  // The store left an event for the tip manager, which shows it when a window closes.
  demo.openWindow("GuideUI");
  lifeshell::WindowsManager::Instance->DestroyWnd("GuideUI");
  EXPECT_TRUE(demo.capture.contains("[game] event: the warehouse has room for spring seeds"));
  EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
}

TEST(DemoContent, ThePlayerConfirmsEachDialogAndTellsWhatHappened) {
  Demo demo;
  ASSERT_NE(demo.startLuaManager(), nullptr);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  lifeshell::AutoplayOptions options;
  options.out = out;
  lifeshell::Autoplay player(*demo.engine, options);
  SceneObject* dialog = nullptr;
  for (const char* notice : {"first notice", "second notice"}) {
    SCOPED_TRACE(notice);
    lifeshell::Main::CallLuaMng("showpopui", notice);
    dialog = demo.engine->find(std::string(lifeshell::kWindowsRoot) + "/CommonUI/dialog");
    ASSERT_NE(dialog, nullptr);
    demo.frames(30);
    EXPECT_TRUE(dialog->activeSelf()) << "the player waits a moment before pressing";
    demo.frames(60);
    EXPECT_FALSE(dialog->activeSelf()) << "the same button showing again is pressed again";
  }
  std::rewind(out);
  std::string transcript;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) transcript += static_cast<char>(c);
  std::fclose(out);
  std::size_t presses = 0;
  for (auto at = transcript.find("player confirms the dialog"); at != std::string::npos;
       at = transcript.find("player confirms the dialog", at + 1))
    ++presses;
  EXPECT_EQ(presses, 2u) << transcript;
  EXPECT_NE(transcript.find("  notice: second notice"), std::string::npos) << "the scripts' story is told";
  EXPECT_NE(transcript.find("window CommonUI opened"), std::string::npos);
}

// The dev server with the demo's own config, in this process on free ports.
struct DevServer {
  DevServer() {
    std::string error;
    auto config = devserver::loadConfig((kContent / "devserver/config.json").string(), &error);
    EXPECT_TRUE(config) << error;
    config->checkToken = false;  // no user-center login in this test: any token will do
    server = std::make_unique<devserver::Server>(*config);
    EXPECT_TRUE(server->listen(0, 0, &error)) << error;
    thread = std::thread([this] { server->run(); });
  }
  ~DevServer() {
    server->stop();
    thread.join();
  }
  std::unique_ptr<devserver::Server> server;
  std::thread thread;
};

TEST(DemoContent, TheMainScreenLogsInToTheGameServerAndPlays) {
  DevServer dev;
  const std::string http = dev.server->httpBase();
  auto settings = platform::Settings::parse(R"({"servers":{"android":")" + http + R"("}})");
  ASSERT_TRUE(settings);
  Demo demo(*settings);
  ASSERT_NE(demo.startLuaManager(), nullptr);
  lifeshell::MainPlayer::it->wsserver = dev.server->wsBase();
  lifeshell::MainPlayer::it->userId = "100001";
  lifeshell::MainPlayer::it->token = "demo-token";
  SceneObject* main = demo.openWindow("MainUI");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(lifeshell::CallScript(demo.envOf(main), "window MainUI", "ShowAnimation", {R"({"taskCode":"0004"})"}));
  const char* const expected[] = {
      "[game] main screen: task 0004",
      "[game] main screen: the welcome faded in to 1.00 after 0.80 s",
      "[game] main screen: the banner's sequence ended after 1.10 s",
      "[game] season: winter, snow on the roofs; the garden sleeps (sound 0.4 s)",
      "[game] game server: login accepted",
      "[game] game server: fed food_apple (code 1)",
      "[game] game server: deposited 100, assets 1000",
      "[game] profile: Demo (U100001)",
      "[game] shop: Apple 32x32, Bread 32x32",
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto all = [&] {
    return std::all_of(std::begin(expected), std::end(expected), [&](const char* t) { return demo.capture.contains(t); });
  };
  while (!all() && std::chrono::steady_clock::now() < deadline) {
    demo.engine->runFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  for (const char* line : expected) EXPECT_TRUE(demo.capture.contains(line)) << line;
  EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
}

TEST(DemoContent, TheServerSetChangesAFewPackages) {
  TempDir dir;
  const fs::path merged = dir.path / "server-content";
  fs::copy(kStaged / "packages", merged, fs::copy_options::recursive);
  fs::copy(kStaged / "server", merged, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const auto shipped = bundle(kStaged / "packages", dir.path / "shipped");
  const auto served = bundle(merged, dir.path / "served");
  ASSERT_TRUE(shipped.ok) << shipped.error;
  ASSERT_TRUE(served.ok) << served.error;
  std::map<std::string, std::string> before;
  for (const auto& p : shipped.packages) before[p.name] = p.crc;
  std::set<std::string> changed;
  for (const auto& p : served.packages)
    if (before[p.name] != p.crc) changed.insert(p.name);
  EXPECT_EQ(changed, (std::set<std::string>{"audios/sound", "texts/season", "uisprites/shop"}));
  EXPECT_NE(shipped.mainCrc, served.mainCrc);
}

// The installer download ends at the phone's package installer, through the payment service.
TEST(DemoContent, ADownloadedInstallerReachesThePhonesInstaller) {
  testsupport::HttpTestServer server;
  server.route("GET", "/lifesim.apk", testsupport::HttpReply::text("PK-installer-bytes"));
  Demo demo;
  ASSERT_NE(lifeshell::HttpProcess::Instance, nullptr);
  ASSERT_NE(demo.scene->phone(), nullptr);
  lifeshell::GameManager::Instance->isFocus = true;
  const fs::path apk = demo.dir.path / "data" / "lifesim.apk";
  std::vector<std::string> progress;
  lifeshell::HttpProcess::Instance->DownloadFileApk(server.url("/lifesim.apk"), apk.string(),
                                                    [&](const std::string& text) { progress.push_back(text); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (demo.scene->phone()->installs().empty() && std::chrono::steady_clock::now() < deadline) {
    demo.engine->runFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_EQ(demo.scene->phone()->installs().size(), 1u);
  EXPECT_NE(demo.scene->phone()->installs()[0].find("lifesim.apk"), std::string::npos);
  EXPECT_TRUE(demo.capture.containsPart("OpenAPK:"));
  EXPECT_FALSE(lifeshell::GameManager::Instance->isFocus) << "the focus flags are cleared first";
  std::ifstream in(apk, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PK-installer-bytes");
}

// A button that starts a request (a purchase) through the start scene's HTTP service cannot be
// tapped again until the reply has come: its collider is off while the request runs.
TEST(DemoContent, AButtonIsOffWhileItsRequestRuns) {
  testsupport::HttpTestServer server;
  server.route("POST", "/app/pay/buy", testsupport::HttpReply::json(R"({"resultcode":1,"message":"","result":null})"));
  Demo demo;
  demo.frames(1);
  ASSERT_NE(lifeshell::HttpProcess::Instance, nullptr);
  lifeshell::HttpProcess::Instance->SetGameSeverUrl(server.url(""));
  SceneObject* button = demo.engine->createObject("BuyButton");
  auto* collider = button->addComponent<platform::ui::BoxCollider>();
  int replies = 0;
  lifeshell::HttpProcess::Post("/app/pay/buy", lifeshell::DataForm(),
                               lifeshell::HttpCallBack([&](const std::string&) { ++replies; }), button);
  EXPECT_FALSE(collider->enabled()) << "the button still takes taps while its request runs";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (replies == 0 && std::chrono::steady_clock::now() < deadline) {
    demo.engine->runFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_EQ(replies, 1);
  EXPECT_TRUE(collider->enabled());
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace

// A script of the real start scene builds sequences from its object, with easing and loop kinds
// from the enumerations and Lua callbacks; a callback that raises an error is logged with the
// script's line and its sequence goes on to its end; another sequence is killed from the script.
TEST(DemoContent, ScriptsBuildAndKillSequencesThroughTheHost) {
  Demo demo;
  demo.frames(1);
  SceneObject* box = demo.engine->createObject("Box");
  box->setActive(false);
  auto* script = box->addComponent<LuaBehaviour>();
  script->luaScript = R"(local go = self.transform
local t0 = Time.time
local moved = Tweens.Sequence()
moved:Append(go:LocalMoveTo(Vector3(10, 0, 0), 0.5):SetEase(Ease.Linear))
  :AppendCallback(function() error("the callback fails") end)
  :Append(go:ScaleTo(Vector3(2, 2, 2), 0.5):SetEase(Ease.OutBounce))
  :OnComplete(function() Debug.Log(string.format("moved: done after %.2f s", Time.time - t0)) end)
spin = Tweens.Sequence()
spin:Append(go:LocalRotateTo(Vector3(0, 0, 90), 1)):SetLoops(-1, LoopType.Yoyo)
spin:OnKill(function() Debug.Log("spin: killed") end)
function update()
  if Time.time - t0 >= 0.75 and spin:IsActive() then spin:Kill() end
end
level = 0
Tweens.To(function() return level end, function(v) level = v end, 8, 0.5):SetEase(Ease.Linear)
  :OnComplete(function() Debug.Log(string.format("level: %g", level)) end)
local image = go:AddComponent("Image")
Tweens.FadeImage(image, 0, 0.5):OnComplete(function() Debug.Log("image: alpha " .. image.alpha) end)
)";
  box->setActive(true);
  demo.frames(90);
  EXPECT_TRUE(demo.capture.containsPart("LuaBehaviour_Box:5: the callback fails"));
  EXPECT_TRUE(demo.capture.contains("moved: done after 1.00 s"));
  EXPECT_TRUE(demo.capture.contains("spin: killed"));
  EXPECT_TRUE(demo.capture.contains("image: alpha 0.0"));
  EXPECT_TRUE(demo.capture.contains("level: 8"));
  EXPECT_EQ(box->localPosition().x, 10);
  EXPECT_EQ(box->localScale(), platform::Vector3(2, 2, 2));
  const float angle = box->localEulerAngles().z;
  EXPECT_GT(angle, 30);
  EXPECT_LT(angle, 90);
  demo.frames(60);
  EXPECT_EQ(box->localEulerAngles().z, angle);  // killed where it was
}

TEST(DemoContent, ScriptsReachTextsSettingsEmojiAndTheLanguageWindow) {
  Demo demo;
  demo.frames(1);
  SceneObject* box = demo.engine->createObject("Box");
  box->setActive(false);
  demo.engine->createObject("lab", box)->addComponent<platform::ui::Label>()->width = 400;
  auto* script = box->addComponent<LuaBehaviour>();
  script->luaScript = R"(local lab = self.transform:Find("lab").sceneObject:GetComponent("Label")
Debug.Log("tags " .. #Config.RewardVideoTags .. ", port " .. Config.port)
Debug.Log("by enum: " .. tostring(ConfigLoader.It:getText(TypeEnum.Commm_tip_01)))
Debug.Log("item: " .. ConfigLoader.It:getOptionItem("MainUI_title_01").value)
EmoMgr.AtlasDic = {"#01"}
EmoMgr.SetEmo(lab, "a#01b", "  ")
Debug.Log("emoji: " .. #EmoMgr.EmoList .. " code, label '" .. lab.text .. "'")
Main.SetAccountLabel(lab, "account")
Debug.Log("account label: " .. lab.text)
Debug.Log("profile holder: " .. tostring(DatasManager.Instance ~= nil) .. ", " .. tostring(DatasManager.Instance:GetLanguageData("none")))
local window = LanguageUI.OpenWindow()
Debug.Log("language window: " .. window.name)
)";
  box->setActive(true);
  demo.frames(2);
  for (const char* line : {"tags 22, port 0", "by enum: 提示", "item: 我的家", "emoji: 1 code, label 'a  b'",
                           "account label: account", "profile holder: true, nil", "language window: LanguageUI"})
    EXPECT_TRUE(demo.capture.contains(line)) << line;
  SceneObject* window = demo.engine->find("WindowsRoot/Camera/windows/LanguageUI");
  ASSERT_NE(window, nullptr);
  auto* chinese = window->findChild("chinese")->getComponent<platform::ui::Toggle>();
  ASSERT_NE(chinese, nullptr);
  EXPECT_TRUE(chinese->value());  // the stored language, shown before the first frame
  EXPECT_EQ(window->find("content/GroupObj/Title")->getComponent<platform::ui::Label>()->text, "语言");
  EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
}

namespace {

// A window of the start scene made from a script: a collider over its object and a script
// that writes what it hears.
SceneObject* scriptedWindow(Demo& demo) {
  SceneObject* windows = demo.engine->find(lifeshell::kWindowsRoot);
  if (!windows) return nullptr;
  SceneObject* window = demo.engine->createObject("TouchUI", windows);
  window->setActive(false);
  window->setLocalPosition({0, -400, 0});
  auto* box = window->addComponent("BoxCollider3D");
  demo.engine->registry().set(*box, "size", platform::Value::vector({600, 200, 1}));
  auto* script = static_cast<LuaBehaviour*>(window->addComponent("LuaBehaviour"));
  script->luaScript = R"(
    heard = {}
    function onMouseDown() heard[#heard + 1] = "down" end
    function onMouseUp() heard[#heard + 1] = "up" end
    function start()
      local ray = Camera.allCameras[1]:ScreenPointToRay(Camera.allCameras[1]:WorldToScreenPoint(self.transform.position))
      local hit, info = Physics.Raycast(ray, 100)
      heard[#heard + 1] = "ray " .. tostring(hit) .. " " .. (hit and info.sceneObject.name or "")
      heard[#heard + 1] = "location " .. tostring(MainPlayer.it.IsOpenLocalServer)
      local view = WebView.Create(self.transform)
      view:AddUrlScheme("game")
      view:AddOnMessageReceived(function(v, m) heard[#heard + 1] = "web view " .. m.path .. " " .. m.args.x end)
      view:Load("game://hello?x=1")
    end
  )";
  window->setActive(true);
  return window;
}


// The start scene with the console switched on: the console hears the scene's errors; the main
// screen's status widgets are scriptable; the feedback window posts to the dev server and shows
// each reply: nothing sent for a blank text, the error tip of a refused one, the thanks and the
// window closed for a good one.
TEST(DemoContent, TheConsoleRunsAndTheFeedbackWindowSendsAndShowsTheReply) {
  DevServer dev;
  auto settings = platform::Settings::parse(R"({"servers":{"android":")" + dev.server->httpBase() +
                                            R"("},"debug":{"console":true}})");
  ASSERT_TRUE(settings);
  Demo demo(*settings);
  demo.frames(1);
  ASSERT_NE(demo.startLuaManager(), nullptr);  // it hears onFeedbacksubmited
  demo.frames(10);
  SceneObject* console = demo.engine->find("DebugProcess");
  ASSERT_NE(console, nullptr);
  ASSERT_NE(console->getComponent<lifeshell::DebugProcess>(), nullptr);
  platform::log::Error("seen by the console");
  demo.frames(2);
  EXPECT_EQ(lifeshell::DebugProcess::mLines.back(), "seen by the console");
  EXPECT_NE(readBytes(demo.dir.path / "data" / "debugLog.txt").find("seen by the console"), std::string::npos);
  {
    // The start scene's screen draws the console over the windows: with it switched off the
    // picture differs only in the red lines at the top and the frame box at the bottom left.
    auto* process = console->getComponent<lifeshell::DebugProcess>();
    const float lines = 25.0f * static_cast<float>(lifeshell::DebugProcess::mLines.size());
    const platform::ui::Texture shown = demo.scene->screen()->capture();
    process->setEnabled(false);
    const platform::ui::Texture hidden = demo.scene->screen()->capture();
    process->setEnabled(true);
    demo.frames(1);
    ASSERT_EQ(shown.pixels.size(), hidden.pixels.size());
    int inLines = 0, inBox = 0, elsewhere = 0;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * shown.width + x) * 4;
        if (std::equal(&shown.pixels[i], &shown.pixels[i] + 3, &hidden.pixels[i])) continue;
        if (y < lines) ++inLines;
        else if (y >= shown.height - 35 && x >= 5 && x < 405) ++inBox;  // its text is cut at its edge
        else ++elsewhere;
      }
    EXPECT_GT(inLines, 100);
    EXPECT_GT(inBox, 400 * 30);  // the panel darkens all of it
    EXPECT_EQ(elsewhere, 0);
  }

  SceneObject* box = demo.engine->createObject("Box");
  box->setActive(false);
  auto* script = box->addComponent<LuaBehaviour>();
  script->luaScript = R"(
seen = { tostring(BatteryComponent.batteryPercent), tostring(DebugProcess.mErrorCount > 0) }
DebugProcess.AddLog("from a script")
AppDebug.Log("{0} and {1}", 1, "two")
ZtDebug.Print("nothing")
)";
  box->setActive(true);
  auto seen = demo.envOf(box).get<std::vector<std::string>>("seen");
  ASSERT_TRUE(seen) << ::testing::PrintToString(demo.capture.texts());
  EXPECT_EQ((*seen)[1], "true");
  EXPECT_EQ(lifeshell::DebugProcess::mLogList.back(), "from a script");
  EXPECT_TRUE(demo.capture.contains("1 and two"));

  auto* ui = lifeshell::FeedBackUI::OpenWindow();
  ASSERT_NE(ui, nullptr);
  demo.frames(1);
  platform::ui::TextInput* input = ui->uiinput.get();
  ASSERT_NE(input, nullptr);
  SceneObject* send = ui->sceneObject().find("content/SubmitBtn");
  SceneObject* grey = ui->sceneObject().find("content/SubmitBtn2");
  input->setValue("   ");
  EXPECT_FALSE(send->activeSelf());
  EXPECT_TRUE(grey->activeSelf());
  ui->OnSubmit();  // blank: nothing goes out

  auto waitFor = [&](const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!demo.capture.contains(line) && std::chrono::steady_clock::now() < deadline) {
      demo.engine->runFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return demo.capture.contains(line);
  };
  // 100,000 characters, past what the server takes: its error tip, and the window stays.
  input->characterLimit = 0;
  input->setValue(std::string(100000, 'a'));
  EXPECT_TRUE(send->activeSelf());
  ui->OnSubmit();
  const std::string tooLong = lifeshell::ConfigLoader::It().getErrorTip("1202").value_or("?");
  EXPECT_TRUE(waitFor("[game] dialog: " + tooLong));
  EXPECT_TRUE(ui->sceneObject().activeSelf());

  input->setValue("The town is lovely");
  ui->OnSubmit();
  const std::string thanks = lifeshell::ConfigLoader::It().getText("FeedBackUI_desc_02").value_or("?");
  EXPECT_TRUE(waitFor("[game] dialog: " + thanks));
  EXPECT_TRUE(demo.capture.contains("[game] feedback sent"));
  EXPECT_EQ(demo.engine->find(std::string(lifeshell::kWindowsRoot) + "/FeedBackUI"), nullptr);
  std::vector<std::string> errors = errorsOf(demo.capture);
  std::erase(errors, "seen by the console");
  EXPECT_EQ(errors, std::vector<std::string>{});
}


// The video window of the real start scene plays the configured clip into its own renderer's
// "_MainTex", frame after frame.
TEST(DemoContent, TheVideoWindowPlaysTheClipIntoItsRenderer) {
  const fs::path clip = fs::path(LIFESHELL_BINARY_DIR) / "packaged" / "video" / "sample.mp4";
  ASSERT_TRUE(fs::exists(clip)) << clip;
  auto settings = platform::Settings::parse(R"({"video":{"sampleUrl":")" + clip.string() + R"("}})");
  ASSERT_TRUE(settings);
  Demo demo(*settings);
  demo.frames(1);
  auto* ui = lifeshell::PlayVideoUI::OpenWindow();
  ASSERT_NE(ui, nullptr);
  demo.frames(1);
  auto* renderer = ui->sceneObject().getComponent<platform::Renderer>();
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->textures.count("_MainTex"));
  const auto first = renderer->textures["_MainTex"];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 160);
  demo.frames(30);
  EXPECT_NE(renderer->textures["_MainTex"], first) << "later frames replace the first";

  // On the screen: the frame showing fills the renderer's quad in the middle of the window,
  // over its shade and clear of its title and OK button. With the texture taken away, only the
  // quad's pixels change.
  platform::render::Screen& screen = *demo.scene->screen();
  const auto frame = renderer->textures["_MainTex"];
  const platform::ui::Texture shown = screen.capture();
  renderer->textures.clear();
  const platform::ui::Texture hidden = screen.capture();
  renderer->textures["_MainTex"] = frame;
  ASSERT_EQ(shown.pixels.size(), hidden.pixels.size());
  int x0 = shown.width, y0 = shown.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * shown.width + x) * 4;
      if (std::equal(&shown.pixels[i], &shown.pixels[i] + 3, &hidden.pixels[i])) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  ASSERT_GE(x1, 0) << "the video is not on the screen";
  // The 640 x 480 quad as the window's UI root scales it, in the middle of the screen.
  const float scale = static_cast<float>(x1 - x0 + 1) / 640;
  EXPECT_NEAR(static_cast<float>(y1 - y0 + 1), 480 * scale, 2);
  EXPECT_NEAR((x0 + x1) / 2.0, shown.width / 2.0, 2);
  EXPECT_NEAR((y0 + y1) / 2.0, shown.height / 2.0, 2);
  // The frame stretched over it: a few points of the picture in their places.
  for (const auto& [u, v] : {std::pair{0.1f, 0.1f}, {0.5f, 0.3f}, {0.9f, 0.5f}, {0.3f, 0.8f}}) {
    const int sx = static_cast<int>(u * static_cast<float>(frame->width));
    const int sy = static_cast<int>(v * static_cast<float>(frame->height));
    const int px = x0 + static_cast<int>((static_cast<float>(sx) + 0.5f) * static_cast<float>(x1 - x0 + 1) / static_cast<float>(frame->width));
    const int py = y0 + static_cast<int>((static_cast<float>(sy) + 0.5f) * static_cast<float>(y1 - y0 + 1) / static_cast<float>(frame->height));
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(shown.pixels[(static_cast<std::size_t>(py) * shown.width + px) * 4 + c],
                  frame->pixels[(static_cast<std::size_t>(sy) * frame->width + sx) * 4 + c], 24)
          << "at " << u << ", " << v << " channel " << c;
  }
  EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
}

}  // namespace

TEST(DemoContent, TheWindowCameraTakesTouchesToCollidersAndScriptsCastRaysAndOpenWebViews) {
  for (const bool locationOn : {true, false}) {
    SCOPED_TRACE(locationOn);
    auto settings = platform::Settings::parse(std::string(R"({"device":{"location":{"enabled":)") +
                                              (locationOn ? "true" : "false") + "}}}");
    ASSERT_TRUE(settings);
    Demo demo(*settings);
    demo.frames(2);
    SceneObject* cameraObject = demo.engine->find("WindowsRoot/Camera");
    ASSERT_NE(cameraObject, nullptr);
    auto* camera = cameraObject->getComponent<platform::Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->orthographic);
    // One world unit a pixel, the screen's centre at the window root's origin.
    const platform::Vector3 centre = camera->worldToScreenPoint({0, 0, 0});
    EXPECT_FLOAT_EQ(centre.x, demo.engine->application().screenWidth() / 2.0f);
    EXPECT_FLOAT_EQ(centre.y, demo.engine->application().screenHeight() / 2.0f);

    SceneObject* window = scriptedWindow(demo);
    ASSERT_NE(window, nullptr);
    const platform::Vector3 over = camera->worldToScreenPoint({100, -380, 0});
    demo.engine->input().touchTap(0, {over.x, over.y});
    demo.frames(3);
    auto heard = demo.envOf(window).get<std::vector<std::string>>("heard");
    ASSERT_TRUE(heard);
    // Pointer events come right after the frame's input, before the new script's start.
    EXPECT_EQ(*heard, (std::vector<std::string>{"down", "ray true TouchUI",
                                                std::string("location ") + (locationOn ? "true" : "false"),
                                                "web view hello 1", "up"}));
    EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
  }
}

TEST(DemoContent, ScriptsLoadTheDemoCharactersWithTheirControllersAndReachTheToolUtilities) {
  Demo demo;
  demo.frames(1);
  ASSERT_NE(demo.startLuaManager(), nullptr);
  demo.frames(10);  // the manager's children come up one a frame
  ASSERT_NE(lifeshell::MainPlayer::it, nullptr);
  lifeshell::MainPlayer::it->setTempUserprofile(
      R"({"resultcode":1,"message":"","result":{"roleId":1,"gender":0,"figure":2,"figuretype":1}})");
  SceneObject* box = demo.engine->createObject("Stage");
  box->setActive(false);
  auto* script = box->addComponent<LuaBehaviour>();
  script->luaScript = R"(
local p = MainPlayer.it.userProfile
local own = ToolUtils.LoadAnim(p.figuretype, p.figure, AnimationType.eat.key, self.sceneObject, Vector3(0, -250, 0), p.roleId, 10)
local partner = ToolUtils.LoadAnim(1, 2, "eat", self.sceneObject, Vector3(200, -250, 0), 2, 11)
local idle = ToolUtils.LoadAnim(1, "02-male", "idle", self.sceneObject, Vector3(-200, -250, 0), 3, 12)
seen = {}
for _, role in ipairs({own, partner, idle}) do
  table.insert(seen, role:GetComponent("Armature").lastAnimationName)
end
table.insert(seen, tostring(own:Find("PlayerController(Clone)/effect").activeSelf))
table.insert(seen, tostring(partner:Find("PlayerController(Clone)/effect").activeSelf))
table.insert(seen, Toolkit.SizeOf("GiveBackFoodSm") .. " " .. DateUtil.getNewDate("2024-03-05"))
table.insert(seen, tostring(Main.Instance.goUtil ~= nil))
)";
  box->setActive(true);
  auto seen = demo.envOf(box).get<std::vector<std::string>>("seen");
  ASSERT_TRUE(seen) << ::testing::PrintToString(demo.capture.texts());
  EXPECT_EQ(*seen, (std::vector<std::string>{"02-eat-back-male", "02-eat-back-female", "idle", "true", "false",
                                             "8 2024/03/05", "true"}));
  EXPECT_TRUE(demo.capture.contains("[game] player controller: role 1, the player's own"));
  EXPECT_TRUE(demo.capture.contains("[game] player controller: role 2"));
  EXPECT_TRUE(demo.capture.contains(platform::log::Level::Warning,
      "LoadAnim:Armatures/animation-hedgehog/02-eat-back-male:02-eat-back-male:02-eat-back-male:Stage:"));
  EXPECT_EQ(errorsOf(demo.capture), std::vector<std::string>{});
}

// The room view's pieces through the real start scene: the fruit harvest casts into the start
// scene's collision world through the room's main camera, its sound is the packaged MP3 (with
// its length), the scripts reach the dialog widgets, the sound clips and the ingredients
// window, and a new scene frees the effect voices.
TEST(DemoContent, TheRoomViewHarvestsThroughTheStartScenesWorldAndScriptsReachTheWidgets) {
  Demo demo;
  demo.frames(10);
  ASSERT_NE(demo.startLuaManager(), nullptr);
  ASSERT_NE(demo.openWindow("MainUI"), nullptr);
  auto found = lifeshell::AssetManager::Instance->LoadTemplate("prefabs", "RoomView");
  ASSERT_TRUE(found);
  SceneObject* room = demo.engine->instantiate(found->objectTemplate());
  demo.frames(2);
  auto* game = room->find("RoomView/FruitTree")->getComponent<lifeshell::Joyfulfruit>();
  ASSERT_NE(game, nullptr);
  const auto* camera = platform::Camera::main(*demo.engine);
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(game->isShouGuo(camera->worldToScreenPoint(room->find("RoomView/FruitTree/Joyfulfruit/fruit7")->position())));
  EXPECT_TRUE(game->dictFruitDic.contains("fruit7"));
  const std::string result = testsupport::RunForText(lifeshell::ScriptHost::Instance->runtime(), R"(
    local clip = SoundProcess.GetSoundClip("Sound", "shouguo")
    local got = string.format("%s %.2f", clip.name, clip.length)
    ZtButtonTool.BindButtonEvent(SceneObject("Btn"), function(go) end, "shouguo")
    local w = IngredientsUI.OpenWindow()
    return got .. " " .. w.name .. " " .. tostring(w:GetComponent("IngredientsUI") ~= nil) .. " " ..
           tostring(Joyfulfruit.leftX))", "room");
  // shouguo.mp3 lasts 0.35 s as its decoder plays it: its 17 frames of 576 samples (0.44 s)
  // less the encoder's info frame and the 576 + 922 samples of delay and padding it names.
  EXPECT_EQ(result, "shouguo 0.35 IngredientsUI true -378");
  EXPECT_TRUE(demo.capture.contains("[game] ingredients: flour, eggs, milk"));
  EXPECT_GT(std::count_if(lifeshell::SoundProcess::m_aAudioPlayList.begin(), lifeshell::SoundProcess::m_aAudioPlayList.end(),
                          [](const auto& v) { return v.get() && v->enabled(); }),
            0);
  demo.engine->loadScene("Street");
  demo.frames(1);
  EXPECT_EQ(std::count_if(lifeshell::SoundProcess::m_aAudioPlayList.begin(), lifeshell::SoundProcess::m_aAudioPlayList.end(),
                          [](const auto& v) { return v.get() && v->enabled(); }),
            0);
}

// The bundler checks templates against lifeshell --list-components: that list must be every
// type the real start-up registers, no more and no fewer.
TEST(DemoContent, TheListedComponentTypesAreTheStartUpsRegistry) {
  Demo demo;
  std::vector<std::string> registered = demo.engine->registry().names();
  std::vector<std::string> listed = lifeshell::componentTypeNames();
  std::sort(registered.begin(), registered.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, registered);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "LuaBehaviour"), listed.end());
}
