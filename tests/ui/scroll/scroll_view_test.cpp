// The toolkit's scroll view, spring, centring, scroll bars, drag forwarding and grid, on the
// manual clock and driven through the pointer as a player would.
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"

#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace platform;
using namespace platform::ui;

namespace {

// A view 400 x 500 over one tall (or wide) content widget, dragged through a collider on the
// content. The engine runs at `fps` frames per second of engine time.
struct View {
  explicit View(double fps = 60, Movement movement = Movement::Vertical, Vector2 content = {400, 5000})
      : engine(std::make_unique<ManualClock>(1.0 / fps)) {
    engine.createObject("UIRoot")->addComponent<PointerInput>();
    root = engine.createObject("List");
    panel = root->addComponent<Panel>();
    panel->clipping = Clipping::SoftClip;
    panel->clipWidth = 400;
    panel->clipHeight = 500;
    view = root->addComponent<ScrollView>();
    view->movement = movement;
    contentObject = engine.createObject("Content", root);
    widget = contentObject->addComponent<Widget>();
    widget->width = static_cast<int>(content.x);
    widget->height = static_cast<int>(content.y);
    // Content top-left at the view's top-left corner.
    widget->pivot = Pivot::TopLeft;
    contentObject->setLocalPosition({-200, 250, 0});
    contentObject->addComponent<BoxCollider>();
    contentObject->addComponent<DragScrollView>();
    widget->autoResizeBoxCollider = true;
  }

  float y() const { return root->localPosition().y; }
  float x() const { return root->localPosition().x; }
  double fps() const { return 1.0 / static_cast<ManualClock&>(const_cast<Engine&>(engine).clock()).frameTime(); }
  // Runs frames until engine time reaches t (the frame at t included), calling `before(t)` ahead
  // of each frame to queue its input.
  void runUntil(double t, const std::function<void(double)>& before = nullptr) {
    const double step = 1.0 / fps();
    while (true) {
      const double next = double(engine.frameCount() + 1) * step;
      if (next > t + 1e-9) break;
      if (before) before(next);
      engine.runFrame();
    }
  }
  // A straight drag from `from` at speed (units per second) between two engine times, then a
  // release; the pointer is sampled at each frame's time.
  void flick(Vector3 from, Vector2 speed, double pressAt, double releaseAt, bool finger = false) {
    runUntil(pressAt - 1e-6);
    auto at = [&](double t) {
      const float s = static_cast<float>(t - pressAt);
      return Vector3{from.x + speed.x * s, from.y + speed.y * s, 0};
    };
    Input& in = engine.input();
    runUntil(releaseAt, [&](double t) {
      const Vector3 p = at(t);
      if (std::fabs(t - pressAt) < 1e-6) {
        finger ? in.touchDown(0, {p.x, p.y}) : in.pointerDown(p);
      } else if (std::fabs(t - releaseAt) < 1e-6) {
        finger ? in.touchUp(0, {p.x, p.y}) : in.pointerUp(p);
      } else {
        finger ? in.touchMove(0, {p.x, p.y}) : in.pointerMove(p);
      }
    });
  }

  Engine engine;
  SceneObject* root;
  Panel* panel;
  ScrollView* view;
  SceneObject* contentObject;
  Widget* widget;
};

}  // namespace

