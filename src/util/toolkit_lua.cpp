/*
 * Registers the Toolkit table for scripts, mostly as thin wrappers that adapt Lua values to the
 * C++ helpers. Helpers that report failure through an empty result and an error text are turned
 * into script errors by orScriptError. Optional script arguments get their defaults here, and Lua
 * callbacks become std::function objects before they reach the click helpers. Raycast joins the
 * table only when a physics world is given.
 */
#include <tuple>

#include "core/lua_bindings.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"
#include "platform/physics/physics.h"
#include "util/toolkit.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

// Scripts' numbers as the 32-bit integers the bit operations work on (wrapping, as a cast does).
std::int32_t int32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Hands back the value or raises `error` as a script error. `error` has to stay a reference:
// callers fill that string in the call that makes `value`, in the same argument list, and C++ does
// not fix which argument is evaluated first. A copy could be taken while the text is still empty.
template <class T>
T orScriptError(std::optional<T> value, const std::string& error) {
  if (!value) throw lua::Error(error);
  return std::move(*value);
}

// A missing Lua function becomes an empty std::function, so the click handlers' own test of the
// callback skips it. Wrapped in the lambda it would pass that test and be called.
std::function<void(platform::SceneObject*)> callbackOf(lua::Function<void(platform::SceneObject*)> fn) {
  if (!fn) return {};
  return [fn](platform::SceneObject* go) { fn(go); };
}

// A Vector2 or a Vector3 (its z dropped) at `index`.
platform::Vector2 planar(lua_State* S, int index) {
  // The box's type tag tells the two vectors apart, so (3, 4, 5) gives (3, 4). Whatever is not a
  // Vector3 is read as a Vector2.
  if (auto* box = lua::detail::toBox(S, index); box && box->type == &lua::typeInfo<platform::Vector3>()) {
    const platform::Vector3 v = lua::Stack<platform::Vector3>::get(S, index);
    return {v.x, v.y};
  }
  return lua::Stack<platform::Vector2>::get(S, index);
}

// Whether the value at 1 is nil or an engine object that is gone.
bool isNull(lua_State* S) {
  // Covers arguments left out as well as nil. A value that has no box, such as a number, counts as
  // not null.
  if (lua_isnoneornil(S, 1)) return true;
  const lua::detail::Box* box = lua::detail::toBox(S, 1);
  return box && !lua::detail::isAlive(box);
}

}  // namespace

// `world` may be null, and then scripts find no Raycast in the table. The engine and the world are
// captured as plain pointers, so both must outlive the functions registered here.
void bindToolkitUtils(lua_State* L, platform::Engine& engine, platform::physics::World* world) {
  platform::Engine* e = &engine;
  struct ToolkitTable {};
  // Kept in a variable so that Raycast can be added after the chain below.
  lua::Class<ToolkitTable> toolkit(L, "Toolkit");
  // Arguments arrive as 64-bit integers and are cut to 32 bits, and the result is signed:
  // Or(0xFFFFFFFF, 0) gives -1, not 4294967295.
  toolkit.function("Or", [](std::int64_t a, std::int64_t b) { return Toolkit::Or(int32(a), int32(b)); })
      .function("And", [](std::int64_t a, std::int64_t b) { return Toolkit::And(int32(a), int32(b)); })
      .function("Not", [](std::int64_t a) { return Toolkit::Not(int32(a)); })
      .function("NewBytes",
                [](std::int64_t length) {
                  std::string error;
                  return orScriptError(Toolkit::NewBytes(length, &error), error);
                })
      .function("Copy",
                [](std::string_view scr, std::string to) {
                  // `to` is the function's own copy, so the script has to use the returned text;
                  // the one it passed in does not change.
                  std::string error;
                  return orScriptError(Toolkit::Copy(scr, std::move(to), &error), error);
                })
      .function("Copys",
                [](std::string_view scr, std::string to, std::string_view off) {
                  std::string error;
                  return orScriptError(Toolkit::Copys(scr, std::move(to), off, &error), error);
                })
      .function("GetIntByEnum", [](std::int64_t o) { return o; })
      .function("SizeOf", [](std::string_view type) { return Toolkit::SizeOf(type); })
      .function("GetDeviceUniqueIdentifier", [e] { return e->application().deviceUniqueIdentifier(); })
      .function("IsNull", &isNull)
      .function("Replace",
                [](const std::string& source, std::string_view oldValue, std::string_view newValue) {
                  std::string error;
                  return orScriptError(Toolkit::Replace(source, oldValue, newValue, &error), error);
                })
      .function("GetStringSplit", &Toolkit::GetStringSplit)
      .function("StringContains", &Toolkit::StringContains)
      .function("Equals", &Toolkit::Equals)
      .function("CompareTo", &Toolkit::CompareTo)
      .function("ToLower", &Toolkit::ToLower)
      .function("getVector3", [](float x, std::optional<float> y) { return Toolkit::getVector3(x, y.value_or(0)); })
      .function("addVector3",
                [](lua_State* S) { return Toolkit::addVector3(lua::Stack<platform::Vector3>::get(S, 1), planar(S, 2)); })
      .function("Debug", &Toolkit::Debug)
      .function("Error", &Toolkit::Error)
      .function("GetTimeStamp", [](bool bflag) { return Toolkit::GetTimeStamp(bflag); })
      .function("AddClick",
                [](platform::SceneObject* go, lua::Function<void(platform::SceneObject*)> callback,
                   std::optional<platform::Vector3> boxVec, std::optional<bool> boo) {
                  // Without `boxVec` the box is centred on the object's origin, and without `boo`
                  // the widget's rectangle sets the click box.
                  Toolkit::AddClick(go, callbackOf(std::move(callback)), boxVec.value_or(platform::Vector3{}),
                                    boo.value_or(false));
                })
      .function("AddDoubleClick",
                [](platform::SceneObject* go, lua::Function<void(platform::SceneObject*)> callback,
                   std::optional<platform::Vector3> boxVec, std::optional<bool> boo) {
                  Toolkit::AddDoubleClick(go, callbackOf(std::move(callback)), boxVec.value_or(platform::Vector3{}),
                                          boo.value_or(false));
                });
  // Raycast(ray, hit, length) gives `hit, RaycastHit` (the hit argument is only a place holder).
  if (world)
    toolkit.function("Raycast", [world](const platform::Ray& ray, lua::Nil, float length) {
      platform::physics::RaycastHit hit;
      const bool found = Toolkit::Raycast(*world, ray, hit, length);
      // On a miss the second result is empty, so the unfilled `hit` never reaches the script.
      return std::tuple<bool, std::optional<platform::physics::RaycastHit>>(
          found, found ? std::optional(hit) : std::nullopt);
    });
}

}  // namespace lifeshell
