/*
 * Evaluates curves as cubic Hermite segments between keys sorted by time. Edits keep that order,
 * because evaluate finds the segment by binary search. A time outside the keys is first brought
 * back into their range by the wrap mode of that side.
 */
#include "platform/engine/curve.h"

#include <algorithm>
#include <cmath>

namespace platform {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { setKeys(std::move(keys)); }

void AnimationCurve::setKeys(std::vector<Keyframe> keys) {
  keys_ = std::move(keys);
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({{t0, v0, 0, 0}});
  // This slope at both ends makes the cubic a straight line: from (0, 0) to (2, 6) it is 3, and
  // time 1 gives 3.
  const float slope = (v1 - v0) / (t1 - t0);
  return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::easeInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({{t0, v0, 0, 0}});
  return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::constant(float t0, float t1, float value) {
  return AnimationCurve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

int AnimationCurve::addKey(Keyframe key) {
  for (const Keyframe& k : keys_)
    if (k.time == key.time) return -1;
  const auto at = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                                   [](float t, const Keyframe& k) { return t < k.time; });
  const int index = int(at - keys_.begin());
  keys_.insert(at, key);
  return index;
}

bool AnimationCurve::moveKey(int index, Keyframe key) {
  if (index < 0 || index >= int(keys_.size())) return false;
  keys_[std::size_t(index)] = key;
  // Sorting again may give the key another index, so indices held by the caller can be stale
  // afterwards.
  setKeys(std::move(keys_));
  return true;
}

bool AnimationCurve::removeKey(int index) {
  if (index < 0 || index >= int(keys_.size())) return false;
  keys_.erase(keys_.begin() + index);
  return true;
}

namespace {

float wrapTime(float t, float start, float end, WrapMode mode) {
  const float span = end - start;
  if (span <= 0) return start;
  if (mode == WrapMode::Loop) {
    float r = std::fmod(t - start, span);
    // fmod keeps the sign of its first argument: with keys from 0 to 2, time -0.5 gives r = -0.5
    // and needs one span more to become 1.5.
    if (r < 0) r += span;
    return start + r;
  }
  if (mode == WrapMode::PingPong) {
    float r = std::fmod(t - start, 2 * span);
    if (r < 0) r += 2 * span;
    // The second half runs backwards: with keys from 0 to 2, time 3 gives r = 3 and so 4 - 3 = 1.
    return start + (r <= span ? r : 2 * span - r);
  }
  return std::clamp(t, start, end);
}

}  // namespace

float AnimationCurve::evaluate(float t) const {
  if (keys_.empty()) return 0;
  if (keys_.size() == 1) return keys_.front().value;
  const float start = keys_.front().time, end = keys_.back().time;
  if (t < start) t = wrapTime(t, start, end, preWrapMode);
  if (t > end) t = wrapTime(t, start, end, postWrapMode);
  auto next = std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
  if (next == keys_.begin()) return keys_.front().value;
  if (next == keys_.end()) return keys_.back().value;
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  const float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;  // a step
  const float s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  // Tangents are slopes per unit of time while s runs from 0 to 1, hence the factor dt.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace platform
