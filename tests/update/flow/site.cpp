/*
 * Builds two package sets on disk, one as the shipped data and one for nginx to serve, and runs an
 * engine with a package client between them. The Site constructor fills the folders and ends with
 * launch. Calling launch again replaces the engine and the client but keeps the folders, which
 * acts as a restart of the application. A test starts requests on the client and hands them to
 * drive, which runs the frames. withAssetManager is read inside launch, so a change counts from
 * the next launch.
 */
#include "site.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "bundler.h"
#include "platform/packages/loader.h"
#include "platform/log/log.h"
#include "sdk/app_util.h"
#include "update/asset.h"
#include "update/asset_manager.h"
#include "update/template_asset.h"
#include "update/bundle_info.h"
#include "update/file_utility.h"
#include "update/yaml.h"

namespace updateflow {

// ASSERT_TRUE leaves only this function: after a failed build the caller goes on, with the failure
// recorded.
void bundle(const Content& content, const fs::path& output, const std::string& signingKeyPem) {
  TempDir source;
  for (const auto& [label, text] : content) {
    if (!text.empty() && text.front() == '{') {
      // The label "Prefabs/Panel" gives a package.txt with "root: Prefabs" and a file
      // Panel.prefab.
      const fs::path path(label);
      writeFile(source.path() / label / "package.txt", "root: " + path.begin()->string() + "\n");
      writeFile(source.path() / label / (path.filename().string() + ".prefab"), text);
      continue;
    }
    writeFile(source.path() / label / "package.txt", "");
    writeFile(source.path() / label / "data.txt", text);
  }
  lifeshell::bundle::Options options;
  options.content = source.path();
  options.output = output;
  options.signingKeyPem = signingKeyPem;
  const auto result = lifeshell::bundle::build(options);
  ASSERT_TRUE(result.ok) << result.error;
}

Content shippedContent() {
  return {{"Texts/a", "a1"}, {"Texts/b", "b1"}, {"Texts/c", "c1"}, {"Sub/Deep/d", "d1"}};
}

Content serverContent() {
  return {{"Texts/a", "a2"}, {"Texts/b", "b1"}, {"Texts/c", "c1"}, {"Sub/Deep/d", "d2"}, {"Texts/e", "e2"}};
}

Site::Site(std::string nginxExtra, const Content& both)
    : packaged(dir.path() / "packaged"),
      server(dir.path() / "server"),
      data(dir.path() / "data"),
      nginx(server, dir.path() / "nginx", std::move(nginxExtra)) {
  fs::create_directories(data);
  Content shipped = shippedContent(), served = serverContent();
  // insert keeps an entry that is already there: "Texts/a" in `both` would still be "a1" as
  // shipped and "a2" on the server.
  shipped.insert(both.begin(), both.end());
  served.insert(both.begin(), both.end());
  bundle(shipped, packaged);
  bundle(served, server);
  EXPECT_TRUE(nginx.start()) << readFile(dir.path() / "nginx" / "error.log");
  launch();
}

Site::~Site() {
  // Left to themselves the members go in reverse order, web before engine, yet the engine's frame
  // hook holds a raw pointer to web. So the engine goes first, here and in launch.
  engine.reset();
  web.reset();
}

void Site::launch() {
  engine.reset();
  web.reset();
  lifeshell::AppUtil::Facts facts;
  facts.dataPath = packaged.string();
  facts.packagedDataPath = packaged.string();
  facts.persistentDataPath = data.string();
  facts.temporaryCachePath = (dir.path() / "tmp").string();
  lifeshell::AppUtil::Configure(facts);
  lifeshell::FileUtility::persistentDataPath = data.string();
  engine = std::make_unique<platform::Engine>();
  web = std::make_unique<platform::web::WebClient>([e = engine.get()] { return e->time(); });
  engine->addFrameHook([w = web.get()] { w->poll(); });
  lifeshell::SceneObjectTemplate::RegisterDecoder();
  if (withAssetManager) {
    client = lifeshell::AssetManager::Create(*engine)->assetBundleClient;
    client->UseLoader(std::make_unique<platform::packages::Loader>(platform::packages::Loader::Mode::OnPoll));
  } else {
    platform::SceneObject* object = engine->createObject("AssetManager");
    client = object->addComponent<lifeshell::AssetBundles::AssetBundleClient>();
  }
  client->web = web.get();
  // Frames here run far faster than wall time: 30 s of engine time pass in well under a second
  // of it, less than a loaded machine may take to answer. The tests of stalls set their own.
  client->stallSeconds = kStallSeconds;
  client->downloadUrl = nginx.url("/[platform]");
  const std::string local = lifeshell::AssetBundles::AssetBundleClient::GetAssetBundlePath("Android.manifest");
  client->localMainCrc =
      lifeshell::Yaml::GetValue(readFile(local.rfind("file://", 0) == 0 ? local.substr(7) : local), "CRC", 0);
}

std::string Site::serverMainCrc() const {
  return lifeshell::Yaml::GetValue(readFile(server / "Android" / "Android.manifest"), "CRC", 0);
}

std::vector<lifeshell::BundleInfo> Site::serverInfos() const {
  auto infos = lifeshell::BundleInfos::Read(readFile(server / "AndroidbundleInfos"));
  EXPECT_TRUE(infos.has_value());
  return infos ? infos->crcs : std::vector<lifeshell::BundleInfo>{};
}

// Engine time does not tell how long nginx really takes, so the bound is 20 s on the steady clock;
// at 200 µs of sleep per frame that is at most 100,000 frames. A request that has already ended
// gives true without running a frame.
bool Site::drive(lifeshell::AssetBundles::RequestBase& request, const std::function<void()>& each) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (request.keepWaiting()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine->runFrame();
    if (each) each();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A package made from a template holds no data.txt, so it gives "" as well, and so does an empty
// text.
std::string Site::load(const std::string& label) {
  auto asset = client->LoadAsset(label, label + "/data.txt");
  auto text = lifeshell::AssetBundles::AssetBundleClient::As<lifeshell::TextAsset>(asset);
  return text ? text->text() : std::string();
}

}  // namespace updateflow
