// Frame phases added for cameras and physics: late update, hooks after input and after the late
// update, the scene-loaded event, real time since start-up, layers.
#include "platform/engine/curve.h"
#include "platform/engine/object_template.h"
#include "platform/engine/renderers.h"
#include "recorder.h"

#include <gtest/gtest.h>

using namespace platform;
using enginetest::Journal;
using enginetest::Recorder;

TEST(Frame, LateUpdateRunsAfterEveryUpdateAndTheFramesRoutinesThenItsHook) {
  Journal j;
  Engine engine;
  auto* a = engine.createObject("A")->addComponent<Recorder>(&j, "a");
  auto* b = engine.createObject("B")->addComponent<Recorder>(&j, "b");
  // Recorders write lateUpdate only when asked to, which keeps the other journals short.
  a->recordLateUpdate = b->recordLateUpdate = true;
  engine.addFrameHook([&] { j.push_back("afterInput"); }, FrameStage::AfterInput);
  engine.addFrameHook([&] { j.push_back("afterLate"); }, FrameStage::AfterLateUpdate);
  // The journal is a parameter, not a capture: the lambda is a temporary that is gone when the
  // coroutine resumes, while parameters are kept in the coroutine's own frame.
  engine.startRoutine([](Journal& journal) -> Routine {
    for (;;) {
      co_await NextFrame{};
      journal.push_back("routine");
    }
  }(j));
  // Drops the awake and enable entries written while the components were added.
  j.clear();
  engine.runFrames(2);
  EXPECT_EQ(j, (Journal{"afterInput", "a.start", "b.start", "a.update", "b.update", "routine", "a.lateUpdate",
                        "b.lateUpdate", "afterLate", "afterInput", "a.update", "b.update", "routine",
                        "a.lateUpdate", "b.lateUpdate", "afterLate"}));
}

namespace {
// Overrides only one of update and lateUpdate (the engine stops calling the other).
struct OnlyLate : Component {
  // Must be set before the first frame, since lateUpdate uses it without a check.
  Journal* journal = nullptr;
  void lateUpdate() override { journal->push_back("late.lateUpdate"); }
};
// Overrides nothing, so it must neither be called nor disturb the order of the others.
struct Plain : Component {};
}  // namespace

TEST(Frame, ComponentsGetTheCallsTheyOverrideInCreationOrderWhilePlainOnesAreLeftOut) {
  Journal j;
  Engine engine;
  engine.createObject("P1")->addComponent<Plain>();
  auto* a = engine.createObject("A")->addComponent<Recorder>(&j, "a");
  engine.createObject("L")->addComponent<OnlyLate>()->journal = &j;
  auto* b = engine.createObject("B")->addComponent<Recorder>(&j, "b");
  b->recordLateUpdate = true;
  // Lets the engine find out which calls each component overrides before the list starts to
  // change.
  engine.runFrames(2);
  j.clear();
  // Disabled and enabled again, a component is called again; one added later joins the order.
  a->setEnabled(false);
  engine.runFrame();
  a->setEnabled(true);
  engine.createObject("P2")->addComponent<Plain>();
  auto* c = engine.createObject("C")->addComponent<Recorder>(&j, "c");
  c->recordLateUpdate = true;
  engine.runFrame();
  b->destroy();
  engine.runFrames(2);
  // Enabled again, a gets its old place before b and no second start. OnlyLate comes before b in
  // late update because it was created earlier. The destroyed b still has one whole frame of calls
  // and goes at its end.
  EXPECT_EQ(j, (Journal{"a.disable", "b.update", "late.lateUpdate", "b.lateUpdate",  // a is off
                        "a.enable", "c.awake", "c.enable",                         // c comes
                        "c.start", "a.update", "b.update", "c.update", "late.lateUpdate", "b.lateUpdate", "c.lateUpdate",
                        "a.update", "b.update", "c.update", "late.lateUpdate", "b.lateUpdate", "c.lateUpdate",
                        "b.disable", "b.destroy",  // b goes at the end of that frame
                        "a.update", "c.update", "late.lateUpdate", "c.lateUpdate"}));
}

