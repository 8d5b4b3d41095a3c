// LoopGrid on a toolkit scroll view, on the manual clock: the pool, slot positions, recycling,
// the position report, GotoIndex and the inputs that must not break it.
#include "ui/loop_grid.h"

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tweens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using lifeshell::LoopGrid;

namespace {

// A list of items 100 high (or wide) with a gap of 10, in a view of 500: a pool of 8 slots,
// 5 shown at once. The fill callback writes each slot's data index into its label.
struct List {
  Engine engine;
  SceneObject* listObject = nullptr;
  ui::Panel* panel = nullptr;
  ui::ScrollView* view = nullptr;
  LoopGrid* grid = nullptr;
  SceneObject* prefab = nullptr;
  struct Fill {
    int start, end;
  };
  std::vector<Fill> fills;
  std::vector<std::int8_t> reports;

  void build(ui::Movement movement = ui::Movement::Vertical, Vector2 softness = {}) {
    ui::registerToolkit(engine.registry());
    engine.createObject("UIRoot")->addComponent<ui::PointerInput>();
    prefab = engine.createObject("ItemTemplate");
    prefab->setLocalPosition({5000, 5000, 0});
    auto* w = prefab->addComponent<ui::Label>();
    w->width = w->height = 100;
    w->autoResizeBoxCollider = true;
    prefab->addComponent<ui::BoxCollider>();
    prefab->addComponent<ui::DragScrollView>();

    listObject = engine.createObject("List");
    panel = listObject->addComponent<ui::Panel>();
    panel->clipping = ui::Clipping::SoftClip;
    panel->clipWidth = movement == ui::Movement::Horizontal ? 500 : 100;
    panel->clipHeight = movement == ui::Movement::Horizontal ? 100 : 500;
    panel->clipSoftness = softness;
    view = listObject->addComponent<ui::ScrollView>();
    view->movement = movement;
    auto* content = engine.createObject("Grid", listObject);
    grid = content->addComponent<LoopGrid>();
    grid->ItemPrefab = Weak<SceneObject>(prefab);
    grid->defaultMaxLine = 8;
    grid->defaultShowMaxLine = 5;
    grid->space = 10;
    grid->size = {100, 100};
    grid->vSize = movement == ui::Movement::Horizontal ? Vector2{500, 100} : Vector2{100, 500};
  }
  LoopGrid::ScrollGridSetItem filler() {
    return [this](const std::vector<SceneObject*>& trans, int start, int end) {
      fills.push_back({start, end});
      for (std::size_t k = 0; k < trans.size(); ++k) {
        if (!trans[k]) continue;
        const int index = start + static_cast<int>(k);
        trans[k]->getComponent<ui::Label>()->text = index < grid->indexMax ? std::to_string(index) : "";
      }
    };
  }
  LoopGrid::ScrollGridMessage reporter() {
    return [this](std::int8_t v) { reports.push_back(v); };
  }
  // The data index each slot shows, in display order.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (SceneObject* item : grid->items()) out.push_back(item ? item->getComponent<ui::Label>()->text : "-");
    return out;
  }
  float slotY(int i) const { return grid->itemTrans[i]->localPosition().y; }
  void panelTo(float y) {
    listObject->setLocalPosition({0, y, 0});
    panel->clipOffset = {0, -y};
  }
};

struct ListFixture : ::testing::Test, List {};

}  // namespace

TEST_F(ListFixture, APoolLargerThanTheDataShrinksForGood) {
  build();
  engine.runFrame();
  grid->SetGrid(3, filler());
  ASSERT_EQ(grid->sceneObject().childCount(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grid->sceneObject().child(i)->name(), "ScrollGrid Item " + std::to_string(i));
  grid->SetGrid(20, filler());
  engine.runFrame();  // the replaced pool is destroyed at the end of the frame
  EXPECT_EQ(grid->sceneObject().childCount(), 3u);
  EXPECT_EQ(grid->defaultMaxLine, 3);
  // The second SetGrid first refilled the new pool with the old callback (start 0, end 2).
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills.back().start, 0);
  EXPECT_EQ(fills.back().end, 2);
}

