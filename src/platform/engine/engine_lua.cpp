/*
 * Exposes the engine to Lua scripts and runs script coroutines as engine routines. bindEngine
 * registers the value types, scene objects, components, time and logging on a Lua state, with
 * closures that hold a pointer to the engine they act on. startCoroutine puts a Lua function on a
 * Lua thread of its own and hands the engine a C++ routine, step, that drives it. Each turn of
 * step resumes the thread through resume, which turns the yielded value into a Yielded record, and
 * then awaits the matching engine wait. The loop ends when the Lua function returns or fails.
 */
#include "platform/engine/engine_lua.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/engine_lua_internal.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"

namespace platform::lua {

namespace {

// What a coroutine yields to wait for the end of the frame.
const char kEndOfFrame = 0;

// Debug.Log / LogWarning / LogError: any value, written as tostring shows it.
template <platform::log::Level level>
int debugLog(lua_State* L) {
  std::size_t n = 0;
  // luaL_tolstring honours __tostring and leaves its result on the stack. That keeps the string
  // alive while the view passed to the log points into it.
  const char* s = luaL_tolstring(L, 1, &n);
  platform::log::write(level, std::string_view(s, n));
  return 0;
}

// Shared by the __tostring metamethods of Vector3 and Quaternion. A count other than 3 reads four
// floats, so v must then point to at least four. One decimal is shown: 0.25, 1 and 2 come out with
// one digit after the point each, so the text is for display and does not round-trip.
int formatVector(lua_State* L, const float* v, int count) {
  char buffer[128];
  int n = 0;
  if (count == 3) {
    n = std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f, %.1f)", v[0], v[1], v[2]);
  } else {
    n = std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f, %.1f, %.1f)", v[0], v[1], v[2], v[3]);
  }
  lua_pushlstring(L, buffer, static_cast<std::size_t>(n > 0 ? n : 0));
  return 1;
}

// v * n, n * v
int vectorMul(lua_State* L) {
  return detail::protect(L, [L] {
    // Lua calls the same metamethod for v * n and n * v and keeps the operands in written order,
    // so the first one tells which form this is. For 2 * Vector3(1, 2, 3) index 1 holds the number
    // and the vector is read from index 2, giving (2, 4, 6). lua_type is strict: a numeric string
    // on the left does not count as a number here.
    if (lua_type(L, 1) == LUA_TNUMBER) {
      Stack<Vector3>::push(L, Stack<Vector3>::get(L, 2) * Stack<float>::get(L, 1));
    } else {
      Stack<Vector3>::push(L, Stack<Vector3>::get(L, 1) * Stack<float>::get(L, 2));
    }
    return 1;
  });
}

// q * q, q * v
int quaternionMul(lua_State* L) {
  return detail::protect(L, [L] {
    const Quaternion& q = Stack<Quaternion>::get(L, 1);
    // The right operand picks the meaning: a boxed Vector3 is multiplied by the quaternion and
    // gives a Vector3, while anything else is read as a Quaternion and gives a Quaternion. The
    // type is matched by the address of its type info, and a value that is not a box takes the
    // second branch. The left operand is read as a Quaternion in both cases.
    if (detail::Box* box = detail::toBox(L, 2); box && box->type == &typeInfo<Vector3>()) {
      Stack<Vector3>::push(L, q * Stack<Vector3>::get(L, 2));
    } else {
      Stack<Quaternion>::push(L, q * Stack<Quaternion>::get(L, 2));
    }
    return 1;
  });
}

