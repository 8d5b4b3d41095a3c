// Touches over frames: phases, two fingers, the mouse that the first finger works, bad fingers.
#include "platform/engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// "finger:phase" for each touch of the current frame.
std::string phases(const Input& in) {
  static const char* names[] = {"began", "moved", "stationary", "ended", "canceled"};
  std::string out;
  for (const Touch& t : in.touches())
    out += (out.empty() ? "" : " ") + std::to_string(t.fingerId) + ":" + names[int(t.phase)];
  return out;
}

}  // namespace

TEST(Touches, GoThroughTheirPhasesFrameByFrameWithTwoFingers) {
  Engine engine;
  Input& in = engine.input();
  std::vector<std::string> seen;
  auto frame = [&] {
    engine.runFrame();
    seen.push_back(phases(in));
  };
  in.touchDown(3, {10, 10});
  frame();
  in.touchMove(3, {14, 13});
  in.touchDown(7, {100, 100});
  frame();
  EXPECT_EQ(in.getTouch(0)->deltaPosition, (Vector2{4, 3}));
  EXPECT_EQ(in.getTouch(0)->startPosition, (Vector2{10, 10}));
  EXPECT_EQ(in.touchCount(), 2);
  frame();  // nothing happened: both stand still, with no delta
  EXPECT_EQ(in.getTouch(0)->deltaPosition, (Vector2{0, 0}));
  in.touchUp(3, {20, 20});
  in.touchCancel(7);
  frame();
  EXPECT_EQ(in.getTouch(0)->position, (Vector2{20, 20}));
  frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"3:began", "3:moved 7:began", "3:stationary 7:stationary",
                                            "3:ended 7:canceled", ""}));
  EXPECT_EQ(in.touchCount(), 0);
  EXPECT_EQ(in.getTouch(0), nullptr);
}

TEST(Touches, ADownAndUpBeforeAFrameAreSeenInTwoFramesAndTheFirstFingerWorksTheMouse) {
  Engine engine;
  Input& in = engine.input();
  in.touchDown(1, {5, 6});
  in.touchDown(2, {50, 60});  // a second finger does not move the mouse
  in.touchUp(1, {7, 8});
  in.touchMove(2, {55, 66});
  engine.runFrame();
  EXPECT_EQ(phases(in), "1:began 2:began");
  EXPECT_TRUE(in.getMouseButtonDown(0));
  EXPECT_EQ(in.mousePosition(), (Vector3{5, 6, 0}));
  engine.runFrame();
  EXPECT_EQ(phases(in), "1:ended 2:stationary");
  EXPECT_TRUE(in.getMouseButtonUp(0));
  EXPECT_EQ(in.mousePosition(), (Vector3{7, 8, 0}));
  // Finger 2 moved in the frame it went down: it began where the move took it.
  EXPECT_EQ(in.touches()[1].position, (Vector2{55, 66}));
}

TEST(Touches, EventsForFingersThatAreNotDownAreIgnored) {
  Engine engine;
  Input& in = engine.input();
  in.touchMove(9, {1, 1});
  in.touchUp(9, {1, 1});
  in.touchCancel(9);
  engine.runFrame();
  EXPECT_EQ(in.touchCount(), 0);
  EXPECT_FALSE(in.getMouseButton(0));
  in.touchTap(4, {3, 3});
  engine.runFrame();
  EXPECT_EQ(phases(in), "4:began");
  engine.runFrame();
  EXPECT_EQ(phases(in), "4:ended");
  in.setMultiTouchEnabled(false);
  in.touchDown(1, {0, 0});
  in.touchDown(2, {0, 0});
  engine.runFrame();
  EXPECT_EQ(phases(in), "1:began");
}
