/*
 * Runs a named function of a script environment in a protected call and turns failures into log
 * lines. Both entry points note the stack height, let prepare push the message handler and the
 * function, then let call push the arguments and run it. On success and failure alike the stack
 * returns to the noted height, so repeated calls leave nothing behind on it.
 */
#include "core/script_call.h"

#include "platform/engine/object.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

void pushArg(lua_State* L, const ScriptArg& arg) {
  switch (arg.kind()) {
    case ScriptArg::Kind::Nil:
      lua_pushnil(L);
      break;
    case ScriptArg::Kind::Bool:
      lua_pushboolean(L, arg.boolean() ? 1 : 0);
      break;
    case ScriptArg::Kind::Integer:
      lua_pushinteger(L, static_cast<lua_Integer>(arg.integer()));
      break;
    case ScriptArg::Kind::Number:
      lua_pushnumber(L, arg.number());
      break;
    case ScriptArg::Kind::Text:
      // The length is passed along, so the text needs no closing zero and may contain zero bytes.
      lua_pushlstring(L, arg.text().data(), arg.text().size());
      break;
    case ScriptArg::Kind::Object:
      lua::push(L, arg.object());
      break;
    case ScriptArg::Kind::Component:
      lua::push(L, arg.component());
      break;
    case ScriptArg::Kind::Callback:
      // Hands over a copy of the callback, since the script may keep the function after the
      // caller's own is gone.
      lua::pushFunction(L, std::function<void()>(arg.callback()));
      break;
  }
}

// Pushes the message handler and the function; false (stack as it was, error logged) when the
// function is not there.
bool prepare(lua_State* L, const lua::Ref& env, std::string_view where, std::string_view function) {
  lua_pushcfunction(L, &lua::detail::traceback);
  env.push(L);
  lua::protectedGetField(L, -1, function);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    platform::log::Errorf("the script function \"{}\" of {} is missing", function, where);
    // Drops the handler, the environment and the value that was no function.
    lua_pop(L, 3);
    return false;
  }
  // Taking out the environment leaves the handler at base + 1 with the function right above it,
  // the layout that call relies on.
  lua_remove(L, -2);
  return true;
}

bool call(lua_State* L, int base, std::initializer_list<ScriptArg> args, int results) {
  for (const ScriptArg& arg : args) pushArg(L, arg);
  // The protected call consumes the function and arguments but not the handler, which the callers
  // drop with settop.
  int status = lua_pcall(L, static_cast<int>(args.size()), results, base + 1);
  if (status != LUA_OK) {
    lua::detail::reportError(L, status);
    lua_settop(L, base);
    return false;
  }
  return true;
}

lua_State* stateFor(const lua::Ref& env, std::string_view where, std::string_view function) {
  lua_State* L = env.state();
  if (!L) platform::log::Errorf("cannot call the script function \"{}\" of {}: it has no script", function, where);
  return L;
}

}  // namespace

bool CallScript(const lua::Ref& env, std::string_view where, std::string_view function,
                std::initializer_list<ScriptArg> args) {
  lua_State* L = stateFor(env, where, function);
  if (!L) return false;
  const int base = lua_gettop(L);
  if (!prepare(L, env, where, function) || !call(L, base, args, 0)) return false;
  lua_settop(L, base);
  return true;
}

std::optional<std::string> CallScriptForText(const lua::Ref& env, std::string_view where,
                                             std::string_view function,
                                             std::initializer_list<ScriptArg> args) {
  lua_State* L = stateFor(env, where, function);
  if (!L) return std::nullopt;
  const int base = lua_gettop(L);
  if (!prepare(L, env, where, function) || !call(L, base, args, 1)) return std::nullopt;
  std::optional<std::string> out;
  // A strict type test, because lua_tolstring alone would also accept a number and convert it.
  if (lua_type(L, -1) == LUA_TSTRING) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    // Copied before settop, as the characters belong to the string still on the Lua stack.
    out.emplace(s, n);
  } else {
    platform::log::Errorf("the script function \"{}\" of {} returned {} instead of a text", function,
                          where, luaL_typename(L, -1));
  }
  lua_settop(L, base);
  return out;
}

}  // namespace lifeshell
