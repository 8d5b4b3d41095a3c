/*
 * Opens the clip player, the bird flight and the action names to scripts. Optional script
 * arguments choose between the native overloads, and script functions are wrapped as native
 * callbacks only when one was given. The action names become read-only properties generated from
 * AnimationType::kAll, so a row added there reaches scripts without a change here.
 */
#include "core/lua_bindings.h"
#include "minigames/movie_clip.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"

namespace lifeshell {

namespace lua = platform::lua;

void bindMovieClips(lua_State* L) {
  lua::Class<MovieClip>(L, "MovieClip")
      .base<platform::Component>()
      .field("namePrefix", &MovieClip::namePrefix)
      // play(Snap) or play(Snap, framesPerSecond, sleep).
      .method("play", [](MovieClip& m, std::optional<bool> snap, std::optional<int> fps, std::optional<float> sleep) {
        // The frame rate decides the overload: play(true) loops at 15 frames per second,
        // play(true, 24) loops at 24 because the missing sleep counts as 0, and play(true, 24,
        // 0.5) pauses between runs.
        if (fps) m.play(snap.value_or(false), *fps, sleep.value_or(0));
        else m.play(snap.value_or(false));
      })
      .method("play2", [](MovieClip& m, bool snap, int fps, bool loop, lua::Function<void()> cb) {
        std::function<void()> done;
        // Wrapped only when set, because a lambda around an empty script function would make a
        // non-empty std::function and be called.
        if (cb) done = [cb] { cb(); };
        m.play2(snap, fps, loop, std::move(done));
      })
      .method("stop", &MovieClip::stop)
      .method("finish", &MovieClip::finish)
      .method("startFinish", &MovieClip::startFinish);
  lua::Class<AnimationManager>(L, "AnimationManager")
      .base<platform::Component>()
      .staticProperty("instance", [] { return AnimationManager::instance; })
      .method("PlayBirdFly", [](AnimationManager& a, platform::SceneObject* bird, platform::SceneObject* start,
                                platform::SceneObject* end, lua::Function<void()> fn) {
        std::function<void()> act;
        if (fn) act = [fn] { fn(); };
        a.PlayBirdFly(bird, start, end, std::move(act));
      })
      .method("StartAction", &AnimationManager::StartAction);
  lua::Class<AnimationTypeProperty>(L, "AnimationTypeProperty")
      .readonlyField("key", &AnimationTypeProperty::key)
      .readonlyField("value", &AnimationTypeProperty::value);
  // An empty local type that only gives the binding something to hang the static properties on.
  struct AnimationTypeTable {};
  lua::Class<AnimationTypeTable> table(L, "AnimationType");
  for (const auto& entry : AnimationType::kAll) {
    const AnimationTypeProperty* p = entry.property;
    // The property is named after the field, not the key, so AnimationType.lookadvertisement
    // yields the entry whose key is "starestone". The getter returns a copy.
    table.staticProperty(entry.field, [p] { return *p; });
  }
}

}  // namespace lifeshell
