// The gateway cannot be reached: the launch screen's routing request is tried ten times, with
// waits of 2, 3, ..., 10 s of engine time between the tries, and then "OfflineUI" opens.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

TEST(GatewayDown, TenAttemptsWithGrowingWaitsThenOfflineUI) {
  testsupport::TempDir dir("lifeshell-e2e-offline");
  Device device(dir.path() / "device", /*gatewayDown=*/true);
  DevServer server(dir.path() / "server", device.settings);
  ASSERT_TRUE(server.start()) << server.errors();
  device.pointAt(server);

  const ShellRun run = runShell(device, "offline", {.until = "offline", .seconds = 120});
  ASSERT_EQ(run.exitCode, 0) << run.log.text();

  // Each failed try logs its error with the address; the first try is attempt 1.
  const std::string routing = device.gateway + "/gateway/routing/getCenterInfo/";
  const std::vector<LogLine> failures = run.log.containing("StartPostOrGetErrorCod:");
  ASSERT_EQ(failures.size(), 10u) << run.log.text();
  for (const LogLine& failure : failures) {
    EXPECT_EQ(failure.level, "error");
    EXPECT_TRUE(failure.text.ends_with(routing)) << failure.text;
  }
  // The wait before try n + 1 is n + 1 seconds; the try itself fails within a fraction of a
  // second (a refused loopback connection), so each gap is the wait and a little more.
  for (std::size_t i = 1; i < failures.size(); ++i) {
    const double gap = failures[i].time - failures[i - 1].time;
    const double wait = static_cast<double>(i + 1);
    EXPECT_GE(gap, wait - 1e-6) << "before try " << i + 1;
    EXPECT_LT(gap, wait + 1.0) << "before try " << i + 1;
  }

  const auto offline = run.log.first("window opened: OfflineUI");
  ASSERT_TRUE(offline) << run.log.text();
  EXPECT_GE(offline->time, failures.back().time);
  EXPECT_LT(offline->time, failures.back().time + 1.0);
  // Nothing after the routing request was sent: the launch stopped at the gateway.
  for (const char* route : {"gateway.routing", "center.upgrade", "center.news", "download"})
    EXPECT_EQ(indexOf(server.records(), route), -1) << route;
}

}  // namespace
}  // namespace e2e
