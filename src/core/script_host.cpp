#include "core/script_host.h"

#include <cctype>
#include <utility>

#include "core/lua_bindings.h"
#include "platform/engine/engine.h"
#include "platform/lua/function.h"
#include "platform/lua/runtime.h"

namespace lifeshell {

ScriptHost* ScriptHost::Instance = nullptr;

ScriptHost::ScriptHost(platform::Engine& engine, platform::Prefs* prefs) : engine_(engine), prefs_(prefs) {
  Instance = this;
  // The maintenance step, looked at once a frame after the components' updates rather than by
  // every script component's update. The hook stays with the engine, which may outlive this
  // host, so it finds the host through Instance.
  engine.addFrameHook(
      [on = &engine] {
        ScriptHost* host = Instance;
        if (host && &host->engine_ == on) host->maintain(on->time());
      },
      platform::FrameStage::AfterLateUpdate);
  engine.addFrameHook(
      [on = &engine] {
        ScriptHost* host = Instance;
        if (host && &host->engine_ == on) host->endUpdatePass();
      },
      platform::FrameStage::AfterUpdate);
}

ScriptHost::~ScriptHost() {
  if (Instance == this) Instance = nullptr;
  // The runtime goes before the binders: a script's last collection may still call into what a
  // binder captured.
  runtime_.reset();
}

platform::lua::Runtime& ScriptHost::runtime() {
  if (!runtime_) {
    runtime_ = std::make_unique<platform::lua::Runtime>();
    lastMaintenance_ = 0;
    runtime_->onError = [this](std::string_view message) {
      if (onScriptError) onScriptError(message);
    };
    runtime_->setModuleLoader([this](const std::string& name) { return moduleText(name); });
    lua_State* L = runtime_->state();
    platform::bindEngine(L, engine_);
    if (prefs_) platform::bindPrefs(L, *prefs_);
    bindCore(L, *this);
    bindNotificationCenter(L);
    bindMainPlayer(L);
    for (const Binder& binder : binders_) binder(L);
  }
  return *runtime_;
}

// `require "a.b"` reads the text package "Texts/a/b.lua" (its asset "Texts/a/b.lua.txt"), as
// DostringLuatxt does with the extra name "lua". Names are letters, digits, '_' and dots.
std::optional<platform::lua::Runtime::ModuleText> ScriptHost::moduleText(const std::string& name) const {
  if (!textLoader || name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos)
    return std::nullopt;
  std::string path = name;
  for (char& c : path) {
    if (c == '.') {
      c = '/';
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return std::nullopt;
    }
  }
  std::optional<std::string> text = textLoader(path, "lua");
  if (!text) return std::nullopt;
  const std::string file = path.substr(path.rfind('/') + 1);
  return platform::lua::Runtime::ModuleText{std::move(*text), "Texts/" + path + ".lua/" + file + ".lua.txt"};
}

void ScriptHost::addBindings(Binder binder) {
  if (runtime_) binder(runtime_->state());
  binders_.push_back(std::move(binder));
}

void ScriptHost::maintain(double now) {
  if (now - lastMaintenance_ <= 1.0) return;
  if (runtime_) runtime_->maintenance();
  lastMaintenance_ = now;
}

int ScriptHost::openUpdatePass(lua_State* L, const platform::Engine& engine) {
  if (&engine != &engine_ || !runtime_ || runtime_->state() != L) return 0;
  const int top = lua_gettop(L);
  // Values above the open pass's handler are someone else's: that call pushes its own.
  if (passState_ == L && top > passHandler_) return 0;
  lua_pushcfunction(L, &platform::lua::detail::traceback);
  passState_ = L;
  passHandler_ = top + 1;
  return passHandler_;
}

// Takes the pass's handler off when the stack is as the last update call left it.
void ScriptHost::endUpdatePass() {
  lua_State* L = std::exchange(passState_, nullptr);
  const int handler = std::exchange(passHandler_, 0);
  if (!L || !runtime_ || runtime_->state() != L) return;
  if (lua_gettop(L) == handler && lua_tocfunction(L, handler) == &platform::lua::detail::traceback)
    lua_settop(L, handler - 1);
}

}  // namespace lifeshell
