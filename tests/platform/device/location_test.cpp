// The simulated location service: its states over frames, the switch, the permission, a failure.
#include "platform/device/device.h"
#include "platform/settings/settings.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::device;

TEST(Location, StartsFromTheSettingsAndRunsAfterItsFrames) {
  const auto settings = Settings::parse(
      R"({"device": {"location": {"latitude": 48.85, "longitude": 2.35, "startFrames": 3, "timestamp": 1000}}})");
  ASSERT_TRUE(settings);
  Engine engine;
  // The service ticks inside engine.runFrame() once the device is built on that engine, so the
  // test never ticks it by hand.
  SimulatedDevice phone(engine, DeviceConfig::fromSettings(*settings));
  LocationService& gps = phone.location();
  EXPECT_TRUE(gps.isEnabledByUser());
  EXPECT_EQ(gps.status(), LocationStatus::Stopped);
  gps.start(10, 10);
  std::vector<LocationStatus> seen;
  for (int i = 0; i < 4; ++i) {
    engine.runFrame();
    seen.push_back(gps.status());
  }
  // With startFrames at 3, two frames still show Initializing and the third is the first to show
  // Running.
  EXPECT_EQ(seen, (std::vector<LocationStatus>{LocationStatus::Initializing, LocationStatus::Initializing,
                                               LocationStatus::Running, LocationStatus::Running}));
  EXPECT_DOUBLE_EQ(gps.lastData().latitude, 48.85);
  EXPECT_DOUBLE_EQ(gps.lastData().longitude, 2.35);
  // Frame 0 is at time 0 and a frame lasts 1/60 s, so the third frame, the first Running one, is
  // at 2/60. The fourth, at 3/60, does not show in the stamp.
  EXPECT_NEAR(gps.lastData().timestamp, 1000 + 2 / 60.0, 1e-9);
  gps.stop();
  EXPECT_EQ(gps.status(), LocationStatus::Stopped);
}

TEST(Location, TheSwitchThePermissionAndAFailureEachStopItTheirWay) {
  // Each case changes only the fields it names and leaves the rest of the config at its defaults.
  // A switched-off service stays Stopped, while a missing permission or position ends in Failed.
  struct Case {
    const char* name;
    LocationConfig config;
    LocationStatus after;
  } cases[] = {
      {"switch off", {.enabledByUser = false}, LocationStatus::Stopped},
      {"permission denied", {.permissionGranted = false}, LocationStatus::Failed},
      {"no position", {.fails = true, .startFrames = 1}, LocationStatus::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocationService gps(c.config);
    gps.start();
    // No engine here: the loop passes the time itself, in steps of one frame.
    for (int i = 0; i < 5; ++i) gps.tick(i / 60.0);
    EXPECT_EQ(gps.status(), c.after);
    EXPECT_DOUBLE_EQ(gps.lastData().latitude, 0);
  }
}