// Registers the plain value types; nothing here needs an engine. Most entries are typed lambdas,
// but the __mul metamethods are raw Lua functions whose C++ signature says nothing about their
// operands, so a declare call after each spells them out as text. Keep each declare directly
// behind the entry it describes.
void bindMath(lua_State* L) {
  using V = Vector3;
  Class<V>(L, "Vector3")
      .factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
        // Omitted components are 0, so Vector3(1, 2) is (1, 2, 0) and Vector3() is the zero
        // vector.
        return V(x.value_or(0), y.value_or(0), z.value_or(0));
      })
      .field("x", &V::x)
      .field("y", &V::y)
      .field("z", &V::z)
      .property("magnitude", [](const V& v) { return v.magnitude(); })
      .property("sqrMagnitude", [](const V& v) { return V::dot(v, v); })
      .property("normalized",
                [](const V& v) {
                  float m = v.magnitude();
                  // A vector no longer than 1e-5 gives zero, which avoids dividing by a length at
                  // or near 0. Otherwise (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
                  return m > 1e-5f ? v / m : V::zero();
                })
      .method("Set",
              [](V& v, float x, float y, float z) {
                // Assigns through the reference, so the vector the method is called on changes in
                // place and no new one is returned.
                v = V(x, y, z);
              })
      .staticProperty("zero", [] { return V::zero(); })
      .staticProperty("one", [] { return V::one(); })
      .staticProperty("up", [] { return V(0, 1, 0); })
      .staticProperty("down", [] { return V(0, -1, 0); })
      .staticProperty("left", [] { return V(-1, 0, 0); })
      .staticProperty("right", [] { return V(1, 0, 0); })
      .staticProperty("forward", [] { return V(0, 0, 1); })
      .staticProperty("back", [] { return V(0, 0, -1); })
      .function("Distance", [](const V& a, const V& b) { return V::distance(a, b); })
      .function("Dot", [](const V& a, const V& b) { return V::dot(a, b); })
      .function("Cross", [](const V& a, const V& b) { return V::cross(a, b); })
      .function("Scale", [](const V& a, const V& b) { return V::scale(a, b); })
      .function("Lerp",
                [](const V& a, const V& b, float t) {
                  // t is clamped to 0..1 before the blend, so t = 1.5 gives the same result as t =
                  // 1 and t = -2 the same as t = 0.
                  return V::lerp(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
                })
      .metamethod("__add", [](const V& a, const V& b) { return a + b; })
      .metamethod("__sub", [](const V& a, const V& b) { return a - b; })
      .metamethod("__unm", [](const V& a) { return -a; })
      .metamethod("__div", [](const V& a, float s) { return a / s; })
      .metamethod("__mul", &vectorMul)
      .declare("factor: number", "Vector3")
      .metamethod("__eq", [](const V& a, const V& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* L) {
        const V& v = Stack<V>::get(L, 1);
        const float values[] = {v.x, v.y, v.z};
        return formatVector(L, values, 3);
      });

  using Q = Quaternion;
  Class<Q>(L, "Quaternion")
      .factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                  std::optional<float> w) {
        // w defaults to 1 while the others default to 0, so Quaternion() is the identity rotation
        // and not an all-zero value.
        return Q(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(1));
      })
      .field("x", &Q::x)
      .field("y", &Q::y)
      .field("z", &Q::z)
      .field("w", &Q::w)
      .property("eulerAngles", [](const Q& q) { return q.eulerAngles(); })
      .staticProperty("identity", [] { return Q::identity(); })
      .function("Euler", [](float x, float y, float z) { return Q::euler(x, y, z); })
      .function("AngleAxis", [](float deg, const V& axis) { return Q::angleAxis(deg, axis); })
      .function("Inverse", [](const Q& q) { return q.inverse(); })
      .metamethod("__mul", &quaternionMul)
      .declare("other: Quaternion|Vector3", "Quaternion|Vector3")
      .metamethod("__eq", [](const Q& a, const Q& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* L) {
        const Q& q = Stack<Q>::get(L, 1);
        const float values[] = {q.x, q.y, q.z, q.w};
        return formatVector(L, values, 4);
      });

  Class<Color>(L, "Color")
      .factory([](std::optional<float> r, std::optional<float> g, std::optional<float> b,
                  std::optional<float> a) {
        // Alpha defaults to 1, so Color(1, 0, 0) equals Color.red; a transparent colour needs an
        // explicit fourth argument.
        return Color{r.value_or(0), g.value_or(0), b.value_or(0), a.value_or(1)};
      })
      .field("r", &Color::r)
      .field("g", &Color::g)
      .field("b", &Color::b)
      .field("a", &Color::a)
      .staticProperty("white", [] { return Color{1, 1, 1, 1}; })
      .staticProperty("black", [] { return Color{0, 0, 0, 1}; })
      .staticProperty("red", [] { return Color{1, 0, 0, 1}; })
      .staticProperty("green", [] { return Color{0, 1, 0, 1}; })
      .staticProperty("blue", [] { return Color{0, 0, 1, 1}; })
      .staticProperty("clear", [] { return Color{0, 0, 0, 0}; })
      .metamethod("__eq", [](const Color& a, const Color& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* L) {
        const Color& c = Stack<Color>::get(L, 1);
        char buffer[96];
        int n = std::snprintf(buffer, sizeof buffer, "RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a);
        lua_pushlstring(L, buffer, static_cast<std::size_t>(n > 0 ? n : 0));
        return 1;
      });
}

