/*
 * Runs skeleton animations frame by frame and checks which events listeners hear, in what order
 * and on which frame. An Armature is first built from parsed data, then play() starts a named
 * animation and the engine's frames advance it; at 60 frames per second, durations turn into exact
 * frame numbers. The last test does the same from Lua, next to an Animator and an audio source on
 * one object.
 */
#include "platform/animation/armature.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::animation;

namespace {

// The events of "wave" are deliberately listed out of time order: playback must still report
// "begin" at 0 before "hand" at 0.26. A playTimes of 0 means endless repetition.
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
  // A failed build leaves the earlier one in place, as the play() below still finds "wave".
  EXPECT_FALSE(arm->build(std::make_shared<SkeletonData>(*data), "girl"));
  std::vector<std::string> seen;
  for (const char* type : {"start", "loopComplete", "complete", "frameEvent"})
    arm->addEventListener(type, [&](const ArmatureEvent& e) {
      seen.push_back(e.type + (e.name.empty() ? "" : ":" + e.name) + "@" + std::to_string(engine.frameCount()));
    });
  ASSERT_TRUE(arm->play("wave"));
  EXPECT_FALSE(arm->play("run"));
  engine.runFrames(70);
  // play() itself reports the start and the event at time 0. During the nth frame frameCount() is
  // n - 1: 0.26 s is reached on the 16th frame, hence 15, and 0.5 s on the 30th, hence 29. The
  // second pass begins one frame later, and its end gives "complete" instead of "loopComplete".
  EXPECT_EQ(seen, (std::vector<std::string>{"start@0", "frameEvent:begin@0", "frameEvent:hand@15",
                                            "loopComplete@29", "frameEvent:begin@30", "frameEvent:hand@45",
                                            "complete@59"}));
  EXPECT_TRUE(arm->isCompleted());
  EXPECT_EQ(arm->lastAnimationName(), "wave");

  seen.clear();
  arm->play("idle");  // loops forever
  engine.runFrames(200);
  EXPECT_TRUE(arm->isPlaying());
  // 200 frames are 3.33 s, so a 1 s animation completes three loops. The entries end in a frame
  // number, so only their beginning is compared.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](auto& s) { return s.rfind("loopComplete", 0) == 0; }), 3);
}

TEST(Armature, ListenerMayStartAnotherAnimation) {
  Engine engine;
  auto data = std::make_shared<SkeletonData>(*SkeletonData::parse(kData));
  auto* arm = engine.createObject("Role")->addComponent<Armature>();
  arm->build(data, "boy");
  // Calls play() while the "complete" event is still being delivered; the new animation must not
  // be undone when the listener returns.
  arm->addEventListener("complete", [&](const ArmatureEvent&) { arm->play("idle"); });
  // The explicit count 1 overrides the 2 in the data, so "wave" ends after 30 frames and "idle"
  // has the remaining 10.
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
  // Names come back sorted, not in the order they were set, and one set to false is listed too.
  EXPECT_EQ(animator->parameterNames(), (std::vector<std::string>{"isSit", "isWalk"}));
}

TEST(SkeletonData, MalformedTextIsAnError) {
  std::string error;
  EXPECT_FALSE(SkeletonData::parse("{", &error));
  EXPECT_FALSE(error.empty());
  // Valid JSON, but the top level has to be an object.
  EXPECT_FALSE(SkeletonData::parse("[]", &error));
}

#include "platform/animation/armature_lua.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_lua.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"
#include "platform/engine/engine_lua.h"

TEST(MediaFromScripts, ScriptsPlayArmaturesAndHearTheirEvents) {
  Engine engine;
  platform::lua::Runtime runtime;
  platform::bindEngine(runtime.state(), engine);
  bindAnimation(runtime.state());
  platform::audio::bindAudio(runtime.state());
  platform::log::Capture capture;
  registerAnimation(engine.registry());
  platform::audio::registerAudio(engine.registry());
  auto* role = engine.createObject("Role");
  role->addComponent<Armature>()->build(std::make_shared<SkeletonData>(*SkeletonData::parse(kData)), "boy");
  role->addComponent<Animator>();
  auto* music = role->addComponent<platform::audio::AudioSource>();
  // A clip of 2 s is still playing after the 31 frames below, about 0.52 s.
  music->clip = std::make_shared<platform::audio::AudioClip>(platform::audio::AudioClip::ofLength("bgm", 2));
  ASSERT_TRUE(runtime.run(R"(
    local role = SceneObject.Find("Role")
    local arm = role:GetComponent("Armature")
    arm:AddEventListener("complete", function(type, anim) Debug.Log(type .. " " .. anim) end)
    assert(arm:Play("wave", 1))
    assert(not arm:Play("fly"))
    role:GetComponent("Animator"):SetBool("isWalk", true)
    role:GetComponent("AudioSource"):Play()
  )", "role"));
  // One frame more than the 30 that a single "wave" takes. The rejected "fly" in the script must
  // not have stopped it.
  engine.runFrames(31);
  EXPECT_TRUE(capture.contains("complete wave"));
  EXPECT_TRUE(role->getComponent<Animator>()->getBool("isWalk"));
  EXPECT_TRUE(music->isPlaying());
}
