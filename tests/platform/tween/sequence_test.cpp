#include "world.h"

#include "platform/log/log.h"
#include "platform/ui/graphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::tween;

namespace {

// A sequence with every kind of item: move, joined scale, interval, inserted fade, callbacks,
// an eased rotation with its own loops; the whole sequence loops back and forth.
struct Scene {
  explicit Scene(World& w) {
    box = w.engine.createObject("Box");
    image = box->addComponent<ui::Image>();
    seq = w.tweens.sequence();
    seq->append(w.tweens.localMove(*box, {100, 0, 0}, 0.5f)->setEase(Ease::InOutSine).shared_from_this())
        .join(w.tweens.scale(*box, {2, 2, 1}, 0.3f)->setEase(Ease::OutBack).shared_from_this())
        .appendInterval(0.25f)
        .appendCallback([this] { trace.push_back("mid"); })
        .append(w.tweens.localRotate(*box, {0, 0, 90}, 0.4f)->setEase(Ease::OutBounce)
                    .setLoops(2, LoopType::Yoyo).shared_from_this())
        .insert(0.2f, w.tweens.fade(*image, 0.2f, 0.6f)->setEase(Ease::InCubic).shared_from_this());
    seq->setLoops(3, LoopType::Yoyo).onStepComplete([this] { trace.push_back("loop"); })
        .onComplete([this] { trace.push_back("done"); });
  }
  std::vector<float> sample() const {
    const Vector3 p = box->localPosition(), s = box->localScale(), e = box->localEulerAngles();
    return {p.x, s.x, s.y, e.z, image->color.a};
  }
  SceneObject* box;
  ui::Image* image;
  std::shared_ptr<Sequence> seq;
  std::vector<std::string> trace;
};

}  // namespace

TEST(Sequence, SameValuesAtTheSameEngineTimesAt30And60And144Fps) {
  std::vector<std::vector<float>> reference;
  for (double fps : {30.0, 60.0, 144.0}) {
    SCOPED_TRACE(fps);
    World w(fps);
    Scene scene(w);
    EXPECT_FLOAT_EQ(scene.seq->duration(), 1.55f);
    std::vector<std::vector<float>> samples;
    // Every 1/6 s is a whole frame at all three rates.
    for (int k = 0; k <= 30; ++k) {
      w.at(k / 6.0);
      samples.push_back(scene.sample());
    }
    if (reference.empty()) {
      reference = samples;
    } else {
      for (std::size_t k = 0; k < samples.size(); ++k)
        for (std::size_t i = 0; i < samples[k].size(); ++i)
          EXPECT_NEAR(samples[k][i], reference[k][i], 1e-4) << "at " << k / 6.0 << " value " << i;
    }
    EXPECT_EQ(scene.trace, (std::vector<std::string>{"mid", "loop", "loop", "mid", "loop", "done"}));
    // Three loops back and forth end at the end values.
    EXPECT_NEAR(scene.box->localPosition().x, 100, 1e-4);
    EXPECT_NEAR(scene.image->color.a, 0.2f, 1e-4);
    EXPECT_FALSE(scene.seq->isActive());
  }
}

TEST(Sequence, ItemsCallbacksInOrderAndRestartingLoopsRewind) {
  World w;
  auto* go = w.engine.createObject("Box");
  std::vector<std::string> trace;
  auto seq = w.tweens.sequence();
  for (int i = 0; i < 3; ++i) {
    auto step = w.tweens.localMove(*go, {10.0f * (i + 1), 0, 0}, 0.5f);
    step->setEase(Ease::Linear).onComplete([&trace, i] { trace.push_back("step" + std::to_string(i)); });
    seq->append(step);
  }
  seq->insertCallback(0.75f, [&] { trace.push_back("at0.75"); });
  seq->setLoops(2, LoopType::Restart).onComplete([&] { trace.push_back("all"); });
  w.at(0.25);
  EXPECT_NEAR(go->localPosition().x, 5, 1e-4);
  w.at(1.5);
  EXPECT_EQ(trace, (std::vector<std::string>{"step0", "at0.75", "step1", "step2"}));
  w.at(1.75);  // the second loop starts again from the first step's start value
  EXPECT_NEAR(go->localPosition().x, 5, 1e-4);
  w.at(3.0);
  EXPECT_EQ(trace, (std::vector<std::string>{"step0", "at0.75", "step1", "step2", "step0", "at0.75", "step1",
                                             "step2", "all"}));
  EXPECT_NEAR(go->localPosition().x, 30, 1e-4);
}

