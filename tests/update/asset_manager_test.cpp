/*
 * Tests the manager that sits above the asset bundle client and turns short names into a package
 * label and an asset path. Typed loaders build these addresses by their own naming rules, load
 * through the client and return null for a missing asset or a wrong type. Loaded templates are
 * also kept in a timed cache, which UpdateCache sweeps together with their packages. Preloading
 * and extraction run over engine frames, so those tests must run frames before they look at
 * results. The extraction tests also depend on a stored flag that turns later runs into no-ops.
 */
#include <gtest/gtest.h>

#include "support/update_fixture.h"
#include "platform/engine/object_template.h"
#include "platform/packages/names.h"
#include "sdk/app_util.h"
#include "core/datas_manager.h"
#include "i18n/language_process.h"
#include "platform/ui/widgets.h"
#include "update/file_utility.h"

namespace {

using namespace updatetest;
using lifeshell::AssetManager;
namespace pl = platform::log;

TEST(AssetManager, TextAssetNamingRules) {
  struct Case {
    const char* id;
    const char* extra;
    const char* label;
    const char* asset;
    const char* text;  // what the standard content gives, null when absent
  };
  // An empty extra means json. The label has no extension except for lua, where it becomes part of
  // the package name and the file gets .txt on top: main with lua gives Texts/main.lua and
  // Texts/main.lua.txt. The notes rows show one package that holds both a .txt and a .json.
  const Case cases[] = {
      {"chinese_config", "", "Texts/chinese_config", "Texts/chinese_config.json", R"({"data":[{"name":"hello","value":"你好"}]})"},
      {"main", "lua", "Texts/main.lua", "Texts/main.lua.txt", "return 42"},
      {"notes", "txt", "Texts/notes", "Texts/notes.txt", "plain notes"},
      {"notes", "json", "Texts/notes", "Texts/notes.json", R"({"json":true})"},
      {"Notes", "", "Texts/Notes", "Texts/Notes.json", R"({"json":true})"},
      {"missing", "", "Texts/missing", "Texts/missing.json", nullptr},
  };
  Shell shell;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "." + c.extra);
    const auto address = AssetManager::TextAssetAddress(c.id, c.extra);
    // The address keeps the case of the request, as the Notes row shows; lower case appears only
    // in the name of the loaded asset and in the cache keys.
    EXPECT_EQ(address.label, c.label);
    EXPECT_EQ(address.asset, c.asset);
    const auto text = shell.manager->LoadTextAsset(c.id, c.extra);
    if (c.text) {
      ASSERT_TRUE(text);
      EXPECT_EQ(text->text(), c.text);
      EXPECT_EQ(text->name(), platform::packages::lowercase(AssetManager::bundleRootUrl + c.asset));
    } else {
      EXPECT_FALSE(text);
    }
  }
  EXPECT_TRUE(shell.client->cacheRes.count("texts/main.lua"));
}

