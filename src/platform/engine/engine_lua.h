#pragma once
// The engine's types as scripts see them (library platform_engine_lua), and Lua coroutines run as
// the engine's frame-stepped routines. A SceneObject also answers for its transform
// (`go.transform` is the object itself), since the engine keeps the transform on the object.
// Files that bind engine classes include "platform/engine/object_lua.h".
#include "platform/engine/routine.h"

struct lua_State;

namespace platform {
class Component;
class Engine;
namespace lua {
class Ref;
}

// Vector3, Quaternion, Color, Time, Debug, Object, SceneObject (with its transform), Component,
// WaitForSeconds / WaitForEndOfFrame for coroutines. The statics (Time, SceneObject.Find,
// Object.Destroy) work on `engine`, which must outlive the runtime's use of them.
void bindEngine(lua_State* L, Engine& engine);

}  // namespace platform

namespace platform::lua {

// Runs the script function `function` as a coroutine, resumed by the engine's routines and
// owned by `owner` (stopped with it; null: owned by nobody). What the coroutine yields is its
// wait: nothing for the next frame, a number for that many seconds, WaitForEndOfFrame, or a
// function polled once per frame until it returns true. An error ends the coroutine and is
// logged with its traceback.
RoutineHandle startCoroutine(Engine& engine, Component* owner, const Ref& function);

}  // namespace platform::lua
