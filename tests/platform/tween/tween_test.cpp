/*
 * Checks easing curves and single tweens by running an engine on a manual clock and reading the
 * animated objects afterwards. A test builds a World, asks its TweenManager for a tween, chains
 * settings onto it, and calls at(t) to run frames up to that engine time. Nothing sleeps, so exact
 * times map to exact values, and most tests pick the linear curve to keep the expected numbers
 * easy to work out. Control calls such as pause, rewind and complete are made between two at
 * calls. The last test builds its own engine instead, because there the manager has to go first.
 */
#include "world.h"

#include "platform/log/log.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;
using namespace platform::tween;

namespace {

}  // namespace

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (int i = 0; i < kEaseCount; ++i) {
    // Dereferencing holds for i below kEaseCount; the count itself gives an empty result, as
    // checked after the loop.
    const Ease e = *easeFromInt(i);
    SCOPED_TRACE(std::string(easeName(e)));
    // The ends are compared exactly, so a finished tween lands on its end value without rounding.
    // Inputs outside 0 to 1 are held to the nearer end: -3 gives 0 and 7 gives 1.
    EXPECT_EQ(ease(e, 0), 0);
    EXPECT_EQ(ease(e, 1), 1);
    EXPECT_EQ(ease(e, -3), 0);
    EXPECT_EQ(ease(e, 7), 1);
    EXPECT_TRUE(std::isfinite(ease(e, 0.37f)));
  }
  EXPECT_FLOAT_EQ(ease(Ease::Linear, 0.25f), 0.25f);
  EXPECT_FLOAT_EQ(ease(Ease::InQuad, 0.5f), 0.25f);
  // OutQuad mirrors InQuad: 1 - (1 - 0.5)^2 = 0.75.
  EXPECT_FLOAT_EQ(ease(Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(ease(Ease::InOutCubic, 0.5f), 0.5f);
  EXPECT_LT(ease(Ease::InBack, 0.2f), 0);       // backs up first
  EXPECT_GT(ease(Ease::OutElastic, 0.1f), 1);   // overshoots
  EXPECT_FALSE(easeFromInt(kEaseCount));
  EXPECT_EQ(easeName(Ease::InOutBounce), "InOutBounce");
}

TEST(Tween, MovesOnEngineTimeAndCompletesOnce) {
  World w;
  auto* go = w.engine.createObject("Box");
  go->setLocalPosition({10, 0, 0});
  int completed = 0, killed = 0;
  auto t = w.tweens.localMove(*go, {20, 4, 0}, 1.0f);
  // onKill also runs when a tween ends by itself, so one full run raises both counters to 1.
  t->setEase(Ease::Linear).onComplete([&] { ++completed; }).onKill([&] { ++killed; });
  w.at(0.5);
  EXPECT_NEAR(go->localPosition().x, 15, 1e-4);
  EXPECT_NEAR(go->localPosition().y, 2, 1e-4);
  w.at(1.0);
  EXPECT_EQ(go->localPosition(), Vector3(20, 4, 0));
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(killed, 1);
  EXPECT_FALSE(t->isActive());
  // A further second of frames must not run the callbacks again, and the manager must have dropped
  // the tween from its count.
  w.at(2.0);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(w.tweens.activeCount(), 0u);
}

// The same tween at the same engine time gives the same value at 30, 60 and 144 frames per
// second, with loops, delays and easing.
TEST(Tween, LoopKindsGiveTheirValuesAtAnyFrameRate) {
  struct Case {
    LoopType type;
    double at;
    float x;
  };
  // Take the 1 s delay off each time to get the position in the 1 s loops. Yoyo at 14/6 s is 1.333
  // loops in, a third of the way back, so 100 * (1 - 1/3) = 66.7. Incremental at 2.5 s is 1.5
  // loops in, so 150, and it stays at 300 once the third loop has ended. The times are multiples
  // of 1/6 s, which is a whole number of frames at 30, 60 and 144 fps.
  const Case cases[] = {
      {LoopType::Restart, 1.5, 50},  {LoopType::Restart, 2.5, 50},  {LoopType::Restart, 3.5, 50},
      {LoopType::Yoyo, 1.5, 50},     {LoopType::Yoyo, 14 / 6.0, 200 / 3.0}, {LoopType::Yoyo, 17 / 6.0, 50 / 3.0},
      {LoopType::Incremental, 2.5, 150}, {LoopType::Incremental, 4.0, 300}, {LoopType::Incremental, 9.0, 300},
  };
  for (double fps : {30.0, 60.0, 144.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "fps " << fps << " type " << int(c.type) << " at " << c.at);
      World w(fps);
      auto* go = w.engine.createObject("Box");
      int steps = 0;
      auto t = w.tweens.localMove(*go, {100, 0, 0}, 1.0f);
      t->setEase(Ease::Linear).setDelay(1.0f).setLoops(3, c.type).onStepComplete([&] { ++steps; });
      w.at(c.at);
      EXPECT_NEAR(go->localPosition().x, c.x, 1e-3);
      // Counts whole loops since the delay, at most 3: at 2.5 s one loop has ended, at 9 s the
      // count stays at 3. The 1e-9 keeps a difference that lands just under a whole number from
      // losing a loop.
      EXPECT_EQ(steps, std::min(3, static_cast<int>(std::floor(c.at - 1.0 + 1e-9))));
    }
  }
}

