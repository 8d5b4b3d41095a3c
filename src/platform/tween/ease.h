#pragma once
// Easing curves: the shape of a tween's progress over its duration.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::tween {

// Numbered in this order for scripts and templates; Linear is 0.
enum class Ease : std::uint8_t {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// Eased progress of `t` (clamped to 0..1): exactly 0 at 0 and 1 at 1 for every curve; back and
// elastic curves overshoot in between.
float ease(Ease curve, float t);

// "Linear", "InSine", ... "InOutBounce".
std::string_view easeName(Ease curve);
std::optional<Ease> easeFromInt(int value);

}  // namespace platform::tween
