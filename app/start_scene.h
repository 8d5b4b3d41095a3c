#pragma once
// The start scene of the application, built headless.
namespace platform {
class Engine;
class GameObject;
}  // namespace platform

namespace lifeshell {

// The window root under which opened windows appear by name.
inline constexpr const char* kWindowsRoot = "WindowsRoot/Camera/windows";

// Builds the objects of the start scene: "GameManager" (persistent) and the window root
// "WindowsRoot/Camera/windows". Components join them as the services they carry exist.
void buildStartScene(platform::Engine& engine);

// True when the window `name` is open: an active object of that name under the window root.
bool windowOpen(const platform::Engine& engine, const char* name);

}  // namespace lifeshell
