/*
 * Wraps a chunk in a function, runs it and copies the result out of the Lua stack.
 */
#include "support/script_eval.h"

#include "platform/lua/runtime.h"

namespace testsupport {

std::string RunForText(platform::lua::Runtime& runtime, std::string_view body, std::string_view chunkName) {
  // The newline before end keeps a trailing -- comment in body from swallowing it.
  const std::string chunk = "return tostring((function() " + std::string(body) + "\nend)())";
  platform::lua::Ref result = runtime.evaluate(chunk, chunkName);
  lua_State* L = runtime.state();
  result.push(L);
  std::string out = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<error>";
  lua_pop(L, 1);
  return out;
}

}  // namespace testsupport
