// 10,000 running tweens in sequences of four (move, joined scale, rotation, fade of an image;
// every sequence loops back and forth for ever), advanced one frame at a time, against a bare loop
// that evaluates the same easing curves and writes the same transforms and colours from a frame
// hook. The bare loop does what the library does and no more: an item is evaluated and written
// only in frames in which its own time changes (an item at rest keeps its value), so both worlds
// make the same number of writes with the same values (BM_SideBySide checks both after the run).
//
// BM_SideBySide runs one frame of each world in turn, so that both see the same moments of a busy
// machine. "ratio" compares the advance itself (the tween manager's frame hook against the bare
// loop's hook), "frame_ratio" whole engine frames (which add the engine's own walk over the 2,500
// image components, the same in both). "allocs/frame" counts heap allocations in the timed frames.
#include "platform/tween/tween_manager.h"

#include "platform/ui/graphic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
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

using Clock = std::chrono::steady_clock;

// Sums the time spent between its two frame hooks, which bracket the hooks registered between them.
struct HookTimer {
  void begin(Engine& engine) {
    engine.addFrameHook([this] { t0 = Clock::now(); });
  }
  void end(Engine& engine) {
    engine.addFrameHook([this] {
      total += Clock::now() - t0;
      writes += detail::transformCounter - counter0;
    });
  }
  void mark() { counter0 = detail::transformCounter; }
  Clock::time_point t0;
  Clock::duration total{};
  std::uint64_t counter0 = 0;
  std::uint64_t writes = 0;  // transform writes of the bracketed hooks
};

// The library's world: 2,500 sequences of four, each looping back and forth for ever.
struct TweenWorld {
  TweenWorld() : scene(engine), timerStart(engine, timer), tweens(engine) {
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
    timer.end(engine);
    engine.runFrames(120);  // every item has started: the steady state
  }
  bool ok() const { return tweens.playingCount() == kGroups; }
  struct StartHook {
    StartHook(Engine& engine, HookTimer& timer) { timer.begin(engine); }
  };
  Engine engine;
  Objects scene;
  HookTimer timer;
  StartHook timerStart;
  TweenManager tweens;
};

// The same motion written out by hand: every item evaluated and written every frame.
struct BareItem {
  float start, duration;
  Ease ease;
  int kind;  // 0 move, 1 scale, 2 rotate, 3 fade
  float from[3], change[3];
  float shown;  // the item's own time last written; -1 before the first write
};

struct BareWorld {
  // The sequence's length as the library sums it (in float).
  static constexpr double kLength = 0.9f + 0.3f;
  BareWorld() : scene(engine) {
    items.reserve(kTweens);
    for (int i = 0; i < kGroups; ++i) {
      const float f = static_cast<float>(i % 17);
      items.push_back({0, 0.5f, kEases[i % 8], 0, {0, 0, 0}, {100 + f, 50, 0}, -1});
      items.push_back({0, 0.3f, kEases[(i + 1) % 8], 1, {1, 1, 1}, {1, 1, 0}, -1});
      items.push_back({0.5f, 0.4f, kEases[(i + 2) % 8], 2, {0, 0, 0}, {0, 0, 90 + f}, -1});
      items.push_back({0.9f, 0.3f, kEases[(i + 3) % 8], 3, {1, 0, 0}, {-0.8f, 0, 0}, -1});
    }
    last = engine.time();
    timer.begin(engine);
    engine.addFrameHook([this] { step(); });
    timer.end(engine);
    engine.runFrames(120);
  }
  __attribute__((noinline)) void step() {
    clock += engine.time() - last;
    last = engine.time();
    const int cycle = static_cast<int>((clock + 1e-6) / kLength);
    // The frame that crosses a turn first shows the end of the run it leaves, as the library does.
    if (cycle != lastCycle) show(lastCycle & 1 ? 0 : kLength);
    lastCycle = cycle;
    const double t = std::max(0.0, clock - cycle * kLength);
    show(cycle & 1 ? kLength - t : t);
  }
  void show(double t) {
    for (int g = 0; g < kGroups; ++g) {
      SceneObject* go = scene.objects[g];
      for (int k = 0; k < 4; ++k) {
        BareItem& it = items[static_cast<std::size_t>(g * 4 + k)];
        const float local = std::clamp(static_cast<float>(t) - it.start, 0.0f, it.duration);
        if (local == it.shown) continue;  // at rest: nothing to write
        it.shown = local;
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
  HookTimer timer;
  std::vector<BareItem> items;
  double clock = 0, last = 0;
  int lastCycle = 0;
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

// The largest difference between the two worlds' transforms and alphas.
float difference(const BareWorld& bare, const TweenWorld& lib) {
  float worst = 0;
  auto vec = [&worst](Vector3 a, Vector3 b) {
    worst = std::max({worst, std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
  };
  for (int g = 0; g < kGroups; ++g) {
    const SceneObject& a = *bare.scene.objects[g];
    const SceneObject& b = *lib.scene.objects[g];
    vec(a.localPosition(), b.localPosition());
    vec(a.localScale(), b.localScale());
    vec(a.localRotation() * Vector3{1, 0, 0}, b.localRotation() * Vector3{1, 0, 0});
    vec(a.localRotation() * Vector3{0, 1, 0}, b.localRotation() * Vector3{0, 1, 0});
    worst = std::max(worst, std::abs(bare.scene.images[g]->color.a - lib.scene.images[g]->color.a));
  }
  return worst;
}

// Both worlds, one frame of each in turn, so that both see the same moments of a busy machine:
// "bare_us" and "tweens_us" per frame for the advance alone and their ratio; "frame_ratio" for
// whole engine frames; "writes/frame" of transforms in each world (they must agree).
void BM_SideBySide(benchmark::State& state) {
  BareWorld bare;
  TweenWorld lib;
  Clock::duration bareFrames{}, libFrames{};
  bare.timer.total = lib.timer.total = {};
  bare.timer.writes = lib.timer.writes = 0;
  long long frames = 0, libAllocs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bare.timer.mark();
    bare.engine.runFrame();
    const auto t1 = Clock::now();
    const long long before = allocations.load();
    lib.timer.mark();
    lib.engine.runFrame();
    libAllocs += allocations.load() - before;
    const auto t2 = Clock::now();
    bareFrames += t1 - t0;
    libFrames += t2 - t1;
    ++frames;
  }
  const auto us = [frames](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(frames);
  };
  const double b = us(bare.timer.total), l = us(lib.timer.total);
  state.counters["bare_us"] = b;
  state.counters["tweens_us"] = l;
  state.counters["ratio"] = b > 0 ? l / b : 0;
  state.counters["frame_ratio"] = us(bareFrames) > 0 ? us(libFrames) / us(bareFrames) : 0;
  state.counters["bare_writes/frame"] = static_cast<double>(bare.timer.writes) / static_cast<double>(frames);
  state.counters["tween_writes/frame"] = static_cast<double>(lib.timer.writes) / static_cast<double>(frames);
  state.counters["tween_allocs/frame"] = static_cast<double>(libAllocs) / static_cast<double>(frames);
  if (!lib.ok()) state.SkipWithError("sequences ended");
  else if (bare.timer.writes != lib.timer.writes) state.SkipWithError("the worlds wrote different numbers of transforms");
  else if (difference(bare, lib) > 1e-3f) state.SkipWithError("the worlds disagree");
}

}  // namespace

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMicrosecond);
