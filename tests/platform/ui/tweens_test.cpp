/*
 * Checks tween values and finish times by counting engine frames of 1/60 s. A tween writes its
 * value to the object or widget it sits on and advances only when the engine runs a frame. It is
 * started with resetToBeginning() and playForward(), or runs by itself once added, and an
 * onFinished handler may restart the same tween to form a chain.
 */
#include "platform/ui/tweens.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;

TEST(Tweens, AlphaTweenRunsOnEngineTimeAndFinishesOnItsLastFrame) {
  Engine engine;
  auto* g = engine.createObject("Dlg");
  auto* sprite = g->addComponent<Sprite>();
  auto* tween = g->addComponent<AlphaTween>();
  tween->from = 0;
  tween->to = 1;
  tween->duration = 0.2f;
  int finished = 0;
  std::int64_t finishedOn = -1;
  tween->onFinished.add([&] { ++finished; finishedOn = engine.frameCount(); });
  tween->resetToBeginning();
  tween->playForward();
  EXPECT_FLOAT_EQ(sprite->alpha(), 0);
  engine.runFrame();  // frame 0: first update
  // With frame 0 that makes six updates, 0.1 s of 0.2 s, hence half the alpha.
  engine.runFrames(5);
  EXPECT_NEAR(sprite->alpha(), 0.5f, 1e-4);
  engine.runFrames(6);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(finishedOn, 11);  // 12 frames of 1/60 s
  EXPECT_FLOAT_EQ(sprite->alpha(), 1);
  EXPECT_FALSE(tween->enabled());
  // The finished tween has disabled itself, so more frames must not raise onFinished again.
  engine.runFrames(10);
  EXPECT_EQ(finished, 1);

  tween->playReverse();  // from the end back to the start
  engine.runFrames(12);
  EXPECT_FLOAT_EQ(sprite->alpha(), 0);
  EXPECT_EQ(finished, 2);
}

TEST(Tweens, ScaleChainThroughFinishedHandlersAndDelay) {
  Engine engine;
  auto* g = engine.createObject("Pop");
  auto* tween = g->addComponent<ScaleTween>();
  tween->setEnabled(false);
  const std::vector<float> steps{0.6f, 1.1f, 0.95f, 1.02f, 1.0f};
  std::size_t at = 0;
  std::vector<std::int64_t> ends;
  auto next = [&] {
    ends.push_back(engine.frameCount());
    // `at` counts finished legs. Five steps make four legs, so the fourth call sees 4 + 1 >= 5 and
    // leaves the tween at its end.
    if (++at + 1 >= steps.size()) return;
    tween->from = Vector3::one() * steps[at];
    tween->to = Vector3::one() * steps[at + 1];
    tween->resetToBeginning();
    tween->playForward();
  };
  tween->onFinished.add(next);
  tween->duration = 0.2f;
  tween->from = Vector3::one() * steps[0];
  tween->to = Vector3::one() * steps[1];
  tween->resetToBeginning();
  tween->playForward();
  engine.runFrames(60);
  // Each leg takes 12 frames; a restart from inside the handler costs no extra frame.
  EXPECT_EQ(ends, (std::vector<std::int64_t>{11, 23, 35, 47}));
  EXPECT_FLOAT_EQ(g->localScale().x, 1.0f);

  auto* move = g->addComponent<PositionTween>();
  move->to = {100, 0, 0};
  move->duration = 1;
  move->delay = 0.5f;
  // These 30 frames use up the 0.5 s delay. The next 30 cover half of the 1 s move, and the
  // tolerance of 2 allows for one frame, about 1.67 units.
  engine.runFrames(30);
  EXPECT_FLOAT_EQ(g->localPosition().x, 0);
  engine.runFrames(30);
  EXPECT_NEAR(g->localPosition().x, 50, 2);
}

TEST(Tweens, LoopAndPingPongWrapInsteadOfFinishing) {
  Engine engine;
  auto* g = engine.createObject("Spin");
  auto* ping = g->addComponent<PositionTween>();
  ping->to = {60, 0, 0};
  ping->duration = 1;
  ping->style = TweenStyle::PingPong;
  int finished = 0;
  ping->onFinished.add([&] { ++finished; });
  engine.runFrames(91);  // 1.5 s: on the way back
  EXPECT_EQ(ping->direction(), -1);
  // 91 frames are about 1.517 s, so x is near 60 * (2 - 1.517) = 29.
  EXPECT_NEAR(g->localPosition().x, 30, 1.5);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(ping->enabled());
}
