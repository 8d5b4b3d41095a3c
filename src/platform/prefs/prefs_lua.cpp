/*
 * Exposes one Prefs object to Lua as the class Preferences, whose functions forward to the
 * matching Prefs methods and fill in an empty string or zero for an absent fallback.
 */
#include "platform/prefs/prefs_lua.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/lua/binding.h"
#include "platform/prefs/prefs.h"

namespace platform {

void bindPrefs(lua_State* L, Prefs& prefs) {
  Prefs* p = &prefs;
  // An empty type that only gives lua::Class something to name; the state is reached through the
  // captured pointer.
  struct Preferences {};
  lua::Class<Preferences>(L, "Preferences")
      .function("HasKey", [p](std::string_view key) { return p->hasKey(key); })
      .function("DeleteKey", [p](std::string_view key) { p->deleteKey(key); })
      .function("DeleteAll", [p] { p->deleteAll(); })
      .function("Save", [p] { p->save(); })
      .function("SetString", [p](std::string_view key, std::string_view v) { p->setString(key, v); })
      .function("SetInt", [p](std::string_view key, int v) { p->setInt(key, v); })
      .function("SetFloat", [p](std::string_view key, float v) { p->setFloat(key, v); })
      .function("GetString",
                [p](std::string_view key, std::optional<std::string> fallback) {
                  // The temporary string from value_or lives until the end of this expression, and
                  // getString returns its own copy, so nothing dangles.
                  return p->getString(key, fallback.value_or(""));
                })
      .function("GetInt",
                [p](std::string_view key, std::optional<int> fallback) {
                  return p->getInt(key, fallback.value_or(0));
                })
      .function("GetFloat", [p](std::string_view key, std::optional<float> fallback) {
        return p->getFloat(key, fallback.value_or(0.0f));
      });
}

}  // namespace platform
