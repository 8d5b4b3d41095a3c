#pragma once
// Putting the device side together for a run: the simulated phone and the analytics stand-in
// from the settings, the bridge's choice of implementation, the components on their objects,
// and hooks over the parts of the shell that exist (the Lua manager, the bootstrap, the script
// components, the session record, the text tables, the language, the preference store).
#include <memory>
#include <string>

#include "sdk/sdk_hooks.h"

namespace platform {
class Engine;
class GameObject;
class Settings;
namespace device {
class AnalyticsSdk;
class SimulatedDevice;
}  // namespace device
}  // namespace platform

namespace lifeshell {

class ServerManager;

struct DeviceSide {
  DeviceSide();
  ~DeviceSide();
  DeviceSide(DeviceSide&&) noexcept;
  DeviceSide& operator=(DeviceSide&&) noexcept;

  std::unique_ptr<platform::device::SimulatedDevice> phone;
  std::unique_ptr<platform::device::AnalyticsSdk> analytics;
};

// Makes the phone (the current activity) and the analytics stand-in (writing
// `persistentDataPath/analytics.jsonl`, or "device.analyticsFile"), sets up GameSDKInterface
// ("device.bridge": "default" for the implementation without the phone; the shell's own folders
// are the application's writable and temporary folders), adds PayManager and SdkManager to
// `gameManager` and makes the persistent object "TovixSdkManager". The result must outlive the
// engine's use of them.
DeviceSide StartDeviceSide(platform::Engine& engine, const platform::Settings& settings,
                           platform::GameObject& gameManager);

// Hooks over what the shell has today. Windows are looked up below "WindowsRoot/Camera/windows"
// and called through their script components; `servers` (may be null) answers the advertising
// debug mode. Session operations the record does not have yet (the account switch's game
// server lookup, the location) are left to their defaults.
SdkHooks ShellSdkHooks(platform::Engine& engine, const ServerManager* servers);

}  // namespace lifeshell
