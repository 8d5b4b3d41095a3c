// The shell in a desktop window under a virtual display (xvfb-run): a mouse click sent through
// the X server (xdotool) presses the login screen's enter button, and the picture read back
// from the window when the main screen opens shows it. Skipped where xvfb-run or xdotool is
// missing (scripts/install-deps installs both).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "harness.h"
#include "platform/images/images.h"

namespace e2e {
namespace {

// The program's file on PATH; empty when there is none.
fs::path onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find(':', at), rest.size());
    std::error_code ec;
    if (const fs::path file = fs::path(rest.substr(at, end - at)) / program; end > at && fs::exists(file, ec))
      return file;
    at = end + 1;
  }
  return {};
}

TEST(DesktopWindow, AClickOnTheEnterButtonOpensTheMainScreenShownInTheWindow) {
  for (const char* tool : {"xvfb-run", "xdotool"})
    if (onPath(tool).empty()) GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it): no window test";
  testsupport::TempDir dir("lifeshell-e2e-window");
  Device device(dir.path() / "device");
  DevServer server(dir.path() / "server", device.settings, {}, serverSetFolder());
  ASSERT_TRUE(server.start()) << server.errors();
  device.pointAt(server);
  const fs::path shots = device.dir / "screenshots";
  RunOptions options{.until = "main", .seconds = 300, .screenshots = shots, .wallLimit = std::chrono::seconds(200)};
  options.window = true;
  options.wrapper = {onPath("xvfb-run").string(), "-a", "-s", "-screen 0 1280x1024x24", "bash", LIFESHELL_WINDOW_CLICK};
  // The announcement board's close button (top right), then the login screen's enter button.
  setenv("CLICKS", "85,20 50,76", 1);
  const ShellRun run = runShell(device, "window", options);
  unsetenv("CLICKS");
  ASSERT_EQ(run.exitCode, 0) << run.log.text() << readAll(device.dir / "window.err");

  // The window fits the 1080 x 1920 screen into 90 % of the 1280 x 1024 display.
  ASSERT_TRUE(run.log.first("window: 1080 x 1920 screen shown in a 518 x 922 window")) << run.log.text();
  // Sound output under SDL's dummy driver (the script sets SDL_AUDIODRIVER=dummy).
  EXPECT_TRUE(run.log.first("sound: 44100 Hz stereo through dummy")) << run.log.text();
  // Nothing but the click pressed the button: no player ran.
  EXPECT_TRUE(run.log.first("window opened: LoginStartUI"));
  EXPECT_TRUE(run.log.first("window opened: MainUI"));

  std::optional<platform::images::Image> shot;
  for (const auto& entry : fs::directory_iterator(shots))
    if (entry.path().filename().string().starts_with("MainUI-"))
      shot = platform::images::decode(testsupport::readFile(entry.path()));
  ASSERT_TRUE(shot) << "no picture of the main screen";
  ASSERT_EQ(shot->width, 518);
  ASSERT_EQ(shot->height, 921);  // the frame keeps the screen's aspect
  // The main screen's green panel in the middle, and not one flat colour.
  const std::uint8_t* p = shot->rgba.get();
  const std::uint8_t* middle = p + (460 * 518 + 259) * 4;
  EXPECT_NEAR(middle[0], 90, 4);
  EXPECT_NEAR(middle[1], 170, 4);
  EXPECT_NEAR(middle[2], 80, 4);
  EXPECT_FALSE(std::all_of(p, p + shot->size(), [p](const std::uint8_t& b) { return b == p[(&b - p) % 4]; }));
}

// Without a display --window ends the run with exit code 2 and says why; with the setting
// window.headlessFallback the shell warns and plays on headless.
TEST(DesktopWindow, WithoutADisplayTheShellSaysSoAndEndsOrRunsHeadlessWhenAsked) {
  for (const bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "window.headlessFallback" : "no fallback");
    testsupport::TempDir dir("lifeshell-e2e-window");
    Device device(dir.path() / "device");
    if (fallback) {
      std::string settings = readAll(device.settings);
      settings.insert(settings.find('{') + 1, R"("window": {"headlessFallback": true}, )");
      std::ofstream(device.settings, std::ios::binary | std::ios::trunc) << settings;
    }
    RunOptions options{.seconds = 5, .wallLimit = std::chrono::seconds(30)};
    options.window = true;
    options.wrapper = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"};
    const ShellRun run = runShell(device, "nodisplay", options);
    const std::string err = readAll(device.dir / "nodisplay.err");
    if (fallback) {
      EXPECT_EQ(run.exitCode, 0) << err << run.log.text();
      EXPECT_TRUE(run.log.first("window.headlessFallback: the shell runs headless")) << run.log.text();
      EXPECT_TRUE(run.log.first("window opened: UpdateUI")) << run.log.text();  // the game went on
      continue;
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(err.find("lifeshell: no display to open a window on ("), std::string::npos) << err;
    EXPECT_NE(err.find("without --window the shell runs headless"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace e2e
