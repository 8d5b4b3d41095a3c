#pragma once
// Static helpers the scripts call: 32-bit bit operations, byte arrays, texts, the fixed wire
// size of message bodies, ray casts, small vector sums, log lines, time stamps, and click
// handling added to plain objects.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace platform {
class SceneObject;
namespace physics {
class World;
struct RaycastHit;
}  // namespace physics
}  // namespace platform

namespace lifeshell {

class Toolkit {
 public:
  // Byte arrays scripts may ask for: larger requests are refused before anything is allocated.
  static constexpr std::int64_t kMaxBytes = 16 * 1024 * 1024;

  static std::int32_t Or(std::int32_t a, std::int32_t b) { return a | b; }
  static std::int32_t And(std::int32_t a, std::int32_t b) { return a & b; }
  static std::int32_t Not(std::int32_t a) { return ~a; }

  // Byte arrays are texts of bytes. Each returns nothing (with `error` set) for a request it
  // cannot honour: a length that is negative or above kMaxBytes, a copy past the target's end.
  static std::optional<std::string> NewBytes(std::int64_t length, std::string* error = nullptr);
  // `to` with `scr` copied over its start.
  static std::optional<std::string> Copy(std::string_view scr, std::string to, std::string* error = nullptr);
  // `to` with `scr` copied over it from the index given by the length of `off`.
  static std::optional<std::string> Copys(std::string_view scr, std::string to, std::string_view off,
                                          std::string* error = nullptr);

  // The wire size of a message body class whose size is fixed (only int and bool fields);
  // -1 with a log line for any other name.
  static int SizeOf(std::string_view type);
  // The body classes SizeOf knows, with their sizes.
  static std::vector<std::pair<std::string, int>> FixedSizeBodies();

  // Every occurrence of `oldValue` replaced; nothing (with `error`) for an empty `oldValue`.
  static std::optional<std::string> Replace(const std::string& source, std::string_view oldValue,
                                            std::string_view newValue, std::string* error = nullptr);
  // Pieces between any of the characters of `split` (UTF-8 characters); without separators the
  // whole text is one piece.
  static std::vector<std::string> GetStringSplit(std::string_view source, std::string_view split);
  static bool StringContains(std::string_view source, std::string_view value) {
    return source.find(value) != std::string_view::npos;
  }
  static bool Equals(std::string_view a, std::string_view b) { return a == b; }
  static bool CompareTo(std::string_view source, std::string_view value) { return source.compare(value) == 0; }
  // ASCII letters lowered; every other character as it is.
  static std::string ToLower(std::string text);

  // The nearest hit up to `length` along the ray.
  static bool Raycast(platform::physics::World& world, const platform::Ray& ray, platform::physics::RaycastHit& hit,
                      float length);
  static platform::Vector3 getVector3(float x, float /*y*/) { return {x, 0, 0}; }
  static platform::Vector3 addVector3(platform::Vector3 begin, platform::Vector2 vec2) {
    return {begin.x + vec2.x, begin.y + vec2.y, begin.z};
  }

  static void Debug(std::string_view content);
  static void Error(std::string_view content);

  // Time since 1970-01-01 00:00 UTC on the wall clock: seconds when `bflag`, milliseconds
  // otherwise, each rounded to the nearest.
  static std::int64_t GetTimeStamp(bool bflag);

  // A click target for a plain object: a trigger box centred at `boxVec` (when it has no box
  // collider), a rigid body without gravity (when it has none) and, when it has no button yet,
  // a button and a widget (the widget's rectangle becomes the click box unless `boo`) whose
  // click calls `callback(go)`.
  static void AddClick(platform::SceneObject* go, std::function<void(platform::SceneObject*)> callback,
                       platform::Vector3 boxVec, bool boo);
  // The same with the double-click button, whose double click calls `callback(go)`.
  static void AddDoubleClick(platform::SceneObject* go, std::function<void(platform::SceneObject*)> callback,
                             platform::Vector3 boxVec, bool boo);
};

}  // namespace lifeshell
