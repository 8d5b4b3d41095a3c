#pragma once
// Start-up of the resource layer: the application facts and deployment values the resource
// layer reads (ConfigureApplication), then the asset decoders, the persistent "AssetManager"
// object with its package client, the script text loaders of the script host and the game
// manager, and the scripts' bindings (StartAssetLayer). The start-up calls them in its order.
namespace platform {
class Engine;
class Settings;
namespace web {
class WebClient;
}
}  // namespace platform

namespace lifeshell {

class AssetManager;
class ScriptHost;

struct AssetLayerOptions {
  // Packages and assets loaded asynchronously are read on a worker thread (off: in the frame
  // that polls them, for deterministic runs).
  bool backgroundLoads = true;
  // The web client of the resource update (version checks and package downloads).
  platform::web::WebClient* web = nullptr;
  // The script host that gets the resource layer's bindings and its text loader (none: no
  // scripts).
  ScriptHost* scripts = nullptr;
};

// AppUtil's facts from the engine's application, FileUtility's folders and scrambler key, Config's
// deployment values from the settings. Call once after the engine's application facts are set
// (folders, version, platform); ResetApplication puts the compiled-in defaults back.
void ConfigureApplication(const platform::Engine& engine, const platform::Settings& settings);
void ResetApplication();

// After ConfigureApplication.
AssetManager* StartAssetLayer(platform::Engine& engine, const platform::Settings& settings,
                              AssetLayerOptions options = {});

}  // namespace lifeshell
