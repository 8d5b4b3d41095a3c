/*
 * Converts points between world, viewport and screen space and builds the matching matrices and
 * rays. The conversions share two steps: pixelRect() gives the camera's area in pixels, and
 * halfExtents() gives half the size of the view, at depth 1 for perspective. toViewport() and
 * fromViewport() then apply these in opposite directions. Enabling and disabling a camera reports
 * it to the engine, whose list of enabled cameras main() and allCameras() read. The last function
 * registers the fields that can be set by name.
 */
#include "platform/engine/camera.h"

#include "platform/engine/engine.h"
#include "platform/engine/engine_internal.h"

#include <algorithm>
#include <numbers>

namespace platform {

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
// Points closer to a perspective camera's plane than this are taken at this distance.
constexpr double kMinDepth = 1e-6;

// The conversions work in doubles so that a round trip through world space comes back to the
// pixel it started from.
struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double a, double b, double c) : x(a), y(b), z(c) {}
  explicit D3(Vector3 v) : x(v.x), y(v.y), z(v.z) {}
  D3 operator+(D3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(D3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  Vector3 f() const { return {float(x), float(y), float(z)}; }
};
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Rotates by the unit quaternion q (or by its inverse).
D3 rotate(Quaternion q, D3 v, bool inverse = false) {
  const double n = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  const double s = n > 0 ? 1 / n : 1;
  const D3 u = D3{q.x * s, q.y * s, q.z * s} * (inverse ? -1.0 : 1.0);
  const double w = q.w * s;
  const D3 t = cross(u, v) * 2.0;
  return v + t * w + cross(u, t);
}
}  // namespace

// Clamps the edges, not the width, so whatever lies off screen is cut away. On a 1080 x 1920
// screen a rect of x 0.5 and width 1 runs from 0.5 to 1 and gives 540 pixels from x 540.
Rectangle Camera::pixelRect() const {
  const auto& app = engine().application();
  const float w = float(std::max(app.screenWidth(), 0)), h = float(std::max(app.screenHeight(), 0));
  const float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
  const float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
  return {x0 * w, y0 * h, std::max(x1 - x0, 0.0f) * w, std::max(y1 - y0, 0.0f) * h};
}

float Camera::aspect() const {
  const Rectangle r = pixelRect();
  // An empty area counts as square, which keeps the projection matrix free of a division by zero.
  return r.width > 0 && r.height > 0 ? r.width / r.height : 1.0f;
}

// The field of view is vertical and the width follows from the pixel area: 90 degrees on 1080 x
// 1920 gives a half height of 1 and a half width of 0.5625. Callers must check the result, because
// an empty area, a zero angle or a zero size leaves nothing to divide by.
bool Camera::halfExtents(double& halfWidth, double& halfHeight) const {
  const Rectangle r = pixelRect();
  if (r.width <= 0 || r.height <= 0) return false;
  halfHeight = orthographic ? double(orthographicSize) : std::tan(std::clamp(double(fieldOfView), 0.0, 179.0) * kDeg / 2);
  halfWidth = halfHeight * double(r.width) / double(r.height);
  return halfHeight > 0 && std::isfinite(halfHeight);
}

// Uses position and rotation but not the object's scale. Points ahead of the camera get a negative
// z here, whereas the point conversions below report their depth as positive.
Matrix4x4 Camera::worldToCameraMatrix() const {
  const SceneObject& o = sceneObject();
  // The view space of projections looks down -z: flip z after moving into the camera's frame.
  return Matrix4x4::scale({1, 1, -1}) * Matrix4x4::rotate(o.rotation().inverse()) * Matrix4x4::translate(-o.position());
}

