/*
 * Checks the timers and motion components by running frames on a manual clock and comparing
 * positions, scales, colours and callbacks at chosen times. The tests built on MotionFixture share
 * its engine and tween manager, so a component's tweens advance only while at() runs frames, and
 * activeCount shows what is left over. Times are absolute within a test: each step starts where
 * the previous at() stopped. At 60 fps half a second is 30 frames, which is how the frame numbers
 * in the traces come about.
 */
#include "motion_fixture.h"

#include "platform/animation/armature.h"
#include "platform/engine/camera.h"
#include "platform/engine/object_template.h"
#include "platform/ui/graphic.h"
#include "platform/ui/tweens.h"

#include <string>
#include <vector>

using namespace platform;
using namespace lifeshell;

namespace {
// One run of a repeating action: the number it was given and the engine time at which it ran.
struct Call {
  int value;
  double time;
};
}  // namespace

using OnEventNodeTest = MotionFixture;

TEST_F(OnEventNodeTest, RepeatActionCountsDownAtItsInterval) {
  struct Case {
    float interval;
    int time;
    float delay;
    std::vector<Call> expected;  // up to 6 s
  };
  // A time of 3 hands out 3, 2, 1 and then ends, and a delay shifts the whole row. An interval of
  // 0 gives a single call with -1, whatever the time says.
  const Case cases[] = {
      {1, 3, 0, {{3, 0}, {2, 1}, {1, 2}}},
      {1, 3, 2, {{3, 2}, {2, 3}, {1, 4}}},
      {0, 5, 0, {{-1, 0}}},
      {2, 0, 0, {{0, 0}, {0, 2}, {0, 4}, {0, 6}}},  // time 0: for ever, always 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interval " << c.interval << " time " << c.time << " delay " << c.delay);
    // Hides the fixture's engine: each case gets its own, so its clock starts at 0 and no timer of
    // an earlier case is running.
    Engine engine;
    auto* go = engine.createObject("Node");
    OnEventNode* node = OnEventNode::AddOnEventNode(go);
    EXPECT_EQ(OnEventNode::AddOnEventNode(go), node);
    EXPECT_EQ(OnEventNode::AddOnEventNode(nullptr), nullptr);
    std::vector<Call> calls;
    // The first frame puts the clock at 0, so the timers below count from there.
    engine.runFrame();
    node->StartRepeatAction("tick", c.interval, c.time, [&](int v) { calls.push_back({v, engine.time()}); }, c.delay);
    while (engine.time() < 6.0 - 1e-9) engine.runFrame();
    ASSERT_EQ(calls.size(), c.expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].value, c.expected[i].value);
      EXPECT_NEAR(calls[i].time, c.expected[i].time, 1e-6);
    }
  }
}

TEST_F(OnEventNodeTest, SameKeyReplacesAndTimersDieWithTheObject) {
  auto* go = engine.createObject("SignUI");
  OnEventNode* node = OnEventNode::AddOnEventNode(go);
  std::vector<std::string> trace;
  at(0);
  node->StartAction("k", [&] { trace.push_back("first"); }, 1);
  // The same key replaces the pending timer, so "first" never runs and "second" comes at 1.5 s,
  // counted from this call.
  node->StartAction("k", [&] { trace.push_back("second"); }, 1.5f);
  node->StartAction("other", [&] { trace.push_back("other"); }, 0.5f);
  node->StartAction("now", [&] { trace.push_back("now"); }, 0);
  node->StartAction("none", nullptr, 1);
  EXPECT_FALSE(node->HasAction("none"));
  at(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"now", "other", "second"}));
  EXPECT_TRUE(node->HasAction("k"));  // finished timers stay registered until stopped
  node->StopAction("k");
  EXPECT_FALSE(node->HasAction("k"));

  // A timer's action may stop its own key or start it again.
  int ticks = 0;
  // Time 0 would repeat for ever. Ticks come at 2, 3 and 4 s, and the third removes its own timer
  // while that timer is calling it; without the stop there would be nine by 10 s.
  node->StartRepeatAction("self", 1, 0, [&](int) {
    if (++ticks == 3) node->StopAction("self");
  }, 0);
  at(10);
  EXPECT_EQ(ticks, 3);

  node->StartAction("late", [&] { trace.push_back("late"); }, 1);
  // "late" is due at 11 s. Activating the object again does not bring it back, so at 12 s the
  // trace still ends with "second".
  go->setActive(false);  // deactivation stops every timer
  go->setActive(true);
  at(12);
  EXPECT_EQ(trace.back(), "second");
  EXPECT_FALSE(node->HasAction("late"));
}

