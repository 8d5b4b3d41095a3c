/*
 * Gives callers an ordinary function over the inline easing formulas, and converts curves to names
 * and integers to curves.
 */
#include "platform/tween/ease.h"

#include "platform/tween/ease_curves.h"

#include <algorithm>
#include <array>

namespace platform::tween {

float ease(Ease curve, float t) { return evaluateEase(curve, t); }

namespace {
// Indexed by the enum's value, so the order must match Ease; a missing entry would still compile
// and leave an empty name at the end.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "Linear",    "InSine",    "OutSine",    "InOutSine",    "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",  "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",    "OutExpo",      "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InBack",    "OutBack",    "InOutBack",    "InElastic", "OutElastic", "InOutElastic",
    "InBounce",  "OutBounce", "InOutBounce"};
}  // namespace

std::string_view easeName(Ease curve) { return kNames[static_cast<std::size_t>(curve)]; }

// easeName indexes without a bounds check, so integers are checked here: 30 is InOutBounce, 31
// gives nullopt.
std::optional<Ease> easeFromInt(int value) {
  if (value < 0 || value >= kEaseCount) return std::nullopt;
  return static_cast<Ease>(value);
}

}  // namespace platform::tween
