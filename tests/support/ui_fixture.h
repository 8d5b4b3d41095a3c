#pragma once
// The shell's script host (from the core fixture) plus window templates packaged in "UIGo",
// the asset manager over them, the window root, the window manager, the dialog loader, the sound
// service and a Lua manager that records what it is told.
#include "support/core_fixture.h"
#include "support/update_fixture.h"

#include "platform/animation/armature.h"
#include "platform/audio/audio.h"
#include "platform/device/analytics.h"
#include "platform/engine/camera.h"
#include "sdk/sdk_manager.h"
#include "platform/ui/tweens.h"
#include "sdk/app_util.h"
#include "sdk/splash_util.h"
#include "sound/sound_process.h"
#include "ui/scene_load.h"
#include "ui/windows_manager.h"
#include "update/file_utility.h"

namespace lifeshell::testing {

class WindowsFixture : public CoreFixture {
 protected:
  // Window templates by name; each may carry a script text for its LuaBehaviour.
  struct WindowSpec {
    std::string name;
    std::string script;
    std::string extraChildren;  // JSON objects, comma-separated
    std::string components = {};  // a JSON array of components; replaces the script's when set
  };

  WindowsFixture();
  ~WindowsFixture() override;

  // Packages the windows, the sounds and other files (path below the content folder -> bytes;
  // a folder without a package.txt becomes a package of its own).
  void package(const std::vector<WindowSpec>& windows, const std::vector<std::pair<std::string, double>>& sounds = {},
               const std::vector<std::pair<std::string, std::string>>& files = {});
  // Everything the Lua manager was told, in order ("AddPanel X", "closeWindow X", "opened X").
  std::vector<std::string> calls();
  void clearCalls();
  // A camera tagged "MainCamera" at the origin: one world unit a screen pixel, the screen's
  // centre at the origin, seeing from z -10 to 100.
  platform::Camera* addMainCamera();

  updatetest::TempDir dir;
  platform::device::AnalyticsSdk analytics;
  // Analytics lines that contain every one of the parts.
  std::size_t events(std::initializer_list<std::string_view> parts) const;
  std::filesystem::path packaged;
  platform::SceneObject* windowRoot = nullptr;
  WindowsManager* manager = nullptr;
  SceneLoad* loader = nullptr;
  AssetManager* assets = nullptr;
};

}  // namespace lifeshell::testing
