/*
 * Reads skeleton JSON into armatures, animations and timed events, and plays an animation as a
 * clock that emits events. build picks an armature, play picks one of its animations and rewinds,
 * and update advances the time and calls the listeners. The armature and animation in use are
 * plain pointers into the shared SkeletonData, which data_ keeps alive. Animator only stores named
 * flags.
 */
#include "platform/animation/armature.h"

#include <boost/json.hpp>

#include <algorithm>

namespace platform::animation {

namespace json = boost::json;

const AnimationData* ArmatureData::find(std::string_view animation) const {
  for (const auto& a : animations)
    if (a.name == animation) return &a;
  return nullptr;
}

const ArmatureData* SkeletonData::find(std::string_view armature) const {
  for (const auto& a : armatures)
    if (a.name == armature) return &a;
  return nullptr;
}

namespace {

std::string text(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  const auto* s = v ? v->if_string() : nullptr;
  return s ? std::string(s->c_str()) : std::string();
}

double number(const json::object& o, std::string_view key, double fallback) {
  const auto* v = o.if_contains(key);
  // Whole numbers are accepted as well as fractions; a missing key or another type gives the
  // fallback.
  return v && v->is_number() ? v->to_number<double>() : fallback;
}

const json::array* array(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v ? v->if_array() : nullptr;
}

}  // namespace

std::optional<SkeletonData> SkeletonData::parse(std::string_view text_, std::string* error) {
  json::error_code ec;
  json::value root = json::parse(text_, ec);
  const json::object* top = ec ? nullptr : root.if_object();
  if (!top) {
    if (error) *error = ec ? ec.message() : "skeleton data is not an object";
    return std::nullopt;
  }
  SkeletonData out;
  out.name = text(*top, "name");
  if (const auto* armatures = array(*top, "armatures")) {
    for (const auto& a : *armatures) {
      const auto* ao = a.if_object();
      // An entry of the wrong type is skipped, and the rest of the file still loads.
      if (!ao) continue;
      ArmatureData armature{text(*ao, "name"), {}};
      if (const auto* animations = array(*ao, "animations")) {
        for (const auto& m : *animations) {
          const auto* mo = m.if_object();
          if (!mo) continue;
          AnimationData anim;
          anim.name = text(*mo, "name");
          anim.duration = std::max(0.0, number(*mo, "duration", 0));
          // A missing count means one pass. Negative counts become 0, which update treats as
          // looping without end.
          anim.playTimes = std::max(0, static_cast<int>(number(*mo, "playTimes", 1)));
          if (const auto* events = array(*mo, "events"))
            for (const auto& e : *events)
              if (const auto* eo = e.if_object())
                anim.events.push_back({number(*eo, "time", 0), text(*eo, "name")});
          // update fires events in list order, so they must be sorted by time; events at the same
          // time keep their order from the file.
          std::stable_sort(anim.events.begin(), anim.events.end(),
                           [](const auto& x, const auto& y) { return x.time < y.time; });
          armature.animations.push_back(std::move(anim));
        }
      }
      out.armatures.push_back(std::move(armature));
    }
  }
  return out;
}

bool Armature::build(std::shared_ptr<const SkeletonData> data, std::string_view armatureName) {
  const ArmatureData* found = data ? data->find(armatureName) : nullptr;
  // Returning before anything is assigned leaves the previous armature and its animation in place
  // when the name or data is missing.
  if (!found) return false;
  // Moving the shared pointer does not move the data, so found stays valid.
  data_ = std::move(data);
  armature_ = found;
  armatureName_ = std::string(armatureName);
  // The old animation may belong to the data just released, so it must not be kept; play has to be
  // called again.
  current_ = nullptr;
  completed_ = false;
  return true;
}

bool Armature::play(std::string_view animation, int playTimes) {
  const AnimationData* a = armature_ ? armature_->find(animation) : nullptr;
  if (!a) return false;
  current_ = a;
  lastName_ = a->name;
  // A negative argument takes the count from the data, 0 loops without end, and a positive number
  // is the count of passes.
  playTimes_ = playTimes < 0 ? a->playTimes : playTimes;
  played_ = 0;
  time_ = 0;
  completed_ = false;
  // "start" goes out on the next update, so a listener added right after play still hears it.
  startPending_ = true;
  return true;
}

void Armature::stop() {
  current_ = nullptr;
  startPending_ = false;
}

void Armature::addEventListener(std::string type, Listener listener) {
  listeners_.emplace(std::move(type), std::move(listener));
}

void Armature::removeEventListeners(std::string_view type) {
  auto [from, to] = listeners_.equal_range(type);
  listeners_.erase(from, to);
}

bool Armature::hasEventListener(std::string_view type) const { return listeners_.find(type) != listeners_.end(); }

void Armature::emit(const std::string& type, const std::string& name) {
  ArmatureEvent event{type, lastName_, name};
  // Listeners are copied first because a call may add or remove some, which would disturb the walk
  // over listeners_. One removed during the round is therefore still called in it.
  std::vector<Listener> targets;
  auto [from, to] = listeners_.equal_range(type);
  for (auto it = from; it != to; ++it) targets.push_back(it->second);
  for (auto& l : targets) l(event);
}

void Armature::update() {
  if (!current_ || completed_) return;
  // Any emit may lead a listener to play, stop or build, so current_ is compared with this pointer
  // afterwards and a change ends the update.
  const AnimationData* playing = current_;
  if (startPending_) {
    startPending_ = false;
    emit("start");
    if (current_ != playing) return;  // a listener started another animation
  }
  // With a timeScale of 0 or less the loop below is not entered and the time stands still, though
  // a pending "start" has already gone out.
  double left = engine().deltaTime() * timeScale;
  while (left > 0 && current_ == playing && !completed_) {
    const double duration = playing->duration;
    const double before = time_;
    // A step never crosses the end of a pass. With duration 1, time 0.9 and 0.3 left, an endless
    // animation moves 0.1, loops, then moves 0.2.
    const double step = duration > 0 ? std::min(left, duration - time_) : 0;
    time_ += step;
    left -= step;
    // Events in [before, time) fire now; the last step of a loop also takes events at its end.
    const bool atEnd = time_ + 1e-9 >= duration;
    // An event exactly at the stopping time waits for the next step, which begins there, so it
    // fires once. At the end of a pass there is no such step, hence the extra case.
    for (const auto& e : playing->events)
      if (e.time >= before && (e.time < time_ || (atEnd && e.time <= duration))) {
        emit("frameEvent", e.name);
        if (current_ != playing) return;
      }
    if (!atEnd) break;
    ++played_;
    // The last pass emits "complete" in place of "loopComplete", and time_ stays at the end. A
    // count of 0 never gets here.
    if (playTimes_ > 0 && played_ >= playTimes_) {
      completed_ = true;
      time_ = duration;
      emit("complete");
      return;
    }
    emit("loopComplete");
    time_ = 0;
    // A zero-length animation uses up none of left, so without this break the loop would spin; it
    // makes one pass per update instead.
    if (duration <= 0) break;
  }
}

void Animator::setBool(std::string_view name, bool value) {
  auto it = bools_.find(name);
  if (it == bools_.end()) bools_.emplace(std::string(name), value);
  else it->second = value;
}

bool Animator::getBool(std::string_view name) const {
  auto it = bools_.find(name);
  // An unknown name reads as false and is not added to the parameters.
  return it != bools_.end() && it->second;
}

std::vector<std::string> Animator::parameterNames() const {
  std::vector<std::string> out;
  for (const auto& [name, value] : bools_) out.push_back(name);
  return out;
}

void registerAnimation(ComponentRegistry& registry) {
  registry.add<Armature>("Armature")
      .field("timeScale", &Armature::timeScale)
      .field("sortingOrder", &Armature::sortingOrder)
      .field("sortingMode", &Armature::sortingMode);
  registry.add<Animator>("Animator");
}

}  // namespace platform::animation
