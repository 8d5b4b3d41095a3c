// The start of the game as a player meets it: a fresh install updates exactly the packages the
// server changed, shows the announcement board, waits in the login queue, logs in, opens the
// first task's window and logs in to the game server over the WebSocket; the second launch
// downloads nothing and goes straight to the login screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "harness.h"
#include "platform/images/images.h"

namespace e2e {
namespace {

// The server's own heartbeat every 100 ms of wall time: a few within a fast run.
json::object fastServerBeats() { return json::object{{"game", json::object{{"heartbeatMs", 100}}}}; }

struct Site {
  Site()
      : dir("lifeshell-e2e-start"),
        device(dir.path() / "device"),
        server(dir.path() / "server", device.settings, fastServerBeats(), serverSetFolder()) {}
  bool start() {
    if (!server.start()) return false;
    device.pointAt(server);
    return true;
  }
  testsupport::TempDir dir;
  Device device;
  DevServer server;
};

// The downloads' package names ("/download/Android/<name>", manifests and the list left out).
std::vector<std::string> downloadedPackages(const std::vector<json::object>& records) {
  std::vector<std::string> names;
  const std::string prefix = "/download/Android/";
  for (const std::string& path : pathsOf(records, "download"))
    if (path.starts_with(prefix) && !path.ends_with(".manifest")) names.push_back(path.substr(prefix.size()));
  std::sort(names.begin(), names.end());
  return names;
}

// The HTTP routes the shell used, in order, without telemetry (sent whenever an event happens).
std::vector<std::string> routeOrder(const std::vector<json::object>& records) {
  std::vector<std::string> routes;
  for (const auto& record : records) {
    const std::string route = text(record, "route");
    if (text(record, "kind") != "http" || route == "telemetry") continue;
    if (routes.empty() || routes.back() != route) routes.push_back(route);
  }
  return routes;
}

std::vector<std::string> openedWindows(const ShellLog& log) {
  std::vector<std::string> names;
  for (const LogLine& line : log.containing("window opened: ")) names.push_back(line.text.substr(15));
  return names;
}

bool before(const std::vector<std::string>& order, const std::string& a, const std::string& b) {
  const auto i = std::find(order.begin(), order.end(), a), j = std::find(order.begin(), order.end(), b);
  return i != order.end() && j != order.end() && i < j;
}

TEST(FreshInstall, UpdatesTheChangedPackagesThenQueuesLogsInAndPlays) {
  Site site;
  ASSERT_TRUE(site.start()) << site.server.errors();
  const fs::path shots = site.device.dir / "screenshots";
  const ShellRun run = runShell(site.device, "fresh", {.seconds = 300, .autoplay = true, .screenshots = shots});
  ASSERT_EQ(run.exitCode, 0) << run.log.text();
  const auto records = site.server.records();

  // The main screen's shop list (240 goods on seven recycled rows) is flicked once by the
  // player; rows past the first five came into view and the list came to rest further down.
  const std::string transcript = readAll(site.device.dir / "fresh.out");
  EXPECT_NE(transcript.find("shop: 240 goods on the list, 7 rows made for them"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("player flicks the shop list (240 goods) upwards"), std::string::npos) << transcript;
  const auto cameIntoView = transcript.find("goods came into view: cake no. 6, fish no. 7");
  EXPECT_NE(cameIntoView, std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("the list came to rest showing goods 1 to"), std::string::npos) << transcript;
  // Then one sweep across the room's fruit tree harvests all twenty, each with its sound, and
  // hides Yuan; the harvest order reaches the server once; the street strip coasts to rest.
  EXPECT_NE(transcript.find("harvest: 20 fruits harvested in one sweep, 0 left; \"shouguo\" played 20 times; "
                            "\"Yuan\" hidden"),
            std::string::npos)
      << transcript;
  EXPECT_EQ(pathsOf(records, "api.harvest").size(), 1u);
  EXPECT_NE(transcript.find("street: the strip coasted to rest at x = -"), std::string::npos) << transcript;

  // The requests in their causal order: routing, the update check, the list and the packages,
  // the queue (ranks 2, 0, then -1), the user center's login, the game server's login, the
  // first task, then the game connection.
  const auto routes = routeOrder(records);
  for (auto [a, b] : {std::pair{"gateway.routing", "center.upgrade"}, {"gateway.routing", "center.deviceStats"},
                      {"center.upgrade", "center.news"}, {"center.upgrade", "download"},
                      {"download", "gateway.queue"}, {"gateway.queue", "center.login"},
                      {"center.login", "api.login"}})
    EXPECT_TRUE(before(routes, a, b)) << a << " before " << b;
  EXPECT_EQ(pathsOf(records, "gateway.queue").size(), 3u);
  const long task = indexOf(records, "api");
  ASSERT_GE(task, 0);
  EXPECT_GT(task, indexOf(records, "api.login"));

  // Exactly the packages whose checksum the server's set changed, each with its manifest.
  const std::vector<std::string> changed = changedPackages(serverSetFolder());
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(downloadedPackages(records), changed);
  const auto downloads = pathsOf(records, "download");
  for (const std::string& name : changed)
    EXPECT_EQ(std::count(downloads.begin(), downloads.end(), "/download/Android/" + name + ".manifest"), 1) << name;
  // The set is signed and the shell holds the key: the list's signature was fetched and held.
  EXPECT_EQ(std::count(downloads.begin(), downloads.end(), "/download/AndroidbundleInfos.sig"), 1);
  EXPECT_EQ(run.log.count("Update failed"), 0u);

  // The screens in order, the first task's window last.
  const auto windows = openedWindows(run.log);
  for (auto [a, b] : {std::pair{"UpdateUI", "BillboradUI"}, {"BillboradUI", "LoginStartUI"},
                      {"LoginStartUI", "MainUI"}})
    EXPECT_TRUE(before(windows, a, b)) << a << " before " << b << "\n" << run.log.text();

  // A screenshot of each window as it opened, none of one flat colour; the main screen's
  // middle shows its green panel.
  for (const std::string& window : windows) {
    SCOPED_TRACE(window);
    std::optional<platform::images::Image> shot;
    for (const auto& entry : fs::directory_iterator(shots))
      if (entry.path().filename().string().starts_with(window + "-") && entry.path().extension() == ".png")
        shot = platform::images::decode(testsupport::readFile(entry.path()));
    ASSERT_TRUE(shot) << "no screenshot";
    ASSERT_EQ(shot->width, 1080);
    const std::uint8_t* p = shot->rgba.get();
    // Every byte equal to the same channel of the first pixel: one flat colour.
    EXPECT_FALSE(std::all_of(p, p + shot->size(), [p](const std::uint8_t& b) { return b == p[(&b - p) % 4]; }))
        << "one flat colour";
    if (window == "MainUI") {
      const std::uint8_t* middle = p + (960 * 1080 + 540) * 4;
      EXPECT_NEAR(middle[0], 90, 3);
      EXPECT_NEAR(middle[1], 170, 3);
      EXPECT_NEAR(middle[2], 80, 3);
    }
  }

  // The player's share from the main screen: the screenshot, the poster, the reward event of
  // the start and of the success, and the share record for the data service.
  for (const char* step : {"filepath:", "poster:", "share successfully - share result :"})
    EXPECT_EQ(run.log.count(step), 1u) << step;
  EXPECT_EQ(run.log.count(R"([game] shared, reward {"platType":22,"tuid":1,"type":1})"), 2u);
  EXPECT_EQ(run.log.count(R"("logType":"share")"), 1u);

  // The player's character on the main screen: the eating armature of the role's figure, with
  // the player controller inside it that knows whose it is.
  EXPECT_EQ(run.log.count("[game] main screen: character Armature plays 02-eat-back-male"), 1u);
  EXPECT_EQ(run.log.count("[game] player controller: role 1, the player's own"), 1u);

  // The game connection: one login answered with code 1, heartbeats both ways.
  ASSERT_EQ(gameEvents(records, "open").size(), 1u);
  const auto logins = gameEvents(records, "out", 4501);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(text(logins[0], "body"), "00000001");
  EXPECT_GE(gameEvents(records, "in", 1001).size(), 1u);   // the shell's beat ...
  EXPECT_GE(gameEvents(records, "out", 1002).size(), 1u);  // ... answered
  EXPECT_GE(gameEvents(records, "out", 1001).size(), 1u);  // the server's beat ...
  EXPECT_GE(gameEvents(records, "in", 1002).size(), 1u);   // ... answered by the shell
  // Nothing failed or went silent on the way.
  for (const char* trouble : {"StartPostOrGetErrorCod:", "CloseConnect=", "ReConnect:"})
    EXPECT_EQ(run.log.count(trouble), 0u) << trouble;
  // The analytics SDK's file: the launch, the update, the publisher login and the game login in
  // their order, and the screens as they opened.
  std::vector<std::string> analytics;
  {
    std::istringstream lines(readAll(site.device.data / "analytics.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      const json::object event = json::parse(line).as_object();
      analytics.push_back(text(event, "id") + (event.contains("label") ? " " + text(event, "label") : ""));
    }
  }
  for (auto [a, b] : {std::pair{"openWind UpdateUI", "EnterGameStart"}, {"EnterGameStart", "HotUpdateStart"},
                      {"HotUpdateStart", "HotUpdateEnd"}, {"HotUpdateEnd", "openWind LoginStartUI"},
                      {"openWind LoginStartUI", "LoginSDKEnd"}, {"LoginSDKEnd", "EnterGameEnd"},
                      {"EnterGameEnd", "closeWind LoginStartUI"}, {"closeWind LoginStartUI", "openWind MainUI"}})
    EXPECT_TRUE(before(analytics, a, b)) << a << " before " << b << " in " << readAll(site.device.data / "analytics.jsonl");

  // Every request names the shell and its version.
  for (const auto& record : ofKind(records, "http")) EXPECT_EQ(text(record, "agent"), "lifeshell/" LIFESHELL_VERSION);
  // The end of the run closes the game connection with a close frame (the server may note it
  // a moment after the shell has gone).
  std::vector<json::object> closes;
  for (int i = 0; i < 200 && closes.empty(); ++i) {
    closes = gameEvents(site.server.records(), "close");
    if (closes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(text(closes[0], "how"), "closed by the client");
}

TEST(SecondLaunch, DownloadsNothingAndGoesStraightToLogin) {
  Site site;
  ASSERT_TRUE(site.start()) << site.server.errors();
  // Both launches name the data folder relative to the current folder, as a player typing the
  // command would: the writable copies' addresses must still be whole.
  const ShellRun first =
      runShell(site.device, "first", {.until = "login", .seconds = 300, .autoplay = true, .relativeData = true});
  ASSERT_EQ(first.exitCode, 0) << first.log.text();
  const std::size_t seen = site.server.records().size();
  ASSERT_FALSE(downloadedPackages(site.server.records()).empty());

  const ShellRun second =
      runShell(site.device, "second", {.until = "login", .seconds = 300, .autoplay = true, .relativeData = true});
  ASSERT_EQ(second.exitCode, 0) << second.log.text();
  const auto all = site.server.records();
  const std::vector<json::object> records(all.begin() + static_cast<long>(seen), all.end());
  EXPECT_NE(indexOf(records, "center.upgrade"), -1);
  EXPECT_EQ(indexOf(records, "download"), -1) << "the second launch downloaded";
  // The player's summary counts what this run fetched, not what the data folder holds.
  EXPECT_EQ(readAll(site.device.dir / "first.out").find("  packages fetched: 0\n"), std::string::npos)
      << readAll(site.device.dir / "first.out");
  EXPECT_NE(readAll(site.device.dir / "second.out").find("  packages fetched: 0\n"), std::string::npos)
      << readAll(site.device.dir / "second.out");
  // The board (read in the first launch) stays shut, and the versions agree.
  const auto windows = openedWindows(second.log);
  EXPECT_TRUE(std::find(windows.begin(), windows.end(), "LoginStartUI") != windows.end());
  EXPECT_TRUE(std::find(windows.begin(), windows.end(), "BillboradUI") == windows.end()) << second.log.text();
  const auto check = second.log.first("CheckNeedUpdate localcrc:");
  ASSERT_TRUE(check) << second.log.text();
  const std::string& t = check->text;
  const std::size_t split = t.find("___servercrc:");
  ASSERT_NE(split, std::string::npos);
  EXPECT_EQ(t.substr(25, split - 25), t.substr(split + 13)) << t;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A downloaded package damaged on the device (here the main manifest package, which the launch
// screen's own window already needs): the next launch finds it when it first opens it, removes
// it with the writable main manifest, so its version check finds the device behind the server
// and downloads the package again; the launch after that has nothing to mend or fetch.
TEST(DamagedDevice, ATruncatedPackageIsRemovedAndFetchedAgain) {
  Site site;
  ASSERT_TRUE(site.start()) << site.server.errors();
  const ShellRun first = runShell(site.device, "first", {.until = "login", .seconds = 300, .autoplay = true});
  ASSERT_EQ(first.exitCode, 0) << first.log.text();
  const fs::path main = site.device.data / "assetbundles" / "Android";
  ASSERT_TRUE(fs::exists(main));
  fs::resize_file(main, fs::file_size(main) / 2);
  const std::size_t seen = site.server.records().size();

  const ShellRun second = runShell(site.device, "second", {.until = "login", .seconds = 300, .autoplay = true});
  ASSERT_EQ(second.exitCode, 0) << second.log.text();
  EXPECT_TRUE(second.log.first("Damaged package removed: Android")) << second.log.text();
  const auto all = site.server.records();
  const auto downloads = pathsOf(std::vector<json::object>(all.begin() + static_cast<long>(seen), all.end()), "download");
  EXPECT_NE(std::find(downloads.begin(), downloads.end(), "/download/Android/Android"), downloads.end());
  EXPECT_EQ(testsupport::readFile(main), testsupport::readFile(serverSetFolder() / "Android" / "Android"));

  const std::size_t before = site.server.records().size();
  const ShellRun third = runShell(site.device, "third", {.until = "login", .seconds = 300, .autoplay = true});
  ASSERT_EQ(third.exitCode, 0) << third.log.text();
  const auto later = site.server.records();
  EXPECT_EQ(indexOf(std::vector<json::object>(later.begin() + static_cast<long>(before), later.end()), "download"), -1);
  EXPECT_FALSE(third.log.first("Damaged package removed")) << third.log.text();
}

}  // namespace
}  // namespace e2e
