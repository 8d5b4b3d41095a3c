#pragma once
// Putting the device side together for a run: the simulated phone from the settings, the
// bridge's choice of implementation, the components on their objects, and hooks over the parts
// of the shell that exist (the Lua manager, the bootstrap, the windows and their scripts, the
// session record, the text tables, the language, the preference store).
#include <memory>
#include <string>

#include "sdk/sdk_hooks.h"

namespace platform {
class Engine;
class SceneObject;
class Settings;
namespace device {
class SimulatedDevice;
}  // namespace device
}  // namespace platform

namespace lifeshell {

class ServerManager;

// Makes the phone from the settings and makes it the current activity, sets up GameSDKInterface
// ("device.bridge": "default" for the implementation without the phone; the shell's own folders
// are the application's writable and temporary folders), adds PayManager to `gameManager` and
// makes the persistent object "TovixSdkManager" with the publisher SDK's receiver. The phone must
// outlive the engine's use of it. (SdkManager with its analytics stand-in is made beside it.)
std::unique_ptr<platform::device::SimulatedDevice> StartDeviceSide(platform::Engine& engine,
                                                                   const platform::Settings& settings,
                                                                   platform::SceneObject& gameManager);
// Undoes StartDeviceSide's process-wide parts (the current activity, the bridge, the publisher
// SDK's instances); the start-up's teardown calls it.
void StopDeviceSide();

// Hooks over what the shell has today. Windows come from the window manager (below
// "WindowsRoot/Camera/windows" without one) and are called through their script components;
// `servers` (may be null) answers the advertising debug mode. The session's hooks go to
// MainPlayer.it (the account switch runs its game server lookup).
SdkHooks ShellSdkHooks(platform::Engine& engine, const ServerManager* servers);

}  // namespace lifeshell
