// Window scripts driving toolkit widgets: set a label, read a toggle, handle a click, fade.
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"
#include "platform/engine/engine_lua.h"
#include "platform/ui/tweens.h"
#include "platform/ui/ui_lua.h"

using namespace platform;
namespace lua = platform::lua;

TEST(ToolkitFromScripts, ScriptsSetWidgetsHandleClicksAndFade) {
  Engine engine;
  // Registers the toolkit's component types with the engine; the script below names them by
  // string, as in AddComponent("AlphaTween").
  ui::registerToolkit(engine.registry());
  lua::Runtime runtime;
  platform::bindEngine(runtime.state(), engine);
  ui::bindToolkit(runtime.state());
  // Opened before any script runs, so it catches both the fade's Debug.Log and the error of the
  // stale access at the end.
  log::Capture capture;

  auto* input = engine.createObject("UIRoot")->addComponent<ui::PointerInput>();
  auto* dlg = engine.createObject("Dlg");
  auto* title = engine.createObject("Title", dlg)->addComponent<ui::Label>();
  auto* ok = engine.createObject("Ok", dlg);
  ok->addComponent<ui::Sprite>();
  ok->addComponent<ui::BoxCollider>();
  auto* button = ok->addComponent<ui::Button>();
  auto* sound = engine.createObject("Sound", dlg)->addComponent<ui::Toggle>();

  ASSERT_TRUE(runtime.run(R"(
    local dlg = SceneObject.Find("Dlg")
    local title = dlg:Find("Title"):GetComponent("Label")
    title.text = "确定?"
    clicks = 0
    local ok = dlg:Find("Ok")
    ok:GetComponent("Button"):AddClick(function() clicks = clicks + 1 end)
    UI.ClickListener.Get(ok).onClick = function(go) lastClicked = go.name end
    dlg:Find("Sound"):GetComponent("Toggle").value = true
    local fade = dlg:AddComponent("AlphaTween")
    fade.from = 0
    fade.to = 1
    fade.duration = 0.5
    fade:AddOnFinished(function() Debug.Log("faded in") end)
    fade:ResetToBeginning()
    fade:PlayForward()
  )", "window"));
  EXPECT_EQ(title->text, "确定?");
  EXPECT_TRUE(sound->value());
  input->click(*ok);
  // `clicks` is assigned without `local`, so it is a Lua global that a separate chunk can read.
  lua::Ref clicks = runtime.evaluate("return clicks", "probe");
  // push() leaves the value on top of the Lua stack, where index -1 reads it; the pop below
  // restores the stack's balance.
  clicks.push(runtime.state());
  EXPECT_EQ(lua_tointeger(runtime.state(), -1), 1);
  lua_pop(runtime.state(), 1);
  // AddClick subscribes to the button's own onClick. The ClickListener handler on the same object
  // is not in that list, so the size stays 1.
  EXPECT_EQ(button->onClick.size(), 1u);
  // The 0.5 s fade needs 30 frames; one more leaves a margin.
  engine.runFrames(31);
  EXPECT_TRUE(capture.contains("faded in"));

  // A widget whose object was destroyed is a clear script error, not a crash.
  ASSERT_TRUE(runtime.run("saved = SceneObject.Find('Dlg'):Find('Title'):GetComponent('Label')", "keep"));
  // Destroying the dialog takes its child Title along, while the global `saved` still refers to
  // that label. The assignment then has to make run() return false.
  engine.destroyImmediate(dlg);
  EXPECT_FALSE(runtime.run("saved.text = 'x'", "stale"));
  EXPECT_TRUE(capture.containsPart("destroyed"));
}