TEST(AssetManager, TypedLoadersFollowTheirNamingRules) {
  Shell shell;
  auto* m = shell.manager;
  const auto texture = m->LoadTexture("UISprites/common", "Btn", ".png");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 4);
  EXPECT_EQ(texture->height(), 2);
  const auto sprite = m->LoadSprite("UISprites/common", "btn");
  ASSERT_TRUE(sprite);
  // The same object, not an equal one: the sprite refers to the texture that was already loaded,
  // and takes its size from it.
  EXPECT_EQ(sprite->texture(), texture);
  EXPECT_EQ(sprite->width, 4.0f);
  EXPECT_EQ(sprite->pivotX, 0.0f);
  EXPECT_EQ(sprite->pivotY, 0.0f);
  EXPECT_FALSE(m->LoadSprite("UISprites/common", "none"));
  EXPECT_FALSE(m->LoadTexture("UISprites/common", "Note", ".txt"));  // a text is no texture

  const auto font = m->LoadFont("Main");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->bytes(), "font bytes");
  const auto clip = m->LoadAudio("Sounds", "click", ".wav");
  ASSERT_TRUE(clip);
  // Half a second at 8000 Hz means 4000 samples per channel in the standard content's click.wav.
  EXPECT_DOUBLE_EQ(clip->length(), 0.5);
  EXPECT_EQ(clip->frequency(), 8000);

  const auto panel = m->LoadTemplateAsset("Prefabs", "Panel/Panel.prefab");
  EXPECT_FALSE(panel);  // the label is the package: "prefabs" does not exist
  const auto atlas = m->LoadUIAtlas("UISprites/common", "Atlas");
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->objectTemplate().name(), "Atlas");
  const auto template_ = m->LoadTemplateAsset("Prefabs/Panel", "Prefabs/Panel.prefab");
  ASSERT_TRUE(template_);
  EXPECT_EQ(template_->objectTemplate().root().children.at(0).name, "Title");
  EXPECT_FALSE(m->LoadUIAtlas("Prefabs", "Panel"));  // no such package
  EXPECT_FALSE(m->LoadUIFont("Panel"));               // a template without a bitmap font component
}

TEST(AssetManager, TemplateCacheLivesOneSecondAfterItsLastUse) {
  Shell shell;
  auto& engine = *shell.engine;
  auto* m = shell.manager;
  engine.runFrame();
  const auto first = m->LoadTemplate("Prefabs", "Panel");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->objectTemplate().name(), "Panel");
  engine.runFrames(30);  // 0.5 s
  // This request also renews the time of last use. If it did not, the sweep 50 frames later would
  // see 80 frames, about 1.33 s, and drop the entry.
  EXPECT_EQ(m->LoadTemplate("Prefabs", "Panel"), first);
  engine.runFrames(50);  // 0.83 s after the last use
  m->UpdateCache();
  EXPECT_TRUE(m->mAssetCashe.count("Prefabs/Panel"));
  EXPECT_TRUE(shell.client->cacheRes.count("prefabs/panel"));
  engine.runFrames(20);  // 1.17 s after the last use
  // The sweep drops the manager's entry and unloads the package from the client as well, which is
  // why both maps are checked.
  m->UpdateCache();
  EXPECT_FALSE(m->mAssetCashe.count("Prefabs/Panel"));
  EXPECT_FALSE(shell.client->cacheRes.count("prefabs/panel"));
  EXPECT_TRUE(shell.client->cacheRes.count("font"));  // dependencies stay loaded
  // Taken templates outlive the sweep; the next request loads it again.
  EXPECT_EQ(first->objectTemplate().name(), "Panel");
  const auto again = m->LoadTemplate("Prefabs", "Panel");
  ASSERT_TRUE(again);
  // The pointers can be compared because first is still held, so its address cannot have been
  // reused for the new template.
  EXPECT_NE(again, first);

  pl::Capture capture;
  EXPECT_FALSE(m->LoadTemplate("Prefabs", "Missing"));
  EXPECT_TRUE(capture.contains(pl::Level::Error,
                               "LoadTemplate failed: key = Prefabs/Missing, asset = assets/app/assetbundles/prefabs/missing.prefab"));
}

