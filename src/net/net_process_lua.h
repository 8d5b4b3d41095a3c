#pragma once
// Scripts' view of the game connection: the global tables NetProcess and GameMsg.
struct lua_State;

namespace lifeshell {

// Binds NetProcess (static operations on NetProcess.It) and GameMsg into the runtime of `L`.
// Call once, from the start-up code.
void RegisterNetProcessLua(lua_State* L);

}  // namespace lifeshell
