/*
 * Exposes armature playback, its events and the animator's booleans to Lua scripts. Entries go
 * straight to C++ members except where a script needs another shape: Play takes an optional count,
 * with -1 standing in when it is left out, and a listener receives three strings instead of an
 * event object. Armature and Animator both name Component as their base, so Component has to be
 * bound before this runs.
 */
#include "platform/animation/armature_lua.h"

#include "platform/animation/armature.h"
#include "platform/engine/object_lua.h"

namespace platform::animation {

void bindAnimation(lua_State* L) {
  namespace lua = platform::lua;
  // Scripts get their own copy of an event.
  lua::Class<ArmatureEvent>(L, "ArmatureEvent")
      .readonlyField("type", &ArmatureEvent::type)
      .readonlyField("animationName", &ArmatureEvent::animation)
      .readonlyField("name", &ArmatureEvent::name);
  lua::Class<Armature>(L, "Armature")
      .base<Component>()
      .field("timeScale", &Armature::timeScale)
      .field("sortingOrder", &Armature::sortingOrder)
      .field("sortingMode", &Armature::sortingMode)
      .property("isPlaying", &Armature::isPlaying)
      .property("isCompleted", &Armature::isCompleted)
      .property("lastAnimationName", &Armature::lastAnimationName)
      .property("armatureName", &Armature::armatureName)
      .method("Play", [](Armature& a, std::string_view name, std::optional<int> times) { return a.play(name, times.value_or(-1)); })
      .method("Stop", &Armature::stop)
      // listener(type, animationName, eventName)
      .method("AddEventListener",
              [](Armature& a, std::string type, lua::Function<void(std::string, std::string, std::string)> fn) {
                // An empty function is refused at registration, while the script's call is still
                // on the stack, and not when an event first fires.
                if (!fn) throw lua::Error("AddEventListener needs a function");
                // The closure holds its own copy of fn, because the parameter is gone by the time
                // events arrive.
                a.addEventListener(std::move(type), [fn](const ArmatureEvent& e) { fn(e.type, e.animation, e.name); });
              })
      .method("RemoveEventListeners", &Armature::removeEventListeners)
      .method("HasEventListener", &Armature::hasEventListener);
  lua::Class<Animator>(L, "Animator")
      .base<Component>()
      .method("SetBool", &Animator::setBool)
      .method("GetBool", &Animator::getBool);
}

}  // namespace platform::animation
