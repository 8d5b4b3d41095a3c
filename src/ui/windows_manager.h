#pragma once
// The registry of open windows: one scene object per window name under the window root,
// created from its template on first open, re-shown on later opens, destroyed on close; the
// Lua manager hears of each window added and closed. Also the native window base and the panel
// cells that show one of a set of preloaded panels at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

struct WindowsDefine {
  enum class WindowType : std::int32_t { None = 0, ROOT = 1, LoginType = 2, MainType = 3 };
};
using WindowType = WindowsDefine::WindowType;

struct WndAttribute {
  std::string WndName;
  WindowType WndType = WindowType::None;
  platform::Weak<platform::SceneObject> WndObj;

  WndAttribute() = default;
  WndAttribute(std::string name, WindowType type, platform::SceneObject* obj)
      : WndName(std::move(name)), WndType(type), WndObj(obj) {}
  static WndAttribute Create(std::string wndName, WindowType type, platform::SceneObject* Wndobj) {
    return WndAttribute(std::move(wndName), type, Wndobj);
  }
};

class WindowsManager : public platform::Component {
 public:
  static constexpr const char* kTypeName = "WindowsManager";
  static WindowsManager* Instance;

  platform::Weak<platform::SceneObject> mWindowRoot;  // "WindowsRoot/Camera/windows" in the start scene
  platform::Weak<platform::SceneObject> mainCamera;
  // Registered windows in the order they were registered.
  std::vector<WndAttribute> mWindowDic;

  static void Register(platform::ComponentRegistry& registry);

  // --- static operations (through Instance) ---
  static platform::SceneObject* OpenWindow(std::string_view wndName, WindowType wndType = WindowType::MainType);
  static bool CloseWindow(std::string_view wndName);
  static void CleanWindowByType(WindowType wndType);
  template <class T>
  static T* GetWindow(std::string_view windowName) {
    if (!Instance) return nullptr;
    platform::SceneObject* go = Instance->GetWindowObj(windowName);
    return go ? go->getComponent<T>() : nullptr;
  }
  static void Create() {}

  // --- on the instance ---
  // Finds or creates the window without running its "opened" hook. Null when the template is
  // missing (logged).
  platform::SceneObject* OpenWnd(std::string_view WndName, WindowType type);
  void AddWnd(std::string_view WndName, platform::SceneObject* sceneObject, WindowType type);
  void DestroyWnd(std::string_view WndName);
  bool CloseWnd(std::string_view WndName);
  void CleanWindow(WindowType wndType);
  platform::SceneObject* GetWindowObj(std::string_view wndName);
  // Active direct children of the window root by name, in child order.
  std::vector<std::pair<std::string, platform::SceneObject*>> GetWindowRootActiveChildren() const;
  platform::RoutineHandle CoroutineDelayCall(int delaytime, std::function<void()> delaycall);

  const WndAttribute* find(std::string_view name) const;

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  void erase(std::string_view name);
};

// Base of native window controllers.
class WindowBase : public platform::Component {
 public:
  // The name last given to WindowBase::OpenWindow, shared by every window.
  static std::string windowName;

  static platform::SceneObject* OpenWindow(std::string_view name, WindowType wndType = WindowType::MainType);
  template <class T>
  static T* OpenWindowAs(std::string_view name, WindowType wndType = WindowType::MainType) {
    platform::SceneObject* go = OpenWindow(name, wndType);
    return go ? go->getComponent<T>() : nullptr;
  }
  static bool CloseWindow();
  static bool CloseWindow(std::string_view name);

  virtual void OnClosed() {}
  void HideWindow();
  void ShowWindow();
  void BackTop();
  void BackMain();
};

class PanelBase;

// One preloadable panel: loaded once, then only shown and hidden.
class GoCell {
 public:
  GoCell(std::string _id, std::string _type);
  std::string id;
  std::string type;  // "ui" or "go"
  platform::Weak<platform::SceneObject> go;

  platform::SceneObject* TryInit();
  void Open();
  void Close();
  template <class T>
  T* GetScripts() {
    platform::SceneObject* g = TryInit();
    return g ? g->getComponent<T>() : nullptr;
  }

 private:
  void Init();
};

class GoManager : public platform::Component {
 public:
  static constexpr const char* kTypeName = "GoManager";
  std::map<std::string, std::unique_ptr<GoCell>, std::less<>> gos;
  std::vector<std::string> order;  // ids in the order they were registered

  GoCell* GetGo(std::string_view id);
  void ShowGo(std::string_view id);
  void PreloadingGo(std::string_view id);
  void LoadOne(std::string_view id);
  template <class T>
  T* GetGoScripts(std::string_view id) {
    auto it = gos.find(id);
    if (it == gos.end()) {
      logMissing(id);
      return nullptr;
    }
    return it->second->GetScripts<T>();
  }
  void Init() {}

 private:
  static void logMissing(std::string_view id);
};

class PanelBase : public platform::Component {
 public:
  static constexpr const char* kTypeName = "PanelBase";
  GoCell* goCell = nullptr;
  void Open();
  void Close();
};

}  // namespace lifeshell