TEST(Sequence, FrameSkippingOverWholeItemsStillRunsThem) {
  World w(2);  // two frames a second: whole items fit between two frames
  auto* go = w.engine.createObject("Box");
  int done = 0;
  auto seq = w.tweens.sequence();
  seq->append(w.tweens.localMove(*go, {1, 0, 0}, 0.1f)->onComplete([&] { ++done; }).shared_from_this())
      .append(w.tweens.localMove(*go, {2, 0, 0}, 0.1f)->onComplete([&] { ++done; }).shared_from_this())
      .appendCallback([&] { ++done; });
  w.at(0.5);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(go->localPosition().x, 2);
}

TEST(Sequence, RefusesItselfAndTweensOfOtherSequences) {
  log::Capture log;
  World w;
  auto* go = w.engine.createObject("Box");
  auto a = w.tweens.sequence();
  auto b = w.tweens.sequence();
  a->append(a);
  a->append(b);
  b->append(a);  // a already holds b
  EXPECT_EQ(log.count("tween sequence: a sequence cannot contain itself"), 2u);
  auto move = w.tweens.localMove(*go, {1, 0, 0}, 1);
  b->append(move);
  a->append(move);
  EXPECT_TRUE(log.contains("tween sequence: the tween is already in a sequence"));
  EXPECT_EQ(a->itemCount(), 1u);
  EXPECT_EQ(b->itemCount(), 1u);
  w.at(0.1);
  a->append(w.tweens.localMove(*go, {1, 0, 0}, 1));
  EXPECT_TRUE(log.contains("tween sequence: already started, the item is left out"));
  w.at(2.0);
  EXPECT_EQ(go->localPosition().x, 1);
  EXPECT_FALSE(a->isActive());
}

TEST(Sequence, KilledInsideItsOwnCallbackAndDestroyedTargetsInside) {
  World w;
  auto* go = w.engine.createObject("Box");
  auto* other = w.engine.createObject("Other");
  int after = 0, done = 0;
  auto seq = w.tweens.sequence();
  seq->append(w.tweens.localMove(*other, {5, 0, 0}, 0.5f))
      .append(w.tweens.localMove(*go, {5, 0, 0}, 0.5f))
      .onComplete([&] { ++done; });
  w.at(0.25);
  w.engine.destroy(other);  // its item ends quietly; the sequence goes on
  w.at(1.5);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(go->localPosition().x, 5);

  std::shared_ptr<Sequence> self = w.tweens.sequence();
  self->appendCallback([&] { self->kill(); })
      .append(w.tweens.localMove(*go, {9, 0, 0}, 0.5f)->onComplete([&] { ++after; }).shared_from_this());
  self->setTarget(go);
  w.at(3.0);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(go->localPosition().x, 5);
  self.reset();

  // A sequence registered under an object dies with it, quietly.
  auto owned = w.tweens.sequence();
  owned->append(w.tweens.localMove(*go, {0, 0, 0}, 1)).setTarget(go);
  owned->onComplete([&] { ++done; });
  w.at(3.5);
  w.engine.destroy(go);
  w.at(5.0);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(owned->isActive());

  // A callback that destroys the object of an item drawn later in the same frame, while that
  // item is half-way through its run.
  auto* doomed = w.engine.createObject("Doomed");
  auto cut = w.tweens.sequence();
  auto move = w.tweens.localMove(*doomed, {4, 0, 0}, 1)->shared_from_this();
  cut->insertCallback(0.5f, [&] { w.engine.destroyImmediate(doomed); }).insert(0, move);
  cut->onComplete([&] { ++done; });
  w.at(5.25);
  w.at(7.0);
  EXPECT_FALSE(move->isActive());
  EXPECT_EQ(done, 2);
}

// A callback that holds its own sequence (as a script closure does) is let go once the sequence
// has ended, so neither stays alive.
TEST(Sequence, EndedSequencesLetGoOfTheirCallbacks) {
  World w;
  auto* go = w.engine.createObject("Box");
  std::weak_ptr<Sequence> watch;
  {
    auto seq = w.tweens.sequence();
    seq->append(w.tweens.localMove(*go, {1, 0, 0}, 0.5f));
    seq->appendCallback([seq] {}).onComplete([seq] {});
    watch = seq;
  }
  w.at(0.25);
  EXPECT_FALSE(watch.expired());
  w.at(1.0);
  EXPECT_TRUE(watch.expired());
}