using TweenComponents = MotionFixture;

TEST_F(TweenComponents, MoverCallsEachStepThenAllAndMoveToPosChecksItsIndex) {
  auto* go = engine.createObject("Mover");
  auto* mover = go->addComponent<DOMoveComponent>();
  for (int i = 0; i < 3; ++i) {
    EndData step;
    step.EndV = {10.0f * (i + 1), 0, 0};
    step.Duration = 0.5f;
    mover->EndDatas.push_back(step);
  }
  std::vector<std::string> trace;
  // Recording frame numbers shows that "all" comes in the same frame as the last step's callback
  // and after it.
  mover->RegisterCallback([&](int i) { trace.push_back("once" + std::to_string(i) + "@" + std::to_string(engine.frameCount())); },
                          [&] { trace.push_back("all@" + std::to_string(engine.frameCount())); });
  at(0);
  mover->Play();
  at(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"once0@30", "once1@60", "once2@90", "all@90"}));
  EXPECT_NEAR(go->localPosition().x, 30, 1e-4);

  trace.clear();
  // Indexes 5 and -1 lie outside the three steps, so no tween starts and the callback is not
  // called either.
  mover->MoveToPos(5, -1, [&] { trace.push_back("cb"); });
  mover->MoveToPos(-1, -1, [&] { trace.push_back("cb"); });
  at(3);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(tweens.activeCount(), 0u);

  mover->MoveToPos(0, -1, [&] { trace.push_back("cb"); });
  at(3.25);
  // The move goes back from 30 to 10. OutQuad has covered 0.75 of the way at half time, which
  // gives 30 - 15 = 15. The duration of -1 stands for the step's own 0.5 s.
  EXPECT_NEAR(go->localPosition().x, 10 + 20 * 0.25f, 1e-3);  // the default curve, OutQuad, at 0.5
  at(4);
  // The call's own callback comes before the registered one. "all" is missing because a single
  // move does not finish the chain.
  EXPECT_EQ(trace, (std::vector<std::string>{"cb", "once0@210"}));

  // Kill stops them where they are, without completing.
  mover->Play();
  at(4.25);
  mover->Kill();
  const float x = go->localPosition().x;
  at(6);
  EXPECT_EQ(go->localPosition().x, x);
  // Still the two entries from before: the killed run reported neither a step nor an end.
  EXPECT_EQ(trace.size(), 2u);
}

TEST_F(TweenComponents, TemplateMoverResetsAndPlaysWhenEnabled) {
  auto tpl = ObjectTemplate::parse(R"({"name": "Cloud", "transform": {"position": [5, 0, 0]},
    "components": [{"type": "DOMoveComponent", "fields": {"PlayOnEnabled": true, "EnabledLoop": true,
      "Loops": 2, "LoopType": 1,
      "EndDatas": [{"EndV": [15, 0, 0], "Duration": 1}, {"EndV": [15, 10, 0], "Duration": 0.5}]}}]})");
  ASSERT_TRUE(tpl);
  SceneObject* go = engine.instantiate(*tpl);
  auto* mover = go->getComponent<DOMoveComponent>();
  ASSERT_NE(mover, nullptr);
  // The template sets no StartV, so the mover took it from the object's own position.
  EXPECT_EQ(mover->StartV, Vector3(5, 0, 0));
  ASSERT_EQ(mover->EndDatas.size(), 2u);
  EXPECT_EQ(mover->EndDatas[1].Loops, -1);
  // One pass takes 1 + 0.5 s, so the forward loop ends here and the second one runs back until 3
  // s.
  at(1.5);
  EXPECT_NEAR(go->localPosition().y, 10, 1e-4);
  at(3.0);  // back and forth: back at the start
  EXPECT_NEAR(go->localPosition().x, 5, 1e-4);
  EXPECT_EQ(tweens.activeCount(), 0u);
  // Moved far away so that the jump back on enabling can be seen.
  go->setLocalPosition({99, 0, 0});
  go->setActive(false);
  go->setActive(true);  // jumps back to the start position and plays again
  EXPECT_EQ(go->localPosition(), Vector3(5, 0, 0));
  EXPECT_EQ(tweens.activeCount(), 1u);
}

