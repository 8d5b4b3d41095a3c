#pragma once
// Scripts' view of the resource layer: AssetManager, AssetBundles.AssetBundleClient, the asset
// kinds, FileUtility, UrlExtensions, Yaml, ConfigLoader, LanguageProcess, AppUtil and Helper.
#include <string>
#include <vector>

struct lua_State;

namespace platform {
class Engine;
}

namespace lifeshell {

struct UpdateLuaSettings {
  // FileUtility from scripts reads only inside `readableFolders` and writes only inside
  // `writableFolders`; paths that leave them are refused with an error.
  std::vector<std::string> readableFolders;
  std::vector<std::string> writableFolders;
};

void RegisterUpdateLua(lua_State* L, platform::Engine& engine, UpdateLuaSettings settings);

}  // namespace lifeshell
