// The configured texts as scripts see them (ConfigLoader.It).
#include "core/config_loader.h"
#include "core/lua_bindings.h"
#include "platform/lua/binding.h"
#include "platform/engine/object_lua.h"
#include "platform/ui/widgets.h"

#include <cstdlib>

namespace lifeshell {

namespace lua = platform::lua;

namespace {

// A tuid or a TypeEnum value as scripts pass it: a whole number or a text; nullopt for anything else.
std::optional<std::string> numberOrText(const lua::Ref& value) {
  // Without a Lua state there is no stack to push the value on, so this counts as neither number
  // nor text.
  lua_State* S = value.state();
  if (!S) return std::nullopt;
  value.push(S);
  std::optional<std::string> out;
  // Tests the stored type, without Lua's conversions: 3 gives "3" and the text "3" stays as it is,
  // but 3.0 and 2.5 are floats and give nullopt. lua_isstring would accept numbers too and let 2.5
  // through as text.
  if (lua_isinteger(S, -1)) out = std::to_string(lua_tointeger(S, -1));
  else if (lua_type(S, -1) == LUA_TSTRING) out = std::string(lua_tostring(S, -1));
  // Popped only after the copy, because the pointer from lua_tostring is good only while the value
  // is on the stack.
  lua_pop(S, 1);
  return out;
}

}  // namespace

// It is a getter run at each read, so a script's first ConfigLoader.It may be what creates the
// loader and loads the texts. Scripts should not keep the object across a Reset.
void bindConfigLoader(lua_State* L) {
  lua::Class<RoomOptionItem>(L, "RoomOptionItem")
      .field("name", &RoomOptionItem::name)
      .field("value", &RoomOptionItem::value)
      .field("location", &RoomOptionItem::location)
      .field("fontsize", &RoomOptionItem::fontsize);
  // TypeEnum.<member> is the member's number; getText takes it as well as a key.
  lua_createtable(L, 0, kTypeEnumCount);
  // Takes the members as the numbers 0 to kTypeEnumCount - 1, so the enum must have no gaps.
  for (int i = 0; i < kTypeEnumCount; ++i) {
    const std::string_view name = TypeEnumName(static_cast<TypeEnum>(i));
    lua_pushlstring(L, name.data(), name.size());
    lua_pushinteger(L, i);
    // With name and number pushed, the table lies at -3; lua_rawset pops both and leaves it on top
    // for the next round.
    lua_rawset(L, -3);
  }
  lua_setglobal(L, "TypeEnum");
  lua::recordEnum(L, "TypeEnum");
  lua::Class<ConfigLoader>(L, "ConfigLoader")
      .staticProperty("It", [] { return &ConfigLoader::It(); })
      .method("getText", [](ConfigLoader& c, lua::Ref key) -> std::optional<std::string> {
        // A number is a TypeEnum value; a text is the key itself.
        if (key.type() == LUA_TNUMBER) {
          const auto n = numberOrText(key);
          // A float such as 2.5 has no whole-number form here, becomes -1 and so ends as nil.
          const int v = n ? std::atoi(n->c_str()) : -1;
          // The range is checked before the cast, so only numbers of real members reach
          // TypeEnumName.
          if (v < 0 || v >= kTypeEnumCount) return std::nullopt;
          return c.getText(static_cast<TypeEnum>(v));
        }
        const auto name = numberOrText(key);
        return name ? c.getText(*name) : std::nullopt;
      })
      .method("getOptionItem", [](ConfigLoader& c, const std::optional<std::string>& name) -> RoomOptionItem* {
        return name ? c.getOptionItem(*name) : nullptr;
      })
      .method("InitLabelModuleText",
              [](ConfigLoader& c, platform::SceneObject* label, const std::string& module, const std::string& property,
                 lua::Ref tuid) { c.InitLabelModuleText(label, module, property, numberOrText(tuid).value_or("")); })
      .method("SetLabel", &ConfigLoader::SetLabel)
      .method("SetAccountName", &ConfigLoader::SetAccountName)
      .method("getErrorTip", &ConfigLoader::getErrorTip)
      .method("getNameText", &ConfigLoader::getNameText)
      .method("getModuleText",
              [](ConfigLoader& c, const std::string& module, const std::string& property, lua::Ref tuid) {
                // A tuid that is neither a whole number nor a text becomes empty, so the lookup
                // goes to a key like "pet_name_".
                return c.getModuleText(module, property, numberOrText(tuid).value_or(""));
              })
      .method("getTextList", [](ConfigLoader& c, const std::string& name) { return c.getTextList(name); })
      .method("getModulePropValue", &ConfigLoader::getModulePropValue)
      .method("LoadConfig",
              [](ConfigLoader& c, std::optional<std::string> lang) {
                // With a language, all tables are replaced by that one; with nil or no argument,
                // the tables listed in system_config are added to those loaded.
                if (lang)
                  c.LoadConfig(*lang);
                else
                  c.LoadConfig();
              })
      .method("InitLabelText", &ConfigLoader::InitLabelText)
      .method("InitErrorTipText", &ConfigLoader::InitErrorTipText)
      .method("GetAccountName", &ConfigLoader::GetAccountName)
      .method("ResetConfigModules", &ConfigLoader::ResetConfigModules)
      .method("GenJson", &ConfigLoader::GenJson)
      .field("CacheId", &ConfigLoader::CacheId);
}

}  // namespace lifeshell
