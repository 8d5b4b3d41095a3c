#pragma once
// The script component: runs one script text in an environment table of its own (reading
// through to the globals), hands the engine's life-cycle events and clicks to the script's
// functions, and wires the Lua manager's shared tables into the environment.
//
// The one Lua runtime of the application lives here too (`luaEnv`): made the first time a
// script component, `Main` or anything else asks for it, with the engine's and the shell's
// bindings, and kept until the end of the run.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/lua/ref.h"

namespace platform {
class Engine;
class ComponentRegistry;
namespace lua {
class Runtime;
}
}  // namespace platform

namespace lifeshell {

class LuaBehaviour : public platform::Component {
 public:
  static constexpr const char* kTypeName = "LuaBehaviour";

  struct Injection {
    std::string name;  // the environment field
    platform::Weak<platform::SceneObject> value;
  };

  LuaBehaviour();
  ~LuaBehaviour() override;

  // The script text, set in the object template or by the creator before the component is
  // created.
  std::string luaScript;
  std::vector<Injection> injections;
  // The script's environment: empty until the component is created, released when it goes.
  platform::lua::Ref scriptEnv;

  // The Lua manager object: the first component created on an object named
  // "LuaManager(Clone)" while there is no live manager.
  static platform::Weak<platform::SceneObject> luaManager;
  // Engine time of the last maintenance step of the runtime.
  static double lastGCTime;

  // --- the runtime ---
  static platform::lua::Runtime& luaEnv(platform::Engine& engine);
  static platform::lua::Runtime* runtime();  // null until made
  // Closes the runtime (end of the run; tests). Script environments held elsewhere go empty.
  static void ShutdownRuntime();
  // Binding functions of other subsystems, run on the runtime when it is made (at once when it
  // exists already). Registered from start-up code.
  using Binder = std::function<void(lua_State* L, platform::Engine& engine)>;
  static void AddBindings(Binder binder);
  // Reads a script text by name for DostringLuatxt; when unset, the asset manager's
  // LoadTextAsset(name, extra).
  using TextLoader = std::function<std::optional<std::string>(const std::string& name, const std::string& extra)>;
  static TextLoader textLoader;

  // Registers the component type "LuaBehaviour" (fields luaScript and injections).
  static void Register(platform::ComponentRegistry& registry);

  // --- operations offered to scripts ---
  // Runs the text `name` (see textLoader) in a new, empty table (no globals) and returns it;
  // empty when the text is missing or fails.
  platform::lua::Ref DostringLuatxt(const std::string& name, const std::string& extra);
  // Activates the injected objects one by one, one at the end of each frame.
  void OpenInjectionDelay();
  // Calls the script's "OnClick" with the clicked object, if the script has one.
  void OnClickToLua(platform::SceneObject* obj);

  // --- pointer and trigger events (called by input handling) ---
  void OnMouseDown();
  void OnMouseUp();
  void OnMouseEnter();
  void OnMouseExit();
  void OnTriggerEnter(platform::Component* other);
  void OnTriggerExit(platform::Component* other);

 protected:
  void awake() override;
  void onEnable() override;
  void start() override;
  void update() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  struct Handles;
  void linkSharedTables(platform::lua::Runtime& runtime);
  std::unique_ptr<Handles> handles_;
  // The registry slot of the update function (held by handles_), kept in the component itself
  // so that the per-frame call reads nothing else of it.
  int updateRef_ = platform::lua::kNoRef;
};

}  // namespace lifeshell
