// The launch screen's sequence on the manual clock: HTTP replies come from a table (the HTTP
// service itself has its own tests); the bundle-info list and the packages come from nginx.
#include <gtest/gtest.h>

#include <deque>

#include "core/config.h"
#include "core/main.h"
#include "core/preferences.h"
#include "core/server_manager.h"
#include "platform/animation/armature.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/controls.h"
#include "platform/ui/widgets.h"
#include "site.h"
#include "support/hostile_server.h"
#include "ui/splash_ui.h"
#include "update/asset_manager.h"
#include "update/package_installer.h"
#include "update/install_journal.h"
#include "update/yaml.h"
#include "platform/packages/manifest.h"
#include "platform/crypto/crypto.h"
#include "platform/crypto/signing.h"
#include "update/update_ui.h"

namespace updateflow {
namespace {

using lifeshell::UpdateUI;

// Both the shipped set of every Launch and the signed sets built in
// SignedSetsInstallOnlyWhatTheKeySigned carry this prefab; VersionBranches looks for the object
// named LuaManager that comes of it.
const Content kTemplates = {{"Prefabs/LuaManager", R"({"name":"LuaManager"})"}};

// An empty text under the same path leads to the update-check panel instead, as FailurePanels
// shows.
std::string routingReply() {
  return R"({"resultcode":1,"message":"","result":{"centerId":3,"centerUrl":"http://center"}})";
}

std::string updateReply(const std::string& appVersion, const std::string& force, const std::string& assetVersion,
                        const std::string& url) {
  return R"({"resultcode":1,"message":"","result":{"clientIp":"","success":"1","map":{"appAssetVersion":")" +
         assetVersion + R"(","appVersion":")" + appVersion + R"(","updateContent":"","forceUpgrade":")" + force +
         R"(","url":")" + url + R"(","wsserver":"ws://game","downloadUrl":""}}})";
}

// One phone with its server. The services record what the window asks for, deliver() answers its
// HTTP requests from the reply table, and run() turns frames until the launch has an outcome the
// tests can read from login, tipsOk or the failure panel. Lambdas stored in the services and in
// the engine capture `this`, so a Launch must stay where it was built; a test that hands one
// around keeps it in a unique_ptr.
struct Launch {
  explicit Launch(const std::string& appVersion = "1.0.5") : appVersion_(appVersion), site({}, kTemplates) {
    // The flag must be set before launch(), so that this launch runs with the asset manager.
    site.withAssetManager = true;
    site.launch();
    site.engine->application().setVersion(appVersion);
    servers.gateWayServer.Url = "http://gw";
    servers.userCenterServer.Url = "http://uc";
    UpdateUI::Services& s = *services;
    s.serverManager = &servers;
    // The callback is only queued here, so no window code is called back from inside its own send.
    // The answer comes from deliver(), which runs as a frame hook.
    s.sendHttp = [this](const std::string& url, UpdateUI::HttpResult cb, lifeshell::DataForm) {
      posted.push_back(url);
      pending.emplace_back(url, std::move(cb));
    };
    s.sendAnalyticsEvent = [this](const std::string& e) { events.push_back(e); };
    // Only the delegate of the ok button is kept. That it is set at all is how run() and the tests
    // know the box was shown.
    s.showTips = [this](const std::string&, const std::string&, UpdateUI::LinkedDelegate ok, UpdateUI::LinkedDelegate,
                        int, int) { tipsOk = std::move(ok); };
    s.quit = [this] { quit = true; };
    // An engaged `login` means the login screen was opened; the value inside tells whether
    // packages were downloaded on the way. Tests therefore check has_value() before reading it.
    s.openLogin = [this](bool updated) { login = updated; };
    s.loadConfig = [this] { ++configs; };
    s.startGame = [this] { ++started; };
    s.getText = [](const std::string& key) { return std::optional<std::string>("tip " + key); };
    s.language = [] { return std::string("english"); };
    site.engine->addFrameHook([this] { deliver(); });
  }

  // The next launch over the same folders: a fresh engine, web client and package client.
  void relaunch() {
    // The pointers go first because site.launch() replaces the engine that owns these objects. The
    // login, box and target records are cleared too, since run() would otherwise stop at once on
    // the last launch's outcome. The reply table, the services and the counters `configs` and
    // `started` carry over.
    ui = nullptr;
    bar = nullptr;
    failed = label1 = label2 = nullptr;
    login.reset();
    tipsOk = nullptr;
    targets.clear();
    events.clear();
    posted.clear();
    site.launch();
    site.engine->application().setVersion(appVersion_);
    // Hooks belong to an engine, so the fresh one needs its own; without it no request of this
    // launch would be answered.
    site.engine->addFrameHook([this] { deliver(); });
  }
  // Up to login with the server's newer set announced.
  void updateToLogin() {
    // The equal application version and force "0" lead past the application check to the resource
    // check. The call also returns when the launch failed, so callers must look at `login` or at
    // the failure panel.
    UpdateUI* window = open();
    reply("/gateway/routing/getCenterInfo/", routingReply());
    // The checksum is read from the server's folder at this moment, so a set rebuilt or altered
    // before this call is announced as it now stands.
    reply("/tool/upgrade/getAppUpgradeInfo",
          updateReply(appVersion_, "0", site.serverMainCrc(), site.nginx.url("/[platform]")));
    window->GetUpdateInfo();
    run();
  }
  // Kept for relaunch(), because the fresh engine's application has to be given the version again.
  std::string appVersion_ = "1.0.5";
  // What this launch's windows call.
  std::shared_ptr<UpdateUI::Services> services = std::make_shared<UpdateUI::Services>();

