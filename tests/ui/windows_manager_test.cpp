// The window registry: open, re-open, close, close by type, and the Lua manager's view of it.
#include "support/ui_fixture.h"

namespace lifeshell::testing {
namespace {

// The name is read when opened runs, not when it is defined, so setting it after the function
// works.
const char* kOpened = R"(function opened() table.insert(_G.calls, "opened " .. self_name) end self_name = "%s")";

// The placeholder is filled by a plain text replacement of its two characters, not by a printf
// call. The script must contain it, since replace throws when the search finds nothing.
std::string openedScript(const std::string& name) {
  std::string s = kOpened;
  return s.replace(s.find("%s"), 2, name);
}

class Windows : public WindowsFixture {
 protected:
  // Only MainUI has a script that records its opening, so the other windows leave no "opened" line
  // in calls. The list is cleared so that each test starts from an empty one.
  Windows() {
    package({{"MainUI", openedScript("MainUI"), ""},
             {"RoomUI", "", ""},
             {"LoginStartUI", "", ""},
             {"Dlg", "", R"({"name":"content"})"}});
    clearCalls();
  }
};

TEST_F(Windows, ReopeningAnInactiveWindowReusesItRunsOpenedAgainAndAddsNoSecondPanel) {
  platform::SceneObject* first = WindowsManager::OpenWindow("MainUI", WindowType::LoginType);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "MainUI");
  EXPECT_EQ(first->parent(), windowRoot);
  // Inactive is not closed: the window keeps its registry entry, and that is what the second
  // OpenWindow finds.
  first->setActive(false);
  platform::SceneObject* again = WindowsManager::OpenWindow("MainUI");  // asks for MainType
  EXPECT_EQ(again, first);
  EXPECT_TRUE(again->activeSelf());
  EXPECT_EQ(manager->find("MainUI")->WndType, WindowType::LoginType);  // the first type stays
  // A single AddPanel but two "opened" lines: the panel is registered when the window is built,
  // while its script runs at each opening.
  EXPECT_EQ(calls(), (std::vector<std::string>{"AddPanel MainUI", "opened MainUI", "opened MainUI"}));
  EXPECT_EQ(events({"openWind", "MainUI"}), 2u);
}

TEST_F(Windows, CloseDestroysAtOnceAndAlwaysTellsTheLuaManager) {
  platform::SceneObject* room = WindowsManager::OpenWindow("RoomUI");
  // The weak handle can still be asked after the close, when the raw pointer must no longer be
  // used.
  platform::Weak<platform::SceneObject> weak(room);
  clearCalls();
  EXPECT_TRUE(WindowsManager::CloseWindow("RoomUI"));
  EXPECT_TRUE(weak.isDestroyed());
  EXPECT_EQ(manager->find("RoomUI"), nullptr);
  // Closing a name that was never opened also succeeds, and the Lua side hears of it all the same.
  EXPECT_TRUE(WindowsManager::CloseWindow("NeverOpened"));
  EXPECT_EQ(events({"closeWind", "NeverOpened"}), 1u);
  EXPECT_EQ(calls(), (std::vector<std::string>{"closeWindow RoomUI", "closeWindow NeverOpened"}));
}

TEST_F(Windows, CleanByTypeClosesOnlyThatTypeAndReportsEachTwice) {
  WindowsManager::OpenWindow("MainUI");
  WindowsManager::OpenWindow("RoomUI");
  platform::SceneObject* login = WindowsManager::OpenWindow("LoginStartUI", WindowType::LoginType);
  // This object lies under the window root without passing through the manager, so cleaning must
  // leave it alone.
  platform::SceneObject* stranger = engine->createObject("Unregistered", windowRoot);
  clearCalls();
  WindowsManager::CleanWindowByType(WindowType::MainType);
  // Each closed window reaches the Lua manager twice, and both calls for one window come before
  // the next window's.
  EXPECT_EQ(calls(), (std::vector<std::string>{"closeWindow MainUI", "closeWindow MainUI", "closeWindow RoomUI",
                                               "closeWindow RoomUI"}));
  EXPECT_EQ(manager->GetWindowObj("LoginStartUI"), login);
  EXPECT_FALSE(stranger->destroyed());
  // This list follows the children of the root, not the registry, so the unregistered object is in
  // it too.
  auto active = manager->GetWindowRootActiveChildren();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].first, "LoginStartUI");
  EXPECT_EQ(active[1].first, "Unregistered");
}

