// The device services on the manual clock: the battery widget's level from the phone and from
// the capacity file, the cell and signal widgets, the location routine's report, its denied
// and failed cases and its time-out after 20 one-second checks.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/controls.h"
#include "sdk/device_widgets.h"
#include "sdk/game_sdk_interface.h"
#include "support/temp_dir.h"

namespace {

using lifeshell::BatteryComponent;
using lifeshell::WifiComponent;
using lifeshell::ZtGPSLoader;
using platform::SceneObject;

// Runs the battery, signal and location components against a simulated phone on a manual clock,
// where 60 frames make a second. The fixture makes the phone the current activity and hands its
// location service to the loader, both through global pointers. Tests change the phone's
// configuration, run a counted number of frames and then read the bar, the icons or the reports,
// so the waits are exact to a few frames. The capacity file is tested apart, without an engine.
struct DeviceServicesTest : ::testing::Test {
  // Declared first and so destroyed last: the phone is built on this engine and must go before it.
  platform::Engine engine{std::make_unique<platform::ManualClock>()};
  std::optional<platform::device::SimulatedDevice> phone;
  platform::log::Capture capture;

  DeviceServicesTest() {
    phone.emplace(engine, platform::device::DeviceConfig{});
    lifeshell::SetCurrentActivity(&*phone);
    ZtGPSLoader::service = &phone->location();
  }
  // Both pointers lead into the phone, which is a member, so they are cleared here before the
  // members are destroyed.
  ~DeviceServicesTest() override {
    ZtGPSLoader::service = nullptr;
    lifeshell::SetCurrentActivity(nullptr);
  }

  // The handles are weak; the objects belong to the engine's scene.
  std::vector<platform::Weak<SceneObject>> icons(SceneObject* parent, int n) {
    std::vector<platform::Weak<SceneObject>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(engine.createObject("icon" + std::to_string(i), parent));
    return out;
  }
  static std::vector<bool> shown(const std::vector<platform::Weak<SceneObject>>& list) {
    std::vector<bool> out;
    for (const auto& o : list) out.push_back(o.get()->activeSelf());
    return out;
  }
};

TEST_F(DeviceServicesTest, TheBatteryBarShowsThePhonesLevelAndRefreshesEvery30Seconds) {
  // Set before the first frame, which already takes the level: 57 percent fills the bar to 0.57.
  phone->config().batteryLevel = 57;
  SceneObject* widget = engine.createObject("battery");
  auto* bar = engine.createObject("bar", widget)->addComponent<platform::ui::ProgressBar>();
  auto* battery = widget->addComponent<BatteryComponent>();
  battery->battleSlider = platform::Weak<platform::ui::ProgressBar>(bar);
  engine.runFrame();
  EXPECT_FLOAT_EQ(bar->value(), 0.57f);
  EXPECT_TRUE(capture.contains("woriktr="));
  phone->config().batteryLevel = 20;
  engine.runFrames(60 * 29);
  EXPECT_FLOAT_EQ(bar->value(), 0.57f);
  // Together with the 29 seconds above this makes 30 seconds and one frame since the first
  // reading, just enough for the next one.
  engine.runFrames(61);
  EXPECT_FLOAT_EQ(bar->value(), 0.20f);
  // A text that is not a number is the phone's error: it passes on, and the bar keeps its level.
  phone->config().batteryText = "full";
  EXPECT_THROW(battery->GetBatteryValue(), std::runtime_error);
  // Unlike GetBatteryValue, this call must not let the error out, or the test would end here.
  battery->SetBattery();
  EXPECT_FLOAT_EQ(bar->value(), 0.20f);
  lifeshell::SetCurrentActivity(nullptr);
  EXPECT_THROW(battery->GetBatteryValue(), std::runtime_error);
}

TEST_F(DeviceServicesTest, CellsAndSignalIconsFollowTheirRules) {
  SceneObject* widget = engine.createObject("status");
  auto* battery = widget->addComponent<BatteryComponent>();
  battery->Icons = icons(widget, 4);
  battery->SetStrength(2);  // bar mode: nothing
  EXPECT_EQ(shown(battery->Icons), (std::vector<bool>{true, true, true, true}));
  battery->battleType = BatteryComponent::BattleType::GeZi;
  battery->SetStrength(2);
  // Cell mode lights as many icons as the strength says, counted from the first.
  EXPECT_EQ(shown(battery->Icons), (std::vector<bool>{true, true, false, false}));
  battery->SetStrength(4);  // not less than the icons: nothing
  EXPECT_EQ(shown(battery->Icons), (std::vector<bool>{true, true, false, false}));

  auto* wifi = widget->addComponent<WifiComponent>();
  wifi->Icons = icons(widget, 3);
  wifi->SetStrength(1);
  // Here the strength is an index and not a count: 1 shows the second icon alone.
  EXPECT_EQ(shown(wifi->Icons), (std::vector<bool>{false, true, false}));
  wifi->SetStrength(3);
  // With three icons the valid indexes are 0 to 2, so neither 3 nor -1 changes anything.
  wifi->SetStrength(-1);
  EXPECT_EQ(shown(wifi->Icons), (std::vector<bool>{false, true, false}));
}

TEST(BatteryFileTest, MissingGarbageAndValidFiles) {
  testsupport::TempDir dir{"battery"};
  // The path is static, so it is put back at the end. The checks in the loop are EXPECTs, which
  // let a failing case still reach that line.
  const std::string saved = BatteryComponent::capacityFile;
  struct Case {
    const char* content;  // nullptr: no file
    int expected;
  };
  for (const Case& c : {Case{nullptr, -1}, Case{"garbage\n", -1}, Case{"", -1}, Case{"87\n", 87}}) {
    const auto file = dir.path() / "capacity";
    // Each case starts without a file, whatever the one before it left; removing a missing file is
    // no error.
    std::filesystem::remove(file);
    if (c.content) testsupport::writeFile(file, c.content);
    BatteryComponent::capacityFile = file.string();
    EXPECT_EQ(BatteryComponent::batteryPercent(), c.expected) << (c.content ? c.content : "(missing)");
  }
  BatteryComponent::capacityFile = saved;
}

struct GpsReport {
  int type;
  float n, e;
  double timestamp;
};

TEST_F(DeviceServicesTest, TheLocationRoutineReportsOnceTheServiceRuns) {
  // Half a second of starting, well within the three seconds run below.
  phone->location().config().startFrames = 30;
  auto* gps = engine.createObject("gps")->addComponent<ZtGPSLoader>();
  std::vector<GpsReport> reports;
  gps->OnGetGpsInfoCall = [&](ZtGPSLoader::GPSType t, float n, float e, double ts) {
    reports.push_back({static_cast<int>(t), n, e, ts});
  };
  gps->StartGpsInfo();
  engine.runFrames(60 * 3);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, 1);
  EXPECT_FLOAT_EQ(reports[0].n, 31.2304f);
  EXPECT_FLOAT_EQ(gps->mGpnE, 121.4737f);
  // The stamp is calendar time in seconds since 1970; time since the engine's start would be about
  // 3 here.
  EXPECT_GT(reports[0].timestamp, 1700000000);
  EXPECT_TRUE(capture.containsPart("N:31.2304 E:121.4737"));
}

