#pragma once
// Small device services for the scripts and the status bar: ZtGPSLoader reads the satellite
// location once through the phone's location service; BatteryComponent and WifiComponent are the
// battery and signal widgets; ExeTool runs frame-stepped routines for callers that are not
// components.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace platform {
class ComponentRegistry;
namespace device {
class LocationService;
}
namespace ui {
class ProgressBar;
}
}  // namespace platform

namespace lifeshell {

class ZtGPSLoader final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ZtGPSLoader";
  enum class GPSType : std::int32_t { Normal = 1, Error = 2 };
  using GpsCall = std::function<void(GPSType type, float latitude, float longitude, double timestamp)>;

  // The phone's location service the routine reads (the start-up sets the simulated phone's).
  static platform::device::LocationService* service;

  float mGpsN = 0;
  float mGpnE = 0;
  bool isFinished = false;
  GpsCall OnGetGpsInfoCall;

  void StartGpsInfo();

 private:
  platform::Routine startGps();
};

class BatteryComponent final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "BatteryComponent";
  enum class BattleType : std::int32_t { Precent = 0, GeZi = 1 };
  // Where batteryPercent reads the level.
  static std::string capacityFile;

  BattleType battleType = BattleType::Precent;
  platform::Weak<platform::ui::ProgressBar> battleSlider;
  std::vector<platform::Weak<platform::SceneObject>> Icons;
  float startTime = 0;

  void SetBattery();
  void SetPrecent(float value);
  void SetStrength(std::int32_t cells);
  // The level the phone answers to "ShowToast"; throws when it has no answer or the answer is
  // not a decimal number.
  std::int32_t GetBatteryValue();
  // The level in the capacity file; -1 when it cannot be read or is not a number.
  static std::int32_t batteryPercent();

 protected:
  void start() override;
  void update() override;
};

class WifiComponent final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "WifiComponent";
  std::vector<platform::Weak<platform::SceneObject>> Icons;
  void SetStrength(std::int32_t strength);
};

class ExeTool final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ExeTool";
  platform::RoutineHandle StartExcute(platform::Routine routine) { return startRoutine(std::move(routine)); }
  static void CreateTool() {}
};

void RegisterDeviceWidgets(platform::ComponentRegistry& registry);

}  // namespace lifeshell
