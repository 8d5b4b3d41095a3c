#include "platform/engine/math.h"

#include <algorithm>
#include <numbers>

namespace platform {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

float wrap360(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}
}  // namespace

Quaternion Quaternion::angleAxis(float deg, Vector3 axis) {
  const float len = axis.magnitude();
  if (len == 0) return identity();
  const Vector3 n = axis / len;
  const float h = deg * kDeg * 0.5f;
  const float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::euler(float xDeg, float yDeg, float zDeg) {
  // Roll about z first, then pitch about x, then yaw about y.
  return angleAxis(yDeg, {0, 1, 0}) * angleAxis(xDeg, {1, 0, 0}) * angleAxis(zDeg, {0, 0, 1});
}

Vector3 Quaternion::eulerAngles() const {
  // Entries of the rotation matrix R = Ry * Rx * Rz that fix the three angles.
  const float r12 = 2.0f * (y * z - w * x);
  const float r02 = 2.0f * (x * z + w * y);
  const float r22 = 1.0f - 2.0f * (x * x + y * y);
  const float r10 = 2.0f * (x * y + w * z);
  const float r11 = 1.0f - 2.0f * (x * x + z * z);
  const float cosX = std::hypot(r10, r11);
  // atan2 rather than asin keeps the pitch exact near the poles.
  const float ax = std::atan2(-r12, cosX);
  float ay, az;
  if (cosX < 1e-6f) {
    // Gimbal lock: the roll is folded into the yaw.
    const float r00 = 1.0f - 2.0f * (y * y + z * z);
    const float r20 = 2.0f * (x * z - w * y);
    ay = std::atan2(-r20, r00);
    az = 0;
  } else {
    ay = std::atan2(r02, r22);
    az = std::atan2(r10, r11);
  }
  return {wrap360(ax / kDeg), wrap360(ay / kDeg), wrap360(az / kDeg)};
}

}  // namespace platform
