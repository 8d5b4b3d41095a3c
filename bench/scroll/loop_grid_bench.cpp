// A LoopGrid flicked back and forth through the pointer for 600 frames, with 100,000 items
// against 100 items, and against a bare loop that moves the same pool of item transforms from a
// component by the same distances. Each case runs whole engine frames (pointer input, the scroll
// view's momentum and elastic edges, the list's recycling and its fill callback). The per-frame
// cost should not grow with the number of items.
#include "platform/engine/engine.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tweens.h"
#include "ui/loop_grid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace platform;

namespace {

constexpr int kFrames = 600;
constexpr int kPool = 10;
constexpr int kShown = 6;
constexpr float kItem = 100;
constexpr float kSpace = 10;

// Every 60 frames a flick of 6 frames, alternately up and down the list, so that both lists keep
// recycling whatever their length.
Vector3 pointerAt(int frame, bool& down, bool& up) {
  const int phase = frame % 60;
  const int flick = frame / 60;
  const float direction = flick % 2 == 0 ? 1.0f : -1.0f;
  down = phase == 0;
  up = phase == 6;
  const float travel = static_cast<float>(std::min(phase, 6)) * 60.0f * direction;
  return {0, travel, 0};
}

struct List {
  explicit List(int items) {
    ui::registerToolkit(engine.registry());
    lifeshell::LoopGrid::Register(engine.registry());
    engine.createObject("UIRoot")->addComponent<ui::PointerInput>();
    prefab = engine.createObject("Item");
    prefab->setLocalPosition({9000, 0, 0});
    auto* w = prefab->addComponent<ui::Widget>();
    w->width = w->height = static_cast<int>(kItem);
    w->autoResizeBoxCollider = true;
    prefab->addComponent<ui::BoxCollider>();
    prefab->addComponent<ui::DragScrollView>();
    SceneObject* list = engine.createObject("List");
    auto* panel = list->addComponent<ui::Panel>();
    panel->clipping = ui::Clipping::SoftClip;
    panel->clipWidth = kItem;
    panel->clipHeight = kShown * (kItem + kSpace) - kSpace;
    auto* view = list->addComponent<ui::ScrollView>();
    view->movement = ui::Movement::Vertical;
    // A fixed area over the view takes the presses that fall between items.
    SceneObject* area = engine.createObject("TouchArea");
    area->addComponent<ui::BoxCollider>()->size = {kItem, panel->clipHeight, 0};
    area->addComponent<ui::DragScrollView>()->scrollView = Weak<ui::ScrollView>(view);
    SceneObject* content = engine.createObject("Items", list);
    content->setActive(false);
    grid = content->addComponent<lifeshell::LoopGrid>();
    grid->ItemPrefab = Weak<SceneObject>(prefab);
    grid->defaultMaxLine = kPool;
    grid->defaultShowMaxLine = kShown;
    grid->space = static_cast<int>(kSpace);
    grid->size = {kItem, kItem};
    grid->vSize = {kItem, panel->clipHeight};
    content->setActive(true);
    engine.runFrame();
    data.assign(kPool, 0);
    grid->SetGrid(items, [this](const std::vector<SceneObject*>& trans, int start, int) {
      ++fills;
      for (std::size_t k = 0; k < trans.size(); ++k) data[k] = start + static_cast<int>(k);
    });
    // Start in the middle of the list (the short one: at its start).
    const int middle = std::max(0, items / 2 - kPool);
    list->setLocalPosition({0, static_cast<float>(middle) * (kItem + kSpace), 0});
    panel->clipOffset = {0, -list->localPosition().y};
    engine.runFrame();
    grid->SetItemPostion();  // as a drag's end would: the pool around the start index
    for (int i = 0; i < 4; ++i) engine.runFrame();
  }
  void frame(int f) {
    bool down = false, up = false;
    const Vector3 at = pointerAt(f, down, up);
    if (down) engine.input().pointerDown(at);
    else if (up) engine.input().pointerUp(at);
    else engine.input().pointerMove(at);
    engine.runFrame();
  }
  Engine engine;
  SceneObject* prefab = nullptr;
  lifeshell::LoopGrid* grid = nullptr;
  std::vector<int> data;
  long long fills = 0;
};

void runList(benchmark::State& state, int items) {
  List list(items);
  int frame = 0;
  const long long fillsBefore = list.fills;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) list.frame(frame++);
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames);
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Pool refills (one per recycling step) per frame: the list did scroll.
  state.counters["fills/frame"] =
      static_cast<double>(list.fills - fillsBefore) / (static_cast<double>(state.iterations()) * kFrames);
}