TEST_F(TweenComponents, ScalerFaderRotator) {
  auto* go = engine.createObject("Dlg");
  // An image and a text on the same object: the fader handles both, each with a tween of its own.
  auto* image = go->addComponent<ui::Image>();
  auto* text = go->addComponent<ui::Text>();
  image->color = {0.2f, 0.4f, 0.6f, 1};
  auto* scaler = go->addComponent<DOScaleComponent>();
  scaler->StartV = {0.5f, 0.5f, 1};
  EndData big;
  big.EndV = {2, 2, 1};
  big.Duration = 0.5f;
  EndData small;
  small.EndV = {1, 1, 1};
  small.Duration = 0.5f;
  scaler->EndDatas = {big, small};
  auto* fader = go->addComponent<DOFadeComponent>();
  fader->StartA = 0;
  fader->EndA = 1;
  fader->Duration = 1;
  fader->EnabledLoop = true;
  fader->Loops = 2;
  fader->LoopType = tween::LoopType::Yoyo;
  at(0);
  scaler->Play();
  EXPECT_EQ(go->localScale(), Vector3(0.5f, 0.5f, 1));
  fader->Play();
  // Play sets the start alpha at once and leaves red, green and blue as they were.
  EXPECT_EQ(image->color, Color(0.2f, 0.4f, 0.6f, 0));
  at(0.5);
  EXPECT_NEAR(go->localScale().x, 2, 1e-4);
  at(1.0);
  EXPECT_NEAR(go->localScale().x, 1, 1e-4);
  EXPECT_NEAR(image->color.a, 1, 1e-4);
  EXPECT_NEAR(text->color.a, 1, 1e-4);
  at(1.5);
  // Only the last fade started (the text's) loops.
  EXPECT_NEAR(image->color.a, 1, 1e-4);
  EXPECT_LT(text->color.a, 0.9f);
  fader->Kill();
  // Kill resets both colours to white with alpha 0, so the image's own tint is lost here, unlike
  // on Play.
  EXPECT_EQ(image->color, Color(1, 1, 1, 0));
  EXPECT_EQ(text->color, Color(1, 1, 1, 0));

  // Step 1 leads to scale 1 in 0.5 s, from 1.5 to 2.0 s on the clock.
  scaler->Play(std::vector<int>{1, 7});  // picked steps, no reset; a bad index is left out
  at(2.0);
  EXPECT_NEAR(go->localScale().x, 1, 1e-4);
  // Goes to step 0, scale 2, in the given 0.25 s instead of the step's 0.5 s. Index 9 in the next
  // call starts nothing that would disturb it.
  scaler->Scale(0, 0.25f);
  scaler->Scale(9, -1);
  at(2.25);
  EXPECT_NEAR(go->localScale().x, 2, 1e-4);

  auto* spinner = engine.createObject("Spinner");
  auto* rotator = spinner->addComponent<DORotateComponent>();
  rotator->StartV = {0, 0, 10};
  rotator->EndV = {0, 0, 350};  // the short way: 20 degrees backwards
  rotator->PlayOnStart = true;
  rotator->LoopType = tween::LoopType::Restart;
  // PlayOnStart takes effect in the next frame, so the rotation's time is counted from one frame
  // ahead.
  const double begins = engine.time() + 1 / 60.0;  // before its first frame
  at(begins + 0.5);
  EXPECT_NEAR(spinner->localEulerAngles().z, 355, 1e-2);  // OutQuad at 0.5: 15 of the 20 degrees
  at(begins + 1.5);
  EXPECT_NEAR(spinner->localEulerAngles().z, 355, 1e-2);  // the next loop starts again from 10
  // The number of tweens killed: the one looping rotation.
  EXPECT_EQ(tweens.kill(spinner), 1);            // endless until killed
}