Matrix4x4 Camera::projectionMatrix() const {
  if (orthographic) {
    const float h = orthographicSize, w = h * aspect();
    return Matrix4x4::ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
  }
  return Matrix4x4::perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

// World point to viewport fractions, in doubles.
static D3 toViewport(const Camera& cam, bool ok, double hw, double hh, D3 world) {
  const SceneObject& o = cam.sceneObject();
  const D3 local = rotate(o.rotation(), world - D3(o.position()), true);
  // Without a usable view the point lands in the centre, still with its real depth.
  if (!ok) return {0.5, 0.5, local.z};
  if (!cam.orthographic) {
    // Keeps the sign while avoiding a division by zero. The returned z is the true depth, not this
    // adjusted one.
    const double d = std::fabs(local.z) < kMinDepth ? (local.z < 0 ? -kMinDepth : kMinDepth) : local.z;
    hw *= d;
    hh *= d;
  }
  return {local.x / hw * 0.5 + 0.5, local.y / hh * 0.5 + 0.5, local.z};
}

static D3 fromViewport(const Camera& cam, bool ok, double hw, double hh, D3 v) {
  const SceneObject& o = cam.sceneObject();
  D3 local{0, 0, v.z};
  if (ok) {
    const double scale = cam.orthographic ? 1.0 : v.z;
    local.x = (v.x - 0.5) * 2 * hw * scale;
    local.y = (v.y - 0.5) * 2 * hh * scale;
  }
  return D3(o.position()) + rotate(o.rotation(), local);
}

Vector3 Camera::worldToViewportPoint(Vector3 world) const {
  double hw = 0, hh = 0;
  const bool ok = halfExtents(hw, hh);
  return toViewport(*this, ok, hw, hh, D3(world)).f();
}

Vector3 Camera::viewportToWorldPoint(Vector3 v) const {
  double hw = 0, hh = 0;
  const bool ok = halfExtents(hw, hh);
  return fromViewport(*this, ok, hw, hh, D3(v)).f();
}

Vector3 Camera::screenToViewportPoint(Vector3 s) const {
  const Rectangle r = pixelRect();
  if (r.width <= 0 || r.height <= 0) return {0.5f, 0.5f, s.z};
  return {(s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z};
}

Vector3 Camera::viewportToScreenPoint(Vector3 v) const {
  const Rectangle r = pixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

// Stays in doubles to the end; chaining the two public conversions would round to float in
// between.
Vector3 Camera::worldToScreenPoint(Vector3 world) const {
  double hw = 0, hh = 0;
  const bool ok = halfExtents(hw, hh);
  const D3 v = toViewport(*this, ok, hw, hh, D3(world));
  const Rectangle r = pixelRect();
  return D3{r.x + v.x * r.width, r.y + v.y * r.height, v.z}.f();
}

Vector3 Camera::screenToWorldPoint(Vector3 screen) const {
  double hw = 0, hh = 0;
  const bool ok = halfExtents(hw, hh);
  const Rectangle r = pixelRect();
  const D3 v = r.width > 0 && r.height > 0
                   ? D3{(double(screen.x) - r.x) / r.width, (double(screen.y) - r.y) / r.height, screen.z}
                   : D3{0.5, 0.5, screen.z};
  return fromViewport(*this, ok, hw, hh, v).f();
}

// The ray starts on the near plane and v.z is ignored. Orthographic rays all run along the
// camera's forward direction; perspective rays spread from its position, with forward as the
// fallback when the near plane distance is 0 and gives no direction.
Ray Camera::viewportPointToRay(Vector3 v) const {
  const SceneObject& o = sceneObject();
  const Vector3 onNear = viewportToWorldPoint({v.x, v.y, nearClipPlane});
  if (orthographic) return Ray(onNear, o.forward());
  const Vector3 dir = onNear - o.position();
  return Ray(onNear, dir.magnitude() > 0 ? dir : o.forward());
}

Ray Camera::screenPointToRay(Vector3 screen) const { return viewportPointToRay(screenToViewportPoint(screen)); }

void Camera::onEnable() { engine().cameraEnabled(*this, true); }
void Camera::onDisable() { engine().cameraEnabled(*this, false); }

// Takes the first tagged camera in the engine's order, whatever its depth, or null when none is
// enabled.
Camera* Camera::main(const Engine& engine) {
  for (Camera* c : engine.enabledCameras())
    if (c->sceneObject().compareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras(const Engine& engine) {
  // Sorts a copy, so the engine's own list keeps its order; cameras of equal depth stay in that
  // order too.
  std::vector<Camera*> out = engine.enabledCameras();
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

void registerCamera(ComponentRegistry& registry) {
  registry.add<Camera>("Camera")
      .field("orthographic", &Camera::orthographic)
      .field("orthographicSize", &Camera::orthographicSize)
      .field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("depth", &Camera::depth)
      .field("cullingMask",
             [](Component& c, const Value& v) {
               auto n = v.asNumber();
               if (!n) return false;
               // Goes through a signed 64-bit integer because converting a negative double
               // straight to unsigned is undefined. A value of -1 becomes 4294967295, every layer
               // set.
               static_cast<Camera&>(c).cullingMask = LayerMask{std::uint32_t(std::int64_t(*n))};
               return true;
             },
             [](const Component& c) { return Value::integer(static_cast<const Camera&>(c).cullingMask.value); })
      .field("rect",
             [](Component& c, const Value& v) {
               const auto& items = v.items();
               if (v.kind() != Value::Kind::List || items.size() != 4) return false;
               // Collects all four numbers before assigning, so a bad entry leaves the camera's
               // rect untouched.
               float f[4];
               for (int i = 0; i < 4; ++i) {
                 auto n = items[std::size_t(i)].asNumber();
                 if (!n) return false;
                 f[i] = float(*n);
               }
               static_cast<Camera&>(c).rect = {f[0], f[1], f[2], f[3]};
               return true;
             },
             [](const Component& c) {
               const Rectangle r = static_cast<const Camera&>(c).rect;
               return Value::list({Value::number(r.x), Value::number(r.y), Value::number(r.width), Value::number(r.height)});
             });
}

}  // namespace platform
