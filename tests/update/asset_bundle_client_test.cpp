/*
 * Exercises the asset bundle client against a temporary shell of shipped and writable packages. A
 * request names a package label and an asset path. The label is matched without regard to case,
 * the package comes from the writable folder if a copy lies there and from the shipped folder
 * otherwise, and the packages the main manifest lists as its dependencies are loaded with it. Sync
 * and async loads meet in cacheRes, so the tests read that map to see what is loaded and how often
 * it is referenced. Most failures are checked twice, by the null result and by the exact log line.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/update_fixture.h"
#include "platform/packages/package.h"
#include "sdk/app_util.h"
#include "update/yaml.h"

namespace {

using namespace updatetest;
using lifeshell::AssetBundles::AssetBundleClient;
namespace pl = platform::log;

constexpr const char* kPanelAsset = "assets/app/assetbundles/prefabs/panel.prefab";

TEST(AssetBundleClient, LoadsPackagesOnceAndCountsDependencyReferences) {
  Shell shell;
  auto* client = shell.client;
  EXPECT_TRUE(client->LoadAsset("UISprites/Common", "Assets/App/AssetBundles/UISprites/common/btn.png"));
  ASSERT_EQ(client->cacheRes.size(), 2u);  // the package and its dependency "font"
  EXPECT_EQ(client->cacheRes.at("font").referencedCount, 1);
  // Taken after the first load, so the comparison further down covers the later requests only.
  const auto loads = client->loader().packageLoads();

  // A second asset of a loaded package: no package load. A package that depends on loaded
  // ones raises their counts and does not reload them.
  EXPECT_TRUE(client->LoadAsset("uisprites/common", "assets/app/assetbundles/uisprites/common/note.txt"));
  // The count follows requests, not packages: asking an already loaded package for another asset
  // raises font from 1 to 2, and the panel request below makes it 3.
  EXPECT_EQ(client->cacheRes.at("font").referencedCount, 2);
  EXPECT_TRUE(client->LoadAsset("Prefabs/Panel", kPanelAsset));
  EXPECT_EQ(client->cacheRes.at("uisprites/common").referencedCount, 2);
  EXPECT_EQ(client->cacheRes.at("font").referencedCount, 3);
  EXPECT_EQ(client->cacheRes.size(), 3u);
  EXPECT_EQ(client->loader().packageLoads(), loads);  // sync loads never go through the loader

  // The same asset twice is one object.
  EXPECT_EQ(client->LoadAsset("prefabs/panel", kPanelAsset), client->LoadAsset("PREFABS/PANEL", kPanelAsset));

  // Unloading ignores the count and keeps the dependencies; taken assets stay usable.
  auto kept = client->LoadAsset<lifeshell::Texture2D>("uisprites/common", "assets/app/assetbundles/uisprites/common/btn.png");
  // The entry goes although the panel package still depends on it. A caller must therefore not
  // read the count as protection against unloading.
  client->UnloadAsset("UISPRITES/COMMON");
  EXPECT_FALSE(client->cacheRes.count("uisprites/common"));
  EXPECT_TRUE(client->cacheRes.count("font"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width(), 4);
  EXPECT_EQ(kept->rgba()[0], 200);
  // Nothing is asserted here: the test only needs the call to return normally for a label that has
  // no cache entry.
  client->UnloadAsset("never/loaded");
}

TEST(AssetBundleClient, TypedLoadsAndFailuresLogTheirLines) {
  Shell shell;
  auto* client = shell.client;
  pl::Capture capture;
  EXPECT_FALSE(client->LoadAsset<lifeshell::Texture2D>("uisprites/common", "assets/app/assetbundles/uisprites/common/note.txt"));
  EXPECT_TRUE(capture.contains(pl::Level::Error,
                               "[AsserBundleClient] Asset type convert fail: asset type = TextAsset, request type: Texture2D"));
  // Without this the conversion error logged above would still be there and the emptiness check
  // below would fail.
  capture.clear();
  EXPECT_FALSE(client->LoadAsset<lifeshell::Texture2D>("uisprites/common", "assets/app/assetbundles/missing.png"));
  // An asset that is absent from a package that loads gives null without a log line, unlike an
  // asset of the wrong type.
  EXPECT_TRUE(capture.texts().empty());

  // The request says Nothing/Here, but the logged path carries the lower-case label, so the
  // expected path is spelled that way.
  const auto shipped = shell.packaged / "Android/nothing/here";
  EXPECT_FALSE(client->LoadAsset("Nothing/Here", "x"));
  EXPECT_TRUE(capture.contains(pl::Level::Error, "=======Bundle LoadFromFile failed(File NotExists)path= " + shipped.string()));

  // A damaged writable copy is reported as existing; the shipped copy is not tried instead.
  writeFile(shell.writable() / "sounds", "garbage, not a package");
  EXPECT_FALSE(client->LoadAsset("Sounds", "assets/app/assetbundles/sounds/click.wav"));
  EXPECT_TRUE(capture.contains(pl::Level::Error,
                               "=======Bundle LoadFromFile failed(File Exists)path= " + (shell.writable() / "sounds").string()));

  // Names that would leave the package folder touch nothing.
  for (const char* hostile : {"../outside", "/etc/passwd", "texts/../../x", "a\\b"}) {
    // The names cover a leading parent step, an absolute path, parent steps in the middle and a
    // backslash. The trace tells which of them failed.
    SCOPED_TRACE(hostile);
    // Each name has to log its own failure; a line left from the previous round would satisfy the
    // check for this one.
    capture.clear();
    EXPECT_FALSE(client->LoadAsset(hostile, "x"));
    EXPECT_TRUE(capture.containsPart("=======Bundle LoadFromFile failed(File NotExists)path= "));
    EXPECT_EQ(AssetBundleClient::GetAssetBundlePath(hostile), "");
  }
}

TEST(AssetBundleClient, ABrokenMainManifestMeansNoDependenciesNotACrash) {
  struct Case {
    const char* name;
    std::string mainPackage;  // bytes of the writable copy of "Android"
    const char* logged;
  };
  TempDir scratch;
  TempDir content;
  writeFile(content.path() / "A/package.txt", "");
  writeFile(content.path() / "A/a.txt", "a");
  bundle(content.path(), scratch.path());
  // The main package has the same name as the platform folder it lies in, hence Android/Android.
  // Real bytes are needed so that the truncated case starts like a proper package and breaks off
  // halfway.
  const std::string realMain = readFile(scratch.path() / "Android/Android");
  const Case cases[] = {
      {"not an archive", "garbage", "=======Bundle LoadFromFile failed(File Exists)path= "},
      {"truncated", realMain.substr(0, realMain.size() / 2), "=======Bundle LoadFromFile failed(File Exists)path= "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new shell for each case starts with an empty cacheRes and without the previous case's
    // broken copy.
    Shell shell;
    // The writable copy wins over the shipped one, so this hides the intact main package without
    // touching it.
    writeFile(shell.writable() / "Android", c.mainPackage);
    pl::Capture capture;
    // The package itself still loads; its dependencies are unknown.
    EXPECT_TRUE(shell.client->LoadAsset("uisprites/common", "assets/app/assetbundles/uisprites/common/note.txt"));
    EXPECT_FALSE(shell.client->cacheRes.count("font"));
    EXPECT_TRUE(capture.containsPart(c.logged));
    // Replacing the broken copy lets a later load read the dependencies.
    fs::remove(shell.writable() / "Android");
    EXPECT_TRUE(shell.client->LoadAsset("prefabs/panel", "assets/app/assetbundles/prefabs/panel.prefab"));
    // The failed read was not remembered: with the broken copy gone the shipped main package is
    // read, and the panel's dependencies bring font in.
    EXPECT_TRUE(shell.client->cacheRes.count("font"));
  }
}

TEST(AssetBundleClient, WritableCopyWinsUntilItIsDeleted) {
  Shell shell;
  // A downloaded copy of the text package with another text.
  TempDir content;
  writeFile(content.path() / "Texts/notes/package.txt", "root: Texts\n");
  writeFile(content.path() / "Texts/notes/notes.txt", "downloaded notes");
  // Built beside the writable folder, not in it, so that just the one package can be copied over
  // and the main manifest still comes from the shipped folder.
  bundle(content.path(), shell.dir.path() / "download");
  fs::create_directories(shell.writable() / "texts");
  fs::copy_file(shell.dir.path() / "download/Android/texts/notes", shell.writable() / "texts/notes");

  auto text = shell.client->LoadAsset<lifeshell::TextAsset>("Texts/notes", "assets/app/assetbundles/texts/notes.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "downloaded notes");
  EXPECT_EQ(AssetBundleClient::GetAssetBundlePath("texts/notes"), "file:///" + (shell.writable() / "texts/notes").string());
  EXPECT_EQ(AssetBundleClient::GetAssetBundlePath2("texts/notes"), (shell.writable() / "texts/notes").string());

  fs::remove(shell.writable() / "texts/notes");
  // A loaded package stays in cacheRes, so without a restart the downloaded text would still be
  // served after its file is gone. The client is read from the shell again afterwards, not kept
  // from before.
  shell.restart();
  text = shell.client->LoadAsset<lifeshell::TextAsset>("Texts/notes", "assets/app/assetbundles/texts/notes.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "plain notes");
  EXPECT_EQ(AssetBundleClient::GetAssetBundlePath("texts/notes"), (shell.packaged / "Android/texts/notes").string());
}

TEST(AssetBundleClient, AsyncLoadsShareCacheResAndWaitForEachOther) {
  Shell shell(platform::packages::Loader::Mode::Background);
  auto* client = shell.client;
  std::shared_ptr<lifeshell::Asset> first, second, missing;
  int calls = 0;
  client->LoadAssetAsync("Prefabs/Panel", kPanelAsset, [&](auto asset) { first = asset, ++calls; });
  client->LoadAssetAsync("prefabs/panel", kPanelAsset, [&](auto asset) { second = asset, ++calls; });
  // The package exists but the asset does not. The callback must still run, with null, or the wait
  // below would never count to three.
  client->LoadAssetAsync("prefabs/panel", "assets/app/assetbundles/none", [&](auto asset) { missing = asset, ++calls; });
  // Stops as soon as the three callbacks have run. The limit of 5000 frames with 200 microseconds
  // of sleep each gives the background loads at least one second.
  for (int frame = 0; frame < 5000 && calls < 3; ++frame) {
    shell.engine->runFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(calls, 3);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(first->typeName()), "SceneObject");
  ASSERT_TRUE(second);
  EXPECT_FALSE(missing);
  // Each package was loaded once: the later routines found the pending entry and waited.
  EXPECT_EQ(client->loader().packageLoads(), 3u);
  EXPECT_EQ(client->cacheRes.size(), 3u);
  // An entry can be in the map while its package is still loading; once the callbacks have run,
  // each must hold its package.
  for (auto& [name, cache] : client->cacheRes) EXPECT_TRUE(cache.ab) << name;
}

TEST(AssetBundleClient, AsyncLoadOfAMissingPackageCallsBackWithNull) {
  Shell shell;
  pl::Capture capture;
  bool called = false;
  // Starts out non-null, so the null check below proves that the callback delivered null and not
  // merely that nothing was assigned.
  std::shared_ptr<lifeshell::Asset> got = std::make_shared<lifeshell::TextAsset>("x", "");
  shell.client->LoadAssetAsync("../escape", "x", [&](auto asset) { got = asset, called = true; });
  shell.engine->runFrames(3);
  EXPECT_TRUE(called);
  EXPECT_FALSE(got);
  EXPECT_TRUE(shell.client->cacheRes.empty());
  EXPECT_TRUE(capture.containsPart("=======Bundle LoadFromFile failed(File NotExists)path= ../escape"));
}

TEST(AssetBundleClient, StoredManifestNamesAndDeletingTheWritableFolder) {
  Shell shell;
  // The shipped folder has a manifest at this point, yet the list is empty: names are read from
  // the writable copy alone.
  EXPECT_TRUE(shell.client->GetAllAssetBundleNames().empty());
  fs::create_directories(shell.writable() / "texts");
  fs::copy_file(shell.packaged / "Android/Android.manifest", shell.writable() / "Android.manifest");
  // A file inside a sub-folder, so that emptying the folder has to work recursively.
  writeFile(shell.writable() / "texts/x", "x");
  EXPECT_EQ(shell.client->GetAllAssetBundleNames(),
            (std::vector<std::string>{"font", "prefabs/panel", "sounds", "texts/chinese_config", "texts/main.lua",
                                      "texts/notes", "uisprites/common"}));

  pl::Capture capture;
  shell.client->DeleteSaveUrlFile();
  EXPECT_TRUE(capture.contains(pl::Level::Error, "[AsserBundleClient] startDelete:" + shell.writable().string()));
  EXPECT_TRUE(capture.contains("已清空DeleteSaveUrlFile！"));
  // The folder itself must exist afterwards; only its content goes.
  EXPECT_TRUE(fs::is_directory(shell.writable()));
  EXPECT_TRUE(fs::is_empty(shell.writable()));
}

TEST(AssetBundleClient, UrlHelpers) {
  lifeshell::AppUtil::Facts facts;
  facts.platformName = "Android";
  facts.version = "1.0.5";
  facts.dataPath = "/app";
  facts.packagedDataPath = "/app/packaged";
  facts.persistentDataPath = "/data";
  facts.temporaryCachePath = "/tmp/c";
  // The facts are shared by the static helpers below, so they must be set before the first of them
  // is called.
  lifeshell::AppUtil::Configure(facts);
  // Values are inserted as they are: the slash before the placeholder and the one that starts
  // /data both stay, which gives the double slash in the expected text.
  EXPECT_EQ(AssetBundleClient::FillUrlValues("http://h/[platform]/[version]/[persistentDataPath]|[dataPath]|"
                                             "[streamingAssetsPath]|[temporaryCachePath]"),
            "http://h/Android/1.0.5//data|/app|/app/packaged|/tmp/c");
  const std::string timed = AssetBundleClient::FillUrlValues("u[time]");
  // The time placeholder brings its own question mark, so the result is a URL with a query, and
  // the colon shows that a clock time follows.
  EXPECT_EQ(timed.substr(0, 2), "u?");
  EXPECT_NE(timed.find(':'), std::string::npos);
  EXPECT_EQ(AssetBundleClient::fullSaveUrl(), "/data/assetbundles");

  struct Case {
    const char *a, *b, *joined;
  };
  // Slashes of both kinds are trimmed where the parts meet and one / is put between them, so "a//"
  // and "//b/" give "a/b/" with the last slash kept. If one part is empty the other comes back
  // unchanged, as "/x" does.
  const Case cases[] = {{"http://h/", "/x", "http://h/x"}, {"", "/x", "/x"},     {"a", "", "a"},
                        {"a\\\\", "\\b", "a/b"},           {"a//", "//b/", "a/b/"}};
  for (const Case& c : cases) EXPECT_EQ(lifeshell::UrlExtensions::CombineUrl(c.a, c.b), c.joined) << c.a << " " << c.b;
  EXPECT_EQ(lifeshell::Yaml::GetValue("no crc here", "CRC", 0), "");
}

}  // namespace
