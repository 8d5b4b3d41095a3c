// The configured texts as scripts see them (ConfigLoader.It).
#include "core/config_loader.h"
#include "core/lua_bindings.h"
#include "platform/lua/binding.h"

namespace lifeshell {

namespace lua = platform::lua;

void bindConfigLoader(lua_State* L) {
  lua::Class<ConfigLoader>(L, "ConfigLoader")
      .staticProperty("It", [] { return &ConfigLoader::It(); })
      .method("getText", [](ConfigLoader& c, const std::optional<std::string>& name) -> std::optional<std::string> {
        return name ? c.getText(*name) : std::nullopt;
      })
      .method("getErrorTip", &ConfigLoader::getErrorTip)
      .method("getNameText", &ConfigLoader::getNameText)
      .method("getModuleText",
              [](ConfigLoader& c, const std::string& module, const std::string& property, lua::Ref tuid) {
                lua_State* S = tuid.state();
                tuid.push(S);
                std::string text = lua_isinteger(S, -1) ? std::to_string(lua_tointeger(S, -1))
                                   : lua_type(S, -1) == LUA_TSTRING ? std::string(lua_tostring(S, -1))
                                                                    : std::string();
                lua_pop(S, 1);
                return c.getModuleText(module, property, text);
              })
      .method("getTextList", [](ConfigLoader& c, const std::string& name) { return c.getTextList(name); })
      .method("getModulePropValue", &ConfigLoader::getModulePropValue)
      .method("LoadConfig",
              [](ConfigLoader& c, std::optional<std::string> lang) {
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
