#pragma once
// The preference store for scripts (library platform_prefs_lua).
struct lua_State;

namespace platform {
class Prefs;

// The static class Preferences on `prefs`, which must outlive the runtime's use of it.
void bindPrefs(lua_State* L, Prefs& prefs);

}  // namespace platform
