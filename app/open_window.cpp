/*
 * Resolves a window name against the installed window packages and opens it once, from a frame
 * hook, when the main screen is present. The hook idles until then, builds the list of known
 * names, and either opens the window or logs the failure and asks the application to quit. The
 * list depends on the asset manager and a readable manifest; without them it is empty, so every
 * requested name counts as unknown.
 */
#include "open_window.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/object_template.h"
#include "platform/log/log.h"
#include "start_scene.h"
#include "ui/windows_manager.h"
#include "sdk/app_util.h"
#include "update/asset_manager.h"
#include "update/file_utility.h"
#include "update/yaml.h"

namespace lifeshell {

namespace {

// The main screen: the first window after the login.
constexpr const char* kMainScreen = "MainUI";
constexpr std::string_view kWindowPackages = "uigo/";

}  // namespace

std::vector<std::string> windowNames() {
  std::vector<std::string> names;
  AssetManager* assets = AssetManager::Instance;
  if (assets == nullptr) return names;
  // The newest main manifest: the installed one, or the one shipped with the application.
  const auto manifest = AssetBundles::AssetBundleClient::Locate(AppUtil::GetPlatformName() + ".manifest");
  const auto text = manifest.valid ? FileUtility::ReadAllText(manifest.path.string()) : std::nullopt;
  if (!text) return names;
  for (const std::string& package : Yaml::GetValues(*text, "Name", 3)) {
    if (!package.starts_with(kWindowPackages)) continue;
    const std::string id = package.substr(kWindowPackages.size());
    // Only direct children count: "uigo/aboutusui" gives "aboutusui", while "uigo/" and "uigo/a/b"
    // are skipped.
    if (id.empty() || id.find('/') != std::string::npos) continue;
    // Package names are lower case; the template keeps the window's own spelling.
    const auto found = assets->LoadTemplate("uigo", id);
    // A template that fails to load or has no name is still listed, under its package's spelling.
    names.push_back(found && !found->objectTemplate().name().empty() ? found->objectTemplate().name() : id);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void openAfterLogin(platform::Engine& engine, std::string window) {
  // Shared because the hook's lambda is not mutable: it can change the pointed-to flag but not a
  // captured bool.
  auto done = std::make_shared<bool>(false);
  engine.addFrameHook([&engine, window = std::move(window), done] {
    if (*done || !windowOpen(engine, kMainScreen)) return;
    *done = true;
    const std::vector<std::string> known = windowNames();
    // The match is exact, including case: "aboutusui" is refused when the template is named
    // "AboutUSUI".
    if (std::find(known.begin(), known.end(), window) == known.end()) {
      std::string list;
      for (const std::string& name : known) list += (list.empty() ? "" : ", ") + name;
      const std::string message = "--open: there is no window \"" + window + "\"; the packages hold " +
                                  (list.empty() ? std::string("no windows") : "these windows: " + list);
      platform::log::Error(message);
      std::fprintf(stderr, "lifeshell: %s\n", message.c_str());
      engine.application().quit(kUnknownWindowExit);
      return;
    }
    if (WindowsManager::OpenWindow(window, WindowType::MainType) == nullptr) {
      platform::log::Errorf("--open: window {} could not be opened", window);
      engine.application().quit(kUnknownWindowExit);
      return;
    }
    platform::log::Logf("opened via --open: {}", window);
  });
}

}  // namespace lifeshell
