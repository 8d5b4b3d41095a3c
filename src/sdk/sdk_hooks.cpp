/*
 * Holds one process-wide set of callbacks in which no entry is empty, so callers can invoke a hook
 * without testing it first. Both the first use and SetSdkHooks pass the set through withDefaults,
 * which keeps that rule. A hook added to the struct needs a line there too, since calling an empty
 * std::function throws.
 */
#include "sdk/sdk_hooks.h"

namespace lifeshell {

namespace {

template <class F, class D>
void orDefault(F& hook, D fallback) {
  if (!hook) hook = std::move(fallback);
}

SdkHooks withDefaults(SdkHooks h) {
  orDefault(h.callLuaMng, [](std::string_view, std::string_view) {});
  orDefault(h.showLoad, [] {});
  orDefault(h.closeDlg, [] {});
  orDefault(h.showNotifyDialog, [](const std::string&, std::function<void()>) {});
  orDefault(h.showNotifyDialog2, [](const std::string&, const std::string&, std::function<void()>) {});
  orDefault(h.windowActive, [](std::string_view) { return false; });
  orDefault(h.callWindow, [](std::string_view, std::string_view) { return false; });
  orDefault(h.callObjectScript, [](platform::SceneObject&, std::string_view) { return false; });
  orDefault(h.cleanWindowsByType, [](int) {});
  orDefault(h.resetFocus, [] {});
  orDefault(h.adDebug, [] { return false; });
  orDefault(h.getText, [](std::string_view key) { return std::string(key); });
  orDefault(h.language, [] { return std::string(); });
  orDefault(h.playSound, [](std::string_view) {});
  orDefault(h.deleteAllPrefs, [] {});
  orDefault(h.token, [] { return std::string(); });
  orDefault(h.showWaitUI, [](bool) {});
  orDefault(h.onSDKLoginOK, [](const TextMap&) {});
  orDefault(h.switchAccount, [](const TextMap&) {});
  orDefault(h.setLocalInfo, [](const std::string&) {});
  orDefault(h.userBase, [] { return TextMap{}; });
  orDefault(h.profileAge, [] { return std::optional<int>(); });
  return h;
}

// Built on first use, so the defaults exist even for code that runs before start-up installs its
// own hooks.
SdkHooks& current() {
  static SdkHooks hooks = withDefaults({});
  return hooks;
}

}  // namespace

const SdkHooks& sdkHooks() { return current(); }

// Replaces the whole set without merging: a hook left empty here returns to its default, even if
// an earlier call had filled it.
void SetSdkHooks(SdkHooks hooks) { current() = withDefaults(std::move(hooks)); }

}  // namespace lifeshell
