/*
 * Exposes the tween system to Lua. bindTweens registers the enumerations, then Tween, Tweener and
 * Sequence, then tween starters on SceneObject, and last the table Tweens. The bound functions are
 * thin: they check or default the script's arguments, call a tween or the manager, and often
 * return a shared tween so that calls can be chained. The lambdas that start tweens hold a plain
 * pointer to the TweenManager, so it has to live as long as scripts can call them.
 */
#include "platform/tween/tween_lua.h"

#include "platform/engine/object_lua.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"

#include <optional>
#include <string>

namespace platform::tween {

namespace lua = platform::lua;

namespace {

// A script function as a tween callback. An error in it is logged with the script's line by the
// handle, and the tween goes on.
Tween::Callback callback(lua::Function<void()> fn) {
  // A missing function becomes an empty Callback instead of a lambda with nothing to call.
  if (!fn) return {};
  return [fn = std::move(fn)] { fn(); };
}

// The tween's setters give back a reference, but a script needs a share in the ownership. The
// tween must already be held by a shared_ptr, as those made by the manager are.
TweenPtr self(Tween& t) { return t.shared_from_this(); }

// easeFromInt decides which numbers exist. One it doesn't know raises a script error instead of
// being cast to a curve that isn't there.
Ease easeArg(int value) {
  auto e = easeFromInt(value);
  if (!e) throw lua::Error("unknown easing curve " + std::to_string(value));
  return *e;
}

// A left-out type means 0, Restart. The range must match the numbers bound as LoopType below,
// because the cast itself checks nothing: 3 would pass through as a LoopType that scripts have no
// name for.
LoopType loopArg(std::optional<int> value) {
  const int v = value.value_or(0);
  if (v < 0 || v > 2) throw lua::Error("unknown loop type " + std::to_string(v));
  return static_cast<LoopType>(v);
}

// Works like loopArg, with 0 (Fast) as the default and 1 (FastBeyond360) as the upper bound.
RotateMode rotateArg(std::optional<int> value) {
  const int v = value.value_or(0);
  if (v < 0 || v > 1) throw lua::Error("unknown rotate mode " + std::to_string(v));
  return static_cast<RotateMode>(v);
}

}  // namespace

void bindTweens(lua_State* L, TweenManager& tweens) {
  TweenManager* m = &tweens;

  lua::bindEnum<int>(L, "LoopType", {{"Restart", 0}, {"Yoyo", 1}, {"Incremental", 2}});
  lua::bindEnum<int>(L, "RotateMode", {{"Fast", 0}, {"FastBeyond360", 1}});
  lua::detail::pushPath(L, "Ease");
  // The names come from easeName, so there is no second list to keep in step here. The Ease table
  // is on top of the stack; pushing the number moves it to -2, and lua_setfield pops the number
  // again, ready for the next pass.
  for (int i = 0; i < kEaseCount; ++i) {
    lua_pushinteger(L, i);
    lua_setfield(L, -2, std::string(easeName(static_cast<Ease>(i))).c_str());
  }
  lua_pop(L, 1);
  lua::recordEnum(L, "Ease");

  // Optional arguments get their defaults here: SetRelative() means true, Kill() doesn't complete
  // the tween, Goto(s) doesn't ask it to play, and Duration() counts the loops.
  lua::Class<Tween>(L, "Tween")
      .method("SetEase", [](Tween& t, int e) { return self(t.setEase(easeArg(e))); })
      .method("SetLoops", [](Tween& t, int loops, std::optional<int> type) { return self(t.setLoops(loops, loopArg(type))); })
      .method("SetDelay", [](Tween& t, float s) { return self(t.setDelay(s)); })
      .method("SetRelative", [](Tween& t, std::optional<bool> r) { return self(t.setRelative(r.value_or(true))); })
      .method("SetId", [](Tween& t, std::string id) { return self(t.setId(std::move(id))); })
      .method("SetTarget", [](Tween& t, SceneObject* target) { return self(t.setTarget(target)); })
      .method("OnStart", [](Tween& t, lua::Function<void()> f) { return self(t.onStart(callback(std::move(f)))); })
      .method("OnUpdate", [](Tween& t, lua::Function<void()> f) { return self(t.onUpdate(callback(std::move(f)))); })
      .method("OnStepComplete",
              [](Tween& t, lua::Function<void()> f) { return self(t.onStepComplete(callback(std::move(f)))); })
      .method("OnComplete", [](Tween& t, lua::Function<void()> f) { return self(t.onComplete(callback(std::move(f)))); })
      .method("OnKill", [](Tween& t, lua::Function<void()> f) { return self(t.onKill(callback(std::move(f)))); })
      .method("Play", [](Tween& t) { t.play(); return self(t); })
      .method("Pause", [](Tween& t) { t.pause(); return self(t); })
      .method("TogglePause", &Tween::togglePause)
      .method("Restart", &Tween::restart)
      .method("Rewind", &Tween::rewind)
      .method("Complete", &Tween::complete)
      .method("Kill", [](Tween& t, std::optional<bool> complete) { t.kill(complete.value_or(false)); })
      .method("Goto", [](Tween& t, float s, std::optional<bool> play) { t.gotoTime(s, play.value_or(false)); })
      .method("IsActive", &Tween::isActive)
      .method("IsPlaying", &Tween::isPlaying)
      .method("IsComplete", &Tween::isComplete)
      .method("Duration", [](const Tween& t, std::optional<bool> withLoops) {
        return withLoops.value_or(true) ? t.fullDuration() : static_cast<double>(t.duration());
      })
      .method("Elapsed", &Tween::elapsed)
      .method("CompletedLoops", &Tween::completedLoops)
      .property("id", [](const Tween& t) { return t.id(); });

  lua::Class<Tweener>(L, "Tweener").base<Tween>();

  lua::Class<Sequence>(L, "Sequence")
      .base<Tween>()
      .method("Append", [](Sequence& s, std::shared_ptr<Tween> t) { return self(s.append(t)); })
      .method("Join", [](Sequence& s, std::shared_ptr<Tween> t) { return self(s.join(t)); })
      .method("Insert", [](Sequence& s, float at, std::shared_ptr<Tween> t) { return self(s.insert(at, t)); })
      .method("AppendInterval", [](Sequence& s, float seconds) { return self(s.appendInterval(seconds)); })
      .method("AppendCallback", [](Sequence& s, lua::Function<void()> f) { return self(s.appendCallback(callback(std::move(f)))); })
      .method("InsertCallback",
              [](Sequence& s, float at, lua::Function<void()> f) { return self(s.insertCallback(at, callback(std::move(f)))); });

  // Tweens started from scene objects (and so from transforms, which scripts reach as the same
  // object).
  lua::Class<SceneObject>(L, "SceneObject")
      .method("MoveTo", [m](SceneObject& go, Vector3 end, float d) { return m->move(go, end, d); })
      .method("LocalMoveTo", [m](SceneObject& go, Vector3 end, float d) { return m->localMove(go, end, d); })
      .method("ScaleTo", [m](SceneObject& go, Vector3 end, float d) { return m->scale(go, end, d); })
      .method("RotateTo", [m](SceneObject& go, Vector3 end, float d, std::optional<int> mode) {
        // rotateArg runs before the manager is called, so an unknown mode raises its error without
        // leaving a tween behind.
        return m->rotate(go, end, d, rotateArg(mode));
      })
      .method("LocalRotateTo", [m](SceneObject& go, Vector3 end, float d, std::optional<int> mode) {
        return m->localRotate(go, end, d, rotateArg(mode));
      })
      .method("KillTweens", [m](SceneObject& go, std::optional<bool> complete) { return m->kill(&go, complete.value_or(false)); });

  // An empty type that gives lua::Class something to be keyed on; Tweens holds plain functions,
  // not methods.
  struct TweensTable {};
  lua::Class<TweensTable>(L, "Tweens")
      .function("Sequence", [m] { return m->sequence(); })
      .function("To", [m](lua::Function<float()> get, lua::Function<void(float)> set, float end, float d) {
        // A call that yields no value counts as 0, so the tween still gets a number.
        Tweener::Getter g = [get] { return get().value_or(0.0f); };
        // Both lambdas keep their own copy of the script function, because the tween calls them
        // after To has returned.
        Tweener::Setter s = [set](float v) { set(v); };
        return m->to(std::move(g), std::move(s), end, d);
      })
      .function("FadeImage", [m](ui::Graphic& g, float end, float d) { return m->fade(g, end, d); })
      .function("FadeWidget", [m](ui::Widget& w, float end, float d) { return m->fade(w, end, d); })
      .function("FadePanel", [m](ui::Panel& p, float end, float d) { return m->fade(p, end, d); })
      .function("ColorImage", [m](ui::Graphic& g, Color end, float d) { return m->color(g, end, d); })
      .function("ColorWidget", [m](ui::Widget& w, Color end, float d) { return m->color(w, end, d); })
      .function("Kill", [m](SceneObject* target, std::optional<bool> complete) {
        // A null target kills nothing and returns 0.
        return m->kill(target, complete.value_or(false));
      })
      .function("KillById", [m](std::string id, std::optional<bool> complete) { return m->kill(id, complete.value_or(false)); })
      .function("KillAll", [m](std::optional<bool> complete) { return m->killAll(complete.value_or(false)); })
      .function("Pause", [m](SceneObject* target) { return m->pause(target); })
      .function("Play", [m](SceneObject* target) { return m->play(target); })
      .function("ActiveCount", [m] { return static_cast<int>(m->activeCount()); });
}

}  // namespace platform::tween