void BM_LoopGrid_100000(benchmark::State& state) { runList(state, 100000); }
void BM_LoopGrid_100(benchmark::State& state) { runList(state, 100); }

// The same pool of transforms under a panel, moved by a component every frame by the distance a
// flick would move them, each wrapping round the pool like a recycled item; no scroll view.
class BareMover : public Component {
 public:
  std::vector<SceneObject*> items;
  std::vector<int>* data = nullptr;
  float velocity = 0;
  int frame = 0;

 protected:
  void update() override {
    bool down = false, up = false;
    pointerAt(frame++, down, up);
    velocity = (frame / 60) % 2 == 0 ? 3600.0f : -3600.0f;
    const float step = velocity * static_cast<float>(engine().deltaTime()) * std::exp(-static_cast<float>(frame % 60) / 20.0f);
    const float span = kPool * (kItem + kSpace);
    for (std::size_t k = 0; k < items.size(); ++k) {
      Vector3 p = items[k]->localPosition();
      p.y += step;
      if (p.y > span / 2) p.y -= span;
      if (p.y < -span / 2) p.y += span;
      items[k]->setLocalPosition(p);
      (*data)[k] = static_cast<int>(p.y);
    }
  }
};

void BM_BareLoop(benchmark::State& state) {
  // The same scene as the lists (the template, the view with its panel and collider, a pool of
  // items with the same components) and the same pointer input; a component moves the items.
  Engine engine;
  ui::registerToolkit(engine.registry());
  engine.createObject("UIRoot")->addComponent<ui::PointerInput>();
  SceneObject* prefab = engine.createObject("Item");
  prefab->setLocalPosition({9000, 0, 0});
  auto addItemParts = [](SceneObject* o) {
    auto* w = o->addComponent<ui::Widget>();
    w->width = w->height = static_cast<int>(kItem);
    w->autoResizeBoxCollider = true;
    o->addComponent<ui::BoxCollider>();
    o->addComponent<ui::DragScrollView>();
  };
  addItemParts(prefab);
  SceneObject* list = engine.createObject("List");
  auto* panel = list->addComponent<ui::Panel>();
  panel->clipping = ui::Clipping::SoftClip;
  panel->clipWidth = kItem;
  panel->clipHeight = kShown * (kItem + kSpace) - kSpace;
  SceneObject* area = engine.createObject("TouchArea");
  area->addComponent<ui::BoxCollider>()->size = {kItem, panel->clipHeight, 0};
  area->addComponent<ui::DragScrollView>();
  SceneObject* content = engine.createObject("Items", list);
  std::vector<int> data(kPool, 0);
  auto* mover = content->addComponent<BareMover>();
  mover->data = &data;
  for (int i = 0; i < kPool; ++i) {
    SceneObject* item = engine.createObject("Item", content);
    addItemParts(item);
    item->setLocalPosition({0, -static_cast<float>(i) * (kItem + kSpace), 0});
    mover->items.push_back(item);
  }
  engine.runFrames(4);
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i, ++frame) {
      bool down = false, up = false;
      const Vector3 at = pointerAt(frame, down, up);
      if (down) engine.input().pointerDown(at);
      else if (up) engine.input().pointerUp(at);
      else engine.input().pointerMove(at);
      engine.runFrame();
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames);
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_LoopGrid_100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopGrid_100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMicrosecond);
