/*
 * Checks animation playback against exact frame numbers. JSON text is parsed into SkeletonData,
 * build picks one armature from it by name, play starts one of that armature's animations, and
 * each engine frame then advances it and tells the listeners. Build has to come before play, which
 * finds animations by their names in the built data. Two short tests cover the Animator's named
 * booleans and the parser's errors.
 */
#include "platform/animation/armature.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::animation;

namespace {

// The events of "wave" stand out of time order on purpose of the expectations below: they must
// fire by time, "begin" before "hand".
const char* kData = R"({"name":"role","armatures":[{"name":"boy","animations":[
  {"name":"wave","duration":0.5,"playTimes":2,"events":[{"time":0.26,"name":"hand"},{"time":0,"name":"begin"}]},
  {"name":"idle","duration":1,"playTimes":0}]}]})";

}  // namespace

TEST(Armature, PlaysWithTheDataPlayCountAndTellsListenersInOrder) {
  Engine engine;
  auto data = SkeletonData::parse(kData);
  ASSERT_TRUE(data);
  auto* arm = engine.createObject("Role")->addComponent<Armature>();
  ASSERT_TRUE(arm->build(std::make_shared<SkeletonData>(*data), "boy"));
  EXPECT_FALSE(arm->build(std::make_shared<SkeletonData>(*data), "girl"));
  std::vector<std::string> seen;
  for (const char* type : {"start", "loopComplete", "complete", "frameEvent"})
    arm->addEventListener(type, [&](const ArmatureEvent& e) {
      seen.push_back(e.type + (e.name.empty() ? "" : ":" + e.name) + "@" + std::to_string(engine.frameCount()));
    });
  ASSERT_TRUE(arm->play("wave"));
  EXPECT_FALSE(arm->play("run"));
  engine.runFrames(70);
  // Frames count from 0 and each adds 1/60 s: 0.26 s lies between 15 steps (0.25) and 16 (0.267),
  // so "hand" fires in frame 15. The last loop ends with "complete" instead of "loopComplete".
  EXPECT_EQ(seen, (std::vector<std::string>{"start@0", "frameEvent:begin@0", "frameEvent:hand@15",
                                            "loopComplete@29", "frameEvent:begin@30", "frameEvent:hand@45",
                                            "complete@59"}));
  EXPECT_TRUE(arm->isCompleted());
  EXPECT_EQ(arm->lastAnimationName(), "wave");

  seen.clear();
  arm->play("idle");  // loops forever
  engine.runFrames(200);
  EXPECT_TRUE(arm->isPlaying());
  // 200 frames are 3.33 s, so the 1 s loop ends three times.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](auto& s) { return s.rfind("loopComplete", 0) == 0; }), 3);
}

TEST(Armature, ListenerMayStartAnotherAnimation) {
  Engine engine;
  auto data = std::make_shared<SkeletonData>(*SkeletonData::parse(kData));
  auto* arm = engine.createObject("Role")->addComponent<Armature>();
  arm->build(data, "boy");
  arm->addEventListener("complete", [&](const ArmatureEvent&) { arm->play("idle"); });
  // The count 1 overrides the data's 2: "wave" completes after 30 of the 40 frames, where two
  // plays would need 60.
  arm->play("wave", 1);
  engine.runFrames(40);
  EXPECT_EQ(arm->lastAnimationName(), "idle");
  EXPECT_TRUE(arm->isPlaying());
}

TEST(Animator, NamedBooleans) {
  Engine engine;
  auto* animator = engine.createObject("A")->addComponent<Animator>();
  EXPECT_FALSE(animator->getBool("isWalk"));
  animator->setBool("isWalk", true);
  animator->setBool("isSit", false);
  EXPECT_TRUE(animator->getBool("isWalk"));
  // The names come back sorted, not in the order they were set.
  EXPECT_EQ(animator->parameterNames(), (std::vector<std::string>{"isSit", "isWalk"}));
}

TEST(SkeletonData, MalformedTextIsAnError) {
  std::string error;
  EXPECT_FALSE(SkeletonData::parse("{", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(SkeletonData::parse("[]", &error));
}
