#pragma once
// The easing curves' formulas, for the two places that evaluate them: ease() and the sequence
// walk, which draws most of a frame's tweens and saves a call on each.
#include "platform/tween/ease.h"

#include <tweeny/easing.h>

namespace platform::tween {

[[gnu::always_inline]] inline float evaluateEase(Ease curve, float t) {
  using tweeny::easing;
  // The ends are pinned: some curves reach their end values only approximately (the exponential
  // ones stop 2^-10 short), and a finished tween must sit exactly on its end value.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  switch (curve) {
    case Ease::Linear: return t;
    case Ease::InSine: return easing::sinusoidalIn.run(t, 0.0f, 1.0f);
    case Ease::OutSine: return easing::sinusoidalOut.run(t, 0.0f, 1.0f);
    case Ease::InOutSine: return easing::sinusoidalInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuad: return easing::quadraticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuad: return easing::quadraticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuad: return easing::quadraticInOut.run(t, 0.0f, 1.0f);
    case Ease::InCubic: return easing::cubicIn.run(t, 0.0f, 1.0f);
    case Ease::OutCubic: return easing::cubicOut.run(t, 0.0f, 1.0f);
    case Ease::InOutCubic: return easing::cubicInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuart: return easing::quarticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuart: return easing::quarticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuart: return easing::quarticInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuint: return easing::quinticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuint: return easing::quinticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuint: return easing::quinticInOut.run(t, 0.0f, 1.0f);
    case Ease::InExpo: return easing::exponentialIn.run(t, 0.0f, 1.0f);
    case Ease::OutExpo: return easing::exponentialOut.run(t, 0.0f, 1.0f);
    case Ease::InOutExpo: return easing::exponentialInOut.run(t, 0.0f, 1.0f);
    case Ease::InCirc: return easing::circularIn.run(t, 0.0f, 1.0f);
    case Ease::OutCirc: return easing::circularOut.run(t, 0.0f, 1.0f);
    case Ease::InOutCirc: return easing::circularInOut.run(t, 0.0f, 1.0f);
    case Ease::InBack: return easing::backIn.run(t, 0.0f, 1.0f);
    case Ease::OutBack: return easing::backOut.run(t, 0.0f, 1.0f);
    case Ease::InOutBack: return easing::backInOut.run(t, 0.0f, 1.0f);
    case Ease::InElastic: return easing::elasticIn.run(t, 0.0f, 1.0f);
    case Ease::OutElastic: return easing::elasticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutElastic: return easing::elasticInOut.run(t, 0.0f, 1.0f);
    case Ease::InBounce: return easing::bounceIn.run(t, 0.0f, 1.0f);
    case Ease::OutBounce: return easing::bounceOut.run(t, 0.0f, 1.0f);
    case Ease::InOutBounce: return easing::bounceInOut.run(t, 0.0f, 1.0f);
  }
  return t;
}

}  // namespace platform::tween