TEST(Tween, EndlessYoyoNeverCompletes) {
  World w;
  auto* go = w.engine.createObject("Box");
  int completed = 0;
  w.tweens.localMove(*go, {0, 0, 2}, 2.0f)->setRelative().setEase(Ease::OutElastic).setLoops(-1, LoopType::Yoyo)
      .onComplete([&] { ++completed; });
  // With 2 s loops, 2.0 is the far end of the first loop and 4.0 is back at the start, where even
  // the elastic curve gives its exact end values.
  w.at(2.0);
  EXPECT_NEAR(go->localPosition().z, 2, 1e-4);
  w.at(4.0);
  EXPECT_NEAR(go->localPosition().z, 0, 1e-4);
  w.at(101.0);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(w.tweens.playingCount(), 1u);
}

TEST(Tween, RotationTakesTheShortestWayUnlessAskedOtherwise) {
  World w;
  auto* a = w.engine.createObject("A");
  auto* b = w.engine.createObject("B");
  // From 0 to 270 the short way is -90, so half-way is -45, which reads back as 315. FastBeyond360
  // goes up through the full 270 and is at 135 by then.
  w.tweens.localRotate(*a, {0, 0, 270}, 1.0f)->setEase(Ease::Linear);
  w.tweens.localRotate(*b, {0, 0, 270}, 1.0f, RotateMode::FastBeyond360)->setEase(Ease::Linear);
  w.at(0.5);
  EXPECT_NEAR(a->localEulerAngles().z, 315, 1e-2);  // -45: a quarter turn backwards
  EXPECT_NEAR(b->localEulerAngles().z, 135, 1e-2);
  w.at(1.0);
  EXPECT_NEAR(a->localEulerAngles().z, 270, 1e-2);
  EXPECT_NEAR(b->localEulerAngles().z, 270, 1e-2);
}

TEST(Tween, ColoursAlphasAndPlainFloats) {
  World w;
  auto* go = w.engine.createObject("Dlg");
  auto* image = go->addComponent<ui::Image>();
  auto* text = go->addComponent<ui::Text>();
  auto* sprite = go->addComponent<ui::Sprite>();
  float value = 3;
  w.tweens.fade(*image, 0, 1.0f)->setEase(Ease::Linear);
  w.tweens.color(*text, Color(1, 0, 0, 1), 1.0f)->setEase(Ease::Linear);
  w.tweens.fade(*sprite, 0.5f, 1.0f)->setEase(Ease::Linear);
  // A plain float has no target object: the getter supplies the start value 3 and the setter
  // receives each new one, so half-way to 5 is 4.
  w.tweens.to([&] { return value; }, [&](float v) { value = v; }, 5, 1.0f)->setEase(Ease::Linear);
  w.at(0.5);
  EXPECT_NEAR(image->color.a, 0.5f, 1e-4);
  // Fading changes alpha only, so red keeps its value.
  EXPECT_EQ(image->color.r, 1);
  EXPECT_NEAR(text->color.g, 0.5f, 1e-4);
  EXPECT_NEAR(sprite->alpha(), 0.75f, 1e-4);
  EXPECT_NEAR(value, 4, 1e-4);
  w.at(1.0);
  EXPECT_EQ(text->color, Color(1, 0, 0, 1));
  EXPECT_EQ(value, 5);
}

