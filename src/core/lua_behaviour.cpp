/*
 * Runs one Lua script per component and forwards engine callbacks to the script's functions. awake
 * makes an environment, fills in self, the injections and the shared tables, runs the text and
 * looks up the callbacks once. The other engine methods call those stored functions and do nothing
 * where the script has none. The manager object registers itself with ScriptHost, and components
 * that wake after it link to its children's environments. onDestroy calls the script a last time
 * before it releases the stored functions and the environment.
 */
#include "core/lua_behaviour.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "core/game_manager.h"
#include "core/script_host.h"
#include "core/main.h"
#include "core/preferences.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/rapidjson.h"

namespace lifeshell {

namespace lua = platform::lua;

// The script functions found by awake. An entry is empty when the script does not define the
// function, before awake has run and after onDestroy, which is why each caller tests it first.
struct LuaBehaviour::Handles {
  lua::Function<void()> start, update, destroy, enable, disable;
  lua::Function<void()> mouseDown, mouseUp, mouseEnter, mouseExit;
  lua::Function<void(platform::Component*)> triggerEnter, triggerExit;
  lua::Function<void(platform::SceneObject*)> click;
};

namespace {

// The fields every later component receives from the Lua manager: environment field, child of
// the manager, and the object name that receives no such link (note "server" in lower case: the
// child "Server" itself is linked to its own environment).
struct SharedLink {
  const char* field;
  const char* child;
  const char* skippedOn;
};
constexpr SharedLink kSharedLinks[] = {
    {"goManager", "GoManager", "GoManager"}, {"messageType", "MessageType", "MessageType"},
    {"common", "Common", "Common"},          {"events", "Events", "Events"},
    {"server", "Server", "server"},          {"models", "Models", "Models"},
    {"tableData", "TableData", "TableData"},
};

// Gives an empty Ref when the object is missing or has no LuaBehaviour. A behaviour that has not
// yet woken has no environment to give either, so the manager's children must wake before the
// components that link to them.
lua::Ref environmentOf(const platform::SceneObject* object) {
  if (!object) return {};
  auto* behaviour = object->getComponent<LuaBehaviour>();
  return behaviour ? behaviour->scriptEnv : lua::Ref{};
}

// The list is taken by value, so the routine keeps its own copy when onDestroy clears the
// component's. One object is activated per frame, the first after a wait too, and an object
// destroyed in the meantime is passed over but still costs its frame.
platform::Routine activateOneByOne(std::vector<LuaBehaviour::Injection> injections) {
  for (const LuaBehaviour::Injection& injection : injections) {
    platform::WaitForEndOfFrame endOfFrame;
    co_await endOfFrame;
    if (platform::SceneObject* object = injection.value.get()) object->setActive(true);
  }
}

// Every function the component looks up in a script environment.
constexpr std::string_view kCallbacks[] = {
    "awake",       "start",        "update",       "ondestroy",    "onEnable",       "onDisable",     "onMouseDown",
    "onMouseUp",   "onMouseEnter", "onMouseExit",  "onTriggerEnter", "onTriggerExit", "OnClick",
};

// Compares byte by byte, so "OnEnable" equals "onEnable". The casts keep negative char values away
// from tolower, which is undefined for them.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

LuaBehaviour::LuaBehaviour() : handles_(std::make_unique<Handles>()) {}
// Defined here because the unique_ptr member can only delete Handles where that type is complete.
LuaBehaviour::~LuaBehaviour() = default;

void LuaBehaviour::Register(platform::ComponentRegistry& registry) {
  registry.add<LuaBehaviour>(kTypeName)
      .field("luaScript", &LuaBehaviour::luaScript)
      .field("scriptPath", &LuaBehaviour::scriptPath)
      .field(
          "injections",
          [](platform::Component& c, const platform::Value& v) {
            if (v.kind() != platform::Value::Kind::List) return false;
            // The list is built aside and stored only once each item has been read, so a malformed
            // item leaves the component's earlier injections unchanged. An item without a value is
            // accepted and keeps an empty object.
            std::vector<Injection> out;
            for (const platform::Value& item : v.items()) {
              const platform::Value* name = item.member("name");
              const platform::Value* value = item.member("value");
              if (!name || !name->asText()) return false;
              Injection injection{*name->asText(), {}};
              if (value) {
                auto handle = value->asObject();
                if (!handle) return false;
                injection.value = c.engine().resolve<platform::SceneObject>(*handle);
              }
              out.push_back(std::move(injection));
            }
            static_cast<LuaBehaviour&>(c).injections = std::move(out);
            return true;
          },
          {});
}

// The manager must not be null, since its children are looked up without a test. The links are
// copied once, during this component's awake; an environment created afterwards does not reach it.
void LuaBehaviour::linkSharedTables(const platform::SceneObject* manager) {
  const std::string& own = sceneObject().name();
  if (own != "LuaManager") scriptEnv.setRef("luaMng", environmentOf(manager));
  for (const SharedLink& link : kSharedLinks) {
    if (own != link.skippedOn) scriptEnv.setRef(link.field, environmentOf(manager->findChild(link.child)));
  }
  if (GameManager* game = GameManager::Instance) {
    const std::pair<const char*, const lua::Ref*> controllers[] = {
        {"eventTipManager", &game->eventTipManager},
        {"animationController", &game->animationController},
        {"warehouseStore", &game->warehouseStore},
    };
    for (const auto& [field, env] : controllers) {
      // The controllers stay empty until GameManager::InitConfigLoader has finished, so a
      // component that wakes earlier gets no field for them.
      if (env->valid()) scriptEnv.setRef(field, *env);
    }
  }
}

void LuaBehaviour::awake() {
  ScriptHost* host = ScriptHost::Instance;
  if (!host) {
    platform::log::Errorf("LuaBehaviour_{}: no script host", sceneObject().name());
    return;
  }
  lua::Runtime& runtime = host->runtime();

  // 1. The environment reads what it does not define itself from the globals.
  scriptEnv = runtime.newEnvironment();
  // 2. self and the injections.
  scriptEnv.set("self", static_cast<platform::Component*>(this));
  // Later writes win: an injection named "self" replaces the component, a shared link replaces an
  // injection of the same name, and the script's own globals can replace them all.
  for (const Injection& injection : injections) {
    scriptEnv.set(injection.name, injection.value.get());
  }
  // 3. The shared links, or this object becomes the manager.
  if (const platform::SceneObject* manager = host->luaManager.get()) {
    linkSharedTables(manager);
  } else if (sceneObject().name() == "LuaManager(Clone)") {
    // The handle is weak, so once this manager is destroyed the next "LuaManager(Clone)" to wake
    // can take its place. Components that wake while there is no manager run without the shared
    // links.
    host->luaManager = platform::Weak<platform::SceneObject>(&sceneObject());
    if (Main* main = Main::Instance) main->luaMng = scriptEnv;
  }
  // 4. The script, under the name error messages show.
  // An error in the text (logged by the runtime) ends the creation here: functions the text
  // defined before it are not taken up, and awake is not called.
  const std::string chunk = "LuaBehaviour_" + sceneObject().name();
  if (!scriptPath.empty()) runtime.setSourcePath(chunk, scriptPath);
  if (!runtime.run(luaScript, chunk, scriptEnv)) return;
  // This has to follow the run, since the script's functions exist in the environment only after
  // its text has been executed.
  warnMisspeltCallbacks(chunk);
  // 5. The call table, fetched once.
  Handles& h = *handles_;
  h.start = scriptEnv.function<void()>("start");
  h.update = scriptEnv.function<void()>("update");
  // update pushes the function by this raw registry id on each frame. The id stays valid only as
  // long as h.update holds the reference, so the two must be cleared together.
  updateRef_ = h.update.ref().id();
  h.destroy = scriptEnv.function<void()>("ondestroy");
  h.enable = scriptEnv.function<void()>("onEnable");
  h.disable = scriptEnv.function<void()>("onDisable");
  h.mouseDown = scriptEnv.function<void()>("onMouseDown");
  h.mouseUp = scriptEnv.function<void()>("onMouseUp");
  h.mouseEnter = scriptEnv.function<void()>("onMouseEnter");
  h.mouseExit = scriptEnv.function<void()>("onMouseExit");
  h.triggerEnter = scriptEnv.function<void(platform::Component*)>("onTriggerEnter");
  h.triggerExit = scriptEnv.function<void(platform::Component*)>("onTriggerExit");
  h.click = scriptEnv.function<void(platform::SceneObject*)>("OnClick");
  // 6. awake is called once and not kept.
  if (auto awake = scriptEnv.function<void()>("awake")) awake();
}

// A function whose name differs from a callback's only by case is never called: said once per
// script and name, as a warning.
void LuaBehaviour::warnMisspeltCallbacks(const std::string& chunk) {
  lua_State* L = scriptEnv.state();
  ScriptHost* host = ScriptHost::Instance;
  if (!L || !host) return;
  // The height is remembered so that the final settop can remove the environment table, whatever
  // the loop left above it.
  const int base = lua_gettop(L);
  scriptEnv.push(L);
  lua_pushnil(L);
  // lua_next reads the environment's own entries and ignores its metatable, so functions inherited
  // from the globals are not reported.
  while (lua_next(L, -2) != 0) {
    // The key's type is tested before lua_tolstring, which would turn a numeric key into a string
    // in place and confuse the next lua_next call.
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, -2, &n);
      const std::string_view name(s, n);
      for (std::string_view callback : kCallbacks) {
        if (name == callback || !sameIgnoringCase(name, callback)) continue;
        const std::string where = scriptPath.empty() ? chunk : scriptPath + " (" + chunk + ")";
        // insert reports true only for a new entry, which limits each warning to one. The entry
        // includes the chunk name, so the same script on objects with different names warns once
        // for each name. A function "Update", for example, is reported against "update".
        if (host->warnedCallbacks.insert(where + "\n" + std::string(name)).second) {
          platform::log::Warningf("{}: the function \"{}\" is never called; the callback is named \"{}\"", where,
                                  name, callback);
        }
      }
    }
    // Only the value is popped; the key must stay on the stack for lua_next to find the following
    // entry.
    lua_pop(L, 1);
  }
  lua_settop(L, base);
}

