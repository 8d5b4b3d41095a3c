/*
 * Opens and closes two launch windows through the hooks in the shared `LaunchWindows::windows`,
 * and runs what their buttons do. The dialog's callbacks are stored beforehand, and a click closes
 * the window before running one. Without a close or quit hook the engine does that work itself,
 * while a missing open hook yields null.
 */
#include "update/update_version_ui.h"

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "update/update_ui.h"

namespace lifeshell {

LaunchWindows LaunchWindows::windows;
UpdateVersionUI* UpdateVersionUI::instance = nullptr;
NNLoadUI* NNLoadUI::instance = nullptr;

namespace {

// Null means no open hook (logged), no object from the hook, or an object without a `T` component,
// so callers must test the result.
template <class T>
T* openWindow(const std::string& name) {
  if (!LaunchWindows::windows.open) {
    platform::log::Warning("no window manager to open " + name);
    return nullptr;
  }
  platform::SceneObject* window = LaunchWindows::windows.open(name, LaunchWindows::kLoginType);
  return window != nullptr ? window->getComponent<T>() : nullptr;
}

void closeWindow(platform::Component& component) {
  if (LaunchWindows::windows.close)
    LaunchWindows::windows.close(component.sceneObject());
  else
    component.engine().destroy(&component.sceneObject());
}

}  // namespace

UpdateVersionUI* UpdateVersionUI::OpenWindow() { return openWindow<UpdateVersionUI>(kTypeName); }

void UpdateVersionUI::Init(bool isnext) {
  platform::SceneObject* next = sceneObject().find("button/next");
  if (next != nullptr) next->setActive(isnext);
  if (isnext) return;
  if (platform::SceneObject* update = sceneObject().find("button/gengxin"))
    update->setLocalPosition(platform::Vector3{0, 0, 0});
}

// The action is copied first because closing may destroy this component and its `gengxinAction`
// with it. An unset action just closes the window.
void UpdateVersionUI::ClickGengxin() {
  auto action = gengxinAction;
  CloseThisWindow();
  if (action) action();
}

void UpdateVersionUI::ClickContinue() {
  auto action = continueAction;
  CloseThisWindow();
  if (action) action();
}

void UpdateVersionUI::ClickQueDing() {
  if (LaunchWindows::windows.quit)
    LaunchWindows::windows.quit();
  else
    engine().application().quit(0);
}

void UpdateVersionUI::CloseThisWindow() { closeWindow(*this); }

void UpdateVersionUI::Register(platform::ComponentRegistry& registry) {
  registry.add<UpdateVersionUI>(kTypeName).field("gengxin", &UpdateVersionUI::gengxin).field("shaohou",
                                                                                             &UpdateVersionUI::shaohou);
}

NNLoadUI* NNLoadUI::OpenWindow() { return openWindow<NNLoadUI>(kWindowName); }

// `mainNode` is hidden if the launch screen is found at its path at this moment; the choice is
// made again only on the next enable.
void NNLoadUI::onEnable() {
  if (platform::SceneObject* main = sceneObject().find("mainNode"))
    main->setActive(engine().find(UpdateUI::kWindowPath) == nullptr);
}

void NNLoadUI::ResLogin() {
  if (LaunchWindows::windows.reconnect) LaunchWindows::windows.reconnect(-1);
}

void NNLoadUI::CloseThisWindow() { closeWindow(*this); }

void NNLoadUI::Register(platform::ComponentRegistry& registry) {
  registry.add<NNLoadUI>(kTypeName).field("isConnected", &NNLoadUI::isConnected).field("isEnterGame",
                                                                                     &NNLoadUI::isEnterGame);
}

}  // namespace lifeshell