TEST(Tween, ControlPauseRestartRewindComplete) {
  World w;
  auto* go = w.engine.createObject("Box");
  int completed = 0;
  auto t = w.tweens.localMove(*go, {10, 0, 0}, 1.0f);
  t->setEase(Ease::Linear).onComplete([&] { ++completed; });
  w.at(0.5);
  // A paused tween keeps its own time. It stops at 0.5 s while the engine runs on to 2.0, then
  // needs only 0.25 s more to reach 7.5.
  t->pause();
  w.at(2.0);
  EXPECT_NEAR(go->localPosition().x, 5, 1e-4);
  t->play();
  w.at(2.25);
  EXPECT_NEAR(go->localPosition().x, 7.5, 1e-4);
  // Rewinding puts the start value back at once, with no frame in between, and leaves the tween
  // stopped until restart.
  t->rewind();
  EXPECT_EQ(go->localPosition().x, 0);
  EXPECT_FALSE(t->isPlaying());
  t->restart();
  w.at(2.5);
  EXPECT_NEAR(go->localPosition().x, 2.5, 1e-4);
  // Completing also acts at once: the end value is set and onComplete runs before the call
  // returns.
  t->complete();
  EXPECT_EQ(go->localPosition().x, 10);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t->isActive());
  t->restart();  // a finished tween stays finished
  w.at(3.0);
  EXPECT_EQ(go->localPosition().x, 10);
}

TEST(Tween, KillByTargetWithAndWithoutCompleting) {
  World w;
  auto* a = w.engine.createObject("A");
  auto* b = w.engine.createObject("B");
  auto* image = b->addComponent<ui::Image>();
  int completed = 0;
  w.tweens.localMove(*a, {10, 0, 0}, 1.0f)->onComplete([&] { ++completed; });
  w.tweens.scale(*a, {2, 2, 2}, 1.0f)->onComplete([&] { ++completed; });
  w.tweens.fade(*image, 0, 1.0f)->onComplete([&] { ++completed; });
  w.at(0.5);
  // No curve was set here, so the half-way value is remembered instead of worked out.
  const Vector3 halfway = a->localPosition();
  // Killing without the second argument leaves the object where it is, skips onComplete and
  // returns how many tweens it ended.
  EXPECT_EQ(w.tweens.kill(a), 2);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(w.tweens.kill(b, true), 1);  // a tween of a component counts under its object
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(image->color.a, 0);
  w.at(2.0);
  EXPECT_EQ(a->localPosition(), halfway);
  EXPECT_EQ(w.tweens.kill(a), 0);
}

