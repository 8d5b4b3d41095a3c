#pragma once
// The engine's types as scripts see them, and Lua coroutines run as the engine's frame-stepped
// routines.
//
// Scene objects and components reach scripts by reference with a weak engine handle beside each
// userdata: once native code destroys the object, every use from a script is the error
// "attempt to use a destroyed SceneObject" (or the component's class), never a dangling access.
// A SceneObject also answers for its transform (`go.transform` is the object itself), since the
// engine keeps the transform on the object.
//
// Include this header (not just binding.h) in a file that binds an engine class, so that the
// lifetime rule below is the one every binding sees.
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/lua/binding.h"

namespace platform {
class Engine;
class Prefs;
}  // namespace platform

template <>
struct platform::lua::Lifetime<platform::Object> {
  static constexpr bool tracked = true;
  using Guard = platform::Weak<platform::Object>;
  static Guard guard(platform::Object* object) { return Guard(object); }
  static bool alive(const Guard& guard) { return guard.get() != nullptr; }
};

namespace platform::lua {

// Vector3, Quaternion, Color, Time, Debug, Object, SceneObject (with its transform), Component,
// WaitForSeconds / WaitForEndOfFrame for coroutines. The statics (Time, SceneObject.Find,
// Object.Destroy) work on `engine`, which must outlive the runtime's use of them.
void bindEngine(lua_State* L, Engine& engine);

// The preference store as the static class Preferences.
void bindPrefs(lua_State* L, Prefs& prefs);

// Runs the script function `function` as a coroutine, resumed by the engine's routines and
// owned by `owner` (stopped with it; null: owned by nobody). What the coroutine yields is its
// wait: nothing for the next frame, a number for that many seconds, WaitForEndOfFrame, or a
// function polled once per frame until it returns true. An error ends the coroutine and is
// logged with its traceback.
RoutineHandle startCoroutine(Engine& engine, Component* owner, const Ref& function);

}  // namespace platform::lua