// Items held outside their sequence: their state reads as the sequence shows them, what is done
// to them mid-run (a kill, a new curve, a new callback) takes effect at once, and an item that
// outlives its sequence stays safe to use.
TEST(Sequence, ItemsHeldOutsideFollowWhatIsDoneToThem) {
  World w;
  auto* a = w.engine.createObject("A");
  auto* b = w.engine.createObject("B");
  auto* c = w.engine.createObject("C");
  auto move = w.tweens.localMove(*a, {10, 0, 0}, 1);
  auto scale = w.tweens.scale(*b, {3, 3, 3}, 1);
  auto other = w.tweens.localMove(*c, {10, 0, 0}, 1);
  for (Tweener* t : {move.get(), scale.get(), other.get()}) t->setEase(Ease::Linear);
  int done = 0;
  std::weak_ptr<Sequence> watch;
  {
    auto seq = w.tweens.sequence();
    seq->append(move).join(scale).join(other).append(w.tweens.localMove(*a, {0, 0, 0}, 1));
    watch = seq;
  }
  w.at(0.5);
  EXPECT_NEAR(move->elapsed(), 0.5, 1e-6);
  EXPECT_FALSE(move->isComplete());
  EXPECT_NEAR(a->localPosition().x, 5, 1e-4);
  scale->kill();                 // stays where it is
  other->setEase(Ease::InQuad);  // the rest of its run on the new curve
  other->onComplete([&] { ++done; });
  w.at(0.75);
  EXPECT_NEAR(b->localScale().x, 2, 1e-4);
  EXPECT_NEAR(c->localPosition().x, 10 * 0.75f * 0.75f, 1e-3);
  w.at(1.25);
  EXPECT_TRUE(move->isComplete());
  EXPECT_NEAR(move->elapsed(), 1, 1e-9);
  EXPECT_EQ(done, 1);
  EXPECT_NEAR(b->localScale().x, 2, 1e-4);
  EXPECT_NEAR(c->localPosition().x, 10, 1e-6);

  watch.lock()->kill();
  w.at(1.5);
  ASSERT_TRUE(watch.expired());
  move->kill();
  EXPECT_FALSE(move->isActive());
  EXPECT_NEAR(move->elapsed(), 1, 1e-9);
}

// Sequences whose items are all drawn directly are drawn a little later than their place in the
// manager's list; other code that runs in the same frame after them (a plain-float tween's
// setter, a callback that destroys their object) must still see them drawn, and in time.
TEST(Sequence, LaterTweensSeeEarlierSequencesDrawnInTheSameFrame) {
  World w;
  std::vector<SceneObject*> boxes;
  std::vector<std::shared_ptr<Sequence>> seqs;
  for (int i = 0; i < 40; ++i) {  // more than wait together
    boxes.push_back(w.engine.createObject("Box"));
    auto seq = w.tweens.sequence();
    seq->append(w.tweens.localMove(*boxes.back(), {10, 0, 0}, 1)->setEase(Ease::Linear).shared_from_this());
    seqs.push_back(seq);
  }
  SceneObject* doomed = boxes[7];
  float seen = -1, expected = -1;
  auto reader = w.tweens.to(
      [] { return 0.0f; },
      [&](float) {
        seen = boxes.back()->localPosition().x;
        expected = static_cast<float>(10 * std::min(1.0, w.engine.time()));
      },
      1, 2);
  reader->onUpdate([&] {
    if (doomed && w.engine.time() > 0.5) {
      w.engine.destroyImmediate(doomed);
      doomed = nullptr;
    }
  });
  for (double t = 0.25; t <= 1.5; t += 0.25) {
    w.at(t);
    EXPECT_NEAR(seen, expected, 1e-4) << "at " << t;
  }
  EXPECT_NEAR(boxes[8]->localPosition().x, 10, 1e-6);
}

// Sequences of every length up to a few lines of items, two of each, run to their ends (each
// length takes blocks of its own size from the manager's memory, one after the other).
TEST(Sequence, EveryLengthRunsToItsEnd) {
  World w;
  std::vector<SceneObject*> boxes;
  std::vector<std::shared_ptr<Sequence>> seqs;
  for (int k = 0; k < 26; ++k) {
    const int n = k / 2;
    boxes.push_back(w.engine.createObject("Box"));
    auto seq = w.tweens.sequence();
    for (int i = 1; i <= n; ++i) seq->append(w.tweens.localMove(*boxes.back(), {float(i), 0, 0}, 0.05f));
    seqs.push_back(seq);
  }
  w.at(1.0);
  for (int k = 0; k < 26; ++k) {
    EXPECT_FALSE(seqs[k]->isActive()) << k / 2 << " items";
    EXPECT_EQ(boxes[k]->localPosition().x, float(k / 2)) << k / 2 << " items";
  }
}
