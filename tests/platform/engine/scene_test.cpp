/*
 * Builds small object trees and checks how the scene looks objects up, combines transforms, passes
 * on activation, orders siblings and decides what outlives a clear. Further tests set component
 * fields by name through the registry, feed queued input to frames and read application facts from
 * parsed settings. Each test has its own engine or settings, so no state passes between them. Most
 * scene changes are checked straight after the call, without a frame; input is the exception,
 * since it becomes visible only when a frame runs.
 */
#include "platform/log/log.h"
#include "platform/settings/settings.h"
#include "recorder.h"

#include <gtest/gtest.h>

using namespace platform;
using enginetest::Recorder;

namespace {

// Compares each axis with a small tolerance, because rotation and scaling leave rounding errors
// that an exact comparison would reject.
void expectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

}  // namespace

// A name without a slash is found at any depth, as "Camera" is below WindowsRoot. A path with
// several parts must start at a root, so "Camera/windows" finds nothing. The engine's search
// passes over inactive objects, while the search from an object includes them.
TEST(Scene, FindsObjectsBySlashPath) {
  Engine engine;
  SceneObject* root = engine.createObject("WindowsRoot");
  SceneObject* camera = engine.createObject("Camera", root);
  SceneObject* windows = engine.createObject("windows", camera);
  SceneObject* hidden = engine.createObject("Hidden", windows);
  hidden->setActive(false);
  // With this second object the bare name "windows" would fit two objects, so the table reaches
  // the nested one by its full path.
  engine.createObject("windows");  // a root of the same name

  struct Case {
    const char* path;
    SceneObject* expected;
  };
  for (const Case c : {Case{"WindowsRoot/Camera/windows", windows}, Case{"/WindowsRoot/Camera", camera},
                       Case{"WindowsRoot", root}, Case{"Camera", camera},
                       Case{"WindowsRoot/Camera/windows/Hidden", nullptr},  // inactive
                       Case{"Hidden", nullptr}, Case{"WindowsRoot/Nope", nullptr},
                       Case{"Camera/windows", nullptr},  // a path starts at a root
                       Case{"", nullptr}})
    EXPECT_EQ(engine.find(c.path), c.expected) << c.path;

  // Below an object, inactive ones are found too.
  EXPECT_EQ(root->find("Camera/windows/Hidden"), hidden);
  EXPECT_EQ(root->find(""), root);
  EXPECT_EQ(camera->findChild("windows"), windows);
  EXPECT_EQ(camera->findChild("Hidden"), nullptr);  // direct children only
  EXPECT_EQ(hidden->path(), "WindowsRoot/Camera/windows/Hidden");
}

TEST(Scene, WorldTransformsFollowTheParents) {
  Engine engine;
  SceneObject* parent = engine.createObject("P");
  parent->setLocalPosition({10, 0, 0});
  parent->setLocalScale({2, 2, 2});
  parent->setLocalRotation(Quaternion::euler(0, 0, 90));
  SceneObject* child = engine.createObject("C", parent);
  child->setLocalPosition({1, 0, 0});
  // Local (1,0,0) scaled by 2 is (2,0,0), turned by 90 degrees is (0,2,0), and moved by the
  // parent's (10,0,0) is (10,2,0).
  expectNear(child->position(), {10, 2, 0});  // scaled, then turned a quarter about z
  expectNear(child->lossyScale(), {2, 2, 2});

  // Setting the world position works out the local one by undoing the parent's steps in reverse:
  // (-10,0,0) after the move, (0,10,0) after turning back, (0,5,0) after dividing by the scale.
  child->setPosition({0, 0, 0});
  expectNear(child->position(), {0, 0, 0});
  expectNear(parent->inverseTransformPoint(child->position()), child->localPosition());

  // Re-parenting keeps the world position, or the local one.
  SceneObject* other = engine.createObject("O");
  other->setLocalPosition({5, 5, 5});
  ASSERT_TRUE(child->setParent(other, true));
  expectNear(child->position(), {0, 0, 0});
  expectNear(child->localPosition(), {-5, -5, -5});
  // With false the local values stay and the world position jumps: (-5,-5,-5) under this parent
  // lands at (20,-10,-10).
  ASSERT_TRUE(child->setParent(parent, false));
  expectNear(child->localPosition(), {-5, -5, -5});

  // No cycles.
  EXPECT_FALSE(parent->setParent(child));
  EXPECT_FALSE(parent->setParent(parent));
  // A refused setParent changes nothing, so the parent is still a root.
  EXPECT_EQ(parent->parent(), nullptr);
}