TEST(Tween, BadInputHasADefinedResult) {
  log::Capture log;
  World w;
  auto* go = w.engine.createObject("Box");
  int completed = 0;
  // Zero and negative durations end in the first frame, at the end value.
  w.tweens.localMove(*go, {1, 2, 3}, 0)->onComplete([&] { ++completed; });
  w.tweens.scale(*go, {2, 2, 2}, -5)->onComplete([&] { ++completed; });
  // A NaN duration counts as no duration, and even endless loops then end in the first frame. Its
  // end value equals that of the first move, so the order of the two does not matter.
  w.tweens.localMove(*go, {1, 2, 3}, std::numeric_limits<float>::quiet_NaN())->setLoops(-1)
      .onComplete([&] { ++completed; });
  // A NaN end is refused with a log line and never touches the object.
  auto refused = w.tweens.localMove(*go, {std::nanf(""), 0, 0}, 1);
  // A refused tween is still an object, so chained calls on it work, but its onComplete never adds
  // to the count of 3 below.
  refused->onComplete([&] { ++completed; }).setLoops(3);
  refused->play();
  EXPECT_FALSE(refused->isActive());
  EXPECT_TRUE(log.contains(log::Level::Warning, "tween refused: the end value is not a number"));
  EXPECT_FALSE(w.tweens.to([] { return 0.f; }, [](float) {}, INFINITY, 1)->isActive());
  // Time 0 still runs a frame, because at runs one whenever the engine has not had its first.
  w.at(0);
  EXPECT_EQ(completed, 3);
  EXPECT_EQ(go->localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(go->localScale(), Vector3(2, 2, 2));
  // Loops of 0 play once.
  auto once = w.tweens.localMove(*go, {0, 0, 0}, 1);
  once->setLoops(0);
  EXPECT_EQ(once->loops(), 1);
}

TEST(Tween, CallbacksMayKillTheirTweenOrStartAnotherOnTheSameTarget) {
  World w;
  auto* go = w.engine.createObject("Box");
  int steps = 0;
  // The callback needs the handle to kill its own tween, so it is declared first and captured by
  // reference.
  std::shared_ptr<Tweener> self = w.tweens.localMove(*go, {10, 0, 0}, 1.0f);
  self->setLoops(-1).setEase(Ease::Linear).onStepComplete([&] {
    ++steps;
    self->kill();
    // The next tween on the same object moves from the next frame on.
    w.tweens.localMove(*go, {0, 0, 0}, 1.0f)->setEase(Ease::Linear);
  });
  w.at(1.0);
  EXPECT_EQ(steps, 1);
  // The kill comes at the end of the first loop, so the box stays at 10 and does not jump back for
  // a second one. The new tween starts from that 10 and is at 5 half a second later.
  EXPECT_EQ(go->localPosition().x, 10);
  w.at(1.5);
  EXPECT_NEAR(go->localPosition().x, 5, 1e-3);
  w.at(3.0);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(go->localPosition().x, 0);
  self.reset();
}

TEST(Tween, DestroyedTargetEndsQuietly) {
  log::Capture log;
  World w;
  auto* go = w.engine.createObject("Box");
  auto* image = go->addComponent<ui::Image>();
  int calls = 0;
  auto move = w.tweens.localMove(*go, {10, 0, 0}, 1.0f);
  move->onComplete([&] { ++calls; }).onKill([&] { ++calls; }).onUpdate([&] { ++calls; });
  auto fade = w.tweens.fade(*image, 0, 1.0f);
  w.at(0.5);
  // onUpdate has been counting up to here; from now on a call can only come from the destroyed
  // target's tween.
  calls = 0;
  w.engine.destroyImmediate(go);
  w.at(2.0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(move->isActive());
  EXPECT_FALSE(fade->isActive());
  EXPECT_EQ(w.tweens.activeCount(), 0u);
  // Controls on a tween whose target is gone do nothing, so a handle kept too long does no harm.
  move->complete();
  move->restart();
  EXPECT_EQ(calls, 0);
  for (const auto& line : log.lines()) EXPECT_NE(line.level, log::Level::Error) << line.text;
}

TEST(Tween, WorldPositionUnderAMovedParent) {
  World w;
  auto* parent = w.engine.createObject("Parent");
  parent->setLocalPosition({100, 0, 0});
  auto* child = w.engine.createObject("Child", parent);
  w.tweens.move(*child, {0, 50, 0}, 1.0f)->setEase(Ease::Linear);
  w.at(1.0);
  EXPECT_NEAR(child->position().y, 50, 1e-4);
  EXPECT_NEAR(child->position().x, 0, 1e-4);
  // move works in world space: to stand at world x 0 under a parent at 100, the child needs local
  // x -100.
  EXPECT_NEAR(child->localPosition().x, -100, 1e-4);
}

TEST(Tween, ManagerGoneLeavesTweensInert) {
  // Both handles live outside the inner block so that they outlast the manager.
  std::shared_ptr<Tweener> t;
  std::shared_ptr<Sequence> seq;  // started, its items in the manager's memory
  Engine engine;
  auto* go = engine.createObject("Box");
  {
    TweenManager tweens(engine);
    t = tweens.localMove(*go, {1, 0, 0}, 1);
    seq = tweens.sequence();
    seq->append(tweens.scale(*go, {2, 2, 2}, 1));
    engine.runFrames(10);
  }
  // The scale must be part-way up here, or the later check that it stays the same would prove
  // nothing.
  const float scaled = go->localScale().x;
  EXPECT_GT(scaled, 1);
  engine.runFrames(100);
  EXPECT_FALSE(t->isActive());
  EXPECT_FALSE(seq->isActive());
  EXPECT_EQ(go->localScale().x, scaled);
  t.reset();
  seq.reset();  // their memory goes back after the manager's
}
