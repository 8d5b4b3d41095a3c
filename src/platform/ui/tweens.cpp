/*
 * Moves a factor between 0 and 1 by engine time and turns it into an object's alpha, position or
 * scale. Each update() steps the factor in the current direction, applies the style at the ends
 * and passes it to sample(), which clamps and eases it and calls the apply() of the concrete
 * tween. The registration functions at the end make the tweens, and the toolkit's other
 * components, known to a registry.
 */
#include "platform/ui/tweens.h"

#include "platform/ui/text_input.h"

#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite_animation.h"

#include <tweeny/easing.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

// The beginning depends on the direction: factor 0 forwards, 1 backwards. The value is applied at
// once and the delay will count again, but a disabled tween stays disabled.
void Tweener::resetToBeginning() {
  started_ = false;
  factor_ = direction_ > 0 ? 0.0f : 1.0f;
  sample(factor_, false);
}

// The factor is kept, so turning a tween round halfway runs it back from where it stands.
void Tweener::play(bool forward) {
  direction_ = forward ? 1 : -1;
  setEnabled(true);
}

void Tweener::onEnable() { started_ = false; }

float Tweener::ease(float t) const {
  using tweeny::easing;
  switch (method) {
    case TweenMethod::Linear: return t;
    case TweenMethod::EaseIn: return easing::sinusoidalIn.run(t, 0.0f, 1.0f);
    case TweenMethod::EaseOut: return easing::sinusoidalOut.run(t, 0.0f, 1.0f);
    case TweenMethod::EaseInOut: return easing::sinusoidalInOut.run(t, 0.0f, 1.0f);
    case TweenMethod::BounceIn: return easing::bounceIn.run(t, 0.0f, 1.0f);
    case TweenMethod::BounceOut: return easing::bounceOut.run(t, 0.0f, 1.0f);
  }
  return t;
}

void Tweener::sample(float factor, bool finished) {
  factor_ = std::clamp(factor, 0.0f, 1.0f);
  apply(ease(factor_), finished);
}

void Tweener::update() {
  const double now = engine().time();
  if (!started_) {
    started_ = true;
    // The delay counts from the first update after enabling or a reset, not from the call itself.
    startTime_ = now + delay;
  }
  if (now < startTime_) return;
  // Without a duration one step covers the whole way, so a Once tween ends in a single update.
  const float step = duration > 0 ? static_cast<float>(engine().deltaTime()) / duration : 1.0f;
  float f = factor_ + step * static_cast<float>(direction_);
  bool finished = false;
  switch (style) {
    case TweenStyle::Once:
      // The tolerance keeps a 0.2 s tween at 60 fps ending on its 12th frame despite rounding.
      if (f >= 1 - 1e-5f || f <= 1e-5f) {
        f = std::clamp(f, 0.0f, 1.0f);
        finished = true;
      }
      break;
    case TweenStyle::Loop:
      // The overshoot carries into the next round: 1.05 becomes 0.05. Backwards, -0.05 becomes
      // 0.95. Exactly 1 is left alone, so the end value can be shown.
      if (f > 1) f -= std::floor(f);
      if (f < 0) f += 1 - std::floor(f + 1);
      break;
    case TweenStyle::PingPong:
      if (f > 1) {
        // Reflects the overshoot: 1.05 becomes 0.95, now heading back. A step long enough to pass
        // the other end too, such as 2.5 giving -0.5, is clamped to 0 by sample().
        f = 2 - f;
        direction_ = -1;
      } else if (f < 0) {
        f = -f;
        direction_ = 1;
      }
      break;
  }
  sample(f, finished);
  if (finished) {
    // Disabled before the handlers run, so a handler can call play() to start the tween again
    // without that being undone here.
    setEnabled(false);
    onFinished.run();
  }
}

// --- AlphaTween ---

float AlphaTween::value() const {
  const SceneObject& g = sceneObject();
  // A widget takes precedence over a panel on the same object, as in setValue(); with neither, the
  // object counts as opaque.
  if (const auto* w = g.getComponent<Widget>()) return w->alpha();
  if (const auto* p = g.getComponent<Panel>()) return p->alpha;
  return 1;
}

void AlphaTween::setValue(float alpha) {
  SceneObject& g = sceneObject();
  if (auto* w = g.getComponent<Widget>()) w->setAlpha(alpha);
  else if (auto* p = g.getComponent<Panel>()) p->alpha = alpha;
}

void AlphaTween::apply(float eased, bool) { setValue(from + (to - from) * eased); }

void PositionTween::apply(float eased, bool) {
  const Vector3 p = Vector3::lerp(from, to, eased);
  if (worldSpace) sceneObject().setPosition(p);
  else sceneObject().setLocalPosition(p);
}

void ScaleTween::apply(float eased, bool) { sceneObject().setLocalScale(Vector3::lerp(from, to, eased)); }

namespace {

template <class T>
auto& tweenFields(ComponentRegistry::Builder<T>& b) {
  return b.template field<float>("duration", &T::duration)
      .template field<float>("delay", &T::delay)
      .field("style", [](Component& c, const Value& v) {
        auto n = v.asInt();
        // Numbers outside the three styles are refused and leave the field as it was; a further
        // style needs this bound raised, as a further method does the one below.
        if (!n || *n < 0 || *n > 2) return false;
        static_cast<T&>(c).style = static_cast<TweenStyle>(*n);
        return true;
      }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const T&>(c).style)); })
      .field("method", [](Component& c, const Value& v) {
        auto n = v.asInt();
        if (!n || *n < 0 || *n > 5) return false;
        static_cast<T&>(c).method = static_cast<TweenMethod>(*n);
        return true;
      }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const T&>(c).method)); });
}

}  // namespace

void registerTweens(ComponentRegistry& registry) {
  {
    auto b = registry.add<AlphaTween>("AlphaTween");
    tweenFields(b).field("from", &AlphaTween::from).field("to", &AlphaTween::to);
  }
  {
    auto b = registry.add<PositionTween>("PositionTween");
    tweenFields(b).field("from", &PositionTween::from).field("to", &PositionTween::to)
        .field("worldSpace", &PositionTween::worldSpace);
  }
  {
    auto b = registry.add<ScaleTween>("ScaleTween");
    tweenFields(b).field("from", &ScaleTween::from).field("to", &ScaleTween::to);
  }
}

// A new component type with its own registration function has to be added here to be included in
// the toolkit.
void registerToolkit(ComponentRegistry& registry) {
  registerWidgets(registry);
  registerControls(registry);
  registerTextInput(registry);
  registerTweens(registry);
  registerScrolling(registry);
  registerGrid(registry);
  registerGraphics(registry);
  registerSpriteAnimation(registry);
}

}  // namespace platform::ui
