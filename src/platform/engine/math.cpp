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
  const float sinX = std::clamp(2.0f * (w * x - y * z), -1.0f, 1.0f);
  const float ax = std::asin(sinX);
  float ay, az;
  if (std::abs(sinX) > 0.9999f) {
    // Gimbal lock: all of the remaining rotation is put on y.
    ay = std::atan2(2.0f * (x * z - w * y) * (sinX > 0 ? -1.0f : 1.0f), 1.0f - 2.0f * (y * y + z * z));
    az = 0;
  } else {
    ay = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
    az = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
  }
  return {wrap360(ax / kDeg), wrap360(ay / kDeg), wrap360(az / kDeg)};
}

}  // namespace platform
