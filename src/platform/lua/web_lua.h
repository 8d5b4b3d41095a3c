#pragma once
// Web requests for scripts: WebRequest.Get(url), .Head(url), .Post(url, form) start a request
// on the given client; scripts poll it (a coroutine can yield a function that reads isDone).
#include "platform/lua/binding.h"

namespace platform::web {
class WebClient;
}

namespace platform::lua {

// `client` must outlive the runtime's use of it.
void bindWeb(lua_State* L, web::WebClient& client);

}  // namespace platform::lua