TEST_F(TweenComponents, PopAnimFirstClickClosesThenOpens) {
  auto* menu = engine.createObject("Menu");
  auto* body = engine.createObject("jzh", menu);
  auto* bg = engine.createObject("jbg", menu);
  auto* pop = menu->addComponent<PopAnim>();
  pop->jzh = body;
  pop->jbg = bg;
  at(0);
  // isKai starts out false, so the first click sets it and runs the closing motion, with the body
  // hidden at once.
  pop->ClickJZ();
  EXPECT_TRUE(pop->isKai);
  EXPECT_FALSE(body->activeSelf());
  at(0.1);
  EXPECT_GT(bg->localScale().y, 0.9f);  // first step: 1.5 down to 0.9
  at(1);
  EXPECT_NEAR(bg->localScale().y, 0, 1e-4);
  EXPECT_NEAR(bg->localPosition().y, -16, 1e-3);
  EXPECT_EQ(bg->localScale().x, 1);
  // The motion sets x to 1 for both scale and position, although the background was created
  // without a position.
  EXPECT_EQ(bg->localPosition().x, 1);

  pop->ClickJZ();
  EXPECT_FALSE(pop->isKai);
  EXPECT_TRUE(body->activeSelf());
  at(2);
  EXPECT_NEAR(bg->localScale().y, 1, 1e-4);
  EXPECT_NEAR(bg->localPosition().y, -185, 1e-3);
}

TEST_F(TweenComponents, PuTongBobsForEverAndFaceBaseSwitches) {
  auto* prop = engine.createObject("Prop");
  prop->setPosition({0, 0, 5});
  prop->addComponent<PuTong>();
  at(2);
  // From z = 5 it rises by 2 in two seconds and is back after four. 60 s are fifteen whole rounds,
  // so it is at 5 again, still moved by a single tween.
  EXPECT_NEAR(prop->position().z, 7, 1e-4);
  at(4);
  EXPECT_NEAR(prop->position().z, 5, 1e-4);
  at(60);
  EXPECT_NEAR(prop->position().z, 5, 1e-4);
  EXPECT_EQ(tweens.playingCount(), 1u);

  auto* face = engine.createObject("Face");
  auto* eye = engine.createObject("Eye", face);
  auto* sprite = eye->addComponent<ui::Sprite>();
  auto* animator = face->addComponent<animation::Animator>();
  auto* fb = face->addComponent<FaceBase>();
  // Init collects the sprites below the face and switches the animator off. Play then swaps the
  // two: sprites off, animator on.
  fb->Init();
  EXPECT_EQ(fb->spL.size(), 1u);
  EXPECT_FALSE(animator->enabled());
  fb->Play();
  EXPECT_TRUE(fb->isPlay);
  EXPECT_FALSE(sprite->enabled());
  EXPECT_TRUE(animator->enabled());
  fb->Stop();
  EXPECT_FALSE(fb->isPlay);
  EXPECT_FALSE(animator->enabled());
}

TEST_F(TweenComponents, ShowWithNodeInHidesNodesBeyondTheRightEdge) {
  auto* camGo = engine.createObject("Camera");
  auto* cam = camGo->addComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 960;  // the 1080 x 1920 screen shows 1080 units across
  auto* house = engine.createObject("House");
  house->setPosition({0, 0, 10});
  auto* roof = engine.createObject("Roof", house);
  // The component sits on the house and hides only the listed nodes, so the house stays active and
  // can show the roof again once it is back in view.
  auto* show = house->addComponent<ShowWithNodeIn>();
  show->nodes = {roof};
  at(0.1);
  EXPECT_TRUE(roof->activeSelf());
  house->setPosition({600, 0, 10});  // 60 units past the right edge
  at(0.2);
  EXPECT_FALSE(roof->activeSelf());
  // The view reaches 540 units to each side of the centre, so 500 is inside again.
  house->setPosition({500, 0, 10});
  at(0.3);
  EXPECT_TRUE(roof->activeSelf());
  // The call returns the value it was given and acts at once. The next frame must not undo it,
  // although the house is in view.
  EXPECT_TRUE(show->SetIsInvisible(true));
  EXPECT_FALSE(roof->activeSelf());
  at(0.4);
  EXPECT_FALSE(roof->activeSelf());
  EXPECT_FALSE(show->SetIsInvisible(false));
  EXPECT_TRUE(roof->activeSelf());
}