TEST(Frame, ASceneLoadReplacesTheSceneThenTellsItsHandlersAfterTheFrame) {
  Engine engine;
  SceneObject* keep = engine.createObject("Keep");
  keep->setPersistent(true);
  engine.createObject("Old");
  std::vector<std::string> told;
  engine.addSceneLoadedHandler([&](const std::string& name) {
    // Notes what the handler could see when it was called: "built" needs the new object present
    // and the old one gone.
    told.push_back(name + (engine.find("New") && !engine.find("Old") ? " built" : " not built"));
  });
  auto* r = keep->addComponent<Recorder>();
  r->onUpdate = [&](Recorder&) {
    // The frame check makes the load happen once, although this persistent recorder goes on
    // updating. The builder runs later, so it may capture only what outlives this call, such as
    // the engine.
    if (engine.frameCount() == 1) engine.loadScene("Main", [&] { engine.createObject("New"); });
  };
  engine.runFrame();
  engine.runFrame();
  EXPECT_EQ(told, (std::vector<std::string>{"Main built"}));
  EXPECT_EQ(engine.sceneName(), "Main");
  EXPECT_NE(engine.find("Keep"), nullptr);
}

TEST(Frame, RealTimeFollowsTheManualClockAndLayersComeFromTemplates) {
  Engine engine;
  engine.runFrames(121);
  // The first frame is at time 0, so 121 frames make 120 steps of 1/60 s.
  EXPECT_DOUBLE_EQ(engine.realtimeSinceStartup(), 2.0);

  auto t = ObjectTemplate::parse(R"({"name": "W", "layer": 5, "tag": "MainCamera", "children": [{"name": "C"}]})");
  ASSERT_TRUE(t);
  SceneObject* w = engine.instantiate(*t);
  EXPECT_EQ(w->layer(), 5);
  EXPECT_TRUE(w->compareTag("MainCamera"));
  // The child names no layer and gets 0; it does not inherit its parent's 5.
  EXPECT_EQ(w->find("C")->layer(), 0);
  // 32 is out of range, and the refusal leaves the old layer in place, as the copy below shows.
  EXPECT_FALSE(w->setLayer(32));
  EXPECT_EQ(engine.instantiate(*w)->layer(), 5);
  std::string error;
  EXPECT_FALSE(ObjectTemplate::parse(R"({"name": "W", "layer": 40})", &error));
  EXPECT_NE(error.find("layer"), std::string::npos);
  EXPECT_EQ(engine.layers().nameToLayer("UI"), 5);
  // One bit per layer: Default is bit 0 and UI bit 5, so 1 + 32 = 0x21. The unknown name adds
  // nothing.
  EXPECT_EQ(engine.layers().getMask({"Default", "UI", "nope"}).value, 0x21u);
  EXPECT_EQ(kDefaultRaycastLayers.contains(kIgnoreRaycastLayer), false);
}

TEST(Frame, AParticleSystemPlaysForItsDurationOnEngineTimeAndCurvesInterpolate) {
  Engine engine;
  auto* once = engine.createObject("Once")->addComponent<ParticleSystem>();
  once->duration = 1;
  once->loop = false;
  auto* looping = engine.createObject("Loop")->addComponent<ParticleSystem>();
  looping->duration = 1;
  engine.runFrames(30);
  EXPECT_TRUE(once->isPlaying());
  engine.runFrames(40);  // past one second of engine time
  EXPECT_TRUE(once->isStopped());
  // The clock stops exactly at the duration, although 69/60 = 1.15 s have gone by.
  EXPECT_FLOAT_EQ(once->time(), 1);
  EXPECT_TRUE(looping->isPlaying());
  // A looping system wraps its time round at the duration instead of stopping.
  EXPECT_LT(looping->time(), 1);
  looping->pause();
  const float at = looping->time();
  engine.runFrames(10);
  EXPECT_FLOAT_EQ(looping->time(), at);

  AnimationCurve curve({{0, 0, 0, 0}, {1, 1, 0, 0}});
  EXPECT_FLOAT_EQ(curve.evaluate(0.5f), 0.5f);  // ease in and out: symmetric about the middle
  // Flat at both ends, the curve starts slower than a straight line would.
  EXPECT_LT(curve.evaluate(0.25f), 0.25f);
  EXPECT_FLOAT_EQ(curve.evaluate(-3), 0);     // clamped before the first key
  curve.postWrapMode = WrapMode::Loop;
  // Past the last key, Loop takes the time back into the range: 1.5 becomes 0.5.
  EXPECT_FLOAT_EQ(curve.evaluate(1.5f), curve.evaluate(0.5f));
  // Returns the index of the new key, here between the keys at 0 and 1.
  EXPECT_EQ(curve.addKey({0.5f, 2, 0, 0}), 1);
  EXPECT_EQ(curve.addKey({0.5f, 3, 0, 0}), -1);  // a second key at the same time is refused
  EXPECT_FLOAT_EQ(AnimationCurve().evaluate(1), 0);
}