// The closures made here keep a raw pointer to the engine, so the engine must outlive any script
// call into them. Object is registered before SceneObject and Component, which name it as their
// base.
void bindScene(lua_State* L, Engine& engine) {
  Engine* e = &engine;
  // Both destroy functions accept nil and then do nothing. Destroy leaves the object usable for
  // the rest of the frame, while DestroyImmediate runs the object's callbacks before the script
  // continues.
  Class<Object>(L, "Object")
      .function("Destroy", [e](Object* o) { if (o) e->destroy(o); })
      .function("DestroyImmediate", [e](Object* o) { if (o) e->destroyImmediate(o); })
      .function("DontDestroyOnLoad", [](Object* o) {
        // Accepts an object or a component; a component stands for the object it sits on. The flag
        // goes on the root because a scene change keeps or destroys whole root trees, so marking a
        // child also keeps its siblings and ancestors. Nil fails both casts and nothing happens.
        auto* go = dynamic_cast<SceneObject*>(o);
        if (auto* c = dynamic_cast<Component*>(o)) go = &c->sceneObject();
        if (go) go->root()->setPersistent(true);
      });

  // Transform members live on the object itself.
  Class<SceneObject>(L, "SceneObject")
      .base<Object>()
      .factory([e](std::optional<std::string> name) { return e->createObject(name.value_or("New Game Object")); })
      .function("Find", [e](std::string_view path) { return e->find(path); })
      .property("name", &SceneObject::name, &SceneObject::setName)
      .property("activeSelf", &SceneObject::activeSelf)
      .property("activeInHierarchy", &SceneObject::activeInHierarchy)
      .method("SetActive", &SceneObject::setActive)
      .property("transform", [](SceneObject& g) { return &g; })
      .property("sceneObject", [](SceneObject& g) { return &g; })
      .property("parent", &SceneObject::parent, [](SceneObject& g, SceneObject* p) { g.setParent(p); })
      .method("SetParent",
              [](SceneObject& g, SceneObject* p, std::optional<bool> worldPositionStays) {
                // Leaving out the last argument keeps the world position. This differs from
                // Engine::instantiate, where worldPositionStays is false unless told.
                return g.setParent(p, worldPositionStays.value_or(true));
              })
      .property("childCount", [](const SceneObject& g) { return static_cast<int>(g.childCount()); })
      .method("GetChild",
              [](const SceneObject& g, int index) -> SceneObject* {
                // Indexes start at 0, unlike Lua tables: with three children 0, 1 and 2 are valid.
                // The negative test must come before the cast, which would turn -1 into a huge
                // unsigned number.
                if (index < 0 || static_cast<std::size_t>(index) >= g.childCount()) {
                  throw Error("child index out of range");
                }
                return g.child(static_cast<std::size_t>(index));
              })
      .method("Find", [](const SceneObject& g, std::string_view path) { return g.find(path); })
      .method("GetSiblingIndex", &SceneObject::siblingIndex)
      .method("SetSiblingIndex", &SceneObject::setSiblingIndex)
      .method("SetAsFirstSibling", &SceneObject::setAsFirstSibling)
      .method("SetAsLastSibling", &SceneObject::setAsLastSibling)
      .method("IsChildOf", [](const SceneObject& g, const SceneObject& a) { return g.isChildOf(a); })
      .property("localPosition", &SceneObject::localPosition, &SceneObject::setLocalPosition)
      .property("localScale", &SceneObject::localScale, &SceneObject::setLocalScale)
      .property("localRotation", &SceneObject::localRotation, &SceneObject::setLocalRotation)
      .property("localEulerAngles", &SceneObject::localEulerAngles, &SceneObject::setLocalEulerAngles)
      .property("position", &SceneObject::position, &SceneObject::setPosition)
      .property("rotation", &SceneObject::rotation, &SceneObject::setRotation)
      .property("lossyScale", &SceneObject::lossyScale)
      .method("TransformPoint", &SceneObject::transformPoint)
      .method("InverseTransformPoint", &SceneObject::inverseTransformPoint)
      .method("TransformDirection", &SceneObject::transformDirection)
      .method("InverseTransformDirection", &SceneObject::inverseTransformDirection)
      .property("forward", &SceneObject::forward)
      .property("up", &SceneObject::up)
      .property("right", &SceneObject::right)
      .property("localToWorldMatrix", &SceneObject::localToWorldMatrix)
      .property("worldToLocalMatrix", &SceneObject::worldToLocalMatrix)
      .property("eulerAngles", [](const SceneObject& g) { return g.rotation().eulerAngles(); },
                [](SceneObject& g, const Vector3& deg) { g.setRotation(Quaternion::euler(deg)); })
      .method("Translate", [](SceneObject& g, const Vector3& d) { g.setLocalPosition(g.localPosition() + g.localRotation() * d); })
      .method("Rotate",
              [](SceneObject& g, float x, float y, float z) { g.setLocalRotation(g.localRotation() * Quaternion::euler(x, y, z)); })
      .method("LookAt",
              [](SceneObject& g, const Vector3& target) { g.setRotation(Quaternion::lookRotation(target - g.position())); })
      .property("layer", &SceneObject::layer,
                [](SceneObject& g, int layer) {
                  // setLayer reports a refused layer by returning false. Throwing turns that into
                  // an error, so a bad number does not pass unnoticed.
                  if (!g.setLayer(layer)) throw Error("layer " + std::to_string(layer) + " is not in 0-31");
                })
      .property("tag", &SceneObject::tag, [](SceneObject& g, std::string tag) { g.setTag(std::move(tag)); })
      .method("CompareTag", [](const SceneObject& g, std::string_view tag) { return g.compareTag(tag); })
      .method("GetComponent",
              [](const SceneObject& g, std::string_view type) { return g.getComponent(type); })
      .method("AddComponent", [](SceneObject& g, std::string_view type) { return g.addComponent(type); })
      .method("SendMessage", &SceneObject::sendMessage);

  // A component has no transform object of its own: sceneObject and transform both give the object
  // it is attached to. The name is that object's name too, and is read-only here, while
  // SceneObject.name can be set.
  Class<Component>(L, "Component")
      .base<Object>()
      .replaceableMethods()
      .property("sceneObject", [](Component& c) { return &c.sceneObject(); })
      .property("transform", [](Component& c) { return &c.sceneObject(); })
      .property("name", [](Component& c) { return c.sceneObject().name(); })
      .property("enabled", &Component::enabled, &Component::setEnabled)
      .property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .method("GetComponent",
              [](Component& c, std::string_view type) { return c.sceneObject().getComponent(type); })
      .method("StartCoroutine",
              [e](Component& c, Function<void()> fn) {
                // The component becomes the routine's owner, which ties the coroutine to it. The
                // routine handle is dropped and the script gets nothing back, so from a script a
                // coroutine is stopped through StopAllCoroutines. An empty function is ignored.
                if (fn) startCoroutine(*e, &c, fn.ref());
              })
      .method("StopAllCoroutines", &Component::stopAllRoutines)
      .method("CancelInvoke", [](Component& c) { c.cancelInvokes(); });
}