TEST_F(ListFixture, SlotsSitOnePitchApartFromTheTopOfTheView) {
  build();
  engine.runFrame();
  grid->SetGrid(20, filler());
  EXPECT_FLOAT_EQ(slotY(0), 200);
  EXPECT_FLOAT_EQ(slotY(1), 90);
  EXPECT_FLOAT_EQ(slotY(2), -20);
  EXPECT_FLOAT_EQ(grid->GetPositionByIndex(7), 200 - 770);
  EXPECT_FLOAT_EQ(grid->GetPanelPositionByIndex(3), 330);
  EXPECT_EQ(shown(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(ListFixture, CrossingAPitchMovesOneItemToTheOtherEndAndRefills) {
  build();
  engine.runFrame();
  grid->SetGrid(20, filler());
  panelTo(105);
  engine.runFrame();
  EXPECT_EQ(grid->stepIndex, 0);
  SceneObject* first = grid->itemTrans[0].get();
  const float lastY = slotY(7);
  fills.clear();
  panelTo(115);
  engine.runFrame();
  EXPECT_EQ(grid->indexStar, 1);
  EXPECT_EQ(grid->itemTrans[7].get(), first);
  EXPECT_FLOAT_EQ(first->localPosition().y, lastY - 110);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].start, 1);
  EXPECT_EQ(fills[0].end, 7);
  EXPECT_EQ(shown().front(), "1");
  EXPECT_EQ(shown().back(), "8");
  // Back again: the last item goes before the first.
  panelTo(50);
  engine.runFrame();
  EXPECT_EQ(grid->indexStar, 0);
  EXPECT_EQ(grid->itemTrans[0].get(), first);
  EXPECT_FLOAT_EQ(first->localPosition().y, 200);
  // A jump of several pitches in one frame still moves one item; the next drag end realigns.
  panelTo(560);  // id 5
  engine.runFrame();
  EXPECT_EQ(grid->indexStar, 5);
  EXPECT_EQ(shown().front(), "5");
  grid->onDragFinished();
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(slotY(i), 200 - 110.0f * static_cast<float>(5 + i)) << i;
}

TEST_F(ListFixture, PullingPastEitherEndClampsTheStartIndexWithoutRecycling) {
  struct Case {
    float y;
    int start;
  };
  const Case cases[] = {{-120, 0}, {-50, 0}, {5000, 12}};  // past the top (id -1), id 0, past the end
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    fills.clear();
    if (!grid) build();
    engine.runFrame();
    grid->SetGrid(20, filler());
    fills.clear();
    panelTo(c.y);
    engine.runFrame();
    EXPECT_EQ(grid->indexStar, c.start);
    EXPECT_TRUE(fills.empty());
  }
}

TEST_F(ListFixture, ThePositionReportSaysWhereTheViewStands) {
  struct Case {
    const char* name;
    int count;
    float panelY;
    bool jump;  // straight there in one frame: one item moved, the last slot not on the last item
    std::int8_t expected;
  };
  const Case cases[] = {
      {"everything fits", 5, 0, false, 0},
      {"at the top, more follows", 12, 0, false, -1},
      {"in the middle", 20, 330, false, 2},
      {"at the end", 12, 770, false, 1},
      {"one before the end, last slot not on the last item", 12, 660, true, 2},
      {"one before the end, last slot on the last item", 12, 660, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List f;
    f.build();
    f.engine.runFrame();
    f.grid->SetGrid(c.count, f.filler(), f.reporter());
    for (float y = 0; !c.jump && y < c.panelY; y += 110) {  // a pitch at a time, as a drag goes
      f.panelTo(y);
      f.engine.runFrame();
    }
    f.panelTo(c.panelY);
    f.engine.runFrame();
    f.reports.clear();
    f.grid->SetMessage();
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0], c.expected);
  }
}

TEST_F(ListFixture, GotoIndexSpringsWithinRangeAndIgnoresTheRest) {
  build(ui::Movement::Vertical, {0, 10});
  engine.runFrame();
  grid->SetGrid(12, filler());
  EXPECT_FLOAT_EQ(listObject->localPosition().y, -10);  // the softness: first item at the inner edge
  EXPECT_FLOAT_EQ(panel->clipOffset.y, 10);
  for (int bad : {-1, 8, 100}) {
    grid->GotoIndex(bad);
    EXPECT_EQ(listObject->getComponent<ui::SpringPanel>(), nullptr) << bad;
  }
  grid->GotoIndex(7);  // 12 - 5: the last start index allowed
  for (int i = 0; i < 180; ++i) engine.runFrame();
  EXPECT_FLOAT_EQ(listObject->localPosition().y, 770 - 10);
  EXPECT_EQ(grid->indexStar, 4);  // 760 / 110: the pool cannot start past 12 - 8
  EXPECT_EQ(grid->GetShowStartIndex(), 7);
  auto* spring = listObject->getComponent<ui::SpringPanel>();
  grid->NextIndex();  // at the end: nothing
  EXPECT_FALSE(spring->enabled());
  grid->PreIndex();
  EXPECT_TRUE(spring->enabled());
  EXPECT_FLOAT_EQ(spring->target.y, 660 - 10);
  EXPECT_FLOAT_EQ(spring->strength, 8);
}

TEST_F(ListFixture, AHorizontalListMirrorsTheVerticalOne) {
  build(ui::Movement::Horizontal, {10, 0});
  engine.runFrame();
  grid->SetGrid(20, filler());
  EXPECT_FLOAT_EQ(grid->itemTrans[0]->localPosition().x, -200);
  EXPECT_FLOAT_EQ(grid->itemTrans[1]->localPosition().x, -90);
  EXPECT_FLOAT_EQ(listObject->localPosition().x, 10);
  EXPECT_FLOAT_EQ(panel->clipOffset.x, -10);
  listObject->setLocalPosition({-230, 0, 0});  // scrolled two pitches to the right
  panel->clipOffset = {230, 0};
  engine.runFrame();
  EXPECT_EQ(grid->indexStar, 2);
  EXPECT_EQ(grid->GetShowStartIndex(), 2);
  EXPECT_EQ(shown().front(), "2");
  grid->GotoIndex(4);
  EXPECT_FLOAT_EQ(listObject->getComponent<ui::SpringPanel>()->target.x, 10 - 440);
}

