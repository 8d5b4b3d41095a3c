/*
 * Drives UI controls through simulated pointer input and checks the callbacks, colours and values
 * that follow. Input takes two routes: pointerDown and pointerUp on the engine's input go through
 * hit testing and need a frame to be handled, while PointerInput::click acts on a given object at
 * once. Both end in the same listeners and handler lists, which the tests record in order.
 */
#include "platform/ui/tweens.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;

namespace {

struct Fixture : ::testing::Test {
  Engine engine;
  // Members are initialised in the order they are declared, so engine has to stay above this one.
  PointerInput& pointer = *engine.createObject("UIRoot")->addComponent<PointerInput>();

  // Gives an object what the hit test works with: a 100 by 100 collider around its position, and a
  // widget whose depth decides which of several overlapping objects wins.
  SceneObject* hittable(const char* name, Vector3 at, int depth, SceneObject* parent = nullptr) {
    auto* g = engine.createObject(name, parent);
    g->setLocalPosition(at);
    auto* w = g->addComponent<Widget>();
    w->depth = depth;
    g->addComponent<BoxCollider>()->size = {100, 100, 0};
    return g;
  }
  void tap(Vector3 at) {
    // Press and release each get a frame of their own, so the pointer sees the press before the
    // button is up again.
    engine.input().pointerDown(at);
    engine.runFrame();
    engine.input().pointerUp(at);
    engine.runFrame();
  }
};

}  // namespace

TEST_F(Fixture, PointerHitsTheTopmostColliderAndClicksOnlyWhenReleasedOnIt) {
  auto* below = hittable("Below", {0, 0, 0}, 1);
  auto* above = hittable("Above", {20, 0, 0}, 5);
  std::vector<std::string> seen;
  for (auto* g : {below, above}) {
    auto& l = ClickListener::get(*g);
    l.onClick = [&](SceneObject& o) { seen.push_back("click " + o.name()); };
    l.onPress = [&](SceneObject& o, bool down) { seen.push_back((down ? "down " : "up ") + o.name()); };
  }
  // Below covers x from -50 to 50 and Above from -30 to 70. Both contain 10, where depth 5 beats
  // depth 1, while -45 lies in Below alone.
  EXPECT_EQ(pointer.hitTest({10, 0, 0}), above);
  EXPECT_EQ(pointer.hitTest({-45, 0, 0}), below);
  EXPECT_EQ(pointer.hitTest({500, 0, 0}), nullptr);

  tap({10, 0, 0});
  EXPECT_EQ(seen, (std::vector<std::string>{"down Above", "up Above", "click Above"}));

  seen.clear();  // pressed on one, released elsewhere: no click
  engine.input().pointerDown({10, 0, 0});
  engine.runFrame();
  engine.input().pointerUp({400, 0, 0});
  engine.runFrame();
  EXPECT_EQ(seen, (std::vector<std::string>{"down Above", "up Above"}));

  seen.clear();  // an inactive object is not hit
  above->setActive(false);
  tap({10, 0, 0});
  EXPECT_EQ(seen, (std::vector<std::string>{"down Below", "up Below", "click Below"}));
}

TEST_F(Fixture, DoubleClickWithinTheWindowOfEngineTime) {
  auto* g = hittable("B", {}, 0);
  int clicks = 0, doubles = 0;
  auto& l = ClickListener::get(*g);
  l.onClick = [&](SceneObject&) { ++clicks; };
  l.onDoubleClick = [&](SceneObject&) { ++doubles; };
  pointer.click(*g);
  engine.runFrames(6);  // 0.1 s
  // The second click comes 0.1 s after the first and makes the pair, yet onClick still runs for
  // both clicks.
  pointer.click(*g);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(doubles, 1);
  pointer.click(*g);  // starts a new pair
  EXPECT_EQ(doubles, 1);
  engine.runFrames(30);  // 0.5 s: too late
  pointer.click(*g);
  EXPECT_EQ(doubles, 1);
}

TEST_F(Fixture, ButtonRunsHandlersInOrderAndShowsItsState) {
  auto* g = hittable("Btn", {}, 0);
  auto* widget = g->getComponent<Widget>();
  widget->color = {1, 1, 1, 1};
  auto* button = g->addComponent<Button>();
  std::vector<int> order;
  button->onClick.add([&] { order.push_back(1); });
  HandlerList::Id second = button->onClick.add([&] { order.push_back(2); });
  // This handler removes the second one while the list is being run. The first click has already
  // run it, giving 1, 2, 3; the next click gives only 1, 3.
  button->onClick.add([&] { order.push_back(3); button->onClick.remove(second); });

  engine.input().pointerDown({});
  engine.runFrame();
  EXPECT_EQ(button->state(), ButtonState::Pressed);
  EXPECT_EQ(widget->color, button->pressed);
  engine.input().pointerUp({});
  engine.runFrame();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(widget->color, (Color{1, 1, 1, 1}));

  pointer.click(*g);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 3}));
  // Disabling recolours the widget without waiting for a frame, and a click then runs no handler,
  // so the order stays at five entries.
  button->setIsEnabled(false);
  EXPECT_EQ(widget->color, button->disabledColor);
  pointer.click(*g);
  EXPECT_EQ(order.size(), 5u);
}

TEST_F(Fixture, ToggleGroupsKeepExactlyOneOn) {
  std::vector<Toggle*> toggles;
  int changes = 0;
  for (int i = 0; i < 3; ++i) {
    auto* g = hittable(("T" + std::to_string(i)).c_str(), {static_cast<float>(200 * i), 0, 0}, 0);
    auto* t = g->addComponent<Toggle>();
    // Toggles with the same group number switch each other off.
    t->group = 7;
    t->onChange.add([&] { ++changes; });
    toggles.push_back(t);
  }
  toggles[0]->setValue(true);
  pointer.click(toggles[2]->sceneObject());
  EXPECT_FALSE(toggles[0]->value());
  EXPECT_TRUE(toggles[2]->value());
  pointer.click(toggles[2]->sceneObject());  // clicking the one that is on keeps it on
  EXPECT_TRUE(toggles[2]->value());
  toggles[2]->setValue(false);  // nor can code switch the last one off
  EXPECT_TRUE(toggles[2]->value());
  // The refused attempts to switch the last toggle off must not call onChange.
  EXPECT_EQ(changes, 3);  // on 0, off 0, on 2
}

TEST_F(Fixture, ProgressBarClampsAndSizesItsForeground) {
  auto* bar = engine.createObject("Bar");
  auto* fg = engine.createObject("Fg", bar)->addComponent<Sprite>();
  fg->width = 400;
  auto* progress = bar->addComponent<ProgressBar>();
  progress->foreground = fg;
  progress->fullWidth = 400;
  float seen = -1;
  // The handler reads the value back, so it must already be stored when onChange runs.
  progress->onChange.add([&] { seen = progress->value(); });
  // The width is the clamped value times fullWidth, so 0.25 * 400 = 100. Values beyond the range
  // stop at 0 or 1, and NaN becomes 0.
  for (auto [in, out, width] : std::vector<std::tuple<float, float, int>>{
           {0.25f, 0.25f, 100}, {-3, 0, 0}, {7, 1, 400}, {std::nanf(""), 0, 0}}) {
    progress->setValue(in);
    EXPECT_FLOAT_EQ(progress->value(), out) << in;
    EXPECT_EQ(fg->width, width) << in;
  }
  EXPECT_FLOAT_EQ(seen, 0);
}
