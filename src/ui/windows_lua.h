#pragma once
struct lua_State;

namespace lifeshell {
// The toolkit, media, window, dialog, curtain and sound classes for scripts. Needs the engine's
// classes bound first.
void BindUi(lua_State* L);
}  // namespace lifeshell