// With x at 90 or 270 the y and z turns share one axis, and many angle triples describe the same
// rotation. The angles read back may then differ from those put in, which is why the test compares
// the effect on a vector.
TEST(Scene, EulerAnglesRoundTrip) {
  for (const Vector3 e : {Vector3{0, 0, 0}, Vector3{30, 45, 60}, Vector3{10, 200, 350}, Vector3{300, 90, 0},
                       Vector3{90, 30, 0}, Vector3{270, 10, 20}, Vector3{90, 0, 45}}) {
    const Vector3 back = Quaternion::euler(e).eulerAngles();
    // The quaternions are not compared directly, since q and -q are the same rotation. The probe
    // vector has three different components, so a mix-up of axes shows.
    const Quaternion a = Quaternion::euler(e), b = Quaternion::euler(back);
    // Same rotation (angles themselves may differ at the poles).
    expectNear(a * Vector3{1, 2, 3}, b * Vector3{1, 2, 3});
  }
  // Away from the poles this triple comes back as it went in.
  expectNear(Quaternion::euler(30, 45, 60).eulerAngles(), {30, 45, 60});
}

TEST(Scene, ReparentingPropagatesActivation) {
  enginetest::Journal j;
  Engine engine;
  SceneObject* off = engine.createObject("Off");
  off->setActive(false);
  SceneObject* go = engine.createObject("Go");
  go->addComponent<Recorder>(&j, "r");
  // Adding the component has already written its first life-cycle calls; clearing leaves only
  // those caused by the moves.
  j.clear();
  // The object's own active flag is not touched. Its effective state follows the new parent, which
  // disables the component, and the return to the root level enables it again without a second
  // awake.
  go->setParent(off);
  EXPECT_FALSE(go->activeInHierarchy());
  go->setParent(nullptr);
  EXPECT_TRUE(go->activeInHierarchy());
  EXPECT_EQ(j, (enginetest::Journal{"r.disable", "r.enable"}));
}

TEST(Scene, SiblingOrder) {
  Engine engine;
  SceneObject* p = engine.createObject("P");
  SceneObject* a = engine.createObject("a", p);
  SceneObject* b = engine.createObject("b", p);
  SceneObject* c = engine.createObject("c", p);
  // The order goes from a, b, c to c, a, b, then back to a, b, c, and moving a to index 1 gives b,
  // a, c.
  c->setAsFirstSibling();
  EXPECT_EQ(p->children(), (std::vector<SceneObject*>{c, a, b}));
  c->setAsLastSibling();
  a->setSiblingIndex(1);
  EXPECT_EQ(p->children(), (std::vector<SceneObject*>{b, a, c}));
  EXPECT_EQ(c->siblingIndex(), 2);
  // An index past the end gives null.
  EXPECT_EQ(p->child(7), nullptr);
}

TEST(Scene, ClearingTheSceneKeepsPersistentObjects) {
  Engine engine;
  SceneObject* keep = engine.createObject("GameManager");
  // The flag is set on the root alone, yet the child created below it later reports itself
  // persistent too.
  keep->setPersistent(true);
  SceneObject* child = engine.createObject("Child", keep);
  // A weak reference can be asked about the object after clearScene has destroyed it, where a
  // plain pointer would dangle.
  Weak<SceneObject> gone(engine.createObject("Scene"));
  engine.clearScene();
  EXPECT_TRUE(gone.isDestroyed());
  EXPECT_EQ(engine.roots(), (std::vector<SceneObject*>{keep}));
  EXPECT_TRUE(child->persistent());
}

namespace {
// Its fields differ in type so that the registry has to convert numbers, lists, colours and object
// references.
struct Speed : Component {
  double speed = 1;
  std::string label;
  Vector3 axis;
  Color tint;
  std::vector<std::string> names;
  Weak<SceneObject> target;
};
}  // namespace

