#pragma once
// The shape of a call into the phone's activity: its arguments and what comes back. Light, so
// that callers can name it without the whole device.
#include <string>
#include <variant>

namespace platform::device {

// One argument of an activity operation (the JNI call's parameters).
using Arg = std::variant<std::string, bool, int>;

// What an activity operation gives back: a text value, or the exception it raised.
struct CallResult {
  std::string value;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

class SimulatedDevice;

}  // namespace platform::device