TEST_F(ListFixture, FreeMovementKeepsEveryItemAtTheOrigin) {
  build(ui::Movement::Unrestricted);
  engine.runFrame();
  grid->SetGrid(20, filler(), reporter());
  for (SceneObject* item : grid->items()) EXPECT_EQ(item->localPosition(), Vector3::zero());
  panelTo(500);
  engine.runFrame();
  EXPECT_EQ(grid->indexStar, 0);
  grid->GotoIndex(3);
  EXPECT_EQ(listObject->getComponent<ui::SpringPanel>()->target, Vector3::zero());
}

TEST_F(ListFixture, BadInputHasDefinedResults) {
  build();
  engine.runFrame();
  log::Capture capture;
  // A negative count is an empty list, and the pool can grow back from it later.
  grid->SetGrid(-4, filler(), reporter());
  EXPECT_EQ(grid->indexMax, 0);
  EXPECT_EQ(grid->defaultMaxLine, 0);
  EXPECT_TRUE(grid->items().empty());
  engine.runFrames(3);
  // An item template that cannot be made leaves empty slots that nothing touches.
  grid->defaultMaxLine = 4;
  grid->ItemPrefab = {};
  grid->SetGrid(30, filler(), reporter());
  EXPECT_EQ(grid->items(), (std::vector<SceneObject*>(4, nullptr)));
  int errors = 0;
  for (const auto& line : capture.lines()) errors += line.text == "scrollGrid creat item prefab ";
  EXPECT_EQ(errors, 4);
  panelTo(500);
  engine.runFrames(3);
  grid->onDragFinished();
  EXPECT_EQ(grid->indexStar, 4);
  // A pitch of 0 recycles nothing.
  grid->size = {0, 0};
  grid->space = 0;
  engine.runFrames(2);
  EXPECT_EQ(grid->GetShowStartIndex(), 0);
}

TEST_F(ListFixture, AFillCallbackThatResizesTheListRunsThatAfterItReturns) {
  build();
  engine.runFrame();
  int depth = 0, deepest = 0, calls = 0;
  LoopGrid::ScrollGridSetItem resizing = [&](const std::vector<SceneObject*>& trans, int start, int) {
    ++calls;
    deepest = std::max(deepest, ++depth);
    for (SceneObject* t : trans) EXPECT_NE(t, nullptr);  // never a slot of a destroyed pool
    if (calls == 1) grid->SetGrid(6, filler());
    --depth;
  };
  grid->SetGrid(20, resizing);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(grid->indexMax, 6);
  EXPECT_EQ(grid->defaultMaxLine, 6);
  engine.runFrame();
  EXPECT_EQ(grid->sceneObject().childCount(), 6u);
  // One that resizes on every fill is stopped, with an error.
  log::Capture capture;
  LoopGrid::ScrollGridSetItem forever;
  forever = [&](const std::vector<SceneObject*>&, int, int) { grid->SetGrid(6, forever); };
  grid->SetGrid(6, forever);
  bool stopped = false;
  for (const auto& line : capture.lines()) stopped |= line.text.find("resized the list") != std::string::npos;
  EXPECT_TRUE(stopped);
}

TEST_F(ListFixture, DraggingWithThePointerScrollsAndRealignsOnRelease) {
  build();
  grid->centerScrollViewOnChild = true;
  engine.runFrame();
  grid->SetGrid(100, filler(), reporter());
  // Drag up by 10 pitches and a bit over 20 frames, then let go.
  engine.input().pointerDown({0, 0, 0});
  engine.runFrame();
  for (int i = 1; i <= 20; ++i) {
    engine.input().pointerMove({0, 1140.0f * static_cast<float>(i) / 20, 0});
    engine.runFrame();
  }
  engine.input().pointerUp({0, 1140, 0});
  for (int i = 0; i < 600; ++i) engine.runFrame();
  EXPECT_FALSE(view->isMoving());
  // Centring springs to the item the drag ended on (1140 / 110), momentum gives way to it.
  const int start = grid->GetShowStartIndex();
  EXPECT_EQ(start, 10);
  EXPECT_EQ(shown().front(), std::to_string(grid->indexStar));
  // Centred on a whole item: the panel stands on a pitch.
  EXPECT_FLOAT_EQ(listObject->localPosition().y, 110.0f * static_cast<float>(start));
  for (int i = 1; i < 8; ++i) EXPECT_FLOAT_EQ(slotY(i), slotY(0) - 110.0f * static_cast<float>(i));
  EXPECT_EQ(reports.back(), 2);
}