  // The window "UpdateUI" with a bar, labels and the failure panel.
  UpdateUI* open() {
    auto& e = *site.engine;
    auto* root = e.createObject("WindowsRoot");
    auto* windows = e.createObject("windows", e.createObject("Camera", root));
    auto* window = e.createObject("UpdateUI", windows);
    // The window stays inactive until its services, bar, labels and panel are assigned, so code
    // that runs on activation finds them all in place.
    window->setActive(false);
    ui = window->addComponent<UpdateUI>();
    ui->setServices(services);
    auto* barObject = e.createObject("bar", window);
    bar = barObject->addComponent<platform::ui::ProgressBar>();
    ui->LoadingNode = bar.get();
    ui->progressText = e.createObject("progress", window)->addComponent<platform::ui::Label>();
    ui->RondomTip = e.createObject("tip", window)->addComponent<platform::ui::Label>();
    failed = e.createObject("failed", window);
    label1 = e.createObject("label1", failed);
    label2 = e.createObject("label2", failed);
    // Hidden at the start, so a panel or label found active later was shown by the launch itself.
    for (auto* o : {failed, label1, label2}) o->setActive(false);
    ui->UpdateFailed = failed;
    ui->UpdateFailedLabel1 = label1;
    ui->UpdateFailedLabel2 = label2;
    window->setActive(true);
    return ui;
  }

