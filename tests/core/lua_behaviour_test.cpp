// The script component driven through the engine's life cycle with real scripts.
#include "support/core_fixture.h"

namespace lifeshell::testing {
namespace {

using Script = CoreFixture;

constexpr const char* kLifeCycle = R"(
  _G.calls = _G.calls or {}
  local me = self.sceneObject.name
  local function note(what) calls[#calls + 1] = me .. ':' .. what end
  function awake() note('awake') end
  function onEnable() note('enable') end
  function start() note('start') end
  function update() note('update') end
  function onDisable() note('disable') end
  function ondestroy() note('destroy') end
  note('run')
)";

TEST_F(Script, LifeCycleCallsTheScriptInTheEnginesOrder) {
  LuaBehaviour* b = addScript("Box", kLifeCycle);
  EXPECT_EQ(eval("return table.concat(calls, ' ')"), "Box:run Box:awake Box:enable");
  engine->runFrames(2);
  b->setEnabled(false);
  b->setEnabled(true);
  engine->destroy(&b->sceneObject());
  engine->runFrame();
  EXPECT_EQ(eval("return table.concat(calls, ' ')"),
            "Box:run Box:awake Box:enable Box:start Box:update Box:update Box:disable Box:enable "
            "Box:update Box:disable Box:destroy");
  // A script that defines none of the functions runs once and then costs nothing.
  addScript("Quiet", "_G.ran = (_G.ran or 0) + 1");
  engine->runFrames(3);
  EXPECT_EQ(eval("return ran"), "1");
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(Script, EnvironmentsAreSeparateAndReadTheGlobals) {
  LuaBehaviour* a = addScript("A", "name = 'a' shared = math.max(1, 2)");
  LuaBehaviour* b = addScript("B", "name = 'b'");
  EXPECT_EQ(a->scriptEnv.get<std::string>("name"), "a");
  EXPECT_EQ(b->scriptEnv.get<std::string>("name"), "b");
  EXPECT_EQ(a->scriptEnv.get<int>("shared"), 2);
  EXPECT_EQ(eval("return name"), "nil");
  EXPECT_EQ(eval("return SceneObject.Find('B'):GetComponent('LuaBehaviour').scriptEnv.name"), "b");
}

TEST_F(Script, AScriptErrorNamesTheObjectAndTheNextFrameRunsNormally) {
  LuaBehaviour* b = addScript("Panel", "n = 0\nfunction update()\n  n = n + 1\n  if n == 2 then error('bad frame') end\nend");
  // The updates of a frame share one message handler: the one after an error runs as usual, and
  // the frame leaves the stack as it found it.
  LuaBehaviour* next = addScript("Next", "n = 0 function update() n = n + 1 end");
  lua_State* L = b->scriptEnv.state();
  const int top = lua_gettop(L);
  engine->runFrames(3);
  EXPECT_EQ(b->scriptEnv.get<int>("n"), 3);
  EXPECT_EQ(next->scriptEnv.get<int>("n"), 3);
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_TRUE(log.containsPart("LuaBehaviour_Panel:4: bad frame\nstack traceback:"));
  // An error while the text runs ends only that component's script.
  LuaBehaviour* broken = addScript("Broken", "x = 1\nerror('at load')\ny = 2");
  EXPECT_TRUE(log.containsPart("LuaBehaviour_Broken:2: at load"));
  EXPECT_EQ(broken->scriptEnv.get<int>("x"), 1);
  EXPECT_EQ(broken->scriptEnv.get<int>("y"), std::nullopt);
  // The error ends the creation: what the text defined before it is never called.
  LuaBehaviour* half = addScript("Half",
                                 "calls = 0\nfunction awake() calls = calls + 1 end\n"
                                 "function start() calls = calls + 10 end\nfunction update() calls = calls + 100 end\n"
                                 "error('half way')");
  engine->runFrames(3);
  EXPECT_TRUE(log.containsPart("LuaBehaviour_Half:5: half way"));
  EXPECT_EQ(half->scriptEnv.get<int>("calls"), 0);
}

// The script's file in the packages leads every error line and traceback line that names the
// chunk; two scripts under one chunk name get no path rather than a wrong one; the error hook
// sees each error once.
TEST_F(Script, ErrorLinesStartWithTheScriptsPackagePath) {
  std::vector<std::string> seen;
  scripts->onScriptError = [&seen](std::string_view message) { seen.emplace_back(message); };
  auto addFrom = [&](const std::string& name, const std::string& path, const std::string& text) {
    platform::SceneObject* go = engine->createObject(name);
    go->setActive(false);
    auto* behaviour = go->addComponent<LuaBehaviour>();
    behaviour->luaScript = text;
    behaviour->scriptPath = path;
    go->setActive(true);
    return behaviour;
  };
  addFrom("HelloUI", "UIGo/HelloUI/HelloUI.lua", "local function inner()\n  error('no hello')\nend\nfunction update() inner() end");
  engine->runFrame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("UIGo/HelloUI/HelloUI.lua:2: LuaBehaviour_HelloUI:2: no hello\nstack traceback:")) << seen[0];
  EXPECT_NE(seen[0].find("\n\tUIGo/HelloUI/HelloUI.lua:4: LuaBehaviour_HelloUI:4: in "), std::string::npos) << seen[0];
  EXPECT_TRUE(log.containsPart("UIGo/HelloUI/HelloUI.lua:2: LuaBehaviour_HelloUI:2: no hello"));

  // A syntax error is named the same way; a second script under the same chunk name makes the
  // path unknown.
  addFrom("Twice", "UIGo/A/A.lua", "x = ");
  EXPECT_TRUE(seen.back().starts_with("UIGo/A/A.lua:1: LuaBehaviour_Twice:1:")) << seen.back();
  addFrom("Twice", "UIGo/B/B.lua", "error('which')");
  EXPECT_TRUE(seen.back().starts_with("LuaBehaviour_Twice:1: which")) << seen.back();
  EXPECT_EQ(seen.size(), 3u);
}

// A function named like a callback but for its case is never called: said once per script.
TEST_F(Script, ACallbackMisspeltByCaseIsWarnedOnce) {
  const char* text = "function onDestroy() end\nfunction Update() end\nfunction onEnable() end\nfunction helper() end";
  addScript("Shop", text);
  addScript("Shop", text);
  const auto lines = log.lines();
  std::vector<std::string> warnings;
  for (const auto& line : lines)
    if (line.level == platform::log::Level::Warning) warnings.push_back(line.text);
  EXPECT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(log.contains(platform::log::Level::Warning,
                           "LuaBehaviour_Shop: the function \"onDestroy\" is never called; the callback is named \"ondestroy\""));
  EXPECT_TRUE(log.contains(platform::log::Level::Warning,
                           "LuaBehaviour_Shop: the function \"Update\" is never called; the callback is named \"update\""));
}

// The Lua manager and its seven children, each script recording what it received.
constexpr const char* kRecordLinks = R"(
  local fields = {'luaMng', 'goManager', 'messageType', 'common', 'events', 'server', 'models',
                  'tableData'}
  got = {}
  for _, f in ipairs(fields) do got[f] = rawget(_ENV, f) end
)";

TEST_F(Script, SharedLinksComeFromTheLuaManagerAndItsChildren) {
  Main* main = addMain();
  LuaBehaviour* manager = addScript("LuaManager(Clone)", kRecordLinks);
  EXPECT_TRUE(main->luaMng.sameAs(manager->scriptEnv));
  EXPECT_EQ(scripts->luaManager.get(), &manager->sceneObject());
  platform::SceneObject* root = &manager->sceneObject();
  LuaBehaviour* goManager = addScript("GoManager", kRecordLinks, root);
  LuaBehaviour* server = addScript("Server", kRecordLinks, root);
  LuaBehaviour* messageType = addScript("MessageType", kRecordLinks, root);
  LuaBehaviour* plain = addScript("LuaManager", kRecordLinks);
  LuaBehaviour* window = addScript("Window", kRecordLinks);

  auto linked = [](LuaBehaviour* who, const char* field, LuaBehaviour* to) {
    platform::lua::Ref got = who->scriptEnv.field("got").field(field);
    return to ? got.sameAs(to->scriptEnv) : !got.valid();
  };
  struct Case {
    LuaBehaviour* who;
    const char* field;
    LuaBehaviour* expected;  // null: no link
  };
  const Case cases[] = {
      {manager, "luaMng", nullptr},  // the manager itself receives no links
      {manager, "goManager", nullptr},
      {goManager, "luaMng", manager},
      {goManager, "goManager", nullptr},       // not linked to itself
      {goManager, "messageType", nullptr},     // that sibling did not exist yet
      {messageType, "goManager", goManager},
      {server, "server", server},              // "server" is skipped only on an object named so
      {messageType, "server", server},
      {plain, "luaMng", nullptr},              // "LuaManager" without "(Clone)"
      {plain, "goManager", goManager},
      {window, "luaMng", manager},
      {window, "common", nullptr},             // no such child
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(linked(c.who, c.field, c.expected)) << c.who->sceneObject().name() << "." << c.field;
  }
}

TEST_F(Script, ADestroyedManagerIsReplacedByTheNextOne) {
  Main* main = addMain();
  LuaBehaviour* first = addScript("LuaManager(Clone)", "which = 1");
  LuaBehaviour* second = addScript("LuaManager(Clone)", "which = 2");
  EXPECT_EQ(scripts->luaManager.get(), &first->sceneObject());
  EXPECT_TRUE(second->scriptEnv.field("luaMng").sameAs(first->scriptEnv));
  engine->destroy(&first->sceneObject());
  engine->runFrame();
  LuaBehaviour* third = addScript("LuaManager(Clone)", "which = 3");
  EXPECT_EQ(scripts->luaManager.get(), &third->sceneObject());
  EXPECT_EQ(main->luaMng.get<int>("which"), 3);
}

TEST_F(Script, MaintenanceRunsAboutOnceASecond) {
  addScript("Ticker", "function update() end");
  platform::lua::Runtime* runtime = scripts->made();
  engine->runFrames(70);  // past the first second: the first step has run
  { platform::lua::Ref dropped = runtime->newTable(); }
  ASSERT_EQ(runtime->pendingReleases(), 1u);
  engine->runFrames(30);  // half a second later: not yet
  EXPECT_EQ(runtime->pendingReleases(), 1u);
  engine->runFrames(40);
  EXPECT_EQ(runtime->pendingReleases(), 0u);
}

TEST_F(Script, DostringClickAndDelayedInjections) {
  scripts->textLoader = [](const std::string& name, const std::string& extra) -> std::optional<std::string> {
    if (name == "Data" && extra == "lua") return "value = 42 seen = print";
    return std::nullopt;
  };
  platform::SceneObject* a = engine->createObject("A");
  platform::SceneObject* b = engine->createObject("B");
  a->setActive(false);
  b->setActive(false);
  platform::SceneObject* host = engine->createObject("Host");
  host->setActive(false);
  auto* behaviour = host->addComponent<LuaBehaviour>();
  behaviour->injections = {{"first", a}, {"second", b}};
  behaviour->luaScript = R"(
    function OnClick(go) clicked = go.name .. first.name end
    data = self:DostringLuatxt('Data', 'lua')
    missing = self:DostringLuatxt('Nope', '')
  )";
  host->setActive(true);
  EXPECT_EQ(behaviour->scriptEnv.field("data").get<int>("value"), 42);
  EXPECT_EQ(behaviour->scriptEnv.field("data").get<std::string>("seen"), std::nullopt);  // no globals
  EXPECT_FALSE(behaviour->scriptEnv.field("missing").valid());
  behaviour->OnClickToLua(b);
  EXPECT_EQ(behaviour->scriptEnv.get<std::string>("clicked"), "BA");

  behaviour->OpenInjectionDelay();
  EXPECT_FALSE(a->activeSelf());
  engine->runFrame();
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  engine->runFrame();
  EXPECT_TRUE(b->activeSelf());
}

}  // namespace
}  // namespace lifeshell::testing
