#pragma once
// Start-up of the resource layer, in one place: application facts, deployment values, asset
// decoders, the persistent "AssetManager" object with its package client, the script text
// loaders of the Lua host and the game manager, and the scripts' bindings.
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

// Call once after the engine's application facts are set (folders, version, platform).
AssetManager* StartAssetLayer(platform::Engine& engine, const platform::Settings& settings,
                              AssetLayerOptions options = {});

}  // namespace lifeshell