TEST_F(DeviceServicesTest, SwitchedOffDeniedAndTimedOut) {
  auto* gps = engine.createObject("gps")->addComponent<ZtGPSLoader>();
  std::vector<GpsReport> reports;
  gps->OnGetGpsInfoCall = [&](ZtGPSLoader::GPSType t, float n, float e, double ts) {
    reports.push_back({static_cast<int>(t), n, e, ts});
  };
  // Switched off: one Error report and no start.
  phone->location().config().enabledByUser = false;
  gps->StartGpsInfo();
  // The report is there before any frame has run, so it is made within StartGpsInfo itself.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, 2);
  EXPECT_TRUE(capture.contains("isEnabledByUser value is:False Please turn on the GPS"));
  EXPECT_EQ(phone->location().status(), platform::device::LocationStatus::Stopped);

  // Permission denied: the service fails, only the log line.
  phone->location().config().enabledByUser = true;
  phone->location().config().permissionGranted = false;
  gps->StartGpsInfo();
  engine.runFrames(5);
  EXPECT_TRUE(capture.contains("Unable to determine device location"));
  EXPECT_EQ(reports.size(), 1u);

  // Still starting after 20 one-second checks: the time-out line, after 20 s and not before.
  phone->location().stop();
  phone->location().config().permissionGranted = true;
  // 3600 frames are 60 seconds, far longer than the 20 the loader waits, so the service cannot
  // start in time.
  phone->location().config().startFrames = 60 * 60;
  gps->StartGpsInfo();
  // Two frames short of 1200; the four after the check carry the count to 1202, so the line must
  // appear within that narrow span.
  engine.runFrames(60 * 20 - 2);
  EXPECT_FALSE(capture.contains("Init GPS service time out"));
  engine.runFrames(4);
  EXPECT_TRUE(capture.contains("Init GPS service time out"));
  // Still the one report from the switched-off case: a time-out is logged but not reported.
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
