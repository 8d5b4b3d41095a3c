// Any text given to rapidjson.decode: no crash, and whatever decodes encodes to a text that
// decodes to the same value (compared through a key-sorted encoding).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/log/log.h"
#include "platform/lua/binding.h"
#include "platform/lua/rapidjson.h"

namespace {

// One Lua runtime and one compiled check function, kept for all inputs so that the script is
// parsed only once.
struct Harness {
  platform::lua::Runtime runtime;
  int check = LUA_NOREF;

  Harness() {
    platform::log::configure({.console = false});
    platform::lua::addRapidjson(runtime);
    lua_State* L = runtime.state();
    // Text that does not decode counts as a pass. Keys are sorted because Lua leaves table order
    // open, so equal values could otherwise encode differently.
    luaL_loadstring(L, R"(
      local json = require 'rapidjson'
      local sorted = {sort_keys = true}
      return function(text)
        local value, err = json.decode(text)
        if err ~= nil then return true end
        local once = assert(json.encode(value, sorted))
        local back, again = json.decode(once)
        assert(again == nil, again)
        local twice = assert(json.encode(back, sorted))
        return once == twice
      end
    )");
    // Running the chunk returns the inner function, which luaL_ref then pops and stores in the
    // registry, out of the collector's reach.
    lua_call(L, 0, 1);
    check = luaL_ref(L, LUA_REGISTRYINDEX);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  lua_State* L = harness.runtime.state();
  lua_rawgeti(L, LUA_REGISTRYINDEX, harness.check);
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  // A failed assert in the script arrives as a pcall error and a mismatch as false; both abort.
  if (lua_pcall(L, 1, 1, 0) != LUA_OK || !lua_toboolean(L, -1)) std::abort();
  // Removes the result so the stack does not grow from one input to the next.
  lua_pop(L, 1);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
