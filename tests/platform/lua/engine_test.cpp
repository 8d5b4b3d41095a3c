// Engine types from scripts, and Lua coroutines stepped by the engine's frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"
#include "platform/prefs/prefs_lua.h"
#include "platform/engine/engine_lua.h"
#include "platform/web/web_lua.h"
#include "platform/prefs/prefs.h"
#include "platform/web/table_transport.h"
#include "platform/web/web_client.h"
#include "support/script_eval.h"

namespace lua = platform::lua;

namespace {

// Adds nothing to Component; it gives scripts a component type registered under a name of its own,
// which error messages then show.
struct Host : platform::Component {};

// The engine is declared before the Lua runtime, and members are destroyed in reverse order, so
// the Lua state goes while the engine it is bound to still exists.
class EngineBinding : public ::testing::Test {
 protected:
  // The engine's types are bound first, because the registration of Host names Component as its
  // base.
  void SetUp() override {
    L = runtime.state();
    platform::bindEngine(L, engine);
    lua::Class<Host>(L, "Host").base<platform::Component>();
  }

  std::string eval(const std::string& code) { return testsupport::RunForText(runtime, code); }

  platform::Engine engine;
  lua::Runtime runtime;
  // Borrowed from runtime, not owned: the tests use it for raw stack work and must not close it.
  lua_State* L = nullptr;
  // Catches errors that do not reach the caller, such as one raised inside a coroutine while
  // frames run.
  platform::log::Capture log;
};

TEST_F(EngineBinding, ScriptsBuildAndMoveSceneObjects) {
  // root is left global because later chunks read it; cam and win are local, so those chunks have
  // to reach the same objects by path.
  ASSERT_TRUE(runtime.run(R"(
    root = SceneObject("WindowsRoot")
    local cam = SceneObject("Camera")
    cam.transform:SetParent(root.transform, false)
    local win = SceneObject.New("windows")
    win.transform.parent = cam.transform
    win.transform.localPosition = Vector3(1, 2, 3) + Vector3.one * 2
  )", "scene"));
  platform::SceneObject* windows = engine.find("WindowsRoot/Camera/windows");
  ASSERT_NE(windows, nullptr);
  // Vector3.one * 2 is (2, 2, 2), and adding (1, 2, 3) gives (3, 4, 5).
  EXPECT_EQ(windows->localPosition(), platform::Vector3(3, 4, 5));
  struct Case {
    const char* code;
    const char* expected;
  };
  // The cases share one scene and run in order, so the SetActive(false) near the end would show in
  // cases placed after it. Child indices start at 0: with one child, GetChild(0) is Camera and 5
  // is out of range. The rotated x is compared with 0.99 rather than 1 to leave room for rounding.
  const Case cases[] = {
      {"return SceneObject.Find('WindowsRoot/Camera/windows').name", "windows"},
      {"return rawequal(root:Find('Camera/windows'), SceneObject.Find('WindowsRoot/Camera/windows'))", "true"},
      {"return root.childCount .. root:GetChild(0).name", "1Camera"},
      {"return tostring(root:Find('Camera/windows').transform.localPosition)", "(3.0, 4.0, 5.0)"},
      {"return Vector3.Distance(Vector3(0, 0, 0), Vector3(3, 4, 0))", "5.0"},
      {"return (Quaternion.Euler(0, 90, 0) * Vector3.forward).x > 0.99", "true"},
      {"return Vector3(1, 2, 3) == Vector3(1, 2, 3)", "true"},
      {"local c = Color(1, 0.5, 0) return c.g .. ' ' .. c.a", "0.5 1.0"},
      {"root:SetActive(false) return root:Find('Camera').activeInHierarchy", "false"},
      {"return select(2, pcall(root.GetChild, root, 5))", "test:1: child index out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(EngineBinding, ADestroyedObjectIsAClearScriptError) {
  platform::SceneObject* go = engine.createObject("Doomed");
  Host* host = go->addComponent<Host>();
  lua::push(L, go);
  lua_setglobal(L, "go");
  // Pushed through a base pointer, yet the error expected below says Host: the script side goes by
  // the object's real type.
  lua::push(L, static_cast<platform::Component*>(host));
  lua_setglobal(L, "host");
  EXPECT_EQ(eval("return host.sceneObject.name .. ' ' .. tostring(rawequal(host.transform, go))"), "Doomed true");
  engine.destroy(go);
  engine.runFrame();  // the destroy happens at the end of the frame; the memory goes too
  engine.runFrame();
  // The globals go and host still hold their script values although the objects are gone, so an
  // access has to end in a Lua error instead of touching freed memory. A lookup by name gives nil.
  EXPECT_EQ(eval("return select(2, pcall(function() return go.name end))"),
            "test:1: attempt to use a destroyed SceneObject");
  EXPECT_EQ(eval("return select(2, pcall(function() return host.enabled end))"),
            "test:1: attempt to use a destroyed Host");
  EXPECT_EQ(eval("return SceneObject.Find('Doomed')"), "nil");
}

TEST_F(EngineBinding, CoroutinesWaitInEngineFrames) {
  platform::SceneObject* go = engine.createObject("Runner");
  Host* host = go->addComponent<Host>();
  lua::push(L, static_cast<platform::Component*>(host));
  lua_setglobal(L, "host");
  ASSERT_TRUE(runtime.run(R"(
    marks = {}
    local function mark(what) marks[#marks + 1] = what .. '@' .. Time.frameCount end
    host:StartCoroutine(function()
      mark('start')
      coroutine.yield()
      mark('next')
      coroutine.yield(WaitForSeconds(2))
      mark('2s')
      local n = 0
      coroutine.yield(function() n = n + 1 return n == 3 end)
      mark('poll')
      coroutine.yield(WaitForEndOfFrame())
      mark('eof')
      error('stop here')
    end)
  )", "co"));
  // StartCoroutine runs the body at once up to its first yield, before any frame, hence start@-1.
  // A bare yield resumes in the next frame, 0. Two seconds take 120 frames, so 2s comes at 120.
  // The function is polled once a frame, in 121, 122 and 123, where n reaches 3. The end-of-frame
  // wait finishes within that same frame 123. 200 frames leave room for all of it.
  engine.runFrames(200);
  EXPECT_EQ(eval("return table.concat(marks, ' ')"), "start@-1 next@0 2s@120 poll@123 eof@123");
  EXPECT_TRUE(log.containsPart("co:15: stop here"));

  // A coroutine ends with its owner.
  ASSERT_TRUE(runtime.run("ticks = 0 host:StartCoroutine(function() while true do ticks = ticks + 1 "
                          "coroutine.yield() end end)",
                          "loop"));
  // ticks is 1 at the start and 4 after three frames. The destroy takes effect at the end of a
  // frame, so the coroutine gets one more turn, making 5, and the two frames after that add
  // nothing.
  engine.runFrames(3);
  engine.destroy(go);
  engine.runFrames(3);
  EXPECT_EQ(eval("return ticks"), "5");
}

TEST_F(EngineBinding, ScriptsMayReplaceComponentMethods) {
  Host* host = engine.createObject("H")->addComponent<Host>();
  lua::push(L, static_cast<platform::Component*>(host));
  lua_setglobal(L, "host");
  // The replacement keeps the original as an upvalue and calls it, so the patched result still
  // carries the real answer, nil for an unknown component.
  ASSERT_TRUE(runtime.run(R"(
    local original = Component.GetComponent
    Component.GetComponent = function(self, name) return 'patched ' .. tostring(original(self, name)) end
    SceneObject.SetActive = function() error('not replaceable') end  -- only a field of the table
  )", "patch"));
  EXPECT_EQ(eval("return host:GetComponent('Nope')"), "patched nil");
  // If the method call reached the assigned function it would raise; activeSelf turning false
  // shows that the built-in method still ran.
  EXPECT_EQ(eval("host.sceneObject:SetActive(false) return host.sceneObject.activeSelf"), "false");
}

TEST_F(EngineBinding, PreferencesAndLogFromScripts) {
  // The process id keeps test processes that run at the same time out of each other's folder; a
  // leftover folder with the same name is cleared before use.
  auto dir = std::filesystem::temp_directory_path() / ("lifeshell-lua-prefs-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    // The inner block ends the life of prefs, and with it its use of the database file, before the
    // folder is removed.
    platform::Prefs prefs((dir / "prefs.db").string());
    platform::bindPrefs(L, prefs);
    ASSERT_TRUE(runtime.run("Preferences.SetString('language', 'English') Preferences.SetInt('n', 7) "
                            "Debug.LogWarning('careful ' .. Preferences.GetInt('n'))",
                            "prefs"));
    EXPECT_EQ(prefs.getString("language"), "English");
    EXPECT_EQ(eval("return Preferences.GetString('missing', 'dflt') .. tostring(Preferences.HasKey('n'))"),
              "dflttrue");
    EXPECT_TRUE(log.contains(platform::log::Level::Warning, "careful 7"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(WebBinding, ScriptsStartAndPollRequests) {
  platform::Engine engine;
  lua::Runtime runtime;
  platform::bindEngine(runtime.state(), engine);
  auto table = std::make_shared<platform::web::TableTransport>();
  table->answer(platform::web::Method::Post, "http://api/app/login", {.body = R"({"resultcode":1})"});
  // The client takes its time from the engine, so both go by one clock. It is destroyed before the
  // engine whose frame hook refers to it, so no frame may run after that.
  platform::web::WebClient web([&engine] { return engine.time(); }, table);
  platform::web::bindWeb(runtime.state(), web);
  // Requests move on only when polled; without this hook isDone would have no poll behind it and
  // the coroutine could wait forever.
  engine.addFrameHook([&web] { web.poll(); });
  platform::SceneObject* go = engine.createObject("Host");
  Host* host = go->addComponent<Host>();
  lua::Class<Host>(runtime.state(), "Host").base<platform::Component>();
  lua::push(runtime.state(), static_cast<platform::Component*>(host));
  lua_setglobal(runtime.state(), "host");
  // result and failed are globals so that C++ can read them afterwards. The second request starts
  // only once the first is done, so ten frames must cover both waits.
  ASSERT_TRUE(runtime.run(R"(
    host:StartCoroutine(function()
      local req = WebRequest.Post('http://api/app/login', {uid = 7, name = 'x'}, {token = 't'})
      coroutine.yield(function() return req.isDone end)
      result = req.responseCode .. ' ' .. req.text
      local missing = WebRequest.Get('http://api/none')
      coroutine.yield(function() return missing.isDone end)
      failed = tostring(missing.isHttpError) .. ' ' .. missing.responseCode
    end)
  )", "web"));
  engine.runFrames(10);
  lua_State* L = runtime.state();
  lua_getglobal(L, "result");
  lua_getglobal(L, "failed");
  // result was pushed first and lies at -2. Had the coroutine not got that far, the global would
  // be nil, lua_tostring would give a null pointer, and EXPECT_STREQ would report a mismatch. The
  // table answer sets only a body, so 200 is its default status; an address without an answer
  // gives 404.
  EXPECT_STREQ(lua_tostring(L, -2), "200 {\"resultcode\":1}");
  EXPECT_STREQ(lua_tostring(L, -1), "true 404");
  lua_pop(L, 2);
  ASSERT_FALSE(table->sent().empty());
}

}  // namespace
