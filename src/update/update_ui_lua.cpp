// What scripts reach of the launch: the launch screen, the application-update dialog, the
// reconnect window and the splash's close queue.
#include "core/lua_bindings.h"
#include "platform/lua/binding.h"
#include "ui/splash_ui.h"
#include "update/update_ui.h"
#include "update/update_version_ui.h"

namespace lifeshell {

namespace lua = platform::lua;

// The `instance` getters read the static pointer on each access instead of capturing it at binding
// time, so scripts see a window that is created or destroyed later.
void bindLaunchScreens(lua_State* L) {
  // The two scene objects are weak references, so they go through getters that call `get()` on
  // each read and are not bound as plain fields.
  lua::Class<UpdateUI>(L, "UpdateUI")
      .base<platform::Component>()
      .staticProperty("instance", [] { return UpdateUI::instance; })
      .field("isUpdateResources", &UpdateUI::isUpdateResources)
      .field("isNeedUpdate", &UpdateUI::isNeedUpdate)
      .field("localcrc", &UpdateUI::localcrc)
      .property("UpdateFailedBtn", [](UpdateUI& ui) { return ui.UpdateFailedBtn.get(); })
      .property("NewSelectPanel", [](UpdateUI& ui) { return ui.NewSelectPanel.get(); })
      .method("GetUpdateInfo", &UpdateUI::GetUpdateInfo)
      .method("ResetProgreess", &UpdateUI::ResetProgreess);

  // `MustUpdate` and `ClickContinueEvent` only store a callback. `ClickGengxin` runs the first and
  // `ClickContinue` the second, so a script has to store them before the click.
  lua::Class<UpdateVersionUI>(L, "UpdateVersionUI")
      .base<platform::Component>()
      .staticProperty("instance", [] { return UpdateVersionUI::instance; })
      .function("OpenWindow", &UpdateVersionUI::OpenWindow)
      .method("Init", &UpdateVersionUI::Init)
      .method("MustUpdate", &UpdateVersionUI::MustUpdate)
      .method("ClickContinueEvent", &UpdateVersionUI::ClickContinueEvent)
      .method("ClickGengxin", &UpdateVersionUI::ClickGengxin)
      .method("ClickContinue", &UpdateVersionUI::ClickContinue)
      .method("ClickQueDing", &UpdateVersionUI::ClickQueDing)
      .method("CloseThisWindow", &UpdateVersionUI::CloseThisWindow);

  // Unlike the dialog above, this component does not set `instance` when it awakes: it stays null
  // until a script calls `LuaCallStart`. `LuaCallOnEnable` is what asks for the reconnect, as the
  // native `onEnable` only switches `mainNode`.
  lua::Class<NNLoadUI>(L, "NNLoadUI")
      .base<platform::Component>()
      .staticProperty("instance", [] { return NNLoadUI::instance; })
      .function("OpenWindow", &NNLoadUI::OpenWindow)
      .field("isConnected", &NNLoadUI::isConnected)
      .field("isEnterGame", &NNLoadUI::isEnterGame)
      .method("LuaCallStart", &NNLoadUI::LuaCallStart)
      .method("LuaCallOnEnable", &NNLoadUI::LuaCallOnEnable)
      .method("ResLogin", &NNLoadUI::ResLogin)
      .method("CloseThisWindow", &NNLoadUI::CloseThisWindow);

  lua::Class<SplashUI>(L, "SplashUI")
      .base<platform::Component>()
      .staticProperty("instance", [] { return SplashUI::instance; })
      .function("TryToRunEventAfterClose", &SplashUI::TryToRunEventAfterClose);
}

}  // namespace lifeshell
