// Cameras: screen, viewport and world conversions both ways, rays through screen points,
// degenerate cameras, the main camera and the camera list.
#include "platform/engine/engine.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Compares each axis on its own with EXPECT, so one failure reports all the axes that are off.
void expectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct CameraCase {
  const char* name;
  bool orthographic;
  Vector3 position;
  Vector3 euler;
  // In fractions of the screen, as x, y, width, height: {0.5, 0, 0.5, 1} is the right half, pixels
  // 540 to 1080 of a 1080-wide screen.
  Rectangle viewport;
};

}  // namespace

TEST(Camera, ScreenToWorldToScreenRoundTripsForEveryKindOfCamera) {
  const CameraCase cases[] = {
      {"orthographic at the origin", true, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}},
      {"orthographic moved and turned", true, {40, -12, -300}, {10, 30, 5}, {0, 0, 1, 1}},
      {"perspective", false, {0, 2, -10}, {0, 0, 0}, {0, 0, 1, 1}},
      {"perspective turned, half viewport", false, {3, 4, 5}, {-20, 45, 0}, {0.5f, 0, 0.5f, 1}},
  };
  for (const CameraCase& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    engine.application().setScreenSize(1080, 1920);
    SceneObject* go = engine.createObject("Camera");
    go->setLocalPosition(c.position);
    go->setLocalEulerAngles(c.euler);
    auto* cam = go->addComponent<Camera>();
    cam->orthographic = c.orthographic;
    cam->orthographicSize = 960;
    cam->rect = c.viewport;
    // The z of a screen point is its distance in front of the camera in world units, not a pixel
    // value. In the half-viewport case x = 0 lies left of the viewport, so the conversions must
    // carry on past its edges instead of clamping.
    for (Vector3 screen : {Vector3{0, 0, 5}, Vector3{1000, 1700, 50}, Vector3{700, 300, 0.5f}}) {
      const Vector3 world = cam->screenToWorldPoint(screen);
      // The tolerance grows with the pixel coordinate, because float error does too: 1e-4 at x =
      // 0, 7e-4 at x = 700, 1e-3 at x = 1000.
      expectNear(cam->worldToScreenPoint(world), screen, 1e-4f * std::max(1.0f, screen.x / 100));
    }
  }
}

TEST(Camera, AnOrthographicCameraMapsTheScreenCentreToItsAxisAndRaysGoForward) {
  Engine engine;
  engine.application().setScreenSize(200, 100);
  SceneObject* go = engine.createObject("Camera");
  go->setLocalPosition({10, 20, -5});
  auto* cam = go->addComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 50;  // 100 units high, 200 wide: one unit a pixel
  EXPECT_FLOAT_EQ(cam->aspect(), 2);
  expectNear(cam->screenToWorldPoint({100, 50, 5}), {10, 20, 0});
  // Pixel (0, 0) is the lower left corner: 10 - 100 = -90 and 20 - 50 = -30. The depth of 5 from z
  // = -5 gives z = 0.
  expectNear(cam->screenToWorldPoint({0, 0, 5}), {-90, -30, 0});
  // The upper right corner, 100 right of the axis and 50 above it. Viewport points keep the
  // distance from the camera in z: 0 - (-5) = 5.
  expectNear(cam->worldToViewportPoint({110, 70, 0}), {1, 1, 5});
  expectNear(cam->viewportToScreenPoint({0.25f, 0.5f, 1}), {50, 50, 1});
  // Pixel 150 is 50 to the right of the centre, so the ray starts at x = 10 + 50 = 60. It starts
  // on the near plane, not at the camera's own position.
  const Ray ray = cam->screenPointToRay({150, 50, 0});
  expectNear(ray.direction, {0, 0, 1});
  expectNear(ray.origin, {60, 20, -5 + cam->nearClipPlane});
  // The matrices agree with the conversions.
  const Vector3 clip = (cam->projectionMatrix() * cam->worldToCameraMatrix()).multiplyPoint({110, 70, 0});
  // Only x and y are compared: z is set to 0 on both sides, so the test does not tie down the
  // depth range of the projection.
  expectNear({clip.x, clip.y, 0}, {1, 1, 0});
}

TEST(Camera, APerspectiveRayPassesThroughTheWorldPointOfItsScreenPoint) {
  Engine engine;
  SceneObject* go = engine.createObject("Camera");
  go->setLocalEulerAngles({0, 90, 0});  // looking along +x
  auto* cam = go->addComponent<Camera>();
  const Vector3 screen{200, 1500, 0};
  const Ray ray = cam->screenPointToRay(screen);
  // A second route to the same pixel, at depth 40: the direction from the ray's origin to this
  // point must equal the ray's own.
  const Vector3 far = cam->screenToWorldPoint({screen.x, screen.y, 40});
  const Vector3 toFar = (far - ray.origin).normalized();
  expectNear(toFar, ray.direction);
  // The pixel need not be at the centre, so the direction is only roughly +x. This check catches a
  // ray and a world point that agree with each other but both ignore the rotation.
  EXPECT_GT(ray.direction.x, 0.5f);
}

TEST(Camera, DegenerateCamerasGiveDefinedResults) {
  Engine engine;
  SceneObject* go = engine.createObject("Camera");
  go->setLocalPosition({1, 2, 3});
  auto* cam = go->addComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 0;
  // With no height to divide by, the point falls on the viewport centre, but its depth stays
  // right: 10 - 3 = 7.
  expectNear(cam->worldToViewportPoint({50, 50, 10}), {0.5f, 0.5f, 7});
  // The other way round, any offset from the centre collapses onto the camera's axis, and z is 3 +
  // 4 = 7.
  expectNear(cam->screenToWorldPoint({10, 10, 4}), {1, 2, 7});
  cam->orthographic = false;
  cam->fieldOfView = 60;
  engine.application().setScreenSize(0, 0);
  // An empty screen gives a perspective camera the same fallback to the axis.
  expectNear(cam->screenToWorldPoint({10, 10, 4}), {1, 2, 7});
  const Ray ray = cam->screenPointToRay({5, 5, 0});
  EXPECT_TRUE(std::isfinite(ray.direction.x) && std::isfinite(ray.origin.x));
  // A point on the camera's own plane does not divide by zero.
  engine.application().setScreenSize(100, 100);
  // The camera stands at z = 3, so the depth of this point is 0. Only finite numbers are required,
  // not particular ones.
  const Vector3 v = cam->worldToViewportPoint({2, 2, 3});
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST(Camera, TheMainCameraIsTaggedAndTheListIsByDepthOfEnabledCameras) {
  Engine engine;
  auto make = [&](const char* name, float depth) {
    auto* cam = engine.createObject(name)->addComponent<Camera>();
    // Set after the component was added, so the camera list cannot fix its order at that moment.
    cam->depth = depth;
    return cam;
  };
  Camera* ui = make("UI", 10);
  Camera* world = make("World", -1);
  Camera* other = make("Other", 0);
  EXPECT_EQ(Camera::main(engine), nullptr);
  world->sceneObject().setTag("MainCamera");
  EXPECT_EQ(Camera::main(engine), world);
  // Lowest depth first: -1, 0, 10, which is not the order of creation.
  EXPECT_EQ(Camera::allCameras(engine), (std::vector<Camera*>{world, other, ui}));
  other->setEnabled(false);
  engine.destroyImmediate(&ui->sceneObject());
  // Being disabled and being destroyed both take a camera off the list.
  EXPECT_EQ(Camera::allCameras(engine), (std::vector<Camera*>{world}));
}
