#pragma once
// The toolkit's own tweens: a component animates one property of its object from `from` to `to`
// over `duration` seconds of engine time. Enabling a tween plays it; a finished one-shot tween
// disables itself and runs its finished handlers.
#include "platform/ui/controls.h"

namespace platform::ui {

enum class TweenStyle { Once, Loop, PingPong };
enum class TweenMethod { Linear, EaseIn, EaseOut, EaseInOut, BounceIn, BounceOut };

class Tweener : public Component {
 public:
  float duration = 1;
  float delay = 0;
  TweenStyle style = TweenStyle::Once;
  TweenMethod method = TweenMethod::Linear;
  HandlerList onFinished;

  // Position along the way, 0..1, before easing.
  float tweenFactor() const { return factor_; }
  // +1 playing forward, -1 playing in reverse.
  int direction() const { return direction_; }

  // Back to the start of the current direction; the delay starts again.
  void resetToBeginning();
  void playForward() { play(true); }
  void playReverse() { play(false); }
  // Sets the direction and enables the tween.
  void play(bool forward);
  // Jumps to a factor and applies it at once.
  void sample(float factor, bool finished);

 protected:
  void onEnable() override;
  void update() override;
  // Applies the eased value (0..1, may overshoot for bounce curves) to the property.
  virtual void apply(float eased, bool finished) = 0;

 private:
  float ease(float t) const;
  float factor_ = 0;
  int direction_ = 1;
  bool started_ = false;
  double startTime_ = 0;
};

// Fades the widget or panel on the object.
class AlphaTween : public Tweener {
 public:
  float from = 1;
  float to = 1;
  float value() const;
  void setValue(float alpha);

 protected:
  void apply(float eased, bool finished) override;
};

class PositionTween : public Tweener {
 public:
  Vector3 from;
  Vector3 to;
  bool worldSpace = false;

 protected:
  void apply(float eased, bool finished) override;
};

class ScaleTween : public Tweener {
 public:
  Vector3 from = Vector3::one();
  Vector3 to = Vector3::one();

 protected:
  void apply(float eased, bool finished) override;
};

void registerTweens(ComponentRegistry& registry);

// Registers every toolkit component type.
void registerToolkit(ComponentRegistry& registry);

}  // namespace platform::ui