TEST(AssetManager, PreloadGivesTemplatesOnlyAndDrainsTheQueue) {
  Shell shell;
  auto* m = shell.manager;
  std::vector<std::string> got;
  // The tag is taken by value because the returned callback outlives this call; got is taken by
  // reference and must live until the frames below have run.
  auto record = [&](std::string tag) {
    return [&got, tag](std::shared_ptr<lifeshell::SceneObjectTemplate> t) { got.push_back(tag + (t ? ":template" : ":null")); };
  };
  // Put into the queue by hand, which starts nothing. It is handled only because the next
  // PreloadAsset call drains the queue after its own request.
  m->preloadInfos.push_back({"prefabs/panel", "assets/app/assetbundles/prefabs/panel.prefab", record("queued")});
  // The picture exists, but the callback takes a template, so a request for a texture ends with
  // null.
  m->PreloadAsset("UISprites/common", "UISprites/common/Btn.png", "Texture2D", record("texture"));
  EXPECT_TRUE(m->isLoading);
  shell.engine->runFrames(10);
  m->PreloadAsset("Prefabs/Panel", "Prefabs/Panel.prefab", "SceneObject", record("panel"));
  shell.engine->runFrames(10);
  // The directly requested texture comes before the entry that was queued earlier; the panel is
  // last because it was requested after the first ten frames.
  EXPECT_EQ(got, (std::vector<std::string>{"texture:null", "queued:template", "panel:template"}));
  EXPECT_TRUE(m->preloadInfos.empty());
  EXPECT_FALSE(m->isLoading);
}

TEST(AssetManager, ExtractionCopiesShippedPackagesOnce) {
  Shell shell;
  // Left over from before; extraction has to clear the writable folder, not just copy over it.
  writeFile(shell.writable() / "stale/old", "stale");
  std::vector<float> steps;
  bool done = false;
  shell.manager->CheckExtractResource([&] { done = true; }, [&](float p) { steps.push_back(p); });
  EXPECT_FALSE(done);
  // Copying is spread over frames. The limit ends the test with a failure, not a hang, if done is
  // never called.
  for (int i = 0; i < 200 && !done; ++i) shell.engine->runFrame();
  ASSERT_TRUE(done);
  // Two steps for each of seven packages make 14, so the first report is 1/14. The main Android
  // pair is copied too, as the file list below shows, but reports no step of its own.
  ASSERT_EQ(steps.size(), 14u);  // seven packages, each with its manifest
  EXPECT_FLOAT_EQ(steps.front(), 1.0f / 14);
  EXPECT_FLOAT_EQ(steps.back(), 1.0f);
  EXPECT_FALSE(fs::exists(shell.writable() / "stale"));
  for (const char* file : {"Android", "Android.manifest", "texts/notes", "texts/notes.manifest", "prefabs/panel"})
    EXPECT_EQ(readFile(shell.writable() / file), readFile(shell.packaged / "Android" / file)) << file;
  // This stored flag is what makes the second call below skip the work.
  EXPECT_EQ(shell.prefs->getInt("isExists"), 1);
  EXPECT_EQ(shell.client->GetAllAssetBundleNames().size(), 7u);

  // Once extracted, done comes at once and nothing is touched.
  writeFile(shell.writable() / "marker", "kept");
  bool again = false;
  steps.clear();
  shell.manager->CheckExtractResource([&] { again = true; }, [&](float p) { steps.push_back(p); });
  // Checked before another frame runs: done is called inside CheckExtractResource itself when
  // there is nothing to extract.
  EXPECT_TRUE(again);
  shell.engine->runFrames(20);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(readFile(shell.writable() / "marker"), "kept");
}

TEST(AssetManager, ExtractionSkipsNamesThatLeaveTheFolder) {
  Shell shell;
  // A shipped main manifest naming a package outside the folders.
  writeFile(shell.packaged / "Android/Android.manifest",
            "CRC: 1\nPackages:\n  P:\n    Info:\n      Name: ../escaped\n      Name: font\n");
  // The file that ../escaped points to really exists, so a skipped copy can only come from the
  // name check and not from a missing source.
  writeFile(shell.packaged / "escaped", "outside the platform folder");
  pl::Capture capture;
  bool done = false;
  float last = 0;
  shell.manager->CheckExtractResource([&] { done = true; }, [&](float p) { last = p; });
  for (int i = 0; i < 100 && !done; ++i) shell.engine->runFrame();
  ASSERT_TRUE(done);
  // A skipped name must not hold progress back: it still ends at 1 and done is still called.
  EXPECT_FLOAT_EQ(last, 1.0f);
  EXPECT_TRUE(capture.contains(pl::Level::Error, "extraction: package name would leave its folder: ../escaped"));
  EXPECT_FALSE(fs::exists(shell.data / "escaped"));
  // font is listed after the bad name, so its presence shows that the loop goes on with the
  // remaining packages.
  EXPECT_TRUE(fs::exists(shell.writable() / "font"));
}

