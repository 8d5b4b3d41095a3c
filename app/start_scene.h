#pragma once
// The start scene of the application, built headless, and the services it stands on.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace platform {
class Engine;
class SceneObject;
class Settings;
namespace device {
class SimulatedDevice;
}
namespace render {
class Screen;
}
namespace ui {
struct Texture;
}
}  // namespace platform

namespace lifeshell {

class ScriptHost;

// The window root under which opened windows appear by name.
inline constexpr const char* kWindowsRoot = "WindowsRoot/Camera/windows";

// What the start scene owns beside the engine: the preference store, the web client, the
// analytics stand-in and the server addresses. Destroyed after the engine's objects.
struct StartScene {
  StartScene();
  ~StartScene();
  StartScene(const StartScene&) = delete;
  StartScene& operator=(const StartScene&) = delete;
  // Ends what must go before the engine's objects (the simulated phone).
  void shutdown();
  // The simulated phone (null after shutdown).
  platform::device::SimulatedDevice* phone() const;
  // The screen the scene is drawn on (headless), for captures and screenshots.
  platform::render::Screen* screen() const;
  // The scene's script host (its runtime, its error hook).
  ScriptHost& scripts() const;
  struct Services;
  std::unique_ptr<Services> services;
};

// Registers the component types, opens the preferences, starts the web client and builds the
// objects of the start scene: "GameManager" (with GameManager and Main), the window root
// "WindowsRoot/Camera/windows" with the window manager and the dialog loader, the asset manager,
// the analytics facade and the sound service. Teardown runs in the reverse order.
std::unique_ptr<StartScene> buildStartScene(platform::Engine& engine, const platform::Settings& settings);

// The name of every component type the start-up registers (what object templates may use), for
// `lifeshell --list-components` and so the bundler's check. It makes the start-up's
// registrations on an engine of its own and builds no scene, so it may run beside a live one.
std::vector<std::string> componentTypeNames();

// Builds the start scene on a bare engine (its data in a temporary folder, removed after), makes
// its script runtime with every binding the start-up adds, and writes the script API from the
// bindings' records into `dir`: reference.md and library/<Name>.lua (editor annotations).
// Returns the runtime's globals, beside Lua's own, that no record covers. Throws
// std::runtime_error when a file cannot be written. For `lifeshell --dump-api`; `inspect`, when
// given, sees the runtime after the files are written (the tests compare the two). Not while
// another start scene lives: the start-up's process-wide instances are one per process, and
// this scene's teardown clears them.
std::vector<std::string> writeScriptApi(const std::string& dir, const std::function<void(lua_State*)>& inspect = {});

// How long a frame of a fast run waits for work outside the frame loop: 0.2 ms while a web
// request or a package preload is in flight or the game connection is in use, 2 ms while only
// downloaded packages are being written to disk (more frames do not make the disk faster), 0
// otherwise. Engine time still advances a frame's worth, but the engine-time limits (request
// time-outs, the connection's silence check, the launch bar that a preload races, a run's
// length) stay longer than the work on a busy machine.
std::chrono::microseconds fastFramePause(const StartScene& scene);

// The run's record of screens: each check logs "window opened: NAME" and "window closed: NAME"
// for the windows that appeared under the window root, or went or were hidden, since the last.
class WindowWatch {
 public:
  void check(const platform::Engine& engine);
  // Called with the name of each window the check finds opened.
  std::function<void(const std::string&)> onOpened;

 private:
  std::vector<std::string> shown_;
};

// What --screenshots does with each window the watch finds opened: the screen drawn at that
// moment, written as "<window>-<engine time>.png" (engine time in seconds with three decimals)
// into `folder`, which is made when missing. A folder that cannot be written is logged.
std::function<void(const std::string&)> screenshotWriter(platform::Engine& engine, const StartScene& scene,
                                                          std::string folder);

// The same with the picture taken by `capture` (a desktop window's picture, for one).
std::function<void(const std::string&)> screenshotWriter(platform::Engine& engine,
                                                          std::function<platform::ui::Texture()> capture,
                                                          std::string folder);

// True when the window `name` is open: an active object of that name under the window root.
bool windowOpen(const platform::Engine& engine, const char* name);

}  // namespace lifeshell
