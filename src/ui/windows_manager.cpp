/*
 * Opens, tracks and closes windows by name, and shows or hides preloaded panels. The static window
 * calls go through Instance to a registry of weak object handles, so an entry can outlive its
 * object and each use has to test the handle. A first open builds the object from its template,
 * registers it and then tells the Lua manager; closing destroys the object, drops the entry and
 * then tells Lua. Panels work differently: GoManager owns a cell for each id, and a cell hides its
 * object instead of destroying it.
 */
#include "ui/windows_manager.h"

#include <algorithm>

#include "core/game_manager.h"
#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/script_call.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "sdk/sdk_manager.h"
#include "ui/scene_load.h"
#include "update/asset_manager.h"

namespace lifeshell {

namespace lg = platform::log;
using platform::SceneObject;

WindowsManager* WindowsManager::Instance = nullptr;
std::string WindowBase::windowName;

void WindowsManager::Register(platform::ComponentRegistry& registry) {
  registry.add<WindowsManager>(kTypeName)
      .field("mWindowRoot", &WindowsManager::mWindowRoot)
      .field("mainCamera", &WindowsManager::mainCamera);
  registry.add<GoManager>(GoManager::kTypeName);
  registry.add<PanelBase>(PanelBase::kTypeName);
}

// The first manager to awake keeps the role; a second one leaves Instance alone, and its onDestroy
// does not clear it either.
void WindowsManager::awake() {
  if (!Instance) Instance = this;
}

void WindowsManager::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

// The result points into mWindowDic, so adding or erasing an entry can invalidate it.
const WndAttribute* WindowsManager::find(std::string_view name) const {
  for (const auto& w : mWindowDic)
    if (w.WndName == name) return &w;
  return nullptr;
}

// The name must not be a view of a string held in mWindowDic, because erasing moves the entries
// while they are being compared.
void WindowsManager::erase(std::string_view name) {
  std::erase_if(mWindowDic, [&](const WndAttribute& w) { return w.WndName == name; });
}

SceneObject* WindowsManager::OpenWindow(std::string_view wndName, WindowType wndType) {
  if (!Instance) {
    lg::Error("加载窗口出错了!");
    return nullptr;
  }
  SceneObject* go = Instance->OpenWnd(wndName, wndType);
  if (!go) return nullptr;
  // Every open runs the window script's "opened", also when the window was open already.
  if (auto* script = go->getComponent<LuaBehaviour>(); script && script->scriptEnv.valid()) {
    // The hook is optional: a window script without an "opened" function is passed over silently.
    if (script->scriptEnv.field("opened").isFunction())
      CallScript(script->scriptEnv, "window " + std::string(wndName), "opened");
  }
  return go;
}

SceneObject* WindowsManager::OpenWnd(std::string_view WndName, WindowType type) {
  // Sent before the lookup, so the SDK also hears of repeated opens and of opens that fail.
  SdkManager::Send("openWind", WndName);
  // A known window keeps the type it was registered with. If A was opened as LoginType and is
  // opened again as MainType, it stays LoginType, and cleaning MainType leaves it open.
  if (const WndAttribute* known = find(WndName)) {
    if (SceneObject* obj = known->WndObj.get()) {
      obj->setActive(true);
      return obj;
    }
    // Someone destroyed the window behind the manager's back: forget it and build it anew.
    lg::Warningf("window {} was destroyed outside the window manager; opening it again", WndName);
    erase(WndName);
  }
  auto* assets = AssetManager::Instance;
  // A missing asset manager ends in the same logged failure as a missing template.
  auto found = assets ? assets->LoadTemplate("uigo", std::string(WndName)) : nullptr;
  if (!found) {
    lg::Errorf("window template {} is missing from the uigo package", WndName);
    return nullptr;
  }
  SceneObject* root = mWindowRoot.get();
  SceneObject* go = engine().instantiate(found->objectTemplate(), root);
  if (!go) return nullptr;
  // The object's name doubles as its registry key: HideWindow, BackTop and BackMain close the
  // window by it.
  go->setName(std::string(WndName));
  go->setLocalPosition(platform::Vector3::zero());
  go->setLocalScale(platform::Vector3::one());
  go->setActive(true);
  // Registered before AddPanel runs, so Lua code called from there can already find the window by
  // name.
  mWindowDic.emplace_back(std::string(WndName), type, go);
  if (Main::Instance && Main::Instance->luaMng.valid())
    CallScript(Main::Instance->luaMng, "the Lua manager", "AddPanel", {go});
  return go;
}

// Adopts an object built elsewhere. The first registration of a name wins, and neither the SDK nor
// the Lua manager is told.
void WindowsManager::AddWnd(std::string_view WndName, SceneObject* sceneObject, WindowType type) {
  if (find(WndName)) return;
  mWindowDic.emplace_back(std::string(WndName), type, sceneObject);
}

// Unlike CloseWnd, an unknown name does nothing here, and a known one triggers the event tip
// manager's ShowEvent instead of the closeWindow notices.
void WindowsManager::DestroyWnd(std::string_view WndName) {
  const WndAttribute* known = find(WndName);
  if (!known) return;
  if (SceneObject* obj = known->WndObj.get()) engine().destroyImmediate(obj);
  erase(WndName);
  if (GameManager::Instance && GameManager::Instance->eventTipManager.valid())
    CallScript(GameManager::Instance->eventTipManager, "the event tip manager", "ShowEvent");
}

bool WindowsManager::CloseWindow(std::string_view wndName) {
  if (!Instance) {
    lg::Error("关闭窗口出错了!实例为空NULL");
    return false;
  }
  return Instance->CloseWnd(wndName);
}

// The SDK and Lua notices go out and the result is true even when the name is not registered.
bool WindowsManager::CloseWnd(std::string_view WndName) {
  SdkManager::Send("closeWind", WndName);
  if (const WndAttribute* known = find(WndName)) {
    if (SceneObject* obj = known->WndObj.get()) engine().destroyImmediate(obj);
    erase(WndName);
  }
  Main::CallLuaMng("closeWindow", WndName);
  return true;
}

void WindowsManager::CleanWindowByType(WindowType wndType) {
  if (!Instance) {
    lg::Error("清除窗口出错了!实例为空NULL");
    return;
  }
  Instance->CleanWindow(wndType);
}

void WindowsManager::CleanWindow(WindowType wndType) {
  const std::vector<WndAttribute> snapshot = mWindowDic;  // closing shrinks the registry
  for (const auto& w : snapshot) {
    if (w.WndType != wndType) continue;
    // The name belongs to the snapshot, so it stays valid after CloseWnd erases the registry
    // entry.
    CloseWnd(w.WndName);
    Main::CallLuaMng("closeWindow", w.WndName);
  }
}

SceneObject* WindowsManager::GetWindowObj(std::string_view wndName) {
  const WndAttribute* known = find(wndName);
  return known ? known->WndObj.get() : nullptr;
}

// Reads the scene tree and not mWindowDic, so children that were never registered are listed too.
// Active children A, B, A give two entries, A and B.
std::vector<std::pair<std::string, SceneObject*>> WindowsManager::GetWindowRootActiveChildren() const {
  std::vector<std::pair<std::string, SceneObject*>> out;
  const SceneObject* root = mWindowRoot.get();
  if (!root) return out;
  for (SceneObject* child : root->children()) {
    if (!child->activeSelf()) continue;
    // Names are keys: the first child of a name wins.
    if (std::none_of(out.begin(), out.end(), [&](const auto& e) { return e.first == child->name(); }))
      out.emplace_back(child->name(), child);
  }
  return out;
}

namespace {
// Both parameters are taken by value because the coroutine outlives the call that started it.
platform::Routine delayCall(int seconds, std::function<void()> call) {
  co_await platform::WaitForSeconds{static_cast<double>(seconds)};
  if (call) call();
}
}  // namespace

platform::RoutineHandle WindowsManager::CoroutineDelayCall(int delaytime, std::function<void()> delaycall) {
  return startRoutine(delayCall(delaytime, std::move(delaycall)));
}

// --- WindowBase ---

SceneObject* WindowBase::OpenWindow(std::string_view name, WindowType wndType) {
  // Recorded before the open, so the name changes even if the open fails.
  windowName = std::string(name);
  return WindowsManager::OpenWindow(name, wndType);
}

bool WindowBase::CloseWindow() {
  if (windowName.empty()) return false;
  return WindowsManager::CloseWindow(windowName);
}

bool WindowBase::CloseWindow(std::string_view name) { return WindowsManager::CloseWindow(name); }

void WindowBase::HideWindow() {
  if (destroyed()) return;
  // Copied first, since OnClosed is overridable and the close below needs the name whatever
  // happens to the object.
  const std::string name = sceneObject().name();
  OnClosed();
  if (SceneLoad::instance) SceneLoad::instance->CloseUIElas(name);
  else WindowsManager::CloseWindow(name);
}

void WindowBase::ShowWindow() {
  if (!sceneObject().activeSelf()) sceneObject().setActive(true);
}

void WindowBase::BackTop() {
  WindowsManager::CloseWindow(sceneObject().name());
  // Uses only the static loader pointer, since the close above may have destroyed this component
  // with its object.
  if (SceneLoad::instance) SceneLoad::instance->OnBackNoSplash(nullptr);
}

void WindowBase::BackMain() {
  WindowsManager::CloseWindow(sceneObject().name());
  if (SceneLoad::instance) SceneLoad::instance->OnBackMainNoSplash(nullptr);
}

// --- panel cells ---

GoCell::GoCell(std::string _id, std::string _type) : id(std::move(_id)), type(std::move(_type)) { TryInit(); }

// Loads on demand: an empty handle, after a failed load or a destroyed object, makes the next call
// try again.
SceneObject* GoCell::TryInit() {
  if (!go.get()) Init();
  return go.get();
}

void GoCell::Init() {
  const std::string package = type == "ui" ? "UIGo" : type == "go" ? "prefabs" : "";
  auto* assets = AssetManager::Instance;
  auto found = assets ? assets->LoadTemplate(package, id) : nullptr;
  if (!found) {
    lg::Error("null from load gameObject:" + id);
    return;
  }
  platform::Engine& engine = assets->engine();
  SceneObject* made = engine.instantiate(found->objectTemplate());
  if (!made) return;
  made->setName(id);
  if (Main::Instance) {
    if (type == "ui") Main::Instance->AddGo_2D(made);
    else if (type == "go") Main::Instance->AddGo_3D(made);
  }
  // Starts hidden, so preloading a panel does not show it; Open activates it.
  made->setActive(false);
  go = made;
  // A plain back pointer without ownership, through which PanelBase::Open and Close reach the
  // cell. It relies on the cell staying at its address while the panel lives.
  if (auto* panel = made->getComponent<PanelBase>()) panel->goCell = this;
}

void GoCell::Open() {
  SceneObject* g = TryInit();
  if (!g) return;
  g->setActive(true);
  g->setAsLastSibling();
}

void GoCell::Close() {
  if (SceneObject* g = go.get()) g->setActive(false);
}

// Does not return null: an unknown id gets a new "ui" cell, whose constructor already tries to
// load it, and the cell is kept even if that fails. The pointer stays valid as the map grows,
// because the map holds the cell through a unique_ptr.
GoCell* GoManager::GetGo(std::string_view id) {
  if (auto it = gos.find(id); it != gos.end()) return it->second.get();
  auto cell = std::make_unique<GoCell>(std::string(id), "ui");
  GoCell* raw = cell.get();
  gos.emplace(std::string(id), std::move(cell));
  order.emplace_back(id);
  return raw;
}

void GoManager::ShowGo(std::string_view id) { GetGo(id)->Open(); }

void GoManager::PreloadingGo(std::string_view id) { GetGo(id)->TryInit(); }

// Shows one panel and hides the others. With a, b and c registered, LoadOne("b") closes a, opens b
// and closes c. An id that GetGo has not seen is not created here, so the registered panels are
// then all closed.
void GoManager::LoadOne(std::string_view id) {
  if (Main::Instance) Main::Instance->EnabledLoginUI(false);
  for (const auto& name : order) {
    // The lookup result is used unchecked because GetGo adds each id to gos and order together;
    // code that removes a cell has to update both.
    GoCell* cell = gos.find(name)->second.get();
    if (name == id) cell->Open();
    else cell->Close();
  }
}

void GoManager::logMissing(std::string_view id) { lg::Error("GoManager没有对应的GameObject:" + std::string(id)); }

// A panel that was not loaded through a GoCell has no back pointer, and Open and Close then do
// nothing.
void PanelBase::Open() {
  if (goCell) goCell->Open();
}

void PanelBase::Close() {
  if (goCell) goCell->Close();
}

}  // namespace lifeshell
