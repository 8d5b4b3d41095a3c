/*
 * Prepares the resource layer in two steps that share the facts held by AppUtil.
 * ConfigureApplication copies the engine's application data and the deployment settings into
 * static state; StartAssetLayer then reads those facts, creates the manager, sets up its package
 * client and installs callbacks for scripts and the game manager. The text callbacks look up
 * AssetManager::Instance at each call instead of keeping the pointer, so they answer nullopt while
 * no manager exists.
 */
#include "update/asset_layer.h"

#include <algorithm>

#include "core/config.h"
#include "core/game_manager.h"
#include "core/script_host.h"
#include "core/lua_bindings.h"
#include "i18n/language_process.h"
#include "platform/engine/engine.h"
#include "platform/packages/loader.h"
#include "platform/settings/settings.h"
#include "sdk/app_util.h"
#include "update/asset_bundle_client.h"
#include "update/asset_manager.h"
#include "update/file_utility.h"
#include "update/template_asset.h"

namespace lifeshell {

void ConfigureApplication(const platform::Engine& engine, const platform::Settings& settings) {
  const platform::Application& app = engine.application();
  AppUtil::Facts facts;
  facts.platformName = AppUtil::PlatformNameOf(app.platform());
  facts.version = app.version();
  facts.dataPath = app.dataPath();
  // The packaged folder is the data path itself, so extraction looks for the shipped packages in a
  // folder named after the platform directly under it.
  facts.packagedDataPath = app.dataPath();
  facts.persistentDataPath = app.persistentDataPath();
  facts.temporaryCachePath = app.temporaryCachePath();
  facts.screenWidth = app.screenWidth();
  facts.screenHeight = app.screenHeight();
  facts.dpi = static_cast<float>(settings.number("device.screen.dpi", 480));
  AppUtil::Configure(facts);

  FileUtility::packagedDataPath = facts.packagedDataPath;
  FileUtility::persistentDataPath = facts.persistentDataPath;
  FileUtility::Configure(settings);
  Config::Configure(settings);
}

void ResetApplication() {
  AppUtil::Configure({});
  FileUtility::packagedDataPath.clear();
  FileUtility::persistentDataPath.clear();
  Config::Reset();
}

AssetManager* StartAssetLayer(platform::Engine& engine, const platform::Settings& settings, AssetLayerOptions options) {
  const AppUtil::Facts& facts = AppUtil::facts();
  SceneObjectTemplate::RegisterDecoder();

  // Create may hand back a manager from an earlier call; its client then takes the options and
  // settings below again.
  AssetManager* manager = AssetManager::Create(engine);
  if (manager->assetBundleClient) {
    AssetBundles::AssetBundleClient& client = *manager->assetBundleClient;
    client.web = options.web;
    // The value is raised to at least 1 before the cast, because a negative number made unsigned
    // would become a huge limit: -5 gives 1, not 18446744073709551611.
    client.maxPackageBytes = static_cast<std::uint64_t>(std::max<long long>(
        1, settings.integer("update.maxPackageBytes", static_cast<long long>(client.maxPackageBytes))));
    client.stallSeconds = settings.number("update.stallSeconds", client.stallSeconds);
    client.packagePublicKey = settings.text("secrets.packagePublicKey");
  }
  if (!options.backgroundLoads && manager->assetBundleClient)
    manager->assetBundleClient->UseLoader(
        std::make_unique<platform::packages::Loader>(platform::packages::Loader::Mode::OnPoll));

  GameManager::startup.loadText = [](const std::string& label, const std::string& asset) -> std::optional<std::string> {
    if (!AssetManager::Instance) return std::nullopt;
    auto text = AssetManager::Instance->LoadAsset<TextAsset>(label, asset);
    // The text is copied out, so the caller does not have to keep the asset alive.
    return text ? std::optional<std::string>(text->text()) : std::nullopt;
  };
  if (ScriptHost* scripts = options.scripts) {
    scripts->textLoader = [](const std::string& name, const std::string& extra) -> std::optional<std::string> {
      if (!AssetManager::Instance) return std::nullopt;
      auto text = AssetManager::Instance->LoadTextAsset(name, extra);
      return text ? std::optional<std::string>(text->text()) : std::nullopt;
    };
    UpdateLuaSettings lua;
    lua.readableFolders = {facts.packagedDataPath};
    lua.writableFolders = {facts.persistentDataPath, facts.temporaryCachePath};
    // The lambda owns a copy of the folder lists but only refers to the engine, so the engine must
    // outlive any use of this binding.
    scripts->addBindings([lua, &engine](lua_State* L) {
      bindUpdate(L, engine, lua);
      bindConfigLoader(L);
      bindLanguageProcess(L);
      bindAppUtil(L);
    });
  }
  return manager;
}

}  // namespace lifeshell
