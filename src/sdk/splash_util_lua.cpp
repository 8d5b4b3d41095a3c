// The splash panel's timer as scripts see it.
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "sdk/splash_util.h"

namespace lifeshell {

namespace lua = platform::lua;

void bindSplashUtil(lua_State* L) {
  lua::Class<SplashUtil>(L, "SplashUtil")
      .base<platform::Component>()
      .function("ShowSplashPanel", [](float delay, lua::Function<void()> fn) {
        SplashUtil::ShowSplashPanel(delay, fn ? std::function<void()>([fn] { fn(); }) : nullptr);
      });
}

}  // namespace lifeshell
