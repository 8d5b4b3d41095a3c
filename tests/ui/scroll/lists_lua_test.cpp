// Scripts fill a LoopGrid of 1,000 items, a player drags it, the slots show the right data; a
// fill callback that fails is logged with its line and the list goes on.
#include <gtest/gtest.h>

#include "core/lua_bindings.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_lua.h"
#include "platform/log/log.h"
#include "platform/lua/runtime.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tweens.h"
#include "ui/loop_grid.h"
#include "ui/scroll_views.h"

#include <string>

using namespace platform;

namespace {

// Members are destroyed in reverse order, so the Lua state goes before the engine whose objects
// its bindings reach.
struct ScriptedList : ::testing::Test {
  Engine engine;
  lua::Runtime runtime;
  log::Capture capture;
  lifeshell::LoopGrid* grid = nullptr;

  ScriptedList() {
    ui::registerToolkit(engine.registry());
    lifeshell::RegisterScrollLists(engine.registry());
    bindEngine(runtime.state(), engine);
    ui::bindToolkit(runtime.state());
    lifeshell::bindScrollLists(runtime.state());
    engine.createObject("UIRoot")->addComponent<ui::PointerInput>();
    auto* prefab = engine.createObject("Row");
    prefab->setLocalPosition({9000, 0, 0});
    auto* label = prefab->addComponent<ui::Label>();
    label->width = 300;
    label->height = 80;
    label->autoResizeBoxCollider = true;
    prefab->addComponent<ui::BoxCollider>();
    prefab->addComponent<ui::DragScrollView>();
    auto* list = engine.createObject("Shop");
    auto* panel = list->addComponent<ui::Panel>();
    panel->clipping = ui::Clipping::SoftClip;
    panel->clipWidth = 300;
    panel->clipHeight = 400;
    list->addComponent<ui::ScrollView>()->movement = ui::Movement::Vertical;
    auto* content = engine.createObject("Items", list);
    content->setActive(false);  // fields before awake
    grid = content->addComponent<lifeshell::LoopGrid>();
    grid->ItemPrefab = Weak<SceneObject>(prefab);
    // Five rows of 80 fill the view's height of 400. The two spare slots let a row that scrolled
    // out at one end be reused at the other.
    grid->defaultMaxLine = 7;
    grid->defaultShowMaxLine = 5;
    grid->size = {300, 80};
    grid->vSize = {300, 400};
    content->setActive(true);
    engine.runFrame();
  }
  // Takes a slot number, not a data index: after scrolling down 25 rows, slot 0 holds item 25.
  std::string text(int slot) const { return grid->itemTrans[slot]->getComponent<ui::Label>()->text; }
  // The expression runs in its own chunk, so it sees a script's globals but not its locals.
  // lua_tointeger gives 0 for nil, so an unset report reads as 0.
  long long number(const char* expression) {
    lua::Ref v = runtime.evaluate(std::string("return ") + expression, "probe");
    v.push(runtime.state());
    const long long n = lua_tointeger(runtime.state(), -1);
    lua_pop(runtime.state(), 1);
    return n;
  }
};

}  // namespace

TEST_F(ScriptedList, AScriptFillsAThousandItemsAndADragShowsTheRightOnes) {
  // fills and report are globals so that number() can read them later. Lua counts the slots from 1
  // while start is a data index from 0, hence start + k - 1: with start 25 the first slot gets
  // item 25.
  ASSERT_TRUE(runtime.run(R"(
    local list = SceneObject.Find("Shop/Items"):GetComponent("LoopGrid")
    fills, report = 0, nil
    list:SetGrid(1000, function(trans, start, last)
      fills = fills + 1
      for k, item in ipairs(trans) do
        item:GetComponent("Label").text = "item " .. (start + k - 1)
      end
    end, function(v) report = v end)
  )", "ShopUI"));
  EXPECT_EQ(grid->itemTrans.size(), 7u);
  EXPECT_EQ(text(0), "item 0");
  EXPECT_EQ(text(6), "item 6");
  engine.runFrame();
  EXPECT_EQ(number("report"), -1);

  // A finger drags it up by 25 rows, one row a frame, holds still (no momentum) and lets go.
  engine.input().touchDown(0, {0, 150});
  engine.runFrame();
  // The grid moves one slot per frame, so a drag of several rows in one frame would leave the
  // slots out of step until it ends.
  for (int i = 1; i <= 25; ++i) {
    engine.input().touchMove(0, {0, 150 + 80.0f * static_cast<float>(i)});
    engine.runFrame();
  }
  for (int i = 0; i < 30; ++i) engine.runFrame();
  engine.input().touchUp(0, {0, 2150});
  for (int i = 0; i < 120; ++i) engine.runFrame();
  EXPECT_EQ(grid->indexStar, 25);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(text(k), "item " + std::to_string(25 + k)) << k;
  EXPECT_EQ(number("report"), 2);
  // The script asks for the last page: the spring takes it there.
  ASSERT_TRUE(runtime.run(R"(
    local list = SceneObject.Find("Shop/Items"):GetComponent("LoopGrid")
    list:GotoIndex(995)
    list:GotoIndex(996)  -- past 1000 - 5: ignored
  )", "ShopUI"));
  for (int i = 0; i < 600; ++i) engine.runFrame();
  // 995 is the last start index allowed, 1000 - 5. indexStar would not show it, because a pool of
  // 7 cannot start past 1000 - 7 = 993.
  EXPECT_EQ(number("SceneObject.Find('Shop/Items'):GetComponent('LoopGrid'):GetShowStartIndex()"), 995);
  EXPECT_EQ(number("report"), 1);
}

TEST_F(ScriptedList, AFailingFillCallbackIsLoggedWithItsLineAndTheListGoesOn) {
  ASSERT_TRUE(runtime.run(R"(
    local list = SceneObject.Find("Shop/Items"):GetComponent("LoopGrid")
    list:SetGrid(50, function(trans, start, last)
      if start == 1 then error("no such goods") end
      trans[1]:GetComponent("Label").text = "first " .. start
    end)
  )", "ShopUI"));
  EXPECT_EQ(text(0), "first 0");
  SceneObject* list = engine.find("Shop");
  auto* panel = list->getComponent<ui::Panel>();
  // Moving the list and shifting the clip by the opposite amount keeps the window in place while
  // the rows scroll. 85 / 80 gives start index 1, the one for which the callback raises its error.
  list->setLocalPosition({0, 85, 0});
  panel->clipOffset = {0, -85};
  engine.runFrame();
  EXPECT_EQ(grid->indexStar, 1);
  EXPECT_TRUE(capture.containsPart("ShopUI:4:"));
  EXPECT_TRUE(capture.containsPart("no such goods"));
  list->setLocalPosition({0, 170, 0});
  panel->clipOffset = {0, -170};
  engine.runFrame();
  // 170 / 80 gives start index 2, and the new text shows that the callback is still called after
  // its failure.
  EXPECT_EQ(text(0), "first 2");
}
