#pragma once
// The script host: the one Lua runtime of a start scene, the binders that fill it and what the
// script components share (the Lua manager, the maintenance clock, the script text loader).
//
// The start scene owns its host and the host dies with it: the runtime closes, its binders and
// modules go, `Instance` is cleared. A second start scene in the same process makes a host of
// its own, with a fresh runtime bound to that scene's services; nothing binds twice.
//
// The runtime is made the first time something asks for it (a script component's awake, Main's
// awake): the engine's types, the preference store, the shell's core classes, then every binder
// in the order added. A binder added after that runs at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/lua/runtime.h"

struct lua_State;

namespace platform {
class Engine;
class Prefs;
}  // namespace platform

namespace lifeshell {

class ScriptHost {
 public:
  // Binds a part of the shell into the runtime; captures what it binds against.
  using Binder = std::function<void(lua_State* L)>;
  // Reads a script text by name for LuaBehaviour::DostringLuatxt.
  using TextLoader = std::function<std::optional<std::string>(const std::string& name, const std::string& extra)>;

  // `prefs` (may be null: no Preferences table) must outlive the host's runtime. Becomes
  // `Instance` while it lives.
  ScriptHost(platform::Engine& engine, platform::Prefs* prefs);
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // The host of the live start scene (null when there is none).
  static ScriptHost* Instance;

  platform::Engine& engine() const { return engine_; }
  // The runtime, made at the first call.
  platform::lua::Runtime& runtime();
  // The runtime when it was made already, null otherwise.
  platform::lua::Runtime* made() const { return runtime_.get(); }

  void addBindings(Binder binder);

  // Gives the runtime its maintenance step when more than a second of engine time passed since
  // the last (`now` is the engine time). The host calls it once a frame from an engine hook.
  void maintain(double now);

  // The stack slot of the message handler that the script components' update calls of one update
  // pass of the host's engine share: the first call pushes it, the host takes it off after the
  // pass (FrameStage::AfterUpdate). 0 when the call must push its own: another state or engine,
  // or values left above the handler.
  int updateHandler(lua_State* L, const platform::Engine& engine) {
    if (L == passState_ && lua_gettop(L) == passHandler_) return passHandler_;
    return openUpdatePass(L, engine);
  }

  TextLoader textLoader;
  // Called with each script error after it is logged (the command line's --strict ends the run).
  // Handed to the runtime when it is made.
  std::function<void(std::string_view message)> onScriptError;
  // The misspelt callbacks already warned about ("where\nname"), so each is said once.
  std::set<std::string> warnedCallbacks;
  // The Lua manager object: the first script component created on an object named
  // "LuaManager(Clone)" while there is no live manager.
  platform::Weak<platform::SceneObject> luaManager;

 private:
  std::optional<platform::lua::Runtime::ModuleText> moduleText(const std::string& name) const;
  platform::Engine& engine_;
  platform::Prefs* prefs_;
  std::vector<Binder> binders_;
  std::unique_ptr<platform::lua::Runtime> runtime_;
  double lastMaintenance_ = 0;
  // The open update pass: its state (null when none) and the handler's slot.
  lua_State* passState_ = nullptr;
  int passHandler_ = 0;
  int openUpdatePass(lua_State* L, const platform::Engine& engine);
  void endUpdatePass();
};

}  // namespace lifeshell
