// 10,000 running tweens in sequences of four (move, joined scale, rotation, fade of an image;
// every sequence loops back and forth for ever), advanced one frame at a time, against a bare loop
// that evaluates the same easing curves and writes the same transforms and colours from a frame
// hook. Both run whole engine frames. "allocs/frame" counts heap allocations in the timed frames.
#include "platform/tween/tween_manager.h"

#include "platform/ui/graphic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long long> allocations{0};
}  // namespace

// The replacement pair is malloc/free on both sides; GCC cannot see that across the two.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace platform;
using namespace platform::tween;

namespace {

constexpr int kTweens = 10000;
constexpr int kGroups = kTweens / 4;
const Ease kEases[] = {Ease::InOutSine, Ease::OutBack, Ease::OutQuad, Ease::InCubic, Ease::OutElastic,
                       Ease::OutBounce, Ease::InOutQuart, Ease::Linear};

struct Objects {
  explicit Objects(Engine& engine) {
    for (int i = 0; i < kGroups; ++i) {
      SceneObject* go = engine.createObject("Box");
      objects.push_back(go);
      images.push_back(go->addComponent<ui::Image>());
    }
  }
  std::vector<SceneObject*> objects;
  std::vector<ui::Image*> images;
};

// Settles (every item has started), then times whole frames, counting heap allocations.
void timeFrames(benchmark::State& state, Engine& engine) {
  engine.runFrames(120);
  const long long before = allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    engine.runFrame();
    ++frames;
  }
  state.counters["allocs/frame"] = frames ? static_cast<double>(allocations.load() - before) / frames : 0;
  state.counters["tweens"] = kTweens;
}

void BM_TweenLibrary(benchmark::State& state) {
  Engine engine;
  Objects scene(engine);
  TweenManager tweens(engine);
  for (int i = 0; i < kGroups; ++i) {
    SceneObject& go = *scene.objects[i];
    const float f = static_cast<float>(i % 17);
    auto seq = tweens.sequence();
    seq->append(tweens.localMove(go, {100 + f, 50, 0}, 0.5f)->setEase(kEases[i % 8]).shared_from_this())
        .join(tweens.scale(go, {2, 2, 1}, 0.3f)->setEase(kEases[(i + 1) % 8]).shared_from_this())
        .append(tweens.localRotate(go, {0, 0, 90 + f}, 0.4f)->setEase(kEases[(i + 2) % 8]).shared_from_this())
        .append(tweens.fade(*scene.images[i], 0.2f, 0.3f)->setEase(kEases[(i + 3) % 8]).shared_from_this());
    seq->setLoops(-1, LoopType::Yoyo);
  }
  timeFrames(state, engine);
  if (tweens.playingCount() != kGroups) state.SkipWithError("sequences ended");
}

// The same motion written out by hand.
struct BareItem {
  float start, duration;
  Ease ease;
  int kind;  // 0 move, 1 scale, 2 rotate, 3 fade
  float from[3], change[3];
};

void BM_BareLoop(benchmark::State& state) {
  Engine engine;
  Objects scene(engine);
  std::vector<BareItem> items;
  items.reserve(kTweens);
  for (int i = 0; i < kGroups; ++i) {
    const float f = static_cast<float>(i % 17);
    items.push_back({0, 0.5f, kEases[i % 8], 0, {0, 0, 0}, {100 + f, 50, 0}});
    items.push_back({0, 0.3f, kEases[(i + 1) % 8], 1, {1, 1, 1}, {1, 1, 0}});
    items.push_back({0.5f, 0.4f, kEases[(i + 2) % 8], 2, {0, 0, 0}, {0, 0, 90 + f}});
    items.push_back({0.9f, 0.3f, kEases[(i + 3) % 8], 3, {1, 0, 0}, {-0.8f, 0, 0}});
  }
  constexpr double kLength = 1.2;
  double clock = 0, last = engine.time();
  engine.addFrameHook([&] {
    clock += engine.time() - last;
    last = engine.time();
    const int cycle = static_cast<int>(clock / kLength);
    double t = clock - cycle * kLength;
    if (cycle & 1) t = kLength - t;
    for (int g = 0; g < kGroups; ++g) {
      SceneObject* go = scene.objects[g];
      for (int k = 0; k < 4; ++k) {
        const BareItem& it = items[static_cast<std::size_t>(g * 4 + k)];
        const float local = std::clamp(static_cast<float>(t) - it.start, 0.0f, it.duration);
        const float e = ease(it.ease, local / it.duration);
        const Vector3 v{it.from[0] + it.change[0] * e, it.from[1] + it.change[1] * e, it.from[2] + it.change[2] * e};
        switch (it.kind) {
          case 0: go->setLocalPosition(v); break;
          case 1: go->setLocalScale(v); break;
          case 2: go->setLocalEulerAngles(v); break;
          default: scene.images[g]->color.a = v.x; break;
        }
      }
    }
  });
  timeFrames(state, engine);
}

}  // namespace

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenLibrary)->Unit(benchmark::kMicrosecond);
