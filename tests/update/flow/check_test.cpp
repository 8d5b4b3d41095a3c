// The version check's local side: bundle-info comparisons, the main checksum, local reads.
#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "site.h"
#include "update/check_update_request.h"

namespace updateflow {
namespace {

TEST(Check, BundleInfoEntriesAreComparedWithLocalManifests) {
  Site site;
  // Without its manifest, package c has no local checksum to compare, although the package itself
  // is untouched.
  fs::remove(site.packaged / "Android/texts/c.manifest");
  std::vector<lifeshell::BundleInfo> infos = site.serverInfos();
  // An entry the site does not have, added last so that it also ends the expected list.
  infos.push_back({"extra.manifest", "0", ""});
  site.client->enableLogger = true;
  platform::log::Capture capture;
  auto check = site.client->CheckUpdates(site.serverMainCrc(), &infos);
  // The check runs over engine frames, so it has to be driven to its end before its results are
  // read.
  ASSERT_TRUE(site.drive(*check));
  ASSERT_FALSE(check->isError()) << check->error;
  std::vector<std::string> need;
  for (const auto& entry : check->needUpdateAssets()) need.push_back(entry->assetLabel);
  // c lost its manifest: fetched; a name with ".manifest" is always fetched.
  EXPECT_EQ(need, (std::vector<std::string>{"Android", "sub/deep/d", "texts/a", "texts/c", "texts/e", "extra.manifest"}));
  EXPECT_EQ(check->downloadSize(), 0u);
  // downloads also holds entries that need no fetch, in the order of the infos: Android,
  // sub/deep/d, texts/a, then texts/b at index 3. That is why b is found here but not in the list
  // above.
  const auto& b = *check->downloads[3];
  ASSERT_EQ(b.assetLabel, "texts/b");
  EXPECT_TRUE(capture.contains("[AsserBundleClient] 对比crc:localCrc_" + b.localCrc + "_serverCrc_" + b.serverCrc +
                               "_bundleName:texts/b"));
}

TEST(Check, MainChecksums) {
  Site site;
  const auto infos = site.serverInfos();
  {
    // Equal main checksums settle the check inside the call: it is done without a single frame and
    // compares no bundles.
    auto same = site.client->CheckUpdates(site.client->localMainCrc, &infos);
    EXPECT_TRUE(same->isDone());
    EXPECT_TRUE(same->isMainCrcRight);
    EXPECT_TRUE(same->downloads.empty());
  }
  {
    // No local version to compare with: a failure rather than a wait without end.
    site.client->localMainCrc.clear();
    platform::log::Capture capture;
    auto unknown = site.client->CheckUpdates(site.serverMainCrc(), &infos);
    EXPECT_TRUE(unknown->isDone());
    EXPECT_EQ(unknown->error, "localCrc is null");
    EXPECT_TRUE(capture.contains(platform::log::Level::Error, "[AsserBundleClient] localCrc is null"));
  }
}

TEST(Check, ManifestModeErrors) {
  Site site;
  // A page that arrives without trouble but has no CRC line, so the failure comes from reading the
  // text and not from the download.
  writeFile(site.server / "Android/Android.manifest", "<html>oops</html>");
  platform::log::Capture capture;
  // With an empty checksum and no infos, the check fetches the main manifest from the server
  // itself.
  auto check = site.client->CheckUpdates("");
  ASSERT_TRUE(site.drive(*check));
  EXPECT_EQ(check->error, "Download CRC is empty");
  EXPECT_TRUE(capture.contains("[AsserBundleClient] Download .manifest error: Download CRC is empty\nUrl: " +
                               site.nginx.url("/Android/Android.manifest")));
  // With the server gone, the same call now fails in the transfer, and it must offer nothing to
  // update.
  site.nginx.kill();
  auto offline = site.client->CheckUpdates("");
  ASSERT_TRUE(site.drive(*offline));
  EXPECT_TRUE(offline->isError());
  EXPECT_TRUE(offline->needUpdateAssets().empty());
}

TEST(Check, GetLocalCrcReadsShippedAndWritableCopies) {
  Site site;
  using lifeshell::AssetBundles::AssetBundleClient;
  std::vector<std::string> got;
  // Stores results in the order in which they arrive; the indices below rely on that being the
  // order in which the routines were started.
  auto collect = [&](const std::string& crc) { got.push_back(crc); };
  auto* owner = site.client;
  owner->startRoutine(site.client->GetLocalCRC(AssetBundleClient::GetAssetBundlePath("Android.manifest"), collect));
  // Written before the next path is asked for, because GetAssetBundlePath chooses between the
  // writable and the shipped copy at the moment of the call.
  writeFile(site.writable() / "texts/a.manifest", "ManifestVersion: 1\nCRC: 77\n");
  owner->startRoutine(site.client->GetLocalCRC(AssetBundleClient::GetAssetBundlePath("texts/a.manifest"), collect));
  // A missing file must still reach the callback, with an empty checksum; otherwise got would stay
  // at two entries.
  owner->startRoutine(site.client->GetLocalCRC(AssetBundleClient::GetAssetBundlePath("missing.manifest"), collect));
  // Local reads need frames but no server, so five frames are enough and the limit keeps a lost
  // callback from hanging the test.
  for (int i = 0; i < 5 && got.size() < 3; ++i) site.engine->runFrame();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], site.client->localMainCrc);
  EXPECT_EQ(got[1], "77");
  EXPECT_EQ(got[2], "");
}

}  // namespace
}  // namespace updateflow
