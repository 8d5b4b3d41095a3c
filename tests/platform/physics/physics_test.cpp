// Ray casts (masks, distance, nearest of several, all hits, moved parents, bad rays), triggers
// (enter, stay, exit when moved away or destroyed) and pointer events through a camera.
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using namespace platform::physics;

namespace {

// Writes the trigger and pointer events its object hears: "Name.enter(Other)".
class Listener : public Component {
 public:
  explicit Listener(std::vector<std::string>* log) : log_(log) {}

 protected:
  void onTriggerEvent(TriggerEvent e, Component* other) override {
    static const char* names[] = {"enter", "stay", "exit"};
    log_->push_back(sceneObject().name() + "." + names[int(e)] + "(" +
                    (other ? other->sceneObject().name() : std::string("gone")) + ")");
  }
  void onMouseEvent(MouseEvent e) override {
    static const char* names[] = {"down", "up", "enter", "exit"};
    log_->push_back(sceneObject().name() + "." + names[int(e)]);
  }

 private:
  std::vector<std::string>* log_;
};

struct PhysicsTest : ::testing::Test {
  Engine engine;
  World world{engine};
  std::vector<std::string> log;

  SceneObject* box(const char* name, Vector3 at, int layer = 0, SceneObject* parent = nullptr) {
    SceneObject* o = engine.createObject(name, parent);
    o->setLocalPosition(at);
    o->setLayer(layer);
    o->addComponent<BoxCollider>(world);
    return o;
  }
  SceneObject* ball(const char* name, Vector3 at, float radius, bool trigger) {
    SceneObject* o = engine.createObject(name);
    o->setLocalPosition(at);
    auto* s = o->addComponent<SphereCollider>(world);
    s->radius = radius;
    s->isTrigger = trigger;
    o->addComponent<Listener>(&log);
    return o;
  }
  void TearDown() override {
    // Colliders leave the world before it goes.
    for (SceneObject* r : std::vector<SceneObject*>(engine.roots())) engine.destroyImmediate(r);
  }
};

}  // namespace

TEST_F(PhysicsTest, ARayHitsTheNearestColliderOnItsMaskWithinItsDistance) {
  box("Far", {0, 0, 10});
  box("Near", {0, 0, 5});
  box("OtherLayer", {0, 0, 3}, 8);
  box("Ignored", {0, 0, 2}, kIgnoreRaycastLayer);
  const Ray ray({0, 0, 0}, {0, 0, 1});
  struct Case {
    const char* name;
    RayQuery query;
    const char* hit;  // null: no hit
  } cases[] = {
      {"default mask skips Ignore Raycast", {}, "OtherLayer"},
      {"layer 0 only", {1000, LayerMask::of(0)}, "Near"},
      {"too short", {4.4f, LayerMask::of(0)}, nullptr},
      {"just long enough", {4.6f, LayerMask::of(0)}, "Near"},
      {"mask of 0", {1000, LayerMask::nothing()}, nullptr},
      {"negative distance", {-5, LayerMask::everything()}, nullptr},
      {"everything", {1000, LayerMask::everything()}, "Ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = world.raycast(ray, c.query);
    ASSERT_EQ(hit.has_value(), c.hit != nullptr);
    if (!hit) continue;
    EXPECT_EQ(hit->object->name(), c.hit);
  }
  auto hit = world.raycast(ray, {1000, LayerMask::of(0)});
  EXPECT_NEAR(hit->distance, 4.5f, 1e-4);
  EXPECT_NEAR(hit->point.z, 4.5f, 1e-4);
  EXPECT_NEAR(hit->normal.z, -1, 1e-4);
  const auto all = world.raycastAll(ray, {1000, LayerMask::everything()});
  std::vector<std::string> names;
  for (const auto& h : all) names.push_back(h.object->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Ignored", "OtherLayer", "Near", "Far"}));
  EXPECT_FALSE(world.raycast(Ray({0, 0, 0}, {0, 0, 0})));  // zero direction
}

TEST_F(PhysicsTest, RaysSeeChildrenOfMovedParentsAndNotDisabledOrDestroyedColliders) {
  SceneObject* parent = engine.createObject("Parent");
  SceneObject* child = box("Child", {0, 0, 0}, 0, parent);
  child->setLocalScale({2, 2, 2});
  const Ray ray({20, 0, -10}, {0, 0, 1});
  EXPECT_FALSE(world.raycast(ray));
  parent->setLocalPosition({20, 0, 0});  // moved within the frame: seen by the next query
  auto hit = world.raycast(ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.get(), child);
  EXPECT_NEAR(hit->distance, 9, 1e-4);  // the child's box is scaled to 2
  parent->setLocalEulerAngles({0, 45, 0});
  hit = world.raycast(ray);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 10 - std::sqrt(2.0f), 1e-3);

  child->getComponent<BoxCollider>()->setEnabled(false);
  EXPECT_FALSE(world.raycast(ray));
  child->getComponent<BoxCollider>()->setEnabled(true);
  ASSERT_TRUE(world.raycast(ray));
  const auto held = *world.raycast(ray);
  engine.destroy(parent);
  engine.runFrame();
  EXPECT_FALSE(world.raycast(ray));
  EXPECT_TRUE(held.object.isDestroyed());  // a kept hit is safe to look at
  EXPECT_EQ(world.colliderCount(), 0u);
  // A collider for an object destroyed in this frame is refused, not left dangling.
  SceneObject* late = engine.createObject("Late");
  engine.destroyImmediate(late);
  EXPECT_EQ(late->addComponent<BoxCollider>(world), nullptr);
  EXPECT_EQ(world.colliderCount(), 0u);
}

TEST_F(PhysicsTest, TriggersReportEnterStayAndExitWhenMovedAwayOrDestroyed) {
  SceneObject* zone = ball("Zone", {0, 0, 0}, 1, true);
  SceneObject* mover = ball("Mover", {5, 0, 0}, 0.5f, false);
  mover->addComponent<Rigidbody>();
  SceneObject* plain = ball("Plain", {0.5f, 0, 0}, 0.2f, false);  // no rigid body on either side
  engine.runFrame();
  EXPECT_TRUE(log.empty());
  mover->setLocalPosition({1.2f, 0, 0});
  engine.runFrame();
  engine.runFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"Zone.enter(Mover)", "Mover.enter(Zone)", "Zone.stay(Mover)",
                                           "Mover.stay(Zone)"}));
  log.clear();
  mover->setLocalPosition({3, 0, 0});
  engine.runFrame();
  engine.runFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"Zone.exit(Mover)", "Mover.exit(Zone)"}));
  log.clear();

  mover->setLocalPosition({0, 0, 0});
  engine.runFrame();
  log.clear();
  // Destroyed at the end of this frame (after its contacts were seen): the survivor hears the
  // exit in the next one.
  engine.destroy(zone);
  engine.runFrame();
  engine.runFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"Zone.stay(Mover)", "Mover.stay(Zone)", "Mover.exit(gone)"}));
  EXPECT_EQ(world.contactCount(), 0u);
  (void)plain;
}

