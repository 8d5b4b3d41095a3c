#include "platform/tween/tween.h"

#include "platform/tween/tween_manager.h"

#include "platform/tween/ease_curves.h"

#include "platform/log/log.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::tween {

namespace {
// The largest number of loops crossed in one frame whose every end is shown; beyond it only the
// callbacks run (a long stall must not spin through millions of tiny loops drawing each).
constexpr int kRenderedLoopsPerFrame = 4;
// Engine time is a sum of frame times; within this much of a loop's end the end counts as
// reached, so that a 1 s tween ends on the frame at 1 s whatever the rounding of the sum.
constexpr double kTimeTolerance = 1e-6;
// A started sequence's block begins on a cache line: its head shares it with the first items.
constexpr std::size_t kRunAlignment = 64;
// The pool aligns a block only as far as its size allows (blocks of one size lie back to back),
// so the size is a whole number of lines.
std::size_t runBlockBytes(std::size_t bytes) { return (bytes + kRunAlignment - 1) / kRunAlignment * kRunAlignment; }

float wrap180(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}
}  // namespace

// --- Tween ---

Tween::Tween(TweenManager& manager, float duration)
    : manager_(&manager), duration_(std::isfinite(duration) && duration > 0 ? duration : 0) {}

Tween::~Tween() = default;

void Tween::call(const Callback& cb) {
  if (!cb) return;
  // A copy: the callback may replace itself (or kill the tween that holds it).
  Callback keep = cb;
  keep();
}

Tween& Tween::setEase(Ease curve) {
  ease_ = curve;
  changedInSequence();
  return *this;
}

void Tween::changedInSequence() {
  if (parent_ && started_) parent_->release(*this);
}

Tween& Tween::setLoops(int loops, LoopType type) {
  closeQuick();
  loops_ = loops < 0 ? -1 : std::max(loops, 1);
  loopType_ = type;
  return *this;
}

Tween& Tween::setDelay(float seconds) {
  closeQuick();
  delay_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  return *this;
}

Tween& Tween::setRelative(bool relative) {
  relative_ = relative;
  return *this;
}

Tween& Tween::setTarget(const Object* target) {
  closeQuick();
  targetKey_ = target;
  targetWatch_ = Weak<Object>(const_cast<Object*>(target));
  return *this;
}

Tween::Extras& Tween::extras() {
  if (!extras_) {
    extras_ = std::make_unique<Extras>();
    closeQuick();
    changedInSequence();
  }
  return *extras_;
}

const std::string& Tween::id() const {
  static const std::string none;
  return extras_ ? extras_->id : none;
}

Tween& Tween::setId(std::string id) {
  extras().id = std::move(id);
  return *this;
}

Tween& Tween::onStart(Callback cb) {
  extras().start = std::move(cb);
  return *this;
}
Tween& Tween::onUpdate(Callback cb) {
  extras().update = std::move(cb);
  return *this;
}
Tween& Tween::onStepComplete(Callback cb) {
  extras().stepComplete = std::move(cb);
  return *this;
}
Tween& Tween::onComplete(Callback cb) {
  extras().complete = std::move(cb);
  return *this;
}
Tween& Tween::onKill(Callback cb) {
  extras().kill = std::move(cb);
  return *this;
}

