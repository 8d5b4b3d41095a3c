#pragma once
// The Lua runtime: one lua_State with the standard libraries, the tables the binding layer
// needs, chunk loading with an environment of the caller's choice, modules for `require`, and
// the maintenance step. Main thread only.
#include <lua.hpp>

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/lua/ref.h"

namespace platform::lua {

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  lua_State* state() const { return L_; }
  // The runtime that owns L (a coroutine of it as well).
  static Runtime& from(lua_State* L) { return **static_cast<Runtime**>(lua_getextraspace(L)); }

  const std::shared_ptr<detail::Anchor>& anchor() const { return anchor_; }
  int objectCache() const { return objectCache_; }

  Ref globals() const;
  Ref newTable() const;
  // A table whose missing fields read through to the globals (a script's environment).
  Ref newEnvironment() const;

  // Compiles `text` as the chunk `chunkName` (the name error messages show) with `env` as its
  // _ENV (the globals when empty) and runs it. Only source text is accepted, never precompiled
  // chunks. A compile or run error is logged and gives false.
  bool run(std::string_view text, std::string_view chunkName, const Ref& env = {});
  // As run, but keeps the chunk's first result (empty on error or when it returned nothing).
  Ref evaluate(std::string_view text, std::string_view chunkName, const Ref& env = {});

  // Makes `require(name)` call `open`, which leaves the module on the stack.
  void addModule(std::string_view name, lua_CFunction open);

  // Gives back the registry slots of dropped Refs and lets the collector take a step. Meant to
  // run about once a second.
  void maintenance();
  // Registry slots handed back by dropped Refs and not yet freed.
  std::size_t pendingReleases() const;
  std::size_t memoryBytes() const;

 private:
  bool load(std::string_view text, std::string_view chunkName, const Ref& env);

  lua_State* L_ = nullptr;
  std::shared_ptr<detail::Anchor> anchor_;
  int objectCache_ = LUA_NOREF;
};

}  // namespace platform::lua
