#pragma once
// Web requests for scripts (library platform_web_lua): WebRequest.Get(url), .Head(url),
// .Post(url, form) start a request on the given client; scripts poll it (a coroutine can yield a
// function that reads isDone).
struct lua_State;

namespace platform::web {
class WebClient;

// `client` must outlive the runtime's use of it.
void bindWeb(lua_State* L, WebClient& client);

}  // namespace platform::web
