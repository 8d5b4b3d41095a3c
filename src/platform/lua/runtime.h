#pragma once
// The Lua runtime: one lua_State with the standard libraries, the tables the binding layer
// needs, chunk loading with an environment of the caller's choice, modules for `require`, and
// the maintenance step. Main thread only.
#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

  // A module's script text by its name ("ui.util" for `require "ui.util"`), or nothing.
  struct ModuleText {
    std::string text;
    std::string path;  // where it lies in the packages, for error lines; may be empty
  };
  using ModuleLoader = std::function<std::optional<ModuleText>(const std::string& name)>;
  // `require` finds modules only among the built-in ones (addModule) and through this loader,
  // never on the host's disk; without a loader only the built-in ones are found.
  void setModuleLoader(ModuleLoader loader) { moduleLoader_ = std::move(loader); }
  std::optional<ModuleText> findModule(const std::string& name) const;

  // The registry field holding the standard io.open, which scripts do not get: a binder that
  // knows the application's folders gives them a checked one.
  static constexpr const char* kRawIoOpen = "lifeshell.io.open";

  // Where the text of the chunk `chunkName` lies in the packages ("UIGo/HelloUI/HelloUI.lua").
  // Error lines and traceback lines that name the chunk then start with "PATH:LINE: ", so an
  // editor can jump to the file; the chunk name stays in the line after it. Empty `path` forgets;
  // a chunk name given two different paths gets none.
  void setSourcePath(std::string_view chunkName, std::string path);
  const std::string* sourcePath(std::string_view chunkName) const;
  // `message` with the package path in front of each line naming a chunk of known source.
  std::string withSourcePaths(std::string_view message) const;
  // Called with each script error after it has been logged (--strict ends the run from here).
  std::function<void(std::string_view message)> onError;

  // Gives back the registry slots of dropped Refs and lets the collector take a step. Meant to
  // run about once a second. Once a collection cycle has ended, the steps rest while the heap
  // keeps its size and no slot is given back: a step walks much of the heap (about 0.25 ms for
  // 1,000 scripts) and would find nothing new then. Garbage made without allocating anything (a
  // reference dropped) waits for the next change.
  void maintenance();
  // Registry slots handed back by dropped Refs and not yet freed.
  std::size_t pendingReleases() const;
  std::size_t memoryBytes() const;

 private:
  bool load(std::string_view text, std::string_view chunkName, const Ref& env);

  lua_State* L_ = nullptr;
  std::shared_ptr<detail::Anchor> anchor_;
  int objectCache_ = LUA_NOREF;
  bool collectorResting_ = false;  // the last step ended a cycle
  std::size_t restingBytes_ = 0;   // the heap's size after that step
  std::map<std::string, std::string, std::less<>> sourcePaths_;
  ModuleLoader moduleLoader_;
};

}  // namespace platform::lua
