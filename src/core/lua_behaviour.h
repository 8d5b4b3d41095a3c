#pragma once
// The script component: runs one script text in an environment table of its own (reading
// through to the globals), hands the engine's life-cycle events and clicks to the script's
// functions, and wires the Lua manager's shared tables into the environment. The runtime, the Lua
// manager and the text loader are the start scene's script host's (core/script_host.h).
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/lua/ref.h"

namespace platform {
class ComponentRegistry;
}  // namespace platform

namespace lifeshell {

// Aligned to a cache line: with the fields that the per-frame update reads first (the registry
// slot of the update function, then the environment, for its state), a frame's update pass
// reads one line of each script component, the engine's flags and the virtual table included.
class alignas(64) LuaBehaviour : public platform::Component {
  int updateRef_ = platform::lua::kNoRef;  // the update function's slot (handles_ holds it)

 public:
  static constexpr const char* kTypeName = "LuaBehaviour";

  struct Injection {
    std::string name;  // the environment field
    platform::Weak<platform::SceneObject> value;
  };

  LuaBehaviour();
  ~LuaBehaviour() override;

  // The script's environment: empty until the component is created, released when it goes.
  platform::lua::Ref scriptEnv;
  // The script text, set in the object template or by the creator before the component is
  // created.
  std::string luaScript;
  // Where the script lies in the packages ("UIGo/HelloUI/HelloUI.lua"; the bundler writes it
  // beside an included script). Script errors and warnings name it; empty when not known.
  std::string scriptPath;
  std::vector<Injection> injections;

  // Registers the component type "LuaBehaviour" (fields luaScript and injections).
  static void Register(platform::ComponentRegistry& registry);

  // --- operations offered to scripts ---
  // Runs the text `name` (the script host's textLoader) in a new, empty table (no globals) and
  // returns it; empty when the text is missing or fails.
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
  // The engine's pointer events over the object's collider and its trigger contacts.
  void onMouseEvent(platform::MouseEvent event) override;
  void onTriggerEvent(platform::TriggerEvent event, platform::Component* other) override;

 private:
  struct Handles;
  void linkSharedTables(const platform::SceneObject* manager);
  void warnMisspeltCallbacks(const std::string& chunk);
  std::unique_ptr<Handles> handles_;
};

}  // namespace lifeshell
