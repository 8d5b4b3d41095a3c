#pragma once
// A minimal skeletal animation runtime: skeleton data lists armatures and their animations
// (length, play count, timed frame events); an armature component plays them on the engine clock
// and tells listeners of "start", "loopComplete", "complete" and frame events. No bones are
// posed: what the game needs is which animation runs and when it ends.
#include "platform/engine/engine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::animation {

struct AnimationData {
  std::string name;
  double duration = 0;  // seconds
  int playTimes = 1;    // 0: loops forever
  struct Event {
    double time = 0;
    std::string name;
  };
  std::vector<Event> events;  // by time
};

struct ArmatureData {
  std::string name;
  std::vector<AnimationData> animations;
  const AnimationData* find(std::string_view animation) const;
};

// The contents of a skeleton data asset:
//   {"name": "role", "armatures": [{"name": "boy", "animations": [
//      {"name": "idle", "duration": 1.5, "playTimes": 0, "events": [{"time": 0.5, "name": "step"}]}]}]}
struct SkeletonData {
  std::string name;
  std::vector<ArmatureData> armatures;
  const ArmatureData* find(std::string_view armature) const;

  static std::optional<SkeletonData> parse(std::string_view json, std::string* error = nullptr);
};

struct ArmatureEvent {
  std::string type;       // "start", "loopComplete", "complete", "frameEvent"
  std::string animation;  // the animation's name
  std::string name;       // the frame event's name ("" for the others)
};

class Armature : public Component {
 public:
  using Listener = std::function<void(const ArmatureEvent&)>;

  // Takes an armature of the data; false when the data has no such armature.
  bool build(std::shared_ptr<const SkeletonData> data, std::string_view armatureName);
  const ArmatureData* armature() const { return armature_; }
  const std::string& armatureName() const { return armatureName_; }

  // Plays an animation from its start; playTimes < 0 takes the data's count, 0 loops forever.
  // False (nothing changes) for an unknown name.
  bool play(std::string_view animation, int playTimes = -1);
  void stop();
  bool isPlaying() const { return current_ != nullptr && !completed_; }
  bool isCompleted() const { return completed_; }
  const std::string& lastAnimationName() const { return lastName_; }
  double currentTime() const { return time_; }
  float timeScale = 1;
  // Draw order among renderers, kept for whoever draws: the order, and how it is applied.
  int sortingOrder = 0;
  int sortingMode = 0;

  void addEventListener(std::string type, Listener listener);
  void removeEventListeners(std::string_view type);
  bool hasEventListener(std::string_view type) const;

 protected:
  void update() override;

 private:
  void emit(const std::string& type, const std::string& name = {});
  std::shared_ptr<const SkeletonData> data_;
  const ArmatureData* armature_ = nullptr;
  std::string armatureName_;
  const AnimationData* current_ = nullptr;
  std::string lastName_;
  int playTimes_ = 1;
  int played_ = 0;
  double time_ = 0;
  bool completed_ = false;
  bool startPending_ = false;
  std::multimap<std::string, Listener, std::less<>> listeners_;
};

// The state machine parameters a controller script flips: named booleans.
class Animator : public Component {
 public:
  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  std::vector<std::string> parameterNames() const;

 private:
  std::map<std::string, bool, std::less<>> bools_;
};

void registerAnimation(ComponentRegistry& registry);

}  // namespace platform::animation
