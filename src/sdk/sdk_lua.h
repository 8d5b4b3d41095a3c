#pragma once
// Scripts' view of the device side: GameSDKInterface, PayManager, TovixSdkManager,
// tovixsdk.TovixSDK, SdkManager's analytics events and the simulated device's scripting
// (SimulatedDevice). The engine's classes must be bound first (platform::lua::bindEngine).
struct lua_State;

namespace platform::device {
class SimulatedDevice;
}

namespace lifeshell {

// `device` may be null (no simulated device: the SimulatedDevice table is left out).
void RegisterSdkLua(lua_State* L, platform::device::SimulatedDevice* device);

}  // namespace lifeshell