void bindTime(lua_State* L, Engine& engine) {
  Engine* e = &engine;
  // An empty local struct, used just as the C++ type that the registration is keyed on; the static
  // properties need no instance. Debug below works the same way.
  struct Time {};
  Class<Time>(L, "Time")
      .staticProperty("time", [e] { return e->time(); })
      .staticProperty("deltaTime", [e] { return e->deltaTime(); })
      .staticProperty("unscaledDeltaTime", [e] { return e->deltaTime(); })
      .staticProperty("realtimeSinceStartup", [e] { return e->realtimeSinceStartup(); })
      .staticProperty("unscaledTime", [e] { return e->time(); })
      .staticProperty("timeSinceLevelLoad", [e] { return e->time(); })
      .staticProperty("fixedDeltaTime", [e] { return 1.0 / 50; })
      .staticProperty("frameCount", [e] { return e->frameCount(); });
  struct Debug {};
  Class<Debug>(L, "Debug")
      .function("Log", &debugLog<platform::log::Level::Log>)
      .declare("message: any", "")
      .function("LogWarning", &debugLog<platform::log::Level::Warning>)
      .declare("message: any", "")
      .function("LogError", &debugLog<platform::log::Level::Error>)
      .declare("message: any", "");
  // WaitForSeconds merely checks its argument and returns it, since resume takes a yielded number
  // as seconds. Yielding 0.5 and yielding WaitForSeconds(0.5) therefore mean the same, and calling
  // it without yielding waits for nothing.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    lua_pushnumber(S, luaL_checknumber(S, 1));
    return 1;
  });
  lua_setglobal(L, "WaitForSeconds");
  declareFunction(L, "WaitForSeconds", "seconds: number", "number");
  lua_pushcfunction(L, [](lua_State* S) -> int {
    // The marker is the address of kEndOfFrame, not its value, so it cannot be mistaken for a
    // number of seconds. The const_cast is there because the Lua API takes a plain void pointer;
    // the byte is not written through it.
    lua_pushlightuserdata(S, const_cast<char*>(&kEndOfFrame));
    return 1;
  });
  lua_setglobal(L, "WaitForEndOfFrame");
  declareFunction(L, "WaitForEndOfFrame", "", "lightuserdata");
}