TEST(Scene, RegisteredComponentsByTypeNameAndField) {
  Engine engine;
  // Registration has to come before the first use of the name: it ties "Speed" to the type and
  // each field name to a member.
  engine.registry().add<Speed>("Speed").field("speed", &Speed::speed).field("label", &Speed::label)
      .field("axis", &Speed::axis).field("target", &Speed::target).field("tint", &Speed::tint)
      .field("names", &Speed::names);
  SceneObject* go = engine.createObject("A");
  Component* c = go->addComponent("Speed");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->typeName(), "Speed");
  EXPECT_EQ(go->getComponent("Speed"), c);
  EXPECT_EQ(go->getComponent<Speed>(), c);
  // A component added from C++ knows its registered name too.
  EXPECT_EQ(engine.createObject("B")->addComponent<Speed>()->typeName(), "Speed");

  log::Capture capture;
  const auto& reg = engine.registry();
  // The field is a double, so the integer is widened; reading it back further down gives a number
  // and not an integer.
  EXPECT_TRUE(reg.set(*c, "speed", Value::integer(3)));
  EXPECT_TRUE(reg.set(*c, "axis", Value::list({Value::number(1), Value::number(2), Value::number(3)})));
  EXPECT_TRUE(reg.set(*c, "target", Value::object(go->handle())));
  // Three numbers are enough for a colour: alpha is filled in as 1.
  EXPECT_TRUE(reg.set(*c, "tint", Value::list({Value::number(1), Value::number(0.5), Value::integer(0)})));
  EXPECT_TRUE(reg.set(*c, "names", Value::list({Value::text("a"), Value::text("b")})));
  // One wrong element rejects the whole list. The field keeps "a" and "b" from the call before, as
  // checked below.
  EXPECT_FALSE(reg.set(*c, "names", Value::list({Value::text("a"), Value::integer(2)})));
  EXPECT_FALSE(reg.set(*c, "speed", Value::text("fast")));
  EXPECT_TRUE(capture.contains(log::Level::Warning, "component \"Speed\": wrong value for field \"speed\""));
  EXPECT_FALSE(reg.set(*c, "colour", Value::integer(1)));
  EXPECT_TRUE(capture.contains(log::Level::Warning, "component \"Speed\" has no field \"colour\""));
  // The cast is valid because c was created under the name registered for Speed.
  auto* s = static_cast<Speed*>(c);
  EXPECT_EQ(s->speed, 3);
  EXPECT_EQ(s->axis, (Vector3{1, 2, 3}));
  EXPECT_EQ(s->target.get(), go);
  EXPECT_EQ(s->tint, (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(reg.get(*c, "speed"), Value::number(3));

  EXPECT_EQ(go->addComponent("Nope"), nullptr);
  EXPECT_TRUE(capture.contains(log::Level::Warning, "unknown component type \"Nope\""));
}

// A tap is spread over two frames, down in the first and up in the second, so that a component
// polling once per frame sees both. Key names match regardless of case: "C" is queued and "c" is
// read.
TEST(Scene, InputIsQueuedForTheNextFrame) {
  Engine engine;
  Input& in = engine.input();
  in.keyTap("C");
  EXPECT_FALSE(in.getKeyDown("c"));
  engine.runFrame();
  EXPECT_TRUE(in.getKeyDown("c"));
  EXPECT_TRUE(in.getKey("c"));
  engine.runFrame();
  EXPECT_FALSE(in.getKeyDown("c"));
  EXPECT_TRUE(in.getKeyUp("c"));
  EXPECT_FALSE(in.getKey("c"));

  // Separate down and up events are not spread out: both are reported in the same frame, and the
  // position is that of the later event, x = 12.
  in.pointerDown({10, 20, 0});
  in.pointerUp({12, 20, 0});
  engine.runFrame();
  EXPECT_TRUE(in.getMouseButtonDown(0));
  EXPECT_TRUE(in.getMouseButtonUp(0));
  EXPECT_EQ(in.mousePosition(), (Vector3{12, 20, 0}));
  // Down and up are true for a single frame, so another frame clears them.
  engine.runFrame();
  EXPECT_FALSE(in.getMouseButtonDown(0));
}

TEST(Scene, ApplicationFactsComeFromTheSettings) {
  auto s = Settings::parse(R"({"app":{"version":"2.0.1","identifier":"com.test.app"},
      "device":{"model":"Pixel","name":"phone","os":"Android OS 13","androidId":"abc",
                "screen":{"width":720,"height":1280}}})");
  ASSERT_TRUE(s);
  Application app = Application::fromSettings(*s);
  EXPECT_EQ(app.version(), "2.0.1");
  EXPECT_EQ(app.identifier(), "com.test.app");
  // The settings text gives no platform.
  EXPECT_EQ(app.platform(), "Android");  // the default
  EXPECT_EQ(app.deviceModel(), "Pixel");
  EXPECT_EQ(app.deviceName(), "phone");
  EXPECT_EQ(app.operatingSystem(), "Android OS 13");
  EXPECT_EQ(app.deviceUniqueIdentifier(), "abc");
  EXPECT_EQ(app.screenWidth(), 720);
  EXPECT_EQ(app.screenHeight(), 1280);
  app.openURL("https://example.com");
  // Opened addresses are recorded in order and can be read back.
  EXPECT_EQ(app.openedUrls(), (std::vector<std::string>{"https://example.com"}));
}
