// Frame phases added for cameras and physics: late update, hooks after input and after the late
// update, the scene-loaded event, real time since start-up, layers.
#include "platform/engine/object_template.h"
#include "recorder.h"

#include <gtest/gtest.h>

using namespace platform;
using enginetest::Journal;
using enginetest::Recorder;

TEST(Frame, LateUpdateRunsAfterEveryUpdateAndTheFramesRoutinesThenItsHook) {
  // The journal is declared before the engine and so destroyed after it; the recorders, the hooks
  // and the routine all hold a pointer or reference to it.
  Journal j;
  Engine engine;
  auto* a = engine.createObject("A")->addComponent<Recorder>(&j, "a");
  auto* b = engine.createObject("B")->addComponent<Recorder>(&j, "b");
  a->recordLateUpdate = b->recordLateUpdate = true;
  engine.addFrameHook([&] { j.push_back("afterInput"); }, FrameStage::AfterInput);
  engine.addFrameHook([&] { j.push_back("afterLate"); }, FrameStage::AfterLateUpdate);
  // The journal comes in as a parameter, not a capture: the coroutine outlives this temporary
  // lambda, and its captures would be gone at the first resume.
  engine.startRoutine([](Journal& journal) -> Routine {
    for (;;) {
      co_await NextFrame{};
      journal.push_back("routine");
    }
  }(j));
  j.clear();
  engine.runFrames(2);
  EXPECT_EQ(j, (Journal{"afterInput", "a.start", "b.start", "a.update", "b.update", "routine", "a.lateUpdate",
                        "b.lateUpdate", "afterLate", "afterInput", "a.update", "b.update", "routine",
                        "a.lateUpdate", "b.lateUpdate", "afterLate"}));
}

TEST(Frame, ASceneLoadReplacesTheSceneThenTellsItsHandlersAfterTheFrame) {
  Engine engine;
  SceneObject* keep = engine.createObject("Keep");
  keep->setPersistent(true);
  engine.createObject("Old");
  std::vector<std::string> told;
  engine.addSceneLoadedHandler([&](const std::string& name) {
    // "built" needs New present and Old gone, so a handler told before the swap would record "Main
    // not built". The one-entry list expected below also shows it was told once.
    told.push_back(name + (engine.find("New") && !engine.find("Old") ? " built" : " not built"));
  });
  auto* r = keep->addComponent<Recorder>();
  r->onUpdate = [&](Recorder&) {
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
  // 2.0 s is 120 steps of 1/60 s, so the first of the 121 frames adds nothing to this reading.
  EXPECT_DOUBLE_EQ(engine.realtimeSinceStartup(), 2.0);

  auto t = ObjectTemplate::parse(R"({"name": "W", "layer": 5, "tag": "MainCamera", "children": [{"name": "C"}]})");
  ASSERT_TRUE(t);
  SceneObject* w = engine.instantiate(*t);
  EXPECT_EQ(w->layer(), 5);
  EXPECT_TRUE(w->compareTag("MainCamera"));
  // A child without a layer of its own gets 0; it does not inherit its parent's 5.
  EXPECT_EQ(w->find("C")->layer(), 0);
  EXPECT_FALSE(w->setLayer(32));
  // The copy's 5 also shows that the refused 32 left the layer as it was.
  EXPECT_EQ(engine.instantiate(*w)->layer(), 5);
  std::string error;
  EXPECT_FALSE(ObjectTemplate::parse(R"({"name": "W", "layer": 40})", &error));
  EXPECT_NE(error.find("layer"), std::string::npos);
  EXPECT_EQ(engine.layers().nameToLayer("UI"), 5);
  // 0x21 is bit 0 for Default plus bit 5 for UI; the unknown name adds no bit.
  EXPECT_EQ(engine.layers().getMask({"Default", "UI", "nope"}).value, 0x21u);
  EXPECT_EQ(kDefaultRaycastLayers.contains(kIgnoreRaycastLayer), false);
}
