/*
 * Reads the phone's location once, shows battery level and signal strength on widgets, and lists
 * these components, with ExeTool, in the component registry. The location read is a routine that
 * waits for the service over several seconds and reports through OnGetGpsInfoCall. The battery
 * widget asks CurrentActivity() for a level at start and again after each 30 seconds, then passes
 * it to the progress bar as a fraction. The icon rows change only when a caller uses SetStrength.
 * Bars and icons are weak links, so each is tested for null before use.
 */
#include "sdk/device_widgets.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/template_fields.h"
#include "core/text_util.h"
#include "platform/device/device.h"
#include "platform/device/location.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/log/log.h"
#include "platform/ui/controls.h"
#include "sdk/game_sdk_interface.h"

namespace lifeshell {

namespace log = platform::log;
using platform::device::LocationStatus;

// --- ZtGPSLoader ---

platform::device::LocationService* ZtGPSLoader::service = nullptr;

void ZtGPSLoader::StartGpsInfo() { startRoutine(startGps()); }

// The callback runs on two outcomes: Error, with the coordinates stored so far, when the user has
// location switched off, and Normal after a reading. A missing service, a time-out and a Failed
// status end with a log line only.
platform::Routine ZtGPSLoader::startGps() {
  platform::device::LocationService* input = service;
  if (!input) {
    log::Error("ZtGPSLoader: the phone has no location service");
    co_return;
  }
  if (!input->isEnabledByUser()) {
    log::Logf("isEnabledByUser value is:{} Please turn on the GPS", input->isEnabledByUser() ? "True" : "False");
    if (OnGetGpsInfoCall) OnGetGpsInfoCall(GPSType::Error, mGpsN, mGpnE, input->lastData().timestamp);
    co_return;
  }
  input->start(10, 10);
  // Allows 20 waits of one second each; the loop ends early as soon as the status leaves
  // Initializing.
  int maxWait = 20;
  while (input->status() == LocationStatus::Initializing && maxWait > 0) {
    co_await platform::WaitForSeconds{1};
    --maxWait;
  }
  // The loop ends on either condition, so the status is tested again: a service that became ready
  // during the last wait is still used.
  if (input->status() == LocationStatus::Initializing) {
    log::Log("Init GPS service time out");
    co_return;
  }
  if (input->status() == LocationStatus::Failed) {
    log::Log("Unable to determine device location");
    co_return;
  }
  const platform::device::LocationInfo& last = input->lastData();
  mGpsN = static_cast<float>(last.latitude);
  mGpnE = static_cast<float>(last.longitude);
  log::Logf("N:{} E:{}", mGpsN, mGpnE);
  if (OnGetGpsInfoCall) OnGetGpsInfoCall(GPSType::Normal, mGpsN, mGpnE, last.timestamp);
  co_await platform::WaitForSeconds{100};
}

// --- BatteryComponent ---

std::string BatteryComponent::capacityFile = "/sys/class/power_supply/battery/capacity";

void BatteryComponent::start() {
  startTime = static_cast<float>(engine().time());
  SetBattery();
}

void BatteryComponent::update() {
  // The clock restarts from now instead of advancing by 30, so a long pause leads to one refresh
  // and not to a burst of them.
  if (engine().time() - startTime >= 30) {
    startTime = static_cast<float>(engine().time());
    SetBattery();
  }
}

void BatteryComponent::SetBattery() {
  try {
    // A level of 85 becomes 0.85. The cast comes before the division because integer division
    // would turn every level from 0 to 99 into 0.
    SetPrecent(static_cast<float>(GetBatteryValue()) / 100);
  } catch (const std::exception& e) {
    // The phone's error ends this refresh only; the widget keeps its last level.
    log::Errorf("BatteryComponent: {}", e.what());
  }
}

void BatteryComponent::SetPrecent(float value) {
  if (battleType != BattleType::Precent) return;
  if (platform::ui::ProgressBar* bar = battleSlider.get()) bar->setValue(value);
}

void BatteryComponent::SetStrength(std::int32_t cells) {
  if (battleType != BattleType::GeZi || cells < 0 || static_cast<std::size_t>(cells) >= Icons.size()) return;
  for (std::size_t i = 0; i < Icons.size(); ++i)
    if (platform::SceneObject* icon = Icons[i].get()) icon->setActive(static_cast<std::int32_t>(i) < cells);
}

// The three failures (no activity, a call that is not ok, an answer that does not parse) all leave
// as std::runtime_error. SetBattery catches them; another caller needs its own handler.
std::int32_t BatteryComponent::GetBatteryValue() {
  log::Log("woriktr=");
  platform::device::SimulatedDevice* activity = CurrentActivity();
  if (!activity) throw std::runtime_error("the player has no current activity");
  const platform::device::CallResult answer = activity->call("ShowToast", {std::string("Showing on Toast")});
  if (!answer.ok()) throw std::runtime_error(answer.error);
  const auto level = ParseInteger<std::int32_t>(answer.value);
  if (!level) throw std::runtime_error("the battery level \"" + answer.value + "\" is not a number");
  return *level;
}

std::int32_t BatteryComponent::batteryPercent() {
  std::ifstream in(capacityFile);
  std::string text;
  if (!in || !std::getline(in, text)) return -1;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return ParseInteger<std::int32_t>(text).value_or(-1);
}

// --- WifiComponent ---

void WifiComponent::SetStrength(std::int32_t strength) {
  // The strength is an index, not a count: 2 shows Icons[2] alone. An index out of range returns
  // before the icons are cleared, so the row keeps its last state.
  if (strength < 0 || static_cast<std::size_t>(strength) >= Icons.size()) return;
  for (const auto& icon : Icons)
    if (platform::SceneObject* o = icon.get()) o->setActive(false);
  if (platform::SceneObject* o = Icons[static_cast<std::size_t>(strength)].get()) o->setActive(true);
}

void RegisterDeviceWidgets(platform::ComponentRegistry& registry) {
  registry.add<ZtGPSLoader>(ZtGPSLoader::kTypeName).field("isFinished", &ZtGPSLoader::isFinished);
  registry.add<BatteryComponent>(BatteryComponent::kTypeName)
      .field("battleType",
             [](platform::Component& c, const platform::Value& v) {
               int type = 0;
               // The type is an enum, so it is set through an int that must be 0 or 1; anything
               // else returns false and leaves the field as it was.
               if (!platform::detail::fromValue(v, type) || type < 0 || type > 1) return false;
               static_cast<BatteryComponent&>(c).battleType = static_cast<BatteryComponent::BattleType>(type);
               return true;
             })
      .field("battleSlider", &BatteryComponent::battleSlider)
      .field("Icons", ObjectListField(&BatteryComponent::Icons));
  registry.add<WifiComponent>(WifiComponent::kTypeName).field("Icons", ObjectListField(&WifiComponent::Icons));
  registry.add<ExeTool>(ExeTool::kTypeName);
}

}  // namespace lifeshell