// What a coroutine waits for after a yield.
struct Yielded {
  // seconds has a meaning for Kind::Seconds and poll for Kind::Poll; other kinds leave them at
  // their defaults. NextFrame is the default so that a yield without a recognised value still
  // waits one frame.
  enum class Kind { NextFrame, Seconds, EndOfFrame, Poll, Finished } kind = Kind::NextFrame;
  double seconds = 0;
  Function<bool()> poll;
};

// Resumes the coroutine once; logs its error when it fails.
Yielded resume(const Ref& thread) {
  lua_State* L = thread.state();
  // A reference without a Lua state has nothing to resume and counts as finished, which ends the
  // routine.
  if (!L) return Yielded{Yielded::Kind::Finished, 0, {}};
  thread.push(L);
  // The thread is pushed on the main stack just to get its lua_State pointer. Popping it right
  // after is fine because the Ref still keeps the thread from being collected.
  lua_State* co = lua_tothread(L, -1);
  lua_pop(L, 1);
  int results = 0;
  // The first call starts the function that startCoroutine left on the thread's stack; later calls
  // continue after the yield. No arguments are passed, so a yield returns no values to the script.
  int status = lua_resume(co, L, 0, &results);
  if (status == LUA_OK) return Yielded{Yielded::Kind::Finished, 0, {}};
  if (status != LUA_YIELD) {
    const char* message = lua_tostring(co, -1);
    // The failed thread's stack is not unwound by lua_resume, so the traceback can still show
    // where the error arose. It is built on the main stack, logged and popped. The error stops
    // here: the caller sees Finished, the same as for a normal return.
    luaL_traceback(L, co, message ? message : "(error object is not a string)", 0);
    platform::log::Error(lua_tostring(L, -1));
    lua_pop(L, 1);
    lua_settop(co, 0);
    return Yielded{Yielded::Kind::Finished, 0, {}};
  }
  Yielded out;
  if (results > 0) {
    // Finds the first of the yielded values, which sit on top of the stack: with 2 values on the
    // stack and 2 results it is index 1. Further yielded values are ignored.
    int first = lua_gettop(co) - results + 1;
    switch (lua_type(co, first)) {
      case LUA_TNUMBER:
        out.kind = Yielded::Kind::Seconds;
        out.seconds = lua_tonumber(co, first);
        break;
      case LUA_TLIGHTUSERDATA:
        // Any other light userdata leaves the kind at NextFrame.
        if (lua_touserdata(co, first) == &kEndOfFrame) out.kind = Yielded::Kind::EndOfFrame;
        break;
      case LUA_TFUNCTION:
        out.kind = Yielded::Kind::Poll;
        // The reference keeps the yielded function alive after the stack is cleared below.
        out.poll = Function<bool()>(Ref::fromStack(co, first));
        break;
      default:
        // Nil, strings, tables and the rest wait for the next frame. A numeric string such as "2"
        // lands here too, because lua_type reports it as a string.
        break;
    }
  }
  // Removes the yielded values, which Lua requires before the thread is resumed again. Everything
  // needed from them has been copied or referenced by now.
  lua_settop(co, 0);
  return out;
}