void LuaBehaviour::onEnable() {
  if (handles_->enable) handles_->enable();
}

void LuaBehaviour::start() {
  if (handles_->start) handles_->start();
}

void LuaBehaviour::update() {
  if (updateRef_ == lua::kNoRef) return;
  lua_State* L = scriptEnv.state();
  if (!L) return;
  ScriptHost* host = ScriptHost::Instance;
  // A nonzero result is the stack index of an error handler shared by the components updated in
  // this pass, which spares each of them pushing its own. Zero leads to the slower path below.
  if (const int handler = host ? host->updateHandler(L, engine()) : 0) {
    // The handler of the pass is on top; a call that succeeds leaves the stack as it found it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, updateRef_);
    if (const int status = lua_pcall(L, 0, 0, handler); status != LUA_OK) {
      lua::detail::reportError(L, status);
      // A failed call leaves its error message on the stack. Cutting back to the handler puts it
      // on top again for the next component.
      lua_settop(L, handler);
    }
    return;
  }
  // Without a shared handler the call brings its own: with 5 values on the stack, traceback lands
  // at index 6 and the function at 7, so base + 1 names the handler. The final settop removes
  // whatever remains.
  const int base = lua_gettop(L);
  lua_pushcfunction(L, &lua::detail::traceback);
  lua_rawgeti(L, LUA_REGISTRYINDEX, updateRef_);
  if (const int status = lua_pcall(L, 0, 0, base + 1); status != LUA_OK) lua::detail::reportError(L, status);
  lua_settop(L, base);
}