double Tween::fullDuration() const {
  if (duration_ <= 0) return 0;
  if (loops_ < 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(duration_) * loops_;
}

int Tween::completedLoops() const { return isComplete() && loops_ > 0 ? loops_ : cycle_; }

double Tween::elapsed() const {
  if (parent_)
    if (const auto* item = parent_->itemOf(*this); item && item->lazy) return Sequence::lazyTime(*item);
  return position_;
}

bool Tween::isComplete() const {
  if (parent_)
    if (const auto* item = parent_->itemOf(*this); item && item->lazy) return Sequence::lazyDone(*item);
  return completed_;
}

void Tween::refuse() {
  killed_ = true;
  playing_ = false;
  if (parent_) parent_->release(*this);
}

void Tween::quietEnd() {
  killed_ = true;
  playing_ = false;
}

void Tween::play() {
  if (!killed_ && !parent_) playing_ = true;
}

void Tween::pause() {
  if (!parent_) playing_ = false;
}

void Tween::togglePause() {
  if (playing_) pause();
  else play();
}

void Tween::restart() {
  if (killed_ || parent_) return;
  clock_ = 0;
  if (started_) goTo(0, false);
  cycle_ = 0;
  completed_ = false;
  playing_ = !killed_;
}

void Tween::rewind() {
  if (killed_ || parent_) return;
  clock_ = 0;
  if (started_) goTo(0, false);
  cycle_ = 0;
  completed_ = false;
  playing_ = false;
}

void Tween::gotoTime(float seconds, bool play) {
  if (killed_ || parent_ || !std::isfinite(seconds)) return;
  const double pos = std::max(0.0f, seconds);
  clock_ = delay_ + pos;
  goTo(pos, false);
  if (!killed_) playing_ = play;
}

void Tween::complete() {
  if (killed_ || parent_ || completed_) return;
  clock_ = delay_ + std::min(fullDuration(), static_cast<double>(duration_) * (cycle_ + 1));
  if (loops_ < 0 && duration_ > 0) {
    goTo(static_cast<double>(duration_) * (cycle_ + 1), true);
    if (!killed_) finish(true);
  } else {
    goTo(fullDuration(), true);
  }
}

void Tween::kill(bool complete) {
  if (killed_) return;
  if (complete) this->complete();
  if (killed_) return;
  if (parent_) parent_->release(*this);
  killed_ = true;
  playing_ = false;
  run(&Extras::kill);
}

void Tween::slowFrame() {
  const double pos = clock_ - delay_;
  if (pos < -kTimeTolerance) return;
  goTo(std::max(pos, 0.0), true);
  openQuick();
}

void Tween::openQuick() {
  closeQuick();
  if (killed_ || completed_ || !started_ || extras_ || !(duration_ > 0) || (!renderChecksTarget_ && targetKey_))
    return;
  // As goTo finds the loop and the end; a margin of twice the tolerance leaves the frames near
  // either edge to goTo.
  const double full = fullDuration();
  loopStart_ = loops_ == 1 ? 0 : static_cast<double>(cycle_) * duration_;
  const double loopEnd = loops_ == 1 ? full : loopStart_ + duration_;
  quickEnd_ = std::min(full, loopEnd) - 2 * kTimeTolerance;
  reversed_ = loopType_ == LoopType::Yoyo && (cycle_ & 1);
}

void Tween::renderCycle(int cycle, double cycleTime, bool fire) {
  double t = cycleTime;
  if (loopType_ == LoopType::Yoyo && (cycle & 1)) t = duration_ - cycleTime;
  render(static_cast<float>(t), cycle, fire);
}

void Tween::goTo(double position, bool fire) {
  closeQuick();
  if (killed_) return;
  // Once started, only a tween registered under an object it does not draw itself (a sequence
  // with a target) has something to check.
  if ((!started_ || (!renderChecksTarget_ && targetKey_)) && !alive()) {
    quietEnd();
    return;
  }
  if (!started_) {
    started_ = true;
    begin();
    if (killed_) return;
    if (fire) run(&Extras::start);
    if (killed_) return;
  }
  const double full = fullDuration();
  double pos = std::clamp(position, 0.0, full);
  if (full - pos < kTimeTolerance) pos = full;
  if (duration_ <= 0) {
    // Nothing to wait for: the end at once, as one loop.
    position_ = 0;
    render(0, 0, fire);
    if (killed_) return;
    if (fire) run(&Extras::update);
    if (!killed_) finish(fire);
    return;
  }
  const bool forward = pos >= position_;
  int cycle = 0;
  double cycleTime = pos;
  if (loops_ != 1) {
    // Most frames stay in the loop of the last frame: no division for them.
    const double base = static_cast<double>(cycle_) * duration_;
    if (pos + kTimeTolerance >= base && pos + kTimeTolerance < base + duration_) {
      cycle = cycle_;
      cycleTime = std::max(0.0, pos - base);
    } else {
      cycle = static_cast<int>(
          std::min(std::floor((pos + kTimeTolerance) / duration_), double(std::numeric_limits<int>::max() - 1)));
      cycleTime = std::max(0.0, pos - static_cast<double>(cycle) * duration_);
    }
  }
  if (loops_ > 0 && cycle >= loops_) {
    cycle = loops_ - 1;
    cycleTime = duration_;
  }
  if (forward) {
    while (cycle_ < cycle) {
      const bool shown = cycle - cycle_ <= kRenderedLoopsPerFrame;
      if (shown) renderCycle(cycle_, duration_, fire);
      if (killed_) return;
      ++cycle_;
      if (fire) run(&Extras::stepComplete);
      if (killed_) return;
      // A restarting loop first goes back to its start values (a sequence rewinds its items).
      if (shown && loopType_ == LoopType::Restart) renderCycle(cycle_, 0, false);
      if (killed_) return;
    }
  } else {
    cycle_ = cycle;
  }
  renderCycle(cycle, cycleTime, fire);
  if (killed_) return;
  position_ = pos;
  if (fire) run(&Extras::update);
  if (killed_) return;
  if (pos >= full) finish(fire);
  else completed_ = false;
}

void Tween::finish(bool fire) {
  if (completed_) return;
  completed_ = true;
  if (fire) {
    run(&Extras::stepComplete);
    if (killed_) return;
    run(&Extras::complete);
  }
  if (!parent_ && !killed_) {
    killed_ = true;
    playing_ = false;
    if (fire) run(&Extras::kill);
  }
}

// --- Tweener ---

Tweener::Tweener(TweenManager& manager, Property property, Object* target, const float* end, int size,
                 float duration)
    : Tween(manager, duration), property_(property), size_(size), object_(target) {
  // Once started, render() looks the object up anyway: one look-up a frame.
  renderChecksTarget_ = true;
  std::copy(end, end + size, given_);
  if (target) {
    const Object* key = target;
    if (auto* c = dynamic_cast<Component*>(target)) key = &c->sceneObject();
    setTarget(key);
  }
}

Tweener::Tweener(TweenManager& manager, Getter get, Setter set, float end, float duration)
    : Tween(manager, duration),
      property_(Property::Value),
      size_(1),
      value_(std::make_unique<Accessors>(Accessors{std::move(get), std::move(set)})) {
  given_[0] = end;
}

Tweener& Tweener::setFrom(const float* from, int size) {
  if (started_) return *this;
  for (int i = 0; i < size_ && i < size; ++i) {
    if (!std::isfinite(from[i])) {
      log::Warning("tween: the start value is not a number; the current value is used");
      return *this;
    }
  }
  std::copy(from, from + std::min(size, size_), from_);
  fromGiven_ = true;
  return *this;
}

bool Tweener::alive() const {
  if (property_ == Property::Value) return Tween::alive();
  return object_.get() != nullptr;
}

bool Tweener::read(float* out) const {
  Object* o = object_.get();
  auto vec = [out](Vector3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
  };
  auto col = [out](Color c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
  };
  switch (property_) {
    case Property::LocalPosition: vec(static_cast<SceneObject*>(o)->localPosition()); return true;
    case Property::Position: vec(static_cast<SceneObject*>(o)->position()); return true;
    case Property::LocalScale: vec(static_cast<SceneObject*>(o)->localScale()); return true;
    case Property::LocalRotation: vec(static_cast<SceneObject*>(o)->localEulerAngles()); return true;
    case Property::Rotation: vec(static_cast<SceneObject*>(o)->rotation().eulerAngles()); return true;
    case Property::WidgetColor: col(static_cast<ui::Widget*>(o)->color); return true;
    case Property::WidgetAlpha: out[0] = static_cast<ui::Widget*>(o)->color.a; return true;
    case Property::PanelAlpha: out[0] = static_cast<ui::Panel*>(o)->alpha; return true;
    case Property::GraphicColor: col(static_cast<ui::Graphic*>(o)->color); return true;
    case Property::GraphicAlpha: out[0] = static_cast<ui::Graphic*>(o)->color.a; return true;
    case Property::Value: out[0] = value_->get ? value_->get() : 0; return true;
  }
  return false;
}

inline void Tweener::write(Property property, Object* o, const float* from, const float* change, float eased) {
  // Each property computes the lanes it has.
  const auto lane = [from, change, eased](int i) { return from[i] + change[i] * eased; };
  const auto vec = [&lane] { return Vector3{lane(0), lane(1), lane(2)}; };
  switch (property) {
    case Property::LocalPosition: static_cast<SceneObject*>(o)->setLocalPosition(vec()); break;
    case Property::Position: static_cast<SceneObject*>(o)->setPosition(vec()); break;
    case Property::LocalScale: static_cast<SceneObject*>(o)->setLocalScale(vec()); break;
    case Property::LocalRotation: static_cast<SceneObject*>(o)->setLocalEulerAngles(vec()); break;
    case Property::Rotation: static_cast<SceneObject*>(o)->setRotation(Quaternion::euler(vec())); break;
    case Property::WidgetColor: static_cast<ui::Widget*>(o)->color = {lane(0), lane(1), lane(2), lane(3)}; break;
    case Property::WidgetAlpha: static_cast<ui::Widget*>(o)->color.a = lane(0); break;
    case Property::PanelAlpha: static_cast<ui::Panel*>(o)->alpha = lane(0); break;
    case Property::GraphicColor: static_cast<ui::Graphic*>(o)->color = {lane(0), lane(1), lane(2), lane(3)}; break;
    case Property::GraphicAlpha: static_cast<ui::Graphic*>(o)->color.a = lane(0); break;
    case Property::Value: break;
  }
}

void Tweener::begin() {
  float current[4] = {};
  read(current);
  if (!fromGiven_) std::copy(current, current + size_, from_);
  const bool angles = property_ == Property::LocalRotation || property_ == Property::Rotation;
  for (int i = 0; i < size_; ++i) {
    to_[i] = relative_ ? from_[i] + given_[i] : given_[i];
    // The shortest way: each angle turns by at most half a turn.
    if (angles && !relative_ && rotateMode_ == RotateMode::Fast) to_[i] = from_[i] + wrap180(to_[i] - from_[i]);
    change_[i] = to_[i] - from_[i];
  }
}

void Tweener::render(float time, int cycle, bool) {
  Object* object = nullptr;
  if (property_ != Property::Value) {
    object = object_.get();
    if (!object) {
      quietEnd();
      return;
    }
  }
  const float progress = duration_ > 0 ? time / duration_ : 1.0f;
  const float eased = ease(easing(), progress) + (loopType() == LoopType::Incremental ? static_cast<float>(cycle) : 0.0f);
  if (property_ == Property::Value) {
    if (value_->set) value_->set(from_[0] + change_[0] * eased);
    return;
  }
  write(property_, object, from_, change_, eased);
}

// --- Sequence ---

Sequence::Sequence(TweenManager& manager) : Tween(manager, 0), pool_(manager.pool_) { sequence_ = true; }

Sequence::~Sequence() {
  // A script may still hold an item: it keeps the state it was shown in and must not reach back
  // into a sequence that is gone.
  for (Item* item = items(); item != items() + count(); ++item)
    if (item->lazy) settle(*item);
  for (const TweenPtr& t : owned_) t->parent_ = nullptr;
  if (run_) pool_->deallocate(run_, runBlockBytes(Run::bytes(run_->count)), kRunAlignment);
}

bool Sequence::alive() const { return Tween::alive(); }

bool Sequence::accepts(const TweenPtr& tween) {
  if (!tween) return false;
  if (started_ || killed_) {
    log::Warning("tween sequence: already started, the item is left out");
    return false;
  }
  if (tween.get() == this) {
    log::Warning("tween sequence: a sequence cannot contain itself");
    return false;
  }
  for (const Sequence* p = parent_; p; p = p->parent_) {
    if (p == tween.get()) {
      log::Warning("tween sequence: a sequence cannot contain itself");
      return false;
    }
  }
  if (tween->parent_) {
    log::Warning("tween sequence: the tween is already in a sequence");
    return false;
  }
  return true;
}

void Sequence::add(float start, const TweenPtr& tween) {
  tween->parent_ = this;
  tween->playing_ = true;
  // A sequence has an end: an endless tween in it plays one loop.
  if (tween->loops_ < 0) tween->loops_ = 1;
  owned_.push_back(tween);
  links_.push_back({tween.get(), -1, start + tween->delay_});
  lastStart_ = start;
  duration_ = std::max(duration_, static_cast<float>(start + tween->delay_ + tween->fullDuration()));
}

Sequence& Sequence::append(const TweenPtr& tween) {
  if (accepts(tween)) add(duration_, tween);
  return *this;
}

Sequence& Sequence::join(const TweenPtr& tween) {
  if (accepts(tween)) add(lastStart_, tween);
  return *this;
}

Sequence& Sequence::insert(float time, const TweenPtr& tween) {
  if (accepts(tween)) add(std::isfinite(time) ? std::max(time, 0.0f) : 0, tween);
  return *this;
}

Sequence& Sequence::appendInterval(float seconds) {
  if (!started_ && std::isfinite(seconds) && seconds > 0) duration_ += seconds;
  return *this;
}

Sequence& Sequence::appendCallback(Callback cb) { return insertCallback(duration_, std::move(cb)); }

Sequence& Sequence::insertCallback(float time, Callback cb) {
  if (started_ || !cb) return *this;
  const float start = std::isfinite(time) ? std::max(time, 0.0f) : 0;
  links_.push_back({nullptr, static_cast<int>(callbacks_.size()), start});
  callbacks_.push_back(std::move(cb));
  lastStart_ = start;
  duration_ = std::max(duration_, start);
  return *this;
}

void Sequence::releaseCallbacks() {
  Tween::releaseCallbacks();
  for (Callback& cb : callbacks_) cb = nullptr;
  for (const TweenPtr& t : owned_) t->releaseCallbacks();
}

void Sequence::begin() {
  // The items take their place in the pool, side by side with those of the sequences that
  // started before and after this one.
  const auto count = static_cast<std::uint32_t>(links_.size());
  run_ = new (pool_->allocate(runBlockBytes(Run::bytes(count)), kRunAlignment)) Run;
  run_->count = count;
  Item* const items = run_->items();
  std::uninitialized_default_construct_n(items, count);
  std::uninitialized_default_construct_n(run_->draws(), count);
  double reach = -std::numeric_limits<double>::infinity();
  for (std::uint32_t i = 0; i < count; ++i) {
    Item& item = items[i];
    item.start = links_[i].start;
    // The items' settings may have changed since they were added.
    if (Tween* tween = links_[i].tween) {
      if (tween->loops_ < 0) tween->loops_ = 1;
      // Sums in float, as the sequence's length is kept.
      const float span = static_cast<float>(tween->fullDuration());
      item.span = span;
      duration_ = std::max(duration_, item.start + span);
      if (tween->loops_ == 1 && tween->duration_ > kTimeTolerance) item.single = dynamic_cast<Tweener*>(tween) != nullptr;
    } else {
      item.cue = true;
    }
    // Rounded up, the backward walk takes the item as at rest no earlier than it is.
    reach = std::max(reach, static_cast<double>(item.start) + item.span);
    item.ended = static_cast<float>(reach);
    if (item.ended < reach) item.ended = std::nextafter(item.ended, std::numeric_limits<float>::infinity());
  }
  run_->sorted = std::is_sorted(items, items + count, [](const Item& a, const Item& b) { return a.start < b.start; });
  run_->hi = count;
}

const Sequence::Item* Sequence::itemOf(const Tween& tween) const {
  for (std::uint32_t i = 0; i < count(); ++i)
    if (links_[i].tween == &tween) return &run_->items()[i];
  return nullptr;
}

inline bool Sequence::lazyDone(const Item& item) { return item.span - item.shown < kTimeTolerance; }

double Sequence::lazyTime(const Item& item) {
  return lazyDone(item) ? static_cast<double>(item.span) : item.shown;
}

void Sequence::settle(Item& item) {
  item.lazy = false;
  single(item)->position_ = lazyTime(item);
  single(item)->completed_ = lazyDone(item);
}

void Sequence::release(const Tween& tween) {
  for (Item* item = items(); item != items() + count(); ++item) {
    if (tweenOf(*item) != &tween) continue;
    if (item->lazy) settle(*item);
    undirect(*item);
  }
}

void Sequence::undirect(Item& item) {
  if (!item.direct) return;
  item.direct = false;
  --run_->direct;
}

void Sequence::revalidate() {
  run_->removals = detail::removalCounter;
  Item* const items = run_->items();
  for (std::uint32_t i = 0; i < run_->count; ++i)
    if (items[i].direct && single(items[i])->object_.get() != run_->draws()[i].object) undirect(items[i]);
}

void Sequence::prepare(Item& item) {
  const Tweener* t = single(item);
  if (!t->started_ || t->killed_ || t->extras_ || t->property_ == Tweener::Property::Value) return;
  if (run_->removals != detail::removalCounter) revalidate();
  Object* object = t->object_.get();
  if (!object) return;
  item.ease = t->ease_;
  Draw& draw = run_->draws()[indexOf(item)];
  item.property = t->property_;
  draw.object = object;
  std::copy(t->from_, t->from_ + 4, draw.from);
  std::copy(t->change_, t->change_ + 4, draw.change);
  item.direct = true;
  ++run_->direct;
  // The tweener holds the time just shown, which is `shown`: from now on the item keeps it.
  item.lazy = true;
}

[[gnu::always_inline]] inline void Sequence::draw(const Item& item, const Draw& d, double local) {
  // The walk has checked the direct items' objects (at its start, and after anything that ran
  // other code).
  // As goTo and Tweener::render compute it (one loop: the loop adds nothing; within the
  // tolerance of the end, the end).
  const float time = lazyDone(item) ? item.span : static_cast<float>(local);
  const float eased = evaluateEase(item.ease, time / item.span) + 0.0f;
  Tweener::write(item.property, d.object, d.from, d.change, eased);
}

[[gnu::always_inline]] inline void Sequence::step(Item& item, const Draw& draw, double local, bool fire) {
  if (item.direct) {
    item.shown = local;
    this->draw(item, draw, local);
    return;
  }
  stepLong(item, local, fire);
}

inline void Sequence::checkObjects() {
  // Any object destroyed since the last check may be one of ours.
  if (run_->removals != detail::removalCounter) revalidate();
}

// Out of line: the walk's own code stays small.
[[gnu::noinline]] void Sequence::stepLong(Item& item, double local, bool fire) {
  if (item.lazy) settle(item);
  item.shown = local;
  show(item, local, fire);
  if (item.single && !item.direct) prepare(item);
  // The item's own code may have destroyed objects.
  checkObjects();
}

void Sequence::show(Item& item, double local, bool fire) {
  // Most of a frame's items are tweeners half-way through their only loop, with no callbacks:
  // nothing for the loop bookkeeping to do but store the time and draw.
  Tweener* t = item.single ? single(item) : nullptr;
  if (t && local > 0 && item.span - local >= kTimeTolerance && t->started_ && !t->killed_ && !t->extras_) {
    t->position_ = local;
    t->completed_ = false;
    t->Tweener::render(static_cast<float>(local), 0, fire);
    return;
  }
  tweenOf(item)->goTo(local, fire);
}

void Sequence::render(float time, int, bool fire) { walk<false>(this, *run_, time, fire); }

template <bool kAllDirect>
[[gnu::always_inline]] inline void Sequence::walk(Sequence* self, Run& run, float time, bool fire) {
  // (A walk of only direct items has its objects checked before.)
  if (!kAllDirect) self->checkObjects();
  // run.last is 0 until the first time is shown.
  const bool forward = !run.shown || time >= run.last;
  run.shown = true;
  run.last = time;
  // An item is shown only when its own time changes: items at rest cost one comparison, and
  // their memory is not touched. Items are not added once the sequence has started: the ranges
  // stay valid. While the timeline keeps going one way, the items at the near end that have
  // reached their final state for that way (a tween at its end going forward, at its start or
  // never reached going back; a callback fired, or reset) stay as they are and are not walked.
  Item* const first = run.items();
  const Draw* const draws = run.draws();
  const std::uint32_t count = run.count;
  if (forward) {
    run.hi = count;
    const double now = static_cast<double>(time);
    const double reach = now + kTimeTolerance;
    bool resting = true;  // every item walked so far rests
    const bool sorted = run.sorted;
    for (std::uint32_t i = run.lo; i < count; ++i) {
      Item* const item = first + i;
      if (item->start > reach) {
        if (sorted) break;
        resting = false;
        continue;
      }
      if (!kAllDirect && item->cue) {
        if (!item->fired) {
          item->fired = true;
          if (fire) call(self->callbacks_[static_cast<std::size_t>(self->links_[i].callback)]);
          if (self->killed_) return;
          self->checkObjects();
        }
      } else {
        const double span = static_cast<double>(item->span);
        const double local = std::clamp(now - item->start, 0.0, span);
        if (local != item->shown) {
          if (kAllDirect || item->direct) {  // as self->step(), with nothing that could kill the sequence
            item->shown = local;
            draw(*item, draws[i], local);
          } else {
            self->stepLong(*item, local, fire);
            if (self->killed_) return;
          }
        }
        resting = resting && local >= span;  // (local is at most span)
      }
      if (resting) run.lo = i + 1;
    }
  } else {
    const double now = static_cast<double>(time);
    // The items before lo_ rest at their ends as long as the time is past all their ends (by a
    // margin that covers the rounding of the sums).
    while (run.lo > 0 && !(now >= first[run.lo - 1].ended + 2 * kTimeTolerance)) --run.lo;
    const std::uint32_t stop = run.lo;
    bool resting = true;
    for (std::uint32_t i = run.hi; i > stop;) {
      Item* const item = first + --i;
      if (!kAllDirect && item->cue) {
        if (item->start >= time) item->fired = false;
        resting = resting && !item->fired;
      } else if (item->shown >= 0) {  // else never reached
        const double local = std::clamp(now - item->start, 0.0, static_cast<double>(item->span));
        if (local != item->shown) {
          if (kAllDirect) {
            item->shown = local;
            draw(*item, draws[i], local);
          } else {
            self->step(*item, draws[i], local, false);
          }
        }
        resting = resting && local <= 0;
      }
      if (resting) run.hi = i;
    }
  }
}

// --- The manager's walk ---

struct Tween::Walk {
  Sequence::Run* run;
  float time;
};

void Tween::walkAll(const Walk* waiting, int count) {
  for (int i = 0; i < count; ++i) Sequence::walk<true>(nullptr, *waiting[i].run, waiting[i].time, true);
}

bool Tween::advanceAll(const std::vector<Tween*>& list, double dt) {
  bool dropped = false;
  Walk waiting[kWaiting];
  int waitingCount = 0;
  for (Tween* t : list) {
    if (!t->killed_ && !t->parent_ && t->playing_) {
      t->clock_ += dt;
      const double pos = t->clock_ - t->delay_;
      // (The time never goes back here: frames add dt >= 0, and whatever sets the time closes
      // the window.)
      if (pos < t->quickEnd_ && pos >= t->loopStart_) {
        // Not below 0: pos is at or past the loop's start.
        double time = pos - t->loopStart_;
        if (t->reversed_) time = t->duration_ - time;
        // Stored before the draw: a callback of this frame that reads or sets the tween's time
        // sees the time being shown. (The window is open only while the tween is not complete:
        // nothing else to store.)
        t->position_ = pos;
        if (t->sequence_) {
          auto* s = static_cast<Sequence*>(t);
          s->checkObjects();
          // A sequence of only direct items runs no other code: it waits in `waiting`.
          if (s->run_->direct == s->run_->count) {
            waiting[waitingCount++] = {s->run_, static_cast<float>(time)};
            if (waitingCount == kWaiting) flush(waiting, waitingCount);
            continue;
          }
          flush(waiting, waitingCount);
          Sequence::walk<false>(s, *s->run_, static_cast<float>(time), true);
        } else {
          flush(waiting, waitingCount);
          static_cast<Tweener*>(t)->Tweener::render(static_cast<float>(time), t->cycle_, true);
        }
      } else {
        flush(waiting, waitingCount);
        t->slowFrame();
      }
    }
    dropped |= t->killed_ || t->parent_;
  }
  flush(waiting, waitingCount);
  return dropped;
}

}  // namespace platform::tween
