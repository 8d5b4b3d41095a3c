// The static settings scripts read (Config) and the profile holder (DatasManager).
#include "core/config.h"
#include "core/datas_manager.h"
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"
#include "platform/ui/graphic.h"

namespace lifeshell {

namespace lua = platform::lua;

void bindConfig(lua_State* L) {
  lua::Class<Config>(L, "Config")
      .staticProperty("appDownloadUrl", [] { return Config::appDownloadUrl; })
      .staticProperty("ServerIP", [] { return Config::ServerIP; })
      .staticProperty("port", [] { return Config::port; })
      // The scripts sign some requests themselves, so they read the key as the header value.
      .staticProperty("HttpHeader", [] { return Config::HttpHeader; })
      .staticProperty("serverAppVersion", [] { return Config::serverAppVersion; })
      .staticProperty("bundlesUrl", [] { return Config::bundlesUrl; })
      .staticProperty("IP", [] { return Config::IP; })
      .staticProperty("UploadUrl", [] { return Config::UploadUrl; })
      .staticProperty("QUILLO_placement_id", [] { return Config::QUILLO_placement_id; })
      .staticProperty("QUILLO_app_id", [] { return Config::QUILLO_app_id; })
      .staticProperty("RewardVideoTags", [] { return Config::RewardVideoTags(); })
      // The placement of a reward tag; nil for a tag without one.
      .function("GetRewardVideoType", [](const std::string& tag) -> std::optional<std::string> {
        const auto found = Config::TovixRewardVideoType.find(tag);
        if (found == Config::TovixRewardVideoType.end()) return std::nullopt;
        return found->second;
      });
}

void bindDatasManager(lua_State* L) {
  lua::Class<DatasManager>(L, "DatasManager")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return DatasManager::Instance; })
      .property("userData", [](DatasManager& d) { return &d.userData; })
      .method("GetLanguageData", &DatasManager::GetLanguageData)
      .method("LoadLanguageData", &DatasManager::LoadLanguageData)
      .method("LoadHead", &DatasManager::LoadHead);
}

}  // namespace lifeshell
