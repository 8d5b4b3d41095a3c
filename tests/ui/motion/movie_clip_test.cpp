/*
 * Checks sprite clips and the bird flight against the fixture's manual 60 fps clock. Clip puts a
 * sprite, an animator and a MovieClip on one object; the MovieClip picks the atlas frames by
 * prefix and drives the animator, and the tests read the result from the sprite's name. Since
 * at(t) takes absolute engine time and cannot go back, the checks in a test depend on those before
 * them. The last test needs no engine and reads a constant table.
 */
#include "motion_fixture.h"

#include "platform/ui/sprite_animation.h"
#include "platform/ui/widgets.h"

#include <string>
#include <vector>

using namespace platform;
using namespace lifeshell;

namespace {

// A sprite with an atlas of frames "walk_0".."walk_3" (and others) and an animator beside it.
struct Clip {
  explicit Clip(Engine& engine) {
    auto* atlasGo = engine.createObject("Atlas");
    atlas = atlasGo->addComponent<ui::Atlas>();
    // The names are out of order and include one without the prefix, so the clip has to filter and
    // sort them to play walk_0 to walk_3.
    atlas->setSpriteNames({"walk_2", "walk_0", "idle", "walk_3", "walk_1"});
    go = engine.createObject("Kid");
    sprite = go->addComponent<ui::Sprite>();
    sprite->atlas = atlas;
    anim = go->addComponent<ui::SpriteAnimation>();
    // Keeps the animator from advancing by itself before a test calls play.
    anim->pause();
    clip = go->addComponent<MovieClip>();
    clip->namePrefix = "walk_";
  }
  ui::Atlas* atlas;
  SceneObject* go;
  ui::Sprite* sprite;
  ui::SpriteAnimation* anim;
  MovieClip* clip;
};

}  // namespace

using MovieClipTest = MotionFixture;

TEST_F(MovieClipTest, PlaysFramesByPrefixAtItsRate) {
  Clip c(engine);
  at(0);
  c.clip->play(true);
  EXPECT_EQ(c.anim->frameCount(), 4);
  EXPECT_EQ(c.sprite->spriteName, "walk_0");
  EXPECT_EQ(c.anim->framesPerSecond, 15);
  at(3 / 15.0);
  EXPECT_EQ(c.sprite->spriteName, "walk_3");
  // Five steps through four frames wrap round to index 1.
  at(5 / 15.0);  // looping
  EXPECT_EQ(c.sprite->spriteName, "walk_1");
  c.clip->stop();
  at(1);
  EXPECT_EQ(c.sprite->spriteName, "walk_1");

  int finished = 0;
  // Four frames at 10 fps take 0.4 s, so this run, started at 1 s, is over at 1.4 s.
  c.clip->play2(false, 10, false, [&] { ++finished; });
  at(1.45);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(c.sprite->spriteName, "walk_3");
  EXPECT_FALSE(c.anim->isPlaying());
}

TEST_F(MovieClipTest, ClipWithSleepRepeatsWithAOneSecondPause) {
  Clip c(engine);
  at(0);
  c.clip->play(false, 4, 7.5f);  // the pause is one second whatever `sleep` says
  // The animator plays each run once; the clip itself starts the next one after the pause.
  EXPECT_FALSE(c.anim->loop);
  // One run: 4 frames at 4 fps end at 1 s; the next run starts at 2 s, the one after at 4 s.
  std::vector<std::string> seen;
  for (double t : {0.5, 1.5, 2.0, 2.5, 3.5, 4.25}) {
    at(t);
    seen.push_back(c.sprite->spriteName + (c.anim->isPlaying() ? "+" : "-"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"walk_2+", "walk_3-", "walk_0+", "walk_2+", "walk_3-", "walk_1+"}));

  // Without an animator nothing happens.
  auto* bare = engine.createObject("Bare")->addComponent<MovieClip>();
  bare->play(true);
  bare->stop();
}

TEST_F(MovieClipTest, BirdFlightRunsTheActionAfterLanding) {
  auto* managerGo = engine.createObject("AnimationManager");
  auto* manager = managerGo->addComponent<AnimationManager>();
  EXPECT_EQ(AnimationManager::instance, manager);
  auto* bird = engine.createObject("Bird");
  bird->setActive(false);
  auto* a = engine.createObject("A");
  auto* b = engine.createObject("B");
  a->setPosition({0, 0, 0});
  b->setPosition({30, 15, 0});
  std::vector<double> ran;
  at(0);
  manager->PlayBirdFly(bird, a, a, [&] { ran.push_back(engine.time()); });
  at(1.9);
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(bird->activeSelf());  // the same start and end: the bird stays hidden
  at(2.1);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_NEAR(ran[0], 2, 1e-6);

  ran.clear();
  at(3);
  manager->PlayBirdFly(bird, a, b, [&] { ran.push_back(engine.time()); });
  EXPECT_TRUE(bird->activeSelf());
  at(3.75);
  // Halfway in x after 0.75 s, which fits a flight of 1.5 s at constant speed. It lands at 4.5 s
  // and the action follows one second later, at 5.5 s.
  EXPECT_NEAR(bird->position().x, 15, 1e-3);
  at(4.6);
  EXPECT_FALSE(bird->activeSelf());
  EXPECT_NEAR(bird->position().x, 30, 1e-4);
  EXPECT_TRUE(ran.empty());
  at(5.6);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_NEAR(ran[0], 5.5, 0.02);
  managerGo->destroy();
  at(6);
  EXPECT_EQ(AnimationManager::instance, nullptr);
}

TEST(AnimationTypeTable, KeysAndValues) {
  EXPECT_EQ(AnimationType::famished.key, "famished");
  EXPECT_EQ(AnimationType::famished.value, "hungry");
  EXPECT_EQ(AnimationType::lookadvertisement.key, "starestone");
  EXPECT_EQ(AnimationType::newspapertea.value, "sofareadbook");
  EXPECT_EQ(std::string(AnimationType::kAll[17].field), "cold");
}
