// What scripts reach of the login screen and the debug entry screen, and the login screen's
// call of a script's click handler.
#include "core/lua_behaviour.h"
#include "core/lua_bindings.h"
#include "platform/lua/binding.h"
#include "platform/engine/object_lua.h"
#include "session/login_start_ui.h"

namespace lifeshell {

namespace lua = platform::lua;

// False when the object has no LuaBehaviour or its script environment is not valid; otherwise the
// outcome of the call itself.
bool InvokeScriptClick(platform::SceneObject& object, const LoginStartUI::InvokeClickArg& arg) {
  auto* script = object.getComponent<LuaBehaviour>();
  if (!script || !script->scriptEnv.valid()) return false;
  auto onClick = script->scriptEnv.function<void(LoginStartUI::InvokeClickArg)>("OnClick");
  return onClick(arg);
}

void bindLoginScreens(lua_State* L) {
  using A = LoginStartUI::InvokeClickArg;
  // Registered because InvokeScriptClick hands such a value to the script's OnClick, which reads
  // these two fields from it.
  lua::Class<A>(L, "LoginStartUI.InvokeClickArg")
      .constructor<>()
      .field("name", &A::name)
      .field("isFromUpdate", &A::isFromUpdate);

  using W = LoginStartUI;
  // The lambda picks the OpenWindow without arguments from the two overloads. A script that wants
  // the repair step sets isUpdateResources itself, before the SDK login answers.
  lua::Class<W>(L, "LoginStartUI")
      .base<platform::Component>()
      .function("OpenWindow", [] { return W::OpenWindow(); })
      .field("inCD", &W::inCD)
      .field("queueLoginServer", &W::queueLoginServer)
      .field("queueTime", &W::queueTime)
      .field("isUpdateResources", &W::isUpdateResources)
      .method("onEnterClick", &W::onEnterClick)
      .method("onOpenAgeTipClick", &W::onOpenAgeTipClick)
      .method("onCloseAgeTipclick", &W::onCloseAgeTipclick)
      .method("OnCancelQueue", &W::OnCancelQueue)
      .method("CheckLoginQueue", &W::CheckLoginQueue)
      .method("StartEnter", &W::StartEnter)
      .method("onLoginSDKOK", &W::onLoginSDKOK);

  using D = DebugEnterServer;
  // OnConfirmClick takes no arguments and reads ServerInput, so a script fills that field before
  // calling it.
  lua::Class<D>(L, "DebugEnterServer")
      .base<platform::Component>()
      .field("ServerInput", &D::ServerInput)
      .field("TokenInput", &D::TokenInput)
      .method("OnConfirmClick", &D::OnConfirmClick);
}

}  // namespace lifeshell
