// 10,000 running tweens in sequences of four (move, joined scale, rotation, fade of an image;
// every sequence loops back and forth for ever), advanced one frame at a time, against a bare loop
// that evaluates the same easing curves and writes the same transforms and colours from a frame
// hook. Both run whole engine frames, apart and then in turn (BM_SideBySide, whose "ratio" is the
// figure to read on a busy machine). "allocs/frame" counts heap allocations in the timed frames.
#include "platform/tween/tween_manager.h"

#include "platform/ui/graphic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// The library's world: 2,500 sequences of four, each looping back and forth for ever.
struct TweenWorld {
  TweenWorld() : scene(engine), tweens(engine) {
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
    engine.runFrames(120);  // every item has started: the steady state
  }
  bool ok() const { return tweens.playingCount() == kGroups; }
  Engine engine;
  Objects scene;
  TweenManager tweens;
};

// The same motion written out by hand: every item evaluated and written every frame.
struct BareItem {
  float start, duration;
  Ease ease;
  int kind;  // 0 move, 1 scale, 2 rotate, 3 fade
  float from[3], change[3];
};

struct BareWorld {
  static constexpr double kLength = 1.2;
  BareWorld() : scene(engine) {
    items.reserve(kTweens);
    for (int i = 0; i < kGroups; ++i) {
      const float f = static_cast<float>(i % 17);
      items.push_back({0, 0.5f, kEases[i % 8], 0, {0, 0, 0}, {100 + f, 50, 0}});
      items.push_back({0, 0.3f, kEases[(i + 1) % 8], 1, {1, 1, 1}, {1, 1, 0}});
      items.push_back({0.5f, 0.4f, kEases[(i + 2) % 8], 2, {0, 0, 0}, {0, 0, 90 + f}});
      items.push_back({0.9f, 0.3f, kEases[(i + 3) % 8], 3, {1, 0, 0}, {-0.8f, 0, 0}});
    }
    last = engine.time();
    engine.addFrameHook([this] { step(); });
    engine.runFrames(120);
  }
  void step() {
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
  }
  Engine engine;
  Objects scene;
  std::vector<BareItem> items;
  double clock = 0, last = 0;
};

// Times whole frames, counting heap allocations.
void timeFrames(benchmark::State& state, Engine& engine) {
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
  TweenWorld world;
  timeFrames(state, world.engine);
  if (!world.ok()) state.SkipWithError("sequences ended");
}

void BM_BareLoop(benchmark::State& state) {
  BareWorld world;
  timeFrames(state, world.engine);
}

// Both worlds, one frame of each in turn, so that both see the same moments of a busy machine:
// "bare_us" and "tweens_us" per frame and their ratio.
void BM_SideBySide(benchmark::State& state) {
  BareWorld bare;
  TweenWorld lib;
  using Clock = std::chrono::steady_clock;
  Clock::duration bareTime{}, libTime{};
  long long frames = 0, libAllocs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bare.engine.runFrame();
    const auto t1 = Clock::now();
    const long long before = allocations.load();
    lib.engine.runFrame();
    libAllocs += allocations.load() - before;
    const auto t2 = Clock::now();
    bareTime += t1 - t0;
    libTime += t2 - t1;
    ++frames;
  }
  const double b = std::chrono::duration<double, std::micro>(bareTime).count() / static_cast<double>(frames);
  const double l = std::chrono::duration<double, std::micro>(libTime).count() / static_cast<double>(frames);
  state.counters["bare_us"] = b;
  state.counters["tweens_us"] = l;
  state.counters["ratio"] = b > 0 ? l / b : 0;
  state.counters["tween_allocs/frame"] = static_cast<double>(libAllocs) / static_cast<double>(frames);
  if (!lib.ok()) state.SkipWithError("sequences ended");
}

}  // namespace

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMicrosecond);
