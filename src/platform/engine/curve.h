#pragma once
// Animation curves (keys with tangents, evaluated as cubic Hermite segments) and the headless
// state of animation clips.
#include <string>
#include <vector>

namespace platform {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
  bool operator==(const Keyframe&) const = default;
};

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);
  static AnimationCurve linear(float t0, float v0, float t1, float v1);
  static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);
  static AnimationCurve constant(float t0, float t1, float value);

  // The value at `time`; before the first key and after the last as the wrap modes say (Once and
  // Default hold the end value). 0 for a curve without keys.
  float evaluate(float time) const;
  // Inserts by time; a key at the time of another replaces nothing and gives -1.
  int addKey(Keyframe key);
  bool moveKey(int index, Keyframe key);
  bool removeKey(int index);
  const std::vector<Keyframe>& keys() const { return keys_; }
  void setKeys(std::vector<Keyframe> keys);
  int length() const { return int(keys_.size()); }

  WrapMode preWrapMode = WrapMode::ClampForever;
  WrapMode postWrapMode = WrapMode::ClampForever;

 private:
  std::vector<Keyframe> keys_;  // sorted by time
};

// An animation clip as scripts read it; playing it is the animation library's business.
struct AnimationClip {
  std::string name;
  float length = 0;
  float frameRate = 60;
  WrapMode wrapMode = WrapMode::Default;
  bool legacy = false;
};

}  // namespace platform
