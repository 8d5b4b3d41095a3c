/*
 * Keeps the running tweens and advances them once a frame. The factories build a tween and pass it
 * to adopt, which lists it in active_, or in pending_ while a walk is under way. update, called
 * from the engine's frame hook, walks order_, lets compact drop killed and nested tweens, then
 * takes in the pending ones. Killing leaves the lists' length alone, so the methods that search or
 * count skip entries that are killed_ or have a parent_.
 */
#include "platform/tween/tween_manager.h"

#include "platform/log/log.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"

#include <cmath>

namespace platform::tween {

// lastTime_ starts at the engine's present time, so the first step covers just the time since
// construction. The hook has its own copy of the live_ pointer and reads it before touching this,
// because it can outlive the manager.
TweenManager::TweenManager(Engine& engine) : engine_(engine), lastTime_(engine.time()) {
  engine_.addFrameHook([this, live = live_] {
    if (*live) update();
  });
}

TweenManager::~TweenManager() {
  // The engine may be gone already: its hook is left in place, switched off.
  *live_ = false;
  // Scripts may still hold tweens: they become inert.
  for (auto* list : {&active_, &pending_})
    for (const TweenPtr& t : *list) {
      t->refuse();
      t->releaseCallbacks();
    }
}

void TweenManager::reserve(std::size_t tweens) {
  active_.reserve(tweens);
  order_.reserve(tweens);
  pending_.reserve(tweens);
}

template <class T>
std::shared_ptr<T> TweenManager::adopt(std::shared_ptr<T> tween) {
  tween->listed_ = true;
  // During a walk lastTime_ is already this frame's time, so a pending tween needs no correction.
  // Between walks it does: with the last walk at 10.0 and a tween made at 10.2, clock_ becomes
  // -0.2, which takes the time before its making out of the next step.
  if (updating_) {
    pending_.push_back(tween);
  } else {
    // Made between two walks of the list: the next walk's step counts from now, not from the
    // last walk.
    tween->clock_ = -(engine_.time() - lastTime_);
    active_.push_back(tween);
    orderStale_ = true;
  }
  return tween;
}

// size must match the number of floats behind end. A non-finite end value gives a tween that is
// refused and not listed but still returned, so callers can go on using it without a null check.
std::shared_ptr<Tweener> TweenManager::property(Tweener::Property p, Object& target, const float* end, int size,
                                                float duration) {
  auto t = make<Tweener>(p, &target, end, size, duration);
  for (int i = 0; i < size; ++i) {
    if (!std::isfinite(end[i])) {
      log::Warning("tween refused: the end value is not a number");
      t->refuse();
      return t;
    }
  }
  if (!std::isfinite(duration)) log::Warning("tween: the duration is not a number; it ends at once");
  return adopt(std::move(t));
}

namespace {
using P = Tweener::Property;
}

std::shared_ptr<Tweener> TweenManager::localMove(SceneObject& o, Vector3 end, float duration) {
  const float v[3] = {end.x, end.y, end.z};
  return property(P::LocalPosition, o, v, 3, duration);
}

std::shared_ptr<Tweener> TweenManager::move(SceneObject& o, Vector3 end, float duration) {
  const float v[3] = {end.x, end.y, end.z};
  return property(P::Position, o, v, 3, duration);
}

std::shared_ptr<Tweener> TweenManager::scale(SceneObject& o, Vector3 end, float duration) {
  const float v[3] = {end.x, end.y, end.z};
  return property(P::LocalScale, o, v, 3, duration);
}

std::shared_ptr<Tweener> TweenManager::localRotate(SceneObject& o, Vector3 end, float duration, RotateMode mode) {
  const float v[3] = {end.x, end.y, end.z};
  auto t = property(P::LocalRotation, o, v, 3, duration);
  t->setRotateMode(mode);
  return t;
}

std::shared_ptr<Tweener> TweenManager::rotate(SceneObject& o, Vector3 end, float duration, RotateMode mode) {
  const float v[3] = {end.x, end.y, end.z};
  auto t = property(P::Rotation, o, v, 3, duration);
  t->setRotateMode(mode);
  return t;
}

std::shared_ptr<Tweener> TweenManager::fade(ui::Widget& w, float end, float duration) {
  return property(P::WidgetAlpha, w, &end, 1, duration);
}

std::shared_ptr<Tweener> TweenManager::fade(ui::Panel& p, float end, float duration) {
  return property(P::PanelAlpha, p, &end, 1, duration);
}

std::shared_ptr<Tweener> TweenManager::fade(ui::Graphic& g, float end, float duration) {
  return property(P::GraphicAlpha, g, &end, 1, duration);
}

std::shared_ptr<Tweener> TweenManager::color(ui::Widget& w, Color end, float duration) {
  const float v[4] = {end.r, end.g, end.b, end.a};
  return property(P::WidgetColor, w, v, 4, duration);
}

std::shared_ptr<Tweener> TweenManager::color(ui::Graphic& g, Color end, float duration) {
  const float v[4] = {end.r, end.g, end.b, end.a};
  return property(P::GraphicColor, g, v, 4, duration);
}

std::shared_ptr<Tweener> TweenManager::to(Tweener::Getter get, Tweener::Setter set, float end, float duration) {
  auto t = make<Tweener>(std::move(get), std::move(set), end, duration);
  if (!std::isfinite(end)) {
    log::Warning("tween refused: the end value is not a number");
    t->refuse();
    return t;
  }
  return adopt(std::move(t));
}

std::shared_ptr<Sequence> TweenManager::sequence() { return adopt(make<Sequence>()); }

template <class Match>
int TweenManager::killWhere(Match match, bool complete) {
  int n = 0;
  for (auto* list : {&active_, &pending_}) {
    // By index: a completion callback may add tweens to the list.
    for (std::size_t i = 0; i < list->size(); ++i) {
      Tween& t = *(*list)[i];
      // Nested tweens are left to their sequence. Ones killed earlier stay listed until compact
      // and mustn't be counted again.
      if (t.killed_ || t.parent_ || !match(t)) continue;
      // Holds the tween through kill, whose callbacks may grow the list and move its elements.
      TweenPtr keep = (*list)[i];
      keep->kill(complete);
      ++n;
    }
  }
  return n;
}

int TweenManager::kill(const Object* target, bool complete) {
  // Without this, null would match tweens whose targetKey_ is null.
  if (!target) return 0;
  return killWhere([target](const Tween& t) { return t.targetKey_ == target; }, complete);
}

int TweenManager::kill(std::string_view id, bool complete) {
  return killWhere([id](const Tween& t) { return t.id() == id; }, complete);
}

int TweenManager::killAll(bool complete) {
  return killWhere([](const Tween&) { return true; }, complete);
}

// Counts just the tweens that were playing, so those already paused don't add to the result.
int TweenManager::pause(const Object* target) {
  int n = 0;
  for (auto* list : {&active_, &pending_})
    for (const TweenPtr& t : *list)
      if (!t->killed_ && !t->parent_ && t->targetKey_ == target && t->playing_) {
        t->pause();
        ++n;
      }
  return n;
}

int TweenManager::play(const Object* target) {
  int n = 0;
  for (auto* list : {&active_, &pending_})
    for (const TweenPtr& t : *list)
      if (!t->killed_ && !t->parent_ && t->targetKey_ == target && !t->playing_) {
        t->play();
        ++n;
      }
  return n;
}

// The list sizes would be too high, since killed and nested tweens stay listed until compact.
std::size_t TweenManager::activeCount() const {
  std::size_t n = 0;
  for (auto* list : {&active_, &pending_})
    for (const TweenPtr& t : *list) n += !t->killed_ && !t->parent_;
  return n;
}

std::size_t TweenManager::playingCount() const {
  std::size_t n = 0;
  for (auto* list : {&active_, &pending_})
    for (const TweenPtr& t : *list) n += !t->killed_ && !t->parent_ && t->playing_;
  return n;
}

void TweenManager::update() {
  const double now = engine_.time();
  double dt = now - lastTime_;
  lastTime_ = now;
  // Written as a negation so that NaN gives a zero step too, like time that stands still or runs
  // back.
  if (!(dt > 0)) dt = 0;
  // order_ holds raw pointers, so it must be rebuilt before the walk once active_ has lost or
  // gained tweens.
  if (orderStale_) {
    order_.clear();
    for (const TweenPtr& t : active_) order_.push_back(t.get());
    orderStale_ = false;
  }
  updating_ = true;
  const bool dropped = Tween::advanceAll(order_, dt);
  updating_ = false;
  // Drop the finished and the nested in place (no allocation), then take in the new ones. A
  // tween killed after this walk (from a callback of a later tween) is dropped in the next frame.
  if (dropped) compact();
  orderStale_ |= dropped || !pending_.empty();
  for (TweenPtr& t : pending_) active_.push_back(std::move(t));
  pending_.clear();
}

// Closes the gaps in one pass and keeps the order. From A, B (killed), C, D: A stays in slot 0, C
// moves to 1, D to 2, and resize cuts the list to 3.
void TweenManager::compact() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    TweenPtr& t = active_[i];
    if (t->killed_ || t->parent_) {
      t->listed_ = false;
      // A nested tween lives on under its parent_, so it keeps its callbacks.
      if (t->killed_) t->releaseCallbacks();
      continue;
    }
    if (kept != i) active_[kept] = std::move(t);
    ++kept;
  }
  active_.resize(kept);
}

}  // namespace platform::tween