TEST_F(PhysicsTest, AHandlerThatDestroysTheOtherSideDuringItsEventIsSafe) {
  SceneObject* zone = ball("Zone", {0, 0, 0}, 1, true);
  zone->addComponent<Rigidbody>();
  for (int i = 0; i < 3; ++i) ball(("Coin" + std::to_string(i)).c_str(), {0.1f * i, 0, 0}, 0.2f, false);
  struct Eater : Component {
    void onTriggerEvent(TriggerEvent e, Component* other) override {
      if (e == TriggerEvent::Enter && other) engine().destroyImmediate(&other->sceneObject());
    }
  };
  zone->addComponent<Eater>();
  engine.runFrame();
  engine.runFrame();
  EXPECT_EQ(world.colliderCount(), 1u);
  EXPECT_EQ(world.contactCount(), 0u);
}

TEST_F(PhysicsTest, PointerEventsReachTheColliderUnderThePointerThroughTheTopCamera) {
  engine.application().setScreenSize(200, 100);
  SceneObject* camObject = engine.createObject("Camera");
  camObject->setLocalPosition({0, 0, -10});
  auto* cam = camObject->addComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 50;  // a pixel is a unit; the screen centre is the world origin
  SceneObject* button = box("Button", {0, 0, 0});
  button->setLocalScale({20, 20, 1});
  button->addComponent<Listener>(&log);
  Input& in = engine.input();
  engine.runFrame();
  EXPECT_TRUE(log.empty());  // no pointer yet
  const Vector3 over = cam->worldToScreenPoint({5, 5, 0});
  in.touchDown(0, {over.x, over.y});
  engine.runFrame();
  in.touchMove(0, {190, 90});
  engine.runFrame();
  in.touchUp(0, {190, 90});
  engine.runFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"Button.enter", "Button.down", "Button.exit", "Button.up"}));
  // A camera that does not see the button's layer lets nothing through.
  log.clear();
  cam->cullingMask = ~LayerMask::of(0);
  in.pointerDown(over);
  engine.runFrame();
  EXPECT_TRUE(log.empty());
}