TEST(AssetManager, MultilingualPicturesFollowTheLanguage) {
  Shell shell;
  TempDir content;
  // The whole standard content is written again because the result replaces the shipped set, main
  // manifest included.
  writeStandardContent(content.path());
  writeFile(content.path() / "UISprites/multilingual/chinese/package.txt", "");
  writeFile(content.path() / "UISprites/multilingual/chinese/title.png", png(3, 5, 10));
  writeFile(content.path() / "UISprites/multilingual/english/package.txt", "");
  writeFile(content.path() / "UISprites/multilingual/english/title.png", png(7, 2, 20));
  bundle(content.path(), shell.packaged);
  // Drops what was loaded before, so that the new main manifest and the added packages are read.
  shell.restart();
  // A plain static pointer into this shell's preferences. It has to be cleared before the shell
  // goes out of scope, or later users would follow a dangling pointer.
  lifeshell::LanguageProcess::prefs = shell.prefs.get();

  platform::SceneObject* object = shell.engine->createObject("title");
  auto* widget = object->addComponent<platform::ui::TextureWidget>();
  shell.manager->LoadMultilingual("title", widget);
  ASSERT_TRUE(widget->mainTexture);
  EXPECT_EQ(widget->mainTexture->width, 3);
  // Four bytes per pixel: 3 by 5 pixels make 60 bytes. This is the Chinese picture, used because
  // no language has been saved yet.
  EXPECT_EQ(widget->mainTexture->pixels.size(), 3u * 5 * 4);
  lifeshell::LanguageProcess::SaveConfig("english");
  shell.manager->LoadMultilingual("title", widget);
  EXPECT_EQ(widget->mainTexture->width, 7);
  EXPECT_EQ(widget->mainTexture->pixels[0], 20);
  const auto before = widget->mainTexture;
  shell.manager->LoadMultilingual("missing", widget);
  // A picture that cannot be loaded leaves the widget's current one in place.
  EXPECT_EQ(widget->mainTexture, before);
  lifeshell::LanguageProcess::prefs = nullptr;

  auto* datas = object->addComponent<lifeshell::DatasManager>();
  // Adding the component is enough to set the static instance.
  EXPECT_EQ(lifeshell::DatasManager::Instance, datas);
  datas->languageData["k"] = lifeshell::RoomOptionItem{"k", "v", "", ""};
  EXPECT_EQ(datas->GetLanguageData("k"), "v");
  EXPECT_EQ(datas->GetLanguageData("x"), std::nullopt);
}

TEST(AssetManager, ShippedUrlForms) {
  lifeshell::AppUtil::Facts facts;
  facts.dataPath = "/app";
  facts.packagedDataPath = "/StreamingAssets";
  struct Case {
    const char* platform;
    const char* url;
  };
  // Android and iOS use only dataPath, while Windows appends packagedDataPath to it, so that value
  // is a suffix here and not a full path. A platform without a rule gives an empty URL.
  const Case cases[] = {{"Android", "jar:file:///app!/assets/x.bin"},
                        {"iOS", "file:///app/Raw/x.bin"},
                        {"Windows", "file:///app/StreamingAssets/x.bin"},
                        {"", ""}};
  for (const Case& c : cases) {
    facts.platformName = c.platform;
    lifeshell::AppUtil::Configure(facts);
    EXPECT_EQ(lifeshell::ZtResourceLoader::LoadAssetBundle("x.bin"), c.url) << c.platform;
  }
}

}  // namespace
