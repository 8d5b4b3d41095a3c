// Windows and dialogs as scripts see them.
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "ui/scene_load.h"
#include "ui/windows_manager.h"

namespace lifeshell {

namespace lua = platform::lua;
using platform::SceneObject;

namespace {

// An omitted type means MainType, which is 3. Values 0 to 3 match the enum and the script
// constants below; 4 or -1 throws before any window is touched. A new enum value needs this upper
// bound and the constant list changed together.
WindowType windowType(std::optional<int> t) {
  const int v = t.value_or(static_cast<int>(WindowType::MainType));
  if (v < 0 || v > 3) throw lua::Error("window type out of range");
  return static_cast<WindowType>(v);
}

// A script callback as a completion callback of the loader.
SceneCallBack sceneCallBack(lua::Function<void()> fn) {
  // An omitted function gives a default SceneCallBack, not one that would call an absent Lua
  // function.
  if (!fn) return {};
  return SceneCallBack([fn] { fn(); });
}

// Optional arguments get their defaults in these lambdas, because C++ default arguments are lost
// once a function is bound by pointer.
void bindWindowsManager(lua_State* L) {
  // An empty local type that exists only to carry the constants; no object of it reaches a script.
  struct WindowsDefineTag {};
  lua::Class<WindowsDefineTag>(L, "WindowsDefine.WindowType")
      .constant("None", 0)
      .constant("ROOT", 1)
      .constant("LoginType", 2)
      .constant("MainType", 3);
  // Instance is read through a lambda at each access, so scripts see null once the manager is
  // destroyed, not a stale pointer.
  lua::Class<WindowsManager>(L, "WindowsManager")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return WindowsManager::Instance; })
      .function("OpenWindow", [](std::string_view name, std::optional<int> type) {
        return WindowsManager::OpenWindow(name, windowType(type));
      })
      .function("CloseWindow", [](std::string_view name) { return WindowsManager::CloseWindow(name); })
      .function("CleanWindowByType", [](int type) { WindowsManager::CleanWindowByType(windowType(type)); })
      .function("GetWindowObj", [](std::string_view name) -> SceneObject* {
        // GetWindowObj is an instance method in C++, so the missing manager has to be handled
        // here; scripts get null, the same answer as for an unknown window.
        return WindowsManager::Instance ? WindowsManager::Instance->GetWindowObj(name) : nullptr;
      })
      .method("OpenWnd", [](WindowsManager& m, std::string_view name, std::optional<int> type) {
        return m.OpenWnd(name, windowType(type));
      })
      .method("AddWnd", [](WindowsManager& m, std::string_view name, SceneObject* go, std::optional<int> type) {
        m.AddWnd(name, go, windowType(type));
      })
      .method("DestroyWnd", &WindowsManager::DestroyWnd)
      .method("CloseWnd", &WindowsManager::CloseWnd)
      .method("CoroutineDelayCall", [](WindowsManager& m, int seconds, lua::Function<void()> fn) {
        // A missing function is passed as an empty callback, which the delay routine checks before
        // calling. The routine handle is dropped, so a script has no means here to cancel the
        // wait.
        m.CoroutineDelayCall(seconds, fn ? std::function<void()>([fn] { fn(); }) : nullptr);
      });
  // Opening through WindowBase also records the name, which opening through WindowsManager does
  // not do.
  lua::Class<WindowBase>(L, "WindowBase")
      .base<platform::Component>()
      .function("OpenWindow", [](std::string_view name, std::optional<int> type) {
        return WindowBase::OpenWindow(name, windowType(type));
      })
      .function("CloseWindow", [](std::optional<std::string> name) {
        // Without a name this closes the window last opened through WindowBase, whichever script
        // opened it.
        return name ? WindowBase::CloseWindow(*name) : WindowBase::CloseWindow();
      });
}

void bindSceneLoad(lua_State* L) {
  // The loader's completion callbacks may be omitted by scripts; sceneCallBack then supplies a
  // default SceneCallBack.
  lua::Class<SceneLoad>(L, "SceneLoad")
      .base<platform::Component>()
      .staticProperty("instance", [] { return SceneLoad::instance; })
      .method("Start", [](SceneLoad& s, SceneObject* page, lua::Function<void()> fn) { s.Start(page, sceneCallBack(fn)); })
      .method("StartSplash", [](SceneLoad& s, SceneObject* page, lua::Function<void()> fn) {
        s.StartSplash(page, sceneCallBack(fn));
      })
      .method("StartSplash2", [](SceneLoad& s, SceneObject* page, lua::Function<void()> fn) {
        s.StartSplash2(page, sceneCallBack(fn));
      })
      .method("OnBack", &SceneLoad::OnBack)
      .method("OnBackMain", &SceneLoad::OnBackMain)
      .method("OnBackNoSplash", &SceneLoad::OnBackNoSplash)
      .method("OnBackMainNoSplash", &SceneLoad::OnBackMainNoSplash)
      .method("OnBack2TopWindNoSplash", &SceneLoad::OnBack2TopWindNoSplash)
      .method("ShowWindow", &SceneLoad::ShowWindow)
      .method("OpenUIElas", [](SceneLoad& s, std::string_view ui, lua::Function<void()> fn, std::optional<bool> anim) {
        // The animation is on unless the script passes false explicitly.
        return s.OpenUIElas(ui, sceneCallBack(fn), anim.value_or(true));
      })
      .method("CloseUIElas", [](SceneLoad& s, std::string_view ui) { s.CloseUIElas(ui); })
      .method("OpenDlg", [](SceneLoad& s, SceneObject* go, std::optional<float> sleep) { s.OpenDlg(go, sleep.value_or(0)); })
      .method("TweenAlpha", &SceneLoad::TweenAlpha)
      .method("SetValue", &SceneLoad::SetValue)
      .method("setIsDealPlayer", &SceneLoad::setIsDealPlayer)
      .method("AddOnSceneReActiveCall", [](SceneLoad& s, lua::Function<void(std::string)> fn) {
        // Unlike the completion callbacks, a listener without a function is rejected at once, so
        // the error shows at the registering call and not when the scene becomes active again.
        if (!fn) throw lua::Error("AddOnSceneReActiveCall needs a function");
        // The id travels to Lua as a signed integer and is cast back to unsigned in
        // RemoveOnSceneReActiveCall. Scripts have to keep it, since removal goes by id and not by
        // function.
        return static_cast<lua_Integer>(s.AddOnSceneReActiveCall([fn](const std::string& n) { fn(n); }));
      })
      .method("RemoveOnSceneReActiveCall",
              [](SceneLoad& s, lua_Integer id) { s.RemoveOnSceneReActiveCall(static_cast<std::uint64_t>(id)); });
}

}  // namespace

void bindWindows(lua_State* L) {
  bindWindowsManager(L);
  bindSceneLoad(L);
}

}  // namespace lifeshell
