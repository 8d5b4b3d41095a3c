/*
 * Runs short Lua chunks against the update bindings and compares what they return as text, so the
 * checks see values as a script would. LuaShell puts a Lua runtime on top of the Shell fixture,
 * binds it to the fixture's engine and names the folders scripts may read and write. Loads and
 * file calls answer within the chunk, while preloads call back during later engine frames. The
 * last test runs no chunk: it starts the asset layer on an engine of its own and calls the text
 * loaders that this installs.
 */
#include "core/lua_bindings.h"

#include <gtest/gtest.h>

#include "support/update_fixture.h"
#include "platform/engine/object_lua.h"
#include "platform/engine/engine_lua.h"
#include "platform/lua/runtime.h"
#include "core/game_manager.h"
#include "core/script_host.h"
#include "platform/settings/settings.h"
#include "sdk/app_util.h"
#include "update/asset_layer.h"
#include "update/file_utility.h"
#include "support/script_eval.h"

namespace {

using namespace updatetest;
namespace pl = platform::log;

// The bindings are given the engine by reference. As a member of the derived class, the runtime is
// destroyed before the engine in Shell.
struct LuaShell : Shell {
  platform::lua::Runtime runtime;
  LuaShell() {
    platform::bindEngine(runtime.state(), *engine);
    lifeshell::bindUpdate(runtime.state(), *engine,
                          {.readableFolders = {packaged.string()}, .writableFolders = {data.string()}});
    lifeshell::bindAppUtil(runtime.state());
    // Sets the global DATA for the scripts. lua_setfield takes the string off the stack and
    // lua_pop the globals table, so the stack ends as it began.
    runtime.globals().push(runtime.state());
    lua_pushstring(runtime.state(), data.string().c_str());
    lua_setfield(runtime.state(), -2, "DATA");
    lua_pop(runtime.state(), 1);
  }
  // The chunk's first result as text ("" on error).
  std::string eval(const std::string& text) { return testsupport::RunForText(runtime, text); }
};

TEST(UpdateLua, ScriptsLoadAssetsAndTexts) {
  LuaShell shell;
  struct Case {
    const char* script;
    const char* result;
  };
  // Results are text, so numbers are compared as printed. The texture case folds both sizes into
  // one number: 4 wide and 2 high gives 4 * 10 + 2 = 42. A label with ".." yields an empty path,
  // hence length 0, and TextProcess run twice with the same key gives its input back.
  const Case cases[] = {
      {"return AssetManager.Instance:LoadTextAsset('main', 'lua').text", "return 42"},
      {"return AssetManager.Instance:LoadTextAsset('notes').text", R"({"json":true})"},
      {"return tostring(AssetManager.Instance:LoadTextAsset('missing'))", "nil"},
      {"local t = AssetManager.Instance:LoadTexture('UISprites/common', 'Btn', '.png') return t.width * 10 + t.height",
       "42"},
      {"return AssetManager.Instance:LoadAudio('Sounds', 'click', '.wav').length", "0.5"},
      {"local go = AssetManager.Instance:LoadTemplate('Prefabs', 'Panel'):Instantiate(nil) return go.name",
       "Panel(Clone)"},
      {"return UrlExtensions.CombineUrl('a/', '/b')", "a/b"},
      {"return Yaml.GetValue('CRC: 7\\n', 'CRC', 0)", "7"},
      {"return #AssetBundles.AssetBundleClient.GetAssetBundlePath('../x')", "0"},
      {"return FileUtility.TextProcess(FileUtility.TextProcess('abc', 'k'), 'k')", "abc"},
      {"return Helper.CardCompare(5, 3)", "-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell.eval(c.script), c.result) << c.script;
}

TEST(UpdateLua, ScriptFileAccessStaysInsideTheAppFolders) {
  LuaShell shell;
  // A file that cannot be written or is not there: nil and the message, no script error.
  EXPECT_EQ(shell.eval("local ok, e = FileUtility.WriteAllText(DATA .. '/notes/a.txt', 'hi') "
                       "return tostring(ok) .. ' ' .. type(e)"),
            "nil string");  // no folder
  EXPECT_EQ(shell.eval("local t, e = FileUtility.ReadAllText(DATA .. '/notes/none.txt') "
                       "return tostring(t) .. ' ' .. type(e)"),
            "nil string");
  EXPECT_EQ(shell.eval("return FileUtility.WriteAllText(DATA .. '/b.txt', 'x')"), "true");
  // SaveFile creates the folder whose absence made WriteAllText fail above, so that first check
  // has to stay ahead of this line.
  EXPECT_EQ(shell.eval("return FileUtility.SaveFile(DATA .. '/notes/a.txt', 'hi')"), "true");
  EXPECT_EQ(shell.eval("return FileUtility.ReadAllText(DATA .. '/notes/a.txt')"), "hi");
  pl::Capture capture;
  // The path begins with DATA but leads out of it, so comparing prefixes alone would not catch it.
  // A refused path raises a script error, "<error>", unlike the nil and message of an ordinary
  // failure.
  EXPECT_EQ(shell.eval("return FileUtility.SaveFile(DATA .. '/../escaped.txt', 'x')"), "<error>");
  EXPECT_FALSE(fs::exists(shell.dir.path() / "escaped.txt"));
  EXPECT_EQ(shell.eval("return FileUtility.ReadAllText('/etc/hostname')"), "<error>");
  EXPECT_TRUE(capture.containsPart("path outside the application's folders"));
  // The shipped packages can be read but not changed.
  EXPECT_EQ(shell.eval("return FileUtility.Exists('" + (shell.packaged / "Android/Android").string() + "')"), "true");
  EXPECT_EQ(shell.eval("return FileUtility.Delete('" + (shell.packaged / "Android/Android").string() + "')"), "<error>");
}

TEST(UpdateLua, PreloadCallsTheScriptBack) {
  LuaShell shell;
  // `got` is global so that the later eval can read it. A missing asset is stored as the text
  // 'nil', because assigning nil would add no entry and the call would go unnoticed.
  ASSERT_TRUE(shell.runtime.run(R"(
    got = {}
    AssetManager.Instance:PreloadAsset('Prefabs/Panel', 'Prefabs/Panel.prefab', 'SceneObject', function(t)
      got[#got + 1] = t and t.name or 'nil'
    end)
    AssetManager.Instance:PreloadAsset('Sounds', 'Sounds/click.wav', 'AudioClip', function(t)
      got[#got + 1] = t and t.name or 'nil'
    end)
  )", "preload"));
  shell.engine->runFrames(10);
  // The sound has no dependencies to wait for, so it may come first.
  EXPECT_EQ(shell.eval("table.sort(got) return table.concat(got, ',')"), "assets/app/assetbundles/prefabs/panel.prefab,nil");
}

TEST(AssetLayer, StartUpWiresTheScriptTextLoaders) {
  Shell shell;
  shell.engine.reset();  // the next run of the application
  platform::Application app;
  app.setDataPath(shell.packaged.string());
  app.setPersistentDataPath(shell.data.string());
  app.setTemporaryCachePath((shell.dir.path() / "tmp").string());
  platform::Engine engine(nullptr, app);
  auto settings = platform::Settings::parse(R"({"device":{"screen":{"dpi":300}}})");
  // Declared after the engine, so it is destroyed before the engine it was built with.
  lifeshell::ScriptHost scripts(engine, nullptr);
  lifeshell::ConfigureApplication(engine, *settings);
  auto* manager = lifeshell::StartAssetLayer(engine, *settings, {.backgroundLoads = false, .scripts = &scripts});
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(lifeshell::AssetManager::Instance, manager);
  EXPECT_EQ(manager->sceneObject().name(), "AssetManager");
  EXPECT_TRUE(manager->sceneObject().persistent());
  EXPECT_FALSE(lifeshell::AppUtil::IsPhone());
  EXPECT_EQ(scripts.textLoader("main", "lua"), "return 42");
  // An absent script gives nullopt rather than "", which keeps it apart from an empty one.
  EXPECT_EQ(scripts.textLoader("nothing", "lua"), std::nullopt);
  EXPECT_EQ(lifeshell::GameManager::startup.loadText("Texts/main.lua", "Texts/main.lua.txt"), "return 42");
  // `startup` is static and outlives this test, but the engine behind the loader is a local;
  // clearing it keeps later tests from calling into a destroyed engine.
  lifeshell::GameManager::startup.loadText = nullptr;
}

}  // namespace