TEST(ScrollView, AFlickLandsInTheSamePlaceAt30_60And144FramesPerSecond) {
  struct Case {
    const char* name;
    Vector2 speed;  // of the pointer, units per second
    bool intoEdge;  // a flick down at the top, into the elastic edge
    bool finger;    // a touch instead of the mouse
  };
  const Case cases[] = {
      {"along the list", {0, 1500}, false, false},
      {"fast, capped", {0, 9000}, false, false},
      {"into the top edge", {0, -3000}, true, false},
      {"by a finger", {0, 2000}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<float>> seen;
    for (double fps : {30.0, 60.0, 144.0}) {
      View v(fps);
      // Press at 1/3 s, release at 2/3 s: frame times at all three rates.
      v.flick({0, 0, 0}, c.speed, 1.0 / 3, 2.0 / 3, c.finger);
      std::vector<float> ys;
      for (double t : {1.0, 1.5, 2.0, 3.0, 6.0}) {
        v.runUntil(t);
        ys.push_back(v.y());
      }
      seen.push_back(ys);
    }
    for (std::size_t i = 0; i < seen[0].size(); ++i) {
      EXPECT_NEAR(seen[1][i], seen[0][i], 0.5) << "sample " << i;
      EXPECT_NEAR(seen[2][i], seen[0][i], 0.5) << "sample " << i;
    }
    if (c.intoEdge) {
      EXPECT_NEAR(seen[1].back(), 0, 0.01);  // back at the top
    } else {
      EXPECT_GT(seen[1].back(), seen[1][0]);  // momentum carried it on after the release
    }
  }
}

TEST(ScrollView, OvershootStaysUnderAQuarterOfTheViewAndSpringsBackWithinHalfASecond) {
  struct Case {
    const char* name;
    Vector2 speed;
    double pressAt, releaseAt;
  };
  const Case cases[] = {
      {"fast flick into the top", {0, -20000}, 0.5, 0.55},
      {"long pull past the top", {0, -2000}, 0.5, 1.5},
      {"flick into the bottom", {0, 9000}, 0.5, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View v(60);
    float worst = 0;
    auto watch = [&](double) {
      const float over = std::max(0.0f, -v.y()) + std::max(0.0f, v.y() - 4500);
      worst = std::max(worst, over);
    };
    v.runUntil(c.pressAt - 1e-6);
    auto at = [&](double t) { return Vector3{0, c.speed.y * static_cast<float>(t - c.pressAt), 0}; };
    v.runUntil(c.releaseAt, [&](double t) {
      watch(t);
      if (std::fabs(t - c.pressAt) < 1e-6) {
        v.engine.input().pointerDown(at(t));
      } else if (std::fabs(t - c.releaseAt) < 1e-6) {
        v.engine.input().pointerUp(at(t));
      } else {
        v.engine.input().pointerMove(at(t));
      }
    });
    // The motion past the edge: watch for its peak, then give it half a second.
    double peakAt = c.releaseAt;
    float peak = -1;
    v.runUntil(c.releaseAt + 3, [&](double t) {
      watch(t);
      const float over = std::max(0.0f, -v.y()) + std::max(0.0f, v.y() - 4500);
      if (over > peak) {
        peak = over;
        peakAt = t;
      }
      if (t > peakAt + 0.5 + 1e-9 && t < peakAt + 0.5 + 1.0 / 60 + 1e-9)
        EXPECT_LT(over, 0.5) << "half a second after the peak at " << peakAt;
    });
    EXPECT_GT(worst, 1);        // it did overshoot
    EXPECT_LT(worst, 500 / 4);  // by less than a quarter of the view
    EXPECT_FALSE(v.view->isMoving());
    const float edge = c.speed.y < 0 ? 0 : 4500;
    EXPECT_FLOAT_EQ(v.y(), edge);
  }
}

TEST(ScrollView, DragFollowsTheMovementKindAndMovesPanelAndClipTogether) {
  struct Case {
    Movement movement;
    Vector2 custom;
    Vector2 expected;  // panel movement for a drag of (30, 40)
  };
  const Case cases[] = {
      {Movement::Horizontal, {1, 0}, {30, 0}},
      {Movement::Vertical, {1, 0}, {0, 40}},
      {Movement::Unrestricted, {1, 0}, {30, 40}},
      {Movement::Custom, {0.5f, 2}, {15, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.movement));
    View v(60, c.movement, {5000, 5000});
    v.view->customMovement = c.custom;
    v.view->restrictWithinPanel = false;
    v.view->dragEffect = DragEffect::None;
    v.engine.input().pointerDown({0, 0, 0});
    v.engine.runFrame();
    v.engine.input().pointerMove({30, 40, 0});
    v.engine.runFrame();
    v.engine.input().pointerUp({30, 40, 0});
    v.engine.runFrames(5);
    EXPECT_FLOAT_EQ(v.x(), c.expected.x);
    EXPECT_FLOAT_EQ(v.y(), c.expected.y);
    EXPECT_FLOAT_EQ(v.x() + v.panel->clipOffset.x, 0);
    EXPECT_FLOAT_EQ(v.y() + v.panel->clipOffset.y, 0);
  }
}

TEST(ScrollView, NotificationsComeInOrderAndAssigningOneReplacesIt) {
  View v(60);
  std::vector<std::string> seen;
  int moves = 0;
  v.view->onDragStarted = [&] { seen.push_back("old started"); };
  v.view->onDragStarted = [&] { seen.push_back("started"); };
  v.view->onDragFinished = [&] { seen.push_back("finished"); };
  v.view->onMomentumMove = [&] { ++moves; };
  v.view->onStoppedMoving = [&] { seen.push_back("stopped"); };
  v.flick({0, 0, 0}, {0, 1200}, 0.5, 0.7);
  v.runUntil(6);
  EXPECT_EQ(seen, (std::vector<std::string>{"started", "finished", "stopped"}));
  EXPECT_GT(moves, 10);
  // A press and release without movement is no drag.
  seen.clear();
  v.engine.input().pointerDown({0, 0, 0});
  v.engine.runFrame();
  v.engine.input().pointerUp({0, 0, 0});
  v.engine.runFrames(3);
  EXPECT_TRUE(seen.empty());
}

TEST(ScrollView, ContentThatFitsDoesNotDragWhenSoSetAndSitsAtTheTop) {
  View v(60, Movement::Vertical, {400, 300});
  v.view->disableDragIfFits = true;
  v.flick({0, 0, 0}, {0, 1000}, 0.5, 0.7);
  v.runUntil(2);
  EXPECT_FLOAT_EQ(v.y(), 0);
  // Allowed to drag, it springs back to the top: content smaller than the view keeps its top there.
  v.view->disableDragIfFits = false;
  v.flick({0, 0, 0}, {0, 1000}, 3, 3.2);
  v.runUntil(3.2);
  EXPECT_GT(v.y(), 1);
  v.runUntil(5);
  EXPECT_FLOAT_EQ(v.y(), 0);
}

TEST(ScrollView, WithoutAPanelNothingMovesAndAWarningIsLogged) {
  Engine engine;
  auto* root = engine.createObject("List");
  auto* view = root->addComponent<ScrollView>();
  log::Capture capture;
  view->press(true);
  view->drag({10, 10});
  view->press(false);
  view->moveRelative({5, 5, 0});
  view->resetPosition();
  view->updateScrollbars();
  EXPECT_FALSE(view->restrictWithinBounds(true));
  engine.runFrames(3);
  EXPECT_EQ(root->localPosition(), Vector3::zero());
  int warnings = 0;
  for (const auto& line : capture.lines()) warnings += line.text.find("has no panel") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST(ScrollView, ScrollBarsShowThePositionAndMoveTheView) {
  View v(60);
  auto* bar = v.engine.createObject("Bar")->addComponent<ScrollBar>();
  v.view->verticalScrollBar = Weak<ScrollBar>(bar);
  v.engine.runFrame();
  v.view->updateScrollbars();
  EXPECT_FLOAT_EQ(bar->value(), 0);
  EXPECT_FLOAT_EQ(bar->barSize(), 500.0f / 5000);
  v.view->moveRelative({0, 2250, 0});
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);
  bar->setValue(1);  // moving the bar moves the view to the bottom
  EXPECT_FLOAT_EQ(v.y(), 4500);
  v.view->resetPosition();
  EXPECT_FLOAT_EQ(v.y(), 0);
  EXPECT_FLOAT_EQ(bar->value(), 0);
  // Content that fits hides a bar shown only when needed.
  v.widget->height = 100;
  v.view->updateScrollbars();
  EXPECT_EQ(bar->alpha, 0);
}

TEST(SpringPanel, ApproachesExponentiallyLandsExactlyAndCallsBackOnce) {
  std::vector<float> at1s;
  for (double fps : {30.0, 144.0}) {
    View v(fps);
    int finished = 0;
    SpringPanel::begin(*v.root, {0, 1000, 0}, 8, [&] { ++finished; });
    v.runUntil(1);
    at1s.push_back(v.y());
    EXPECT_FLOAT_EQ(v.y() + v.panel->clipOffset.y, 0);
    v.runUntil(4);
    EXPECT_FLOAT_EQ(v.y(), 1000);
    EXPECT_EQ(finished, 1);
  }
  // exp(-8) of the way left after one second, whatever the frame rate.
  EXPECT_NEAR(at1s[0], 1000 * (1 - std::exp(-8.0)), 0.5);
  EXPECT_NEAR(at1s[1], at1s[0], 0.5);

  View v(60);  // no strength: there at once
  bool done = false;
  SpringPanel::begin(*v.root, {0, 300, 0}, 0, [&] { done = true; });
  v.engine.runFrame();
  EXPECT_FLOAT_EQ(v.y(), 300);
  EXPECT_TRUE(done);
}

TEST(SpringPanel, APressStopsItAndAStartingSpringStopsMomentum) {
  View v(60);
  SpringPanel::begin(*v.root, {0, 1000, 0}, 4);
  v.runUntil(0.2);
  v.engine.input().pointerDown({0, 0, 0});
  v.engine.runFrame();
  const float held = v.y();
  v.runUntil(1);
  EXPECT_FLOAT_EQ(v.y(), held);
  v.engine.input().pointerUp({0, 0, 0});
  v.flick({0, 0, 0}, {0, 2000}, 1.5, 1.7);
  v.engine.runFrame();
  EXPECT_TRUE(v.view->isMoving());
  SpringPanel::begin(*v.root, {0, 100, 0}, 20);
  v.runUntil(4);
  EXPECT_FLOAT_EQ(v.y(), 100);
}

TEST(CenterOnChild, AfterADragTheNearestChildSpringsToTheMiddle) {
  View v(60);
  v.contentObject->setLocalPosition({0, 0, 0});
  v.widget->pivot = Pivot::Top;
  v.contentObject->setLocalPosition({0, 250, 0});
  auto* items = v.engine.createObject("Items", v.root);
  for (int i = 0; i < 20; ++i) {
    auto* item = v.engine.createObject("Item" + std::to_string(i), items);
    item->setLocalPosition({0, 200.0f - 100.0f * static_cast<float>(i), 0});
  }
  auto* center = items->addComponent<CenterOnChild>();
  SceneObject* centered = nullptr;
  center->onFinished = [&] { centered = center->centeredObject(); };
  EXPECT_EQ(v.view->centerOnChild.get(), center);
  v.flick({0, 0, 0}, {0, 800}, 0.5, 0.65);  // 120 units
  v.runUntil(3);
  ASSERT_NE(centered, nullptr);
  // The view's middle is at y 0 of the panel before it moved; the centred item is there now.
  EXPECT_NEAR(v.root->transformPoint(centered->localPosition()).y, 0, 0.01);
  EXPECT_NEAR(std::fmod(v.y(), 100.0f), 0, 0.01);
}

TEST(DragScrollView, DragsOnItemsReachTheirScrollView) {
  View v(60);
  auto* item = v.engine.createObject("Item", v.contentObject);
  item->setLocalPosition({200, -100, 0});
  auto* w = item->addComponent<Widget>();
  w->depth = 5;
  w->autoResizeBoxCollider = true;
  item->addComponent<BoxCollider>();
  item->addComponent<DragScrollView>();
  w->width = 50;
  w->height = 50;
  // The collider follows the widget's size.
  EXPECT_FLOAT_EQ(item->getComponent<BoxCollider>()->effectiveSize().x, 50);
  EXPECT_TRUE(item->getComponent<BoxCollider>()->contains({20, 150, 0}));
  EXPECT_FALSE(item->getComponent<BoxCollider>()->contains({40, 150, 0}));
  v.engine.input().pointerDown({0, 150, 0});
  v.engine.runFrame();
  v.engine.input().pointerMove({0, 210, 0});
  v.engine.runFrame();
  EXPECT_FLOAT_EQ(v.y(), 60);
}

TEST(Grid, LaysOutCellsByArrangementLimitAndPivot) {
  struct Case {
    const char* name;
    Grid::Arrangement arrangement;
    int maxPerLine;
    Pivot pivot;
    float cell;
    std::vector<Vector3> expected;  // the five children
  };
  using A = Grid::Arrangement;
  const Case cases[] = {
      {"one row", A::Horizontal, 0, Pivot::TopLeft, 100, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {400, 0, 0}}},
      {"rows of two", A::Horizontal, 2, Pivot::TopLeft, 100, {{0, 0, 0}, {100, 0, 0}, {0, -100, 0}, {100, -100, 0}, {0, -200, 0}}},
      {"columns of two", A::Vertical, 2, Pivot::TopLeft, 100, {{0, 0, 0}, {0, -100, 0}, {100, 0, 0}, {100, -100, 0}, {200, 0, 0}}},
      {"centred rows of two", A::Horizontal, 2, Pivot::Center, 100, {{-50, 100, 0}, {50, 100, 0}, {-50, 0, 0}, {50, 0, 0}, {-50, -100, 0}}},
      {"cells of size 0", A::Horizontal, 2, Pivot::Center, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    auto* g = engine.createObject("Grid");
    for (int i = 0; i < 6; ++i) engine.createObject("c" + std::to_string(i), g);
    g->child(5)->setActive(false);  // takes no cell
    auto* grid = g->addComponent<Grid>();
    grid->arrangement = c.arrangement;
    grid->maxPerLine = c.maxPerLine;
    grid->pivot = c.pivot;
    grid->cellWidth = grid->cellHeight = c.cell;
    grid->reposition();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g->child(i)->localPosition(), c.expected[i]) << i;
  }
}

TEST(Grid, SortsAndRepositionsInTheNextFrameWhenAsked) {
  Engine engine;
  auto* g = engine.createObject("Grid");
  for (const char* name : {"b", "c", "a"}) engine.createObject(name, g);
  auto* grid = g->addComponent<Grid>();
  grid->sorting = Grid::Sorting::Alphabetic;
  grid->cellWidth = 10;
  int laidOut = 0;
  grid->onReposition = [&] { ++laidOut; };
  engine.runFrame();  // start lays out once
  EXPECT_EQ(laidOut, 1);
  EXPECT_EQ(g->findChild("a")->localPosition().x, 0);
  EXPECT_EQ(g->findChild("c")->localPosition().x, 20);
  engine.createObject("0", g);
  grid->repositionNow = true;
  grid->repositionNow = true;
  EXPECT_EQ(g->findChild("0")->localPosition().x, 0);
  engine.runFrame();
  EXPECT_EQ(laidOut, 2);
  EXPECT_EQ(g->findChild("c")->localPosition().x, 30);
  engine.runFrame();
  EXPECT_EQ(laidOut, 2);
}
