// Version checks and downloads against nginx serving real packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/log/log.h"
#include "platform/packages/manifest.h"
#include "site.h"
#include "update/check_update_request.h"
#include "update/download_request.h"
#include "update/install_journal.h"
#include "platform/web/web_types.h"
#include "support/hostile_server.h"

#include <chrono>

namespace updateflow {
namespace {

using lifeshell::AssetBundles::CheckUpdatesRequest;
using lifeshell::AssetBundles::UpdateAllRequest;

std::vector<std::string> labels(const CheckUpdatesRequest& check) {
  std::vector<std::string> out;
  for (const auto& entry : check.needUpdateAssets()) out.push_back(entry->assetLabel);
  return out;
}

// Runs the version check and the download as the launch screen does; returns the set.
std::shared_ptr<UpdateAllRequest> update(Site& site, bool bundleInfoMode, const std::function<void()>& each = {},
                                         std::optional<std::vector<lifeshell::BundleInfo>> list = {}) {
  const auto infos = list ? *list : site.serverInfos();
  auto check = bundleInfoMode ? site.client->CheckUpdates(site.serverMainCrc(), &infos) : site.client->CheckUpdates("");
  EXPECT_TRUE(site.drive(*check));
  auto all = site.client->UpdateAll(check);
  EXPECT_TRUE(site.drive(*all, each));
  return all;
}

TEST(Download, BundleInfoModeFetchesOnlyChangedPackagesAndTheNextLaunchFindsNothing) {
  Site site;
  EXPECT_EQ(site.load("texts/a"), "a1");
  const auto infos = site.serverInfos();
  auto check = site.client->CheckUpdates(site.serverMainCrc(), &infos);
  ASSERT_TRUE(site.drive(*check));
  EXPECT_FALSE(check->isError()) << check->error;
  EXPECT_EQ(labels(*check), (std::vector<std::string>{"Android", "sub/deep/d", "texts/a", "texts/e"}));

  site.client->enableLogger = true;
  platform::log::Capture capture;
  auto all = site.client->UpdateAll(check);
  ASSERT_TRUE(site.drive(*all));
  ASSERT_FALSE(all->isError()) << all->error;
  EXPECT_FLOAT_EQ(all->progress(), 1.0f);
  const auto fetches = [&](const std::string& start) {
    const auto texts = capture.texts();
    return std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
  };
  for (const char* name : {"Android", "sub/deep/d", "texts/a", "texts/e"}) {
    // Once each, also while the files are being written.
    EXPECT_EQ(fetches("[AsserBundleClient] Download: " + std::string(name) + "\n"), 1) << name;
    EXPECT_EQ(fetches("[AsserBundleClient] DownloadManifest: " + std::string(name) + "\n"), 1) << name;
    EXPECT_EQ(readFile(site.writable() / name), readFile(site.server / "Android" / name)) << name;
    EXPECT_EQ(readFile(site.writable() / (std::string(name) + ".manifest")),
              readFile(site.server / "Android" / (std::string(name) + ".manifest")));
  }
  EXPECT_FALSE(fs::exists(site.writable() / "texts/b")) << "unchanged packages stay shipped";

  site.launch();
  EXPECT_EQ(site.client->localMainCrc, site.serverMainCrc());
  EXPECT_EQ(site.load("texts/a"), "a2");
  EXPECT_EQ(site.load("sub/deep/d"), "d2");
  EXPECT_EQ(site.load("texts/b"), "b1");
  auto again = site.client->CheckUpdates(site.serverMainCrc(), &infos);
  EXPECT_TRUE(again->isDone()) << "equal main checksums end on the first poll";
  EXPECT_TRUE(again->needUpdateAssets().empty());
}

TEST(Download, ManifestModeFetchesWhatHasNoWritableCopyWithSizesFromHead) {
  Site site;
  auto all = update(site, false);
  ASSERT_FALSE(all->isError()) << all->error;
  // No package has a writable copy yet: every one is fetched, shipped or not.
  ASSERT_EQ(all->downloads.size(), 6u);
  std::uint64_t sizes = 0;
  for (const char* name : {"Android", "sub/deep/d", "texts/a", "texts/b", "texts/c", "texts/e"})
    sizes += fs::file_size(site.server / "Android" / name);
  EXPECT_EQ(all->allSize(), sizes);
  EXPECT_EQ(all->currentSize(), sizes);
  EXPECT_FLOAT_EQ(all->progress(), 1.0f);

  site.launch();
  EXPECT_EQ(site.load("texts/e"), "e2");
  auto again = site.client->CheckUpdates("");
  ASSERT_TRUE(site.drive(*again));
  EXPECT_TRUE(again->isMainCrcRight);
  EXPECT_TRUE(again->needUpdateAssets().empty());
}

TEST(Download, AtMostMaxDownloadCountTransfersRunAtOnce) {
  Site site;
  site.client->maxDownloadCount = 2;
  auto check = site.client->CheckUpdates("");
  ASSERT_TRUE(site.drive(*check));
  auto all = site.client->UpdateAll(check);
  // Counted as the set sees its entries after each frame: started, still holding a slot, not
  // yet downloaded and checked. (Transfers on loopback may all finish inside one poll, so the web client's
  // own count of active transfers says nothing reliable here.)
  int most = 0;
  ASSERT_TRUE(site.drive(*all, [&] {
    const auto holding = std::count_if(all->downloads.begin(), all->downloads.end(), [](const auto& entry) {
      return entry->download.isValid() && entry->holdsSlot() && !entry->readyToInstall() && !entry->isSaveAsset &&
             !entry->isError();
    });
    most = std::max(most, static_cast<int>(holding));
  }));
  ASSERT_FALSE(all->isError()) << all->error;
  EXPECT_GE(all->downloads.size(), 3u) << "enough entries to queue";
  EXPECT_EQ(most, 2);
}

TEST(Download, ProgressCountsCompletedPackagesWhenSizesAreUnknown) {
  Site site;
  site.client->maxDownloadCount = 1;  // one at a time, so every step of the count is seen
  // Four packages to fetch: the main one, a, d, e.
  std::vector<float> seen;
  std::shared_ptr<UpdateAllRequest> all;
  auto record = [&] {
    if (all && (seen.empty() || seen.back() != all->progress())) seen.push_back(all->progress());
  };
  const auto infos = site.serverInfos();
  auto check = site.client->CheckUpdates(site.serverMainCrc(), &infos);
  ASSERT_TRUE(site.drive(*check));
  all = site.client->UpdateAll(check);
  ASSERT_TRUE(site.drive(*all, record));
  ASSERT_FALSE(all->isError());
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

struct BadServerCase {
  const char* name;
  const char* nginxExtra;
  std::function<void(Site&)> damage;
  const char* error;  // start of the expected error
};

TEST(Download, BadRepliesStoreNothing) {
  const std::vector<BadServerCase> cases = {
      {"package 404", "", [](Site& s) { fs::remove(s.server / "Android/texts/a"); }, "HTTP/1.1 404"},
      {"package 500", "location = /Android/texts/a { return 500; }", [](Site&) {}, "HTTP/1.1 500"},
      {"manifest 404 after the package", "", [](Site& s) { fs::remove(s.server / "Android/texts/a.manifest"); },
       "HTTP/1.1 404"},
      {"corrupted package of the right length", "",
       [](Site& s) {
         std::string bytes = readFile(s.server / "Android/texts/a");
         bytes[bytes.size() / 2] ^= 0x5a;
         writeFile(s.server / "Android/texts/a", bytes);
       },
       "CRC mismatch: texts/a"},
      {"package matching a stale manifest", "",
       [](Site& s) {
         // A server that replaced a package but not its list entry: the list's CRC decides.
         writeFile(s.server / "Android/texts/a", readFile(s.server / "Android/texts/e"));
         writeFile(s.server / "Android/texts/a.manifest", readFile(s.server / "Android/texts/e.manifest"));
       },
       "CRC mismatch: texts/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Site site(c.nginxExtra);
    const auto infos = site.serverInfos();
    c.damage(site);
    site.client->maxDownloadCount = 1;
    platform::log::Capture capture;
    auto check = site.client->CheckUpdates(site.serverMainCrc(), &infos);
    ASSERT_TRUE(site.drive(*check));
    auto all = site.client->UpdateAll(check);
    ASSERT_TRUE(site.drive(*all));
    EXPECT_EQ(all->error.rfind(c.error, 0), 0u) << all->error;
    EXPECT_TRUE(capture.containsPart("[AsserBundleClient] Download file error: " + all->error + "\nUrl: "));
    EXPECT_FALSE(fs::exists(site.writable() / "texts/a"));
    EXPECT_FALSE(fs::exists(site.writable() / "texts/a.manifest"));
    EXPECT_FALSE(fs::exists(site.writable() / "Android.manifest")) << "the main manifest goes last";
    // Packages installed before the failure are the server's; nothing else is left behind
    // (the main package, already written to a temporary file, is removed with it).
    if (fs::exists(site.writable()))
      for (const auto& entry : fs::recursive_directory_iterator(site.writable())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_TRUE(fs::exists(site.server / "Android" / fs::relative(entry.path(), site.writable()))) << entry.path();
      }
    site.launch();
    EXPECT_EQ(site.load("texts/a"), "a1");
  }
}

TEST(Download, UnsafeServerNamesFailTheCheckAndTouchNothing) {
  const std::vector<std::string> names = {"../evil", "/etc/evil", "a\\b", "texts/../../evil", std::string("a\0b", 3),
                                         "", "a//b"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    Site site;
    auto infos = site.serverInfos();
    infos.push_back({name, "1", ""});
    platform::log::Capture capture;
    auto all = update(site, true, {}, infos);
    // The name as a log line may carry it: escaped ("a\\b", "a\x00b").
    const std::string shown = platform::web::logPreview(name, 256);
    EXPECT_EQ(all->error, "Unsafe package name: " + shown);
    EXPECT_TRUE(capture.contains("[AsserBundleClient] Unsafe package name: " + shown));
    EXPECT_FALSE(fs::exists(site.writable()));
  }
}

TEST(Download, ServerGoneMidwayKeepsOldPackagesAndTheNextLaunchCompletes) {
  Site site;
  site.client->maxDownloadCount = 1;
  const auto infos = site.serverInfos();
  auto check = site.client->CheckUpdates(site.serverMainCrc(), &infos);
  ASSERT_TRUE(site.drive(*check));
  auto all = site.client->UpdateAll(check);
  // The main manifest package is the first entry: its downloads finish first; the server dies
  // as soon as the package after sub/deep/d asks for its file.
  ASSERT_TRUE(site.drive(*all, [&] {
    const auto a = std::find_if(all->downloads.begin(), all->downloads.end(),
                                [](const auto& entry) { return entry->name() == "texts/a"; });
    if (site.nginx.running() && a != all->downloads.end() && (*a)->download.isValid()) site.nginx.kill();
  }));
  EXPECT_TRUE(all->isError());
  EXPECT_FALSE(fs::exists(site.writable() / "Android"));
  EXPECT_FALSE(fs::exists(site.writable() / "Android.manifest"));

  site.launch();
  EXPECT_NE(site.client->localMainCrc, site.serverMainCrc()) << "the unfinished set is checked again";
  EXPECT_EQ(site.load("sub/deep/d"), "d2");
  EXPECT_EQ(site.load("texts/a"), "a1");
  ASSERT_TRUE(site.nginx.start());
  site.client->downloadUrl = site.nginx.url("/[platform]");
  auto again = update(site, true);
  ASSERT_FALSE(again->isError()) << again->error;
  EXPECT_EQ(again->downloads.size(), 3u) << "the installed package is not fetched again";
  site.launch();
  EXPECT_EQ(site.client->localMainCrc, site.serverMainCrc());
  EXPECT_EQ(site.load("texts/a"), "a2");
  EXPECT_EQ(site.load("texts/e"), "e2");
}

}  // namespace
}  // namespace updateflow

namespace updateflow {
namespace {

// A package not known to be small goes straight into a temporary file beside its target,
// named in the install journal before it exists: the request holds none of it in memory, and
// a set that stops half-way leaves nothing behind.
TEST(Download, PackagesStreamIntoJournaledFilesAndHoldNoBodyInMemory) {
  Site site;
  testsupport::HostileServer host(testsupport::HostileServer::Mode::Stall,
                                  {.declared = 1 << 20, .prefix = 200000, .hostilePath = "/Android/texts/a", .root = site.server});
  site.client->downloadUrl = host.url("/[platform]");
  // A list without sizes (as older bundlers wrote them): no package is known to be small.
  auto infos = site.serverInfos();
  for (auto& info : infos) info.Size.clear();
  auto check = site.client->CheckUpdates(site.serverMainCrc(), &infos);
  ASSERT_TRUE(site.drive(*check));
  auto all = site.client->UpdateAll(check);
  std::shared_ptr<lifeshell::AssetBundles::DownloadRequest> a;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    site.engine->runFrame();
    all->keepWaiting();
    for (const auto& entry : all->downloads)
      if (entry->name() == "texts/a") a = entry;
    if (a && a->download.isValid() && a->download.downloadedBytes() == 200000) break;
  }
  ASSERT_TRUE(a && a->download.isValid());
  ASSERT_EQ(a->download.downloadedBytes(), 200000u);
  EXPECT_EQ(a->download.heldBytes(), 0u) << "the body is not held in memory";
  const std::string journal = readFile(lifeshell::AssetBundles::InstallJournal::PathFor(site.writable()));
  std::optional<fs::path> part;
  for (const auto& entry : fs::directory_iterator(site.writable() / "texts"))
    if (entry.path().filename().string().starts_with("a.") && entry.path().extension() != ".manifest")
      part = entry.path();
  ASSERT_TRUE(part);
  // What arrived is in the file (less the writer's last buffer).
  EXPECT_GT(fs::file_size(*part), 100000u);
  EXPECT_LE(fs::file_size(*part), 200000u);
  EXPECT_NE(journal.find(part->string() + "\n"), std::string::npos) << "named before it was created";

  // The set ends here (the launch screen gone, the run over): nothing of it stays.
  a.reset();
  all.reset();
  check.reset();
  site.launch();
  EXPECT_FALSE(fs::exists(*part));
  for (const auto& entry : fs::recursive_directory_iterator(site.writable()))
    EXPECT_TRUE(!entry.is_regular_file() || fs::exists(site.server / "Android" / fs::relative(entry.path(), site.writable())))
        << entry.path();
}

}  // namespace
}  // namespace updateflow
