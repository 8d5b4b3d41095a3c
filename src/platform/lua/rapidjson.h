#pragma once
// The scripts' JSON module, loaded with `require "rapidjson"` (see docs/rapidjson.md).
#include <lua.hpp>

namespace platform::lua {

class Runtime;

// Opens the module: leaves its table on the stack (a lua_CFunction for package.preload).
int openRapidjson(lua_State* L);
// Makes `require "rapidjson"` available in the runtime.
void addRapidjson(Runtime& runtime);

}  // namespace platform::lua