TEST_F(Windows, RegistryEdgesAndMissingManager) {
  platform::SceneObject* a = engine->createObject("A", windowRoot);
  platform::SceneObject* b = engine->createObject("B", windowRoot);
  manager->AddWnd("Shared", a, WindowType::MainType);
  manager->AddWnd("Shared", b, WindowType::LoginType);
  EXPECT_EQ(manager->GetWindowObj("Shared"), a);  // the first entry stays

  // A window destroyed behind the manager's back is dropped and built again.
  platform::SceneObject* room = WindowsManager::OpenWindow("RoomUI");
  // Destroying the object directly leaves its entry in the registry pointing at a dead window. The
  // next OpenWindow has to notice that instead of handing it out.
  engine->destroyImmediate(room);
  platform::SceneObject* fresh = WindowsManager::OpenWindow("RoomUI");
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->destroyed());
  EXPECT_TRUE(log.containsPart("destroyed outside the window manager"));

  EXPECT_EQ(WindowsManager::OpenWindow("NoSuchWindow"), nullptr);
  EXPECT_TRUE(log.containsPart("NoSuchWindow is missing"));
  // A failed load must leave no entry behind, or a later lookup would find a window that does not
  // exist.
  EXPECT_EQ(manager->find("NoSuchWindow"), nullptr);

  // Instance is static, so it is put back at the end. The checks in between are EXPECT, not
  // ASSERT, so a failure does not skip that step.
  WindowsManager* saved = WindowsManager::Instance;
  WindowsManager::Instance = nullptr;
  EXPECT_EQ(WindowsManager::OpenWindow("MainUI"), nullptr);
  EXPECT_FALSE(WindowsManager::CloseWindow("MainUI"));
  WindowsManager::CleanWindowByType(WindowType::MainType);
  EXPECT_TRUE(log.contains(platform::log::Level::Error, "加载窗口出错了!"));
  EXPECT_TRUE(log.contains(platform::log::Level::Error, "关闭窗口出错了!实例为空NULL"));
  EXPECT_TRUE(log.contains(platform::log::Level::Error, "清除窗口出错了!实例为空NULL"));
  WindowsManager::Instance = saved;
}

TEST_F(Windows, WindowBaseClosesTheWindowLastOpenedThroughIt) {
  // The remembered name is static, so it is cleared to keep another test's window out of this one.
  // With no name there is nothing to close and the result is false.
  WindowBase::windowName.clear();
  EXPECT_FALSE(WindowBase::CloseWindow());
  WindowBase::OpenWindow("MainUI");
  platform::SceneObject* room = WindowBase::OpenWindow("RoomUI");
  platform::Weak<platform::SceneObject> weak(room);
  // RoomUI was opened last, so it is the one that closes. MainUI stays, since only one name is
  // remembered.
  EXPECT_TRUE(WindowBase::CloseWindow());
  EXPECT_TRUE(weak.isDestroyed());
  EXPECT_NE(manager->GetWindowObj("MainUI"), nullptr);
}

TEST_F(Windows, DelayCallWaitsWholeSecondsOnTheEngineClock) {
  std::vector<std::int64_t> when;
  manager->CoroutineDelayCall(0, [&] { when.push_back(engine->frameCount()); });
  EXPECT_TRUE(when.empty());  // never at once
  manager->CoroutineDelayCall(2, [&] { when.push_back(engine->frameCount()); });
  const std::int64_t start = engine->frameCount();
  // The engine clock runs 60 frames to the second, so 2 seconds end at frame 120 and 130 frames
  // leave some margin. A delay of 0 still waits for the next frame.
  engine->runFrames(130);
  ASSERT_EQ(when.size(), 2u);
  EXPECT_EQ(when[0], start + 1);
  EXPECT_EQ(when[1], start + 120);
}

}  // namespace
}  // namespace lifeshell::testing

#include "core/lua_bindings.h"

namespace lifeshell::testing {
namespace {

TEST_F(Windows, ScriptsOpenAndCloseWindowsAndPopDialogs) {
  scripts->addBindings([](lua_State* L) {
    platform::ui::bindToolkit(L);
    bindWindows(L);
    bindSound(L);
  });
  // The script reads the name before closing, because the window object cannot be used from Lua
  // afterwards. No frame runs in between, so "dlg shown" standing before the close shows that the
  // callback runs within the script.
  EXPECT_EQ(eval(R"(
    local main = WindowsManager.OpenWindow("MainUI", WindowsDefine.WindowType.LoginType)
    local dlg = SceneLoad.instance:OpenUIElas("Dlg", function() table.insert(_G.calls, "dlg shown") end, false)
    SoundProcess.PlaySound("tankuang")
    local name = main.name
    assert(WindowsManager.CloseWindow("MainUI"))
    assert(not pcall(function() return main.name end))  -- the closed window is gone for scripts too
    return name .. " " .. dlg.name .. " " .. tostring(WindowsManager.GetWindowObj("MainUI")))"),
            "MainUI Dlg nil");
  EXPECT_EQ(calls(), (std::vector<std::string>{"AddPanel MainUI", "opened MainUI", "AddPanel Dlg", "dlg shown",
                                               "closeWindow MainUI"}));
  // 9 is no window type, so the binding raises an error and pcall returns false.
  EXPECT_EQ(eval("return pcall(WindowsManager.OpenWindow, 'MainUI', 9)"), "false");
}

}  // namespace
}  // namespace lifeshell::testing

namespace lifeshell::testing {
namespace {

TEST_F(Windows, MissingPanelsAndUnregisteredIdsLogTheirLines) {
  platform::log::Capture capture;
  GoManager panels;
  GoCell* cell = panels.GetGo("NoSuchPanel");  // no template of that name in the packages
  // A missing template still yields a cell, only without an object in it, so callers have to check
  // go and not the cell.
  ASSERT_NE(cell, nullptr);
  cell->Open();  // does nothing
  EXPECT_EQ(cell->go.get(), nullptr);
  // At least one line is asked for, not exactly one, so repeated reports of the same missing panel
  // are accepted.
  EXPECT_GE(capture.count("null from load gameObject:NoSuchPanel"), 1u);
  // Unlike GetGo, this lookup returns null for an unknown id, and it logs exactly one line.
  EXPECT_EQ(panels.GetGoScripts<PanelBase>("NeverRegistered"), nullptr);
  EXPECT_EQ(capture.count("GoManager没有对应的GameObject:NeverRegistered"), 1u);
}

}  // namespace
}  // namespace lifeshell::testing