void LuaBehaviour::onDisable() {
  if (handles_->disable) handles_->disable();
}

void LuaBehaviour::onDestroy() {
  // The script's function runs first, while its environment and injections still exist. Afterwards
  // the references are dropped, so callbacks that arrive later find empty entries.
  if (handles_->destroy) handles_->destroy();
  *handles_ = Handles{};
  updateRef_ = lua::kNoRef;
  scriptEnv.reset();
  injections.clear();
}

lua::Ref LuaBehaviour::DostringLuatxt(const std::string& name, const std::string& extra) {
  ScriptHost* host = ScriptHost::Instance;
  std::optional<std::string> text;
  if (host && host->textLoader) text = host->textLoader(name, extra);
  // A missing host, a missing loader and an unknown name all end here, so the host can be used
  // below without another test.
  if (!text) {
    platform::log::Errorf("DostringLuatxt: no text \"{}\"", name);
    return {};
  }
  lua::Runtime& runtime = host->runtime();
  // No metatable: the chunk sees only what it defines itself.
  lua::Ref table = runtime.newTable();
  // The result of the run is not examined: after an error in the text the caller receives the
  // table with whatever was defined before it.
  runtime.run(*text, name + ".lua", table);
  return table;
}

// The routine receives a copy of the list as it is now; changes made to injections afterwards do
// not affect it.
void LuaBehaviour::OpenInjectionDelay() { startRoutine(activateOneByOne(injections)); }

void LuaBehaviour::OnClickToLua(platform::SceneObject* obj) {
  if (handles_->click) handles_->click(obj);
}

void LuaBehaviour::OnMouseDown() {
  platform::log::Log("OnMouseDown");
  if (handles_->mouseDown) handles_->mouseDown();
}

void LuaBehaviour::OnMouseUp() {
  if (handles_->mouseUp) handles_->mouseUp();
}

void LuaBehaviour::OnMouseEnter() {
  platform::log::Log("OnMouseEnter");
  if (handles_->mouseEnter) handles_->mouseEnter();
}

void LuaBehaviour::OnMouseExit() {
  platform::log::Log("OnMouseExit");
  if (handles_->mouseExit) handles_->mouseExit();
}

// Engine mouse events enter the script through the four methods above. Down, Enter and Exit leave
// a log line even when the script has no function for them.
void LuaBehaviour::onMouseEvent(platform::MouseEvent event) {
  switch (event) {
    case platform::MouseEvent::Down: return OnMouseDown();
    case platform::MouseEvent::Up: return OnMouseUp();
    case platform::MouseEvent::Enter: return OnMouseEnter();
    case platform::MouseEvent::Exit: return OnMouseExit();
  }
}

void LuaBehaviour::onTriggerEvent(platform::TriggerEvent event, platform::Component* other) {
  // The script has no stay function.
  if (event == platform::TriggerEvent::Enter) OnTriggerEnter(other);
  if (event == platform::TriggerEvent::Exit) OnTriggerExit(other);
}

// The other component is passed to the script as its only argument. Events that arrive before
// awake has filled the table, or after onDestroy, are dropped.
void LuaBehaviour::OnTriggerEnter(platform::Component* other) {
  if (handles_->triggerEnter) handles_->triggerEnter(other);
}

void LuaBehaviour::OnTriggerExit(platform::Component* other) {
  if (handles_->triggerExit) handles_->triggerExit(other);
}

}  // namespace lifeshell