  // A later call for the same path replaces the earlier one. Test cases rely on this: their setup
  // runs after the usual replies and overrides just the one it wants to spoil.
  void reply(const std::string& path, std::string text, bool success = true) {
    replies[path] = {success, std::move(text)};
  }
  // The queue is swapped out before any callback runs, because a callback may send the next
  // request. That one lands in the emptied `pending` and waits for the next call, and the loop
  // never walks a container that grows under it.
  void deliver() {
    std::deque<std::pair<std::string, UpdateUI::HttpResult>> now;
    now.swap(pending);
    for (auto& [url, cb] : now) {
      // A URL that matches no entry is answered with success and an empty text, so requests a test
      // doesn't care about need no entry. Matching is by the end of the URL, whatever host
      // precedes the path; if several paths fit, the last in map order wins.
      std::pair<bool, std::string> answer{true, ""};
      for (const auto& [path, r] : replies)
        if (url.size() >= path.size() && url.compare(url.size() - path.size(), path.size(), path) == 0) answer = r;
      cb(answer.first, answer.second);
    }
  }
  // Runs frames (engine time) until login opened, the failure panel or the update box showed.
  // Frames run while packages are being written to disk do not count: the disk keeps wall time.
  void run(double seconds = 30) {
    // Seconds are counted as 60 frames each, so the default of 30 allows 1800 frames. Reaching the
    // bound is no failure here; the tests judge what state the launch is in.
    const auto frames = static_cast<int>(seconds * 60);
    // One wall-clock allowance for the whole call. Once these 20 s are used up, frames count even
    // while the installer is busy, so an installer that never finishes cannot keep the loop going
    // for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < frames; ++i) {
      if (lifeshell::AssetBundles::PackageInstaller::anyBusy() && std::chrono::steady_clock::now() < deadline) {
        // Cancels the loop's ++i. The frame below still runs, but isn't charged to the limit.
        --i;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
      site.engine->runFrame();
      // A value is noted only when it differs from the last one, and only after a whole frame: a
      // target set and replaced within one frame leaves no entry. The instance is checked first
      // because the window may have gone during this frame.
      if (UpdateUI::instance && (targets.empty() || targets.back() != UpdateUI::instance->prograssTargetValue))
        targets.push_back(UpdateUI::instance->prograssTargetValue);
      if (bar) barValue = bar->value();  // the bar goes with the window once login opens
      // Login counts only once the window is gone as well, so tests see the finished hand-over.
      // `ui` is a plain pointer and may dangle after that, so it is used only while
      // UpdateUI::instance is set.
      if ((login && !UpdateUI::instance) || (ui && UpdateUI::instance && ui->failureShown()) || tipsOk) break;
      // Transfers need real time while engine time is driven by hand. Without this short sleep the
      // frames could run out before nginx has answered.
      if (site.web->activeCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }

  Site site;
  lifeshell::ServerManager servers;
  std::map<std::string, std::pair<bool, std::string>> replies;
  std::deque<std::pair<std::string, UpdateUI::HttpResult>> pending;
  std::vector<std::string> posted, events;
  UpdateUI::LinkedDelegate tipsOk;
  bool quit = false;
  std::optional<bool> login;
  int configs = 0, started = 0;
  // The bar targets in the order they were seen, with equal neighbours merged, for example 0.2,
  // 0.4, 0.8, 1 when a resource check runs.
  std::vector<float> targets;
  // Not cleared when login closes the window, unlike the weak `bar` below. A test that may have
  // reached the login must check UpdateUI::instance or hold its own weak pointer before using it.
  UpdateUI* ui = nullptr;
  platform::Weak<platform::ui::ProgressBar> bar;
  float barValue = 0;  // the bar's value in the last frame it was alive
  platform::SceneObject *failed = nullptr, *label1 = nullptr, *label2 = nullptr;
};

// The length is compared first because the subtraction is unsigned: for a URL shorter than the
// suffix it would wrap round, and compare() would throw on the position.
bool posted(const Launch& l, const std::string& suffix) {
  for (const auto& url : l.posted)
    if (url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
  return false;
}

TEST(Launch, CheckUpdateApkComparesAllButTheLastNumber) {
  struct Case {
    std::vector<std::string> local, server;
    bool update;
  };
  // The first differing number decides, with the last one left out: 1.0.5 against 1.0.7 is no
  // update, 1.1.0 is one, and 1.9.9 against a local 2.0.5 is not, since 2 is already above 1. The
  // lists may differ in length: six nines still count as newer, and the shorter 1.0 does not.
  const std::vector<Case> cases = {
      {{"1", "0", "5"}, {"1", "0", "7"}, false}, {{"1", "0", "5"}, {"1", "0", "3"}, false},
      {{"1", "0", "5"}, {"1", "1", "0"}, true},  {{"1", "0", "5"}, {"9", "9", "9", "9", "9", "9"}, true},
      {{"2", "0", "5"}, {"1", "9", "9"}, false}, {{"1", "0", "5"}, {"1", "0"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateUI::CheckUpdateApk(c.local, c.server), c.update);
}

struct BranchCase {
  const char* name;
  std::string serverVersion, force;
  // True announces the phone's own main checksum, false the text "other", which matches no set.
  // The two rows that must skip the resource check and still reach login use false, so a check
  // made by mistake would find a difference.
  bool sameResources;
  bool updateBox;
  bool resourceCheck;
};

TEST(Launch, VersionBranches) {
  const std::vector<BranchCase> cases = {
      {"force -1 skips every check", "9.9.9", "-1", false, false, false},
      {"force 1 always offers the application", "1.0.5", "1", true, true, false},
      {"newer last number: resources checked", "1.0.7", "0", true, false, true},
      {"older last number: no resource check", "1.0.3", "0", false, false, false},
      {"newer middle number: application update", "1.1.0", "0", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l;
    platform::log::Capture capture;
    UpdateUI* ui = l.open();
    // Read after open() and before the request, so the row can announce exactly the set this phone
    // already has.
    const std::string local = l.site.client->localMainCrc;
    l.reply("/gateway/routing/getCenterInfo/", routingReply());
    l.reply("/tool/upgrade/getAppUpgradeInfo",
            updateReply(c.serverVersion, c.force, c.sameResources ? local : "other", l.site.nginx.url("/[platform]")));
    ui->GetUpdateInfo();
    l.run();
    // These two requests and the server address are expected in every branch, also when the launch
    // ends at the update box.
    EXPECT_TRUE(posted(l, "/stats/base/deviceStats"));
    EXPECT_TRUE(posted(l, "/tool/gamenews/getByVersion"));
    EXPECT_EQ(lifeshell::Config::IP, "ws://game");
    EXPECT_EQ(capture.containsPart("CheckNeedUpdate localcrc:"), c.resourceCheck);
    EXPECT_FALSE(capture.containsPart("==========update========infos====:")) << "equal versions need no list";
    if (c.updateBox) {
      ASSERT_TRUE(l.tipsOk);
      ASSERT_TRUE(l.bar);
      EXPECT_FALSE(l.bar->sceneObject().activeSelf());
      EXPECT_FALSE(l.login.has_value());
      // Accepting the box ends the application, so this branch never reaches login and the
      // remaining checks are skipped.
      l.tipsOk();
      EXPECT_TRUE(l.quit);
      continue;
    }
    ASSERT_TRUE(l.login.has_value());
    EXPECT_FALSE(*l.login);
    EXPECT_EQ(l.started, 1);
    EXPECT_EQ(l.configs, 1);
    // The step at 0.6 is seen only when no resource check runs; with one, the target goes from 0.4
    // to 0.8 between two frames.
    const std::vector<float> expected = c.resourceCheck ? std::vector<float>{0.2f, 0.4f, 0.8f, 1}
                                                        : std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1};
    EXPECT_EQ(l.targets, expected);
    EXPECT_FLOAT_EQ(l.barValue, 1.0f);
    EXPECT_NE(l.site.engine->find("LuaManager"), nullptr) << "the Lua manager copy is made and renamed";
    // No HotUpdateStart or HotUpdateEnd: neither an equal set nor a skipped check may be reported
    // as an update.
    EXPECT_EQ(l.events, (std::vector<std::string>{"EnterGameStart"}));
  }
}

// Same application version but another main checksum, so the launch has to fetch the list,
// download the changed packages and only then open the login.
TEST(Launch, ChangedResourcesAreDownloadedBeforeLogin) {
  Launch l;
  UpdateUI* ui = l.open();
  l.reply("/gateway/routing/getCenterInfo/", routingReply());
  l.reply("/tool/upgrade/getAppUpgradeInfo",
          updateReply("1.0.5", "0", l.site.serverMainCrc(), l.site.nginx.url("/[platform]")));
  ui->GetUpdateInfo();
  l.run();
  ASSERT_TRUE(l.login.has_value());
  EXPECT_TRUE(*l.login) << "the login screen learns that packages were downloaded";
  EXPECT_EQ(l.events, (std::vector<std::string>{"EnterGameStart", "HotUpdateStart", "HotUpdateEnd"}));
  EXPECT_EQ(readFile(l.site.writable() / "texts/a"), readFile(l.site.server / "Android/texts/a"));
  EXPECT_EQ(UpdateUI::instance, nullptr) << "the launch screen is gone";
}

TEST(Launch, FailurePanels) {
  struct Case {
    const char* name;
    std::function<void(Launch&)> setup;
    bool checkFailed;  // label 2 (update check) or label 1 (resources)
  };
  // The first two rows fail before any package is looked at and end on label 2. The other two get
  // a proper update reply and fail over the packages or their list, which gives label 1.
  const std::vector<Case> cases = {
      {"update check failed", [](Launch& l) { l.reply("/tool/upgrade/getAppUpgradeInfo", "", false); }, true},
      {"empty routing reply", [](Launch& l) { l.reply("/gateway/routing/getCenterInfo/", ""); }, true},
      {"download failed",
       [](Launch& l) { fs::remove(l.site.server / "Android/texts/a"); }, false},
      {"unsafe name in the list",
       [](Launch& l) {
         writeFile(l.site.server / "AndroidbundleInfos", R"({"crcs":[{"bundleName":"../x","CRC":"1","Hash32":""}]})");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l;
    UpdateUI* ui = l.open();
    l.reply("/gateway/routing/getCenterInfo/", routingReply());
    l.reply("/tool/upgrade/getAppUpgradeInfo",
            updateReply("1.0.5", "0", l.site.serverMainCrc(), l.site.nginx.url("/[platform]")));
    // Must come after the two replies above, since a row may replace one of them, and before
    // GetUpdateInfo() starts the requests.
    c.setup(l);
    ui->GetUpdateInfo();
    l.run();
    EXPECT_TRUE(ui->failureShown());
    EXPECT_TRUE(l.failed->activeSelf());
    EXPECT_EQ(l.label2->activeSelf(), c.checkFailed);
    EXPECT_EQ(l.label1->activeSelf(), !c.checkFailed);
    ASSERT_TRUE(l.bar);
    // The bar stays visible when the check failed and is hidden when the resources failed.
    EXPECT_EQ(l.bar->sceneObject().activeSelf(), c.checkFailed);
    EXPECT_FALSE(l.login.has_value());
    // With no main manifest in the writable folder the phone doesn't pass for updated, so a later
    // launch checks again.
    EXPECT_FALSE(fs::exists(l.site.writable() / "Android.manifest"));
  }
}

// Hosts that stop sending, send without end, send more than they declare, or answer with
// something that is not a list or an update reply: every launch ends on the manual clock,
// with the failure panel, a refusal, or (without signed sets) the game on the phone's
// packages and one line that says why; no log line carries more than a bounded preview.
TEST(Launch, HostileHostsEndTheLaunchOnTheManualClock) {
  using testsupport::HostileServer;
  enum class End { ResourcePanel, CheckPanel, Login };
  struct Case {
    const char* name;
    std::optional<HostileServer::Mode> host;  // the package texts/a comes from a hostile host
    HostileServer::Options options;
    std::function<void(Launch&)> setup;
    bool signedSets;
    End end;
    std::string logged;
  };
  // The length 10 is given because the literal holds zero bytes, where a plain C string would end.
  // With the filler the file has 5010 bytes, far more than the 1400 allowed for a log line below,
  // so copying it whole into the log would be noticed.
  const auto garbageList = [](Launch& l) { writeFile(l.site.server / "AndroidbundleInfos", std::string("\x89PNG\r\n\x1a\n\0\0", 10) + std::string(5000, 'z')); };
  const auto noList = [](Launch& l) { fs::remove(l.site.server / "AndroidbundleInfos"); };
  const auto garbageReply = [](Launch& l) { l.reply("/tool/upgrade/getAppUpgradeInfo", std::string(3000, '\x01')); };
  // The expected texts follow from the limits set in the loop: 1024 * 1024 gives the 1048576 bytes
  // of the endless body, and stallSeconds gives the 30 s. The same spoiled list or reply appears
  // with and without signed sets, because only the ending differs: refusal with a key, login with
  // the phone's packages without one.
  const std::vector<Case> cases = {
      {"slow-loris package", HostileServer::Mode::Stall, {.declared = 5000, .prefix = 100}, {}, false,
       End::ResourcePanel, "Request timeout: nothing received for 30 s"},
      {"endless package body", HostileServer::Mode::Endless, {}, {}, false, End::ResourcePanel,
       "Reply too large: more than 1048576 bytes"},
      {"package longer than declared", HostileServer::Mode::Overlong, {.declared = 10}, {}, false,
       End::ResourcePanel, "CRC mismatch: texts/a"},
      {"no list", std::nullopt, {}, noList, false, End::Login,
       "Update skipped: the bundle-info list could not be fetched (HTTP/1.1 404 Not Found)"},
      {"no list, signed sets", std::nullopt, {}, noList, true, End::ResourcePanel,
       "Update failed: the bundle-info list could not be fetched (HTTP/1.1 404 Not Found)"},
      {"garbage list", std::nullopt, {}, garbageList, false, End::Login,
       "Bundle-info list unusable (not a bundle-info list"},
      {"garbage list, signed sets", std::nullopt, {}, garbageList, true, End::ResourcePanel,
       "Update failed: the bundle-info list is not signed by the configured key"},
      {"a list with a 100 KB package name and CRC", std::nullopt, {},
       [](Launch& l) {
         // Both the name and the CRC are 100000 characters long, so whichever of them a message
         // quotes must be shortened. The expected text covers just the start of the name.
         const std::string huge(100000, 'x');
         writeFile(l.site.server / "AndroidbundleInfos",
                   R"({"crcs":[{"bundleName":"../)" + huge + R"(","CRC":")" + huge + R"(","Hash32":""}]})");
       },
       false, End::ResourcePanel, "Unsafe package name: ../xxxx"},
      {"garbage update reply", std::nullopt, {}, garbageReply, false, End::Login,
       "Update check reply unreadable (not an update reply"},
      {"garbage update reply, signed sets", std::nullopt, {}, garbageReply, true, End::CheckPanel,
       "Update check failed: the reply is unreadable (not an update reply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l;
    platform::log::Capture capture;
    UpdateUI* ui = l.open();
    std::unique_ptr<HostileServer> hostile;
    std::string url = l.site.nginx.url("/[platform]");
    if (c.host) {
      HostileServer::Options options = c.options;
      // Only this one path misbehaves. The other files are given from the server's folder, so the
      // launch gets as far as downloading before it meets the bad reply.
      options.hostilePath = "/Android/texts/a";
      options.root = l.site.server;
      hostile = std::make_unique<HostileServer>(*c.host, options);
      url = hostile->url("/[platform]");
    }
    l.site.client->maxPackageBytes = 1024 * 1024;
    // Only the stalled host meets the real time-out; elsewhere a loaded machine must not.
    if (c.host == HostileServer::Mode::Stall) l.site.client->stallSeconds = 30;
    // Not a real key. It only makes the client demand signatures, which is enough because every
    // row that sets it expects a refusal.
    if (c.signedSets) l.site.client->packagePublicKey = "configured";
    l.reply("/gateway/routing/getCenterInfo/", routingReply());
    l.reply("/tool/upgrade/getAppUpgradeInfo", updateReply("1.0.5", "0", l.site.serverMainCrc(), url));
    if (c.setup) c.setup(l);
    // Engine time, not wall time: the time-out must be reached by the frames alone.
    const double start = l.site.engine->time();
    ui->GetUpdateInfo();
    const platform::Weak<UpdateUI> window(ui);  // gone once the login has taken over
    l.run(60);
    // run(60) allows 3600 counted frames. Staying under 59 s shows the launch came to its own end
    // instead of being cut off by the loop.
    EXPECT_LT(l.site.engine->time() - start, 59) << "the launch ended before the run's own bound";
    EXPECT_EQ(window.get() != nullptr && window.get()->failureShown(), c.end != End::Login);
    if (c.end != End::Login) {
      EXPECT_EQ(l.label1->activeSelf(), c.end == End::ResourcePanel);
      EXPECT_EQ(l.label2->activeSelf(), c.end == End::CheckPanel);
      EXPECT_FALSE(l.login.has_value());
    } else {
      EXPECT_TRUE(l.login.has_value());
    }
    EXPECT_TRUE(capture.containsPart(c.logged));
    for (const auto& line : capture.texts()) EXPECT_LT(line.size(), 1400u) << line.substr(0, 200);
    if (c.host == HostileServer::Mode::Stall) {
      // The stalled host must be given its full 30 s, so an early abort for some other reason
      // fails here.
      EXPECT_GE(l.site.engine->time() - start, 30);
    }
    if (c.end != End::Login) {
      EXPECT_FALSE(fs::exists(l.site.writable() / "Android.manifest")) << "the main manifest never moved";
    }
  }
}

// Every package in the writable folder matches its manifest, and each label loads the text of
// the server's set.
void expectTheServersSetInPlace(Launch& l) {
  // The ASSERTs in here leave only this function; the calling test goes on after a failure.
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(l.site.writable())) {
    const std::string path = entry.path().string();
    // ".manifest" has 9 characters, so the path texts/a.manifest leads to the package texts/a. The
    // length test comes first to keep the unsigned subtraction from wrapping.
    if (!entry.is_regular_file() || path.size() < 9 || path.compare(path.size() - 9, 9, ".manifest") != 0) continue;
    const fs::path package = path.substr(0, path.size() - 9);
    ASSERT_TRUE(fs::exists(package)) << path;
    const auto crc = platform::packages::crc32OfFile(package);
    ASSERT_TRUE(crc.has_value()) << package;
    // The manifest is read as text, so the computed checksum is compared in its decimal form.
    EXPECT_EQ(std::to_string(*crc), lifeshell::Yaml::GetValue(readFile(path), "CRC", 0)) << package;
    ++checked;
  }
  // Guards against the loop passing on an empty folder. The four are Android, sub/deep/d, texts/a
  // and texts/e; an unchanged package has no writable copy.
  EXPECT_EQ(checked, 4) << "the main manifest package and the three changed or new packages";
  // Content starting with '{' is an object description, not a plain text, so it is left out of the
  // comparison.
  for (const auto& [label, text] : serverContent())
    if (text.front() != '{') {
      EXPECT_EQ(l.site.load(label), text) << label;
    }
}

// A damaged phone: the next launches mend it and reach the login screen with every package valid.
TEST(Launch, DamageOnTheDeviceIsRepairedByTheNextLaunches) {
  struct Case {
    const char* name;
    std::function<void(Launch&)> damage;
    std::string logged;     // by the launch after the damage
    bool foundOnOpen;       // found when the package is opened, mended by the launch after
    bool downloadsAgain = false;
  };
  // Truncating changes the file's length, while zeroing keeps it, so the second row can't be found
  // out by size alone. Neither touches a manifest, which is why both show only on opening. The
  // garbage manifest is given its length of 9 because it starts with a zero byte.
  const std::vector<Case> cases = {
      {"truncated package",
       [](Launch& l) {
         const fs::path a = l.site.writable() / "texts/a";
         fs::resize_file(a, fs::file_size(a) / 2);
       },
       "Damaged package removed: texts/a", true},
      {"zeroed package",
       [](Launch& l) {
         const fs::path d = l.site.writable() / "sub/deep/d";
         writeFile(d, std::string(fs::file_size(d), '\0'));
       },
       "Damaged package removed: sub/deep/d", true},
      {"garbage main manifest",
       [](Launch& l) { writeFile(l.site.writable() / "Android.manifest", std::string("\0\x13garbage", 9)); },
       "Unreadable main manifest removed", false, true},
      {"leftovers of a killed install",
       [](Launch& l) {
         lifeshell::AssetBundles::InstallJournal journal(
             lifeshell::AssetBundles::InstallJournal::PathFor(l.site.writable()));
         // reserve() enters the temporary name in the journal and returns it, so these two files
         // look like an install that stopped half-way. The .keep file below is written without the
         // journal and has to survive.
         for (const char* target : {"texts/a", "sub/deep/d"}) writeFile(journal.reserve(l.site.writable() / target), "half");
         writeFile(l.site.writable() / "texts/a.keep", "not ours");
       },
       "Removed 2 temporary files of an interrupted install", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l;
    l.updateToLogin();
    // value_or(false) rejects both no login and a login without a download: the damage needs a
    // complete installed set to work on.
    ASSERT_TRUE(l.login.value_or(false));
    c.damage(l);

    // Started after the damage, so the expected line can come only from the launches that mend it.
    platform::log::Capture capture;
    l.relaunch();
    l.updateToLogin();
    ASSERT_TRUE(l.login.has_value()) << "the launch after the damage reaches the login screen";
    if (c.foundOnOpen) {
      EXPECT_FALSE(*l.login) << "the set looked complete; the damage shows when the package is opened";
      // Loading each label opens its package, and that is what uncovers the damage. Either text is
      // accepted, since a removed package may fall back to the shipped one while the others still
      // give the server's.
      for (const auto& [label, text] : shippedContent()) {
        const std::string loaded = l.site.load(label);
        EXPECT_TRUE(loaded == text || loaded == serverContent()[label]) << label << ": " << loaded;
      }
      EXPECT_TRUE(capture.containsPart(c.logged));
      // The damaged package is gone by now, so this launch finds the set incomplete and downloads
      // again.
      l.relaunch();
      l.updateToLogin();
      ASSERT_TRUE(l.login.value_or(false)) << "the launch after that downloads the set again";
    } else {
      EXPECT_TRUE(capture.containsPart(c.logged));
      EXPECT_EQ(*l.login, c.downloadsAgain);
    }
    expectTheServersSetInPlace(l);
    for (const auto& entry : fs::recursive_directory_iterator(l.site.writable())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".part"), std::string::npos) << entry.path();
      // Looks for a dot followed by exactly 16 characters at the end, the shape of a temporary
      // name: "a." plus 16 characters is 18 long, with the dot at index 1. Android.manifest, at 16
      // characters, is too short to match.
      if (name.size() > 17 && name[name.size() - 17] == '.' && name.find("keep") == std::string::npos)
        ADD_FAILURE() << "temporary file left: " << entry.path();
    }
    // Wrapped in a std::string because comparing `name` with the literal directly would compare
    // addresses.
    if (std::string(c.name) == "leftovers of a killed install") {
      EXPECT_EQ(readFile(l.site.writable() / "texts/a.keep"), "not ours") << "only what the journal names goes";
    }
  }
}

// The CRC-32 of `bytes` made equal to `target` by four bytes appended: what anyone can do to a
// package, which is why a CRC authenticates nothing.
std::string withCrc(std::string bytes, std::uint32_t target) {
  // The usual byte-wise table of the reflected CRC-32, in which one step is r = (r >> 8) ^
  // table[(r ^ byte) & 0xff]. Both loops below depend on this form.
  std::uint32_t table[256];
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  std::uint32_t index[4];
  // Works backwards from the wanted end state, with the final inversion undone. After a step the
  // top byte of r comes from the table entry alone, as r >> 8 has zeros there, and the 256 top
  // bytes all differ, so it names the entry. Undoing the step leaves the lowest byte unknown; in
  // four rounds those unknown bytes never reach the top, so all four indexes are right.
  std::uint32_t r = target ^ 0xffffffffu;
  for (int k = 3; k >= 0; --k) {
    std::uint32_t i = 0;
    while ((table[i] >> 24) != (r >> 24)) ++i;
    index[k] = i;
    r = (r ^ table[i]) << 8;
  }
  // Now forwards from the real state after `bytes`. Appending (r ^ i) & 0xff makes the step pick
  // entry i, as (r ^ byte) & 0xff is then i again. Four steps shift the old state out completely,
  // so the result depends only on the four indexes and equals the target.
  r = platform::packages::crc32Of(bytes) ^ 0xffffffffu;
  for (const std::uint32_t i : index) {
    bytes.push_back(static_cast<char>((r ^ i) & 0xff));
    r = (r >> 8) ^ table[i];
  }
  EXPECT_EQ(platform::packages::crc32Of(bytes), target);
  return bytes;
}

// Signed sets: the set the key signed is installed; a package forged to the signed one's CRC,
// a list changed after signing, a missing signature or another key are refused, each with a
// line naming what failed; without a key the forgery goes through, as it always did.
TEST(Launch, SignedSetsInstallOnlyWhatTheKeySigned) {
  const auto keys = platform::crypto::ed25519Generate();
  const auto otherKeys = platform::crypto::ed25519Generate();
  ASSERT_TRUE(keys && otherKeys);
  const auto forgeA = [](Launch& l) {
    const fs::path a = l.site.server / "Android/texts/a";
    // Taken before the file is overwritten: the replacement must carry the checksum that the
    // untouched manifest and list still state.
    const auto crc = platform::packages::crc32OfFile(a);
    TempDir forged;
    bundle({{"Texts/a", "code from the download host"}}, forged.path());
    writeFile(a, withCrc(readFile(forged.path() / "Android/texts/a"), *crc));
  };
  struct Case {
    const char* name;
    bool key;                                // the shell holds the public key
    // Empty builds the set without a signature.
    std::string signer;                      // the key the server's set is signed with
    std::function<void(Launch&)> tamper;
    bool installed;
    std::string logged;
  };
  // The two forgery rows serve the same file and differ only in `key`: with it the SHA-256 of the
  // signed list decides, without it the matching CRC is enough. The changed list gains a single
  // space, which leaves its JSON meaning alone, so the refusal shows that the signature covers the
  // exact bytes.
  const std::vector<Case> cases = {
      {"signed set", true, keys->privateKeyPem, {}, true, ""},
      {"package forged to the signed CRC", true, keys->privateKeyPem, forgeA, false,
       "SHA-256 mismatch: texts/a (signed list "},
      {"the same forgery without a key", false, keys->privateKeyPem, forgeA, true, ""},
      {"list changed after signing", true, keys->privateKeyPem,
       [](Launch& l) { writeFile(l.site.server / "AndroidbundleInfos", readFile(l.site.server / "AndroidbundleInfos") + " "); },
       false, "the bundle-info list is not signed by the configured key (its signature: the signature does not match)"},
      {"no signature", true, keys->privateKeyPem,
       [](Launch& l) { fs::remove(l.site.server / "AndroidbundleInfos.sig"); }, false,
       "the bundle-info list is not signed by the configured key (its signature: HTTP/1.1 404 Not Found)"},
      {"signed with another key", true, otherKeys->privateKeyPem, {}, false,
       "the bundle-info list is not signed by the configured key"},
      {"unsigned set", true, "", {}, false, "the bundle-info list is not signed by the configured key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l;
    Content served = serverContent();
    served.insert(kTemplates.begin(), kTemplates.end());
    // Writes the server's set anew, signed by this row's key. Tampering has to follow, or the
    // altered files would be signed along with the rest.
    bundle(served, l.site.server, c.signer);
    if (c.tamper) c.tamper(l);
    // Given to the client that is already running, before the launch asks for the list. A key set
    // only after updateToLogin() would come too late.
    if (c.key) l.site.client->packagePublicKey = platform::crypto::base64Encode(keys->publicKey);
    platform::log::Capture capture;
    l.updateToLogin();
    EXPECT_EQ(l.login.has_value(), c.installed);
    if (c.installed) {
      EXPECT_TRUE(*l.login);
      // Holds for the forged package too: the phone then has the server's file byte for byte.
      EXPECT_EQ(readFile(l.site.writable() / "texts/a"), readFile(l.site.server / "Android/texts/a"));
    } else {
      EXPECT_TRUE(l.ui->failureShown());
      EXPECT_TRUE(l.label1->activeSelf());
      EXPECT_FALSE(fs::exists(l.site.writable() / "texts/a")) << "nothing unverified is installed";
      EXPECT_FALSE(fs::exists(l.site.writable() / "Android.manifest"));
    }
    if (!c.logged.empty()) {
      EXPECT_TRUE(capture.containsPart(c.logged));
    }
  }
}

TEST(Launch, TheSplashHoldsTheBarUntilItCloses) {
  Launch l;
  auto* splashObject = l.site.engine->createObject("Splash");
  splashObject->setActive(false);
  auto* splash = splashObject->addComponent<lifeshell::SplashUI>();
  // An armature that never completes keeps the splash up until it is closed by hand.
  splash->anim = splashObject->addComponent<platform::animation::Armature>();
  // Activated only after the armature is assigned, for the same reason as in open().
  splashObject->setActive(true);
  UpdateUI* ui = l.open();
  l.reply("/gateway/routing/getCenterInfo/", routingReply());
  // Force "-1" skips the resource check, so the empty checksum and address are never needed.
  l.reply("/tool/upgrade/getAppUpgradeInfo", updateReply("1.0.5", "-1", "", ""));
  ui->GetUpdateInfo();
  // Nothing that ends run() can happen while the splash is up, so this uses all of its 300 frames,
  // ample for the replies to arrive.
  l.run(5);
  EXPECT_TRUE(posted(l, "/tool/gamenews/getByVersion")) << "the update reply has arrived";
  EXPECT_FLOAT_EQ(ui->prograssTargetValue, 0.2f);
  EXPECT_FALSE(l.login.has_value());
  splash->CLose();
  EXPECT_EQ(lifeshell::SplashUI::instance, nullptr);
  l.run();
  ASSERT_TRUE(l.login.has_value());
  // `targets` spans both runs, and the long wait at 0.2 counts once. The steps after it are those
  // of a launch without a resource check.
  EXPECT_EQ(l.targets, (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1}));
}

TEST(Launch, TryToRunEventAfterCloseWithoutSplashRunsAtOnce) {
  bool ran = false;
  // The flag is tested right after the call with no frame in between, so the event must run inside
  // it. This needs SplashUI::instance to be null, as the test before leaves it.
  lifeshell::SplashUI::TryToRunEventAfterClose([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// A new announcement holds the login screen until the board is closed; the read marks then keep
// the next launch from showing it again.
TEST(Launch, AnnouncementBoardHoldsTheLoginUntilClosed) {
  // Declared before `prefs`, so the database is closed before its folder goes.
  TempDir store;
  platform::Prefs prefs((store.path() / "prefs.db").string());
  // A global pointer to a local object: it has to be set back to null at the end, or later tests
  // would reach a destroyed store.
  lifeshell::SetPreferences(&prefs);
  const std::string news =
      R"({"resultcode":1,"message":"","result":[{"channel":1,"newsContent":"hello","newsSort":0,)"
      R"("newsTitle":"News","tuid":7,"updatetime":1700000000000,"version":"1.0.5"}]})";
  // The service keeps a reference to `boards`, so the caller's counter must outlive the returned
  // Launch. Each call builds a new phone with new folders; only the preferences are shared between
  // the two.
  auto launch = [&](int& boards) {
    auto l = std::make_unique<Launch>();
    // Creates the Main::Instance through which the test later reports that the board was closed.
    l->site.engine->createObject("GameManager")->addComponent<lifeshell::Main>();
    l->services->openBillboard = [&boards](UpdateUI::LinkedDelegate opened) {
      ++boards;
      // Reports the board as opened at once; closing it is left to the test.
      opened();
    };
    UpdateUI* ui = l->open();
    l->reply("/gateway/routing/getCenterInfo/", routingReply());
    l->reply("/tool/upgrade/getAppUpgradeInfo", updateReply("1.0.5", "-1", "", ""));
    l->reply("/tool/gamenews/getByVersion", news);
    ui->GetUpdateInfo();
    l->run(10);
    return l;
  };

  int boards = 0;
  auto first = launch(boards);
  EXPECT_EQ(boards, 1);
  EXPECT_FALSE(first->login.has_value()) << "the board holds the login screen";
  ASSERT_NE(UpdateUI::instance, nullptr);
  // The login opens within this call, as no frame is run before the next check.
  lifeshell::Main::Instance->MainEvent("gonggaoIsClosed");
  EXPECT_TRUE(first->login.has_value());
  // The mark holds the announcement's update time, so it can be told apart from a later one.
  EXPECT_EQ(prefs.getString("billborad_1", ""), "1700000000000");
  // Ends the first launch before the second begins, because the window and Main are reached
  // through static instances.
  first.reset();

  int again = 0;
  auto second = launch(again);
  EXPECT_EQ(again, 0) << "an announcement already read is not shown again";
  EXPECT_TRUE(second->login.has_value());
  second.reset();
  lifeshell::SetPreferences(nullptr);
}

}  // namespace
}  // namespace updateflow