// The waits are built as named locals before each co_await: temporaries holding captures
// inside a co_await expression are not reliably destroyed once by g++ 12.
Routine step(Ref thread) {
  // The routine owns its Ref, so the Lua thread lives as long as this loop is suspended or
  // running. Each pass runs the script up to its next yield and then waits once.
  while (true) {
    Yielded wait = resume(thread);
    // Covers both a normal end and a logged error, so a dead thread is not resumed again.
    if (wait.kind == Yielded::Kind::Finished) co_return;
    if (wait.kind == Yielded::Kind::Seconds) {
      WaitForSeconds seconds{wait.seconds};
      co_await seconds;
    } else if (wait.kind == Yielded::Kind::EndOfFrame) {
      WaitForEndOfFrame endOfFrame;
      co_await endOfFrame;
    } else if (wait.kind == Yielded::Kind::Poll) {
      // Held through a shared pointer so that copies of the predicate share one function
      // reference.
      auto poll = std::make_shared<Function<bool()>>(std::move(wait.poll));
      // The script's function says when to go on, while WaitWhile asks whether to keep waiting,
      // hence the negation: false from the script keeps waiting and true resumes it. A call that
      // yields no value counts as true, so the wait ends instead of lasting forever.
      WaitWhile polled{[poll] { return !(*poll)().value_or(true); }};
      co_await polled;
    } else {
      NextFrame next;
      co_await next;
    }
  }
}

}  // namespace

// Gives the function its own Lua thread, which has a separate stack but shares globals with the
// state it came from. An empty function reference returns a null handle and starts nothing. A null
// owner makes a routine that is not tied to a component.
RoutineHandle startCoroutine(Engine& engine, Component* owner, const Ref& function) {
  lua_State* L = function.state();
  if (!L) return {};
  lua_State* co = lua_newthread(L);
  // The function goes on the new thread's stack, where the first lua_resume expects to find it.
  function.push(co);
  // Takes the thread off the main stack into a reference. Without that reference the garbage
  // collector could free the thread between two frames.
  Ref thread = Ref::pop(L);
  return engine.startRoutine(step(std::move(thread)), owner);
}

}  // namespace platform::lua

namespace platform {

// Binds one Lua state to one engine: the scene, time, input and camera functions are handed this
// engine and act on it, while the two math steps need just the Lua state. Call it before running
// scripts that use these names.
void bindEngine(lua_State* L, Engine& engine) {
  lua::bindMath(L);
  lua::bindScene(L, engine);
  lua::bindTime(L, engine);
  lua::bindMathTypes(L);
  lua::bindInputAndCameras(L, engine);
}

}  // namespace platform
