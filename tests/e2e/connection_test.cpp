// The game connection when the server ends it: a broken connection is made again 3 s of
// engine time later with the scripts' handlers still registered; a clean close is noticed by
// the silence check, which reconnects; "logged in elsewhere" (4503) ends it for good.
#include <gtest/gtest.h>

#include <ostream>

#include "harness.h"

namespace e2e {
namespace {

// The dev server ends the first game login's connection right after answering it.
json::object endAfterFirstLogin(const char* action) {
  return json::object{{"game", json::object{{"heartbeatMs", 100},
                                            {"after", json::array{json::object{
                                                          {"code", 4501}, {"nth", 1}, {"action", action}}}}}}};
}

struct Connection {
  explicit Connection(const char* action)
      : dir("lifeshell-e2e-ws"),
        device(dir.path() / "device"),
        server(dir.path() / "server", device.settings, endAfterFirstLogin(action), serverSetFolder()) {}
  ShellRun run(double seconds) {
    if (!server.start()) return {};
    device.pointAt(server);
    return runShell(device, "shell", {.seconds = seconds, .autoplay = true});
  }
  testsupport::TempDir dir;
  Device device;
  DevServer server;
};

// The game logins the server accepted, by connection.
std::vector<long> acceptedLogins(const std::vector<json::object>& records) {
  std::vector<long> connections;
  for (const auto& login : gameEvents(records, "out", 4501))
    if (text(login, "body") == "00000001") connections.push_back(number(login, "connection"));
  return connections;
}

// A connection the server ends is made again 3 s of engine time after the shell noticed:
// a break raises the connection error at once; a clean close leaves the connection silent
// until the scripts' silence check (more than 5 s without a message) forces the error.
struct Reconnection {
  const char* action;   // the dev server's rule
  const char* noticed;  // the log line of the moment the shell noticed
};

void PrintTo(const Reconnection& r, std::ostream* out) { *out << r.action; }

class Reconnects : public ::testing::TestWithParam<Reconnection> {};

TEST_P(Reconnects, ThreeSecondsAfterTheShellNoticedWithTheHandlersKept) {
  Connection c(GetParam().action);
  const ShellRun run = c.run(300);
  ASSERT_EQ(run.exitCode, 0) << run.log.text();
  const auto records = c.server.records();

  EXPECT_EQ(acceptedLogins(records), (std::vector<long>{1, 2})) << run.log.text();
  const auto noticed = run.log.first(GetParam().noticed);
  const auto again = run.log.first("ReConnect:");
  ASSERT_TRUE(noticed && again) << run.log.text();
  EXPECT_NEAR(again->time - noticed->time, 3.0, 1.5 / 60);
  // The login handler registered before the break answered the second login too, and the
  // messages it sends got their replies on the new connection.
  EXPECT_EQ(run.log.count("[game] game server: login accepted"), 2u) << run.log.text();
  bool repliedOnSecond = false;
  for (const auto& reply : gameEvents(records, "out"))
    if (number(reply, "connection") == 2 && number(reply, "code") > 4501) repliedOnSecond = true;
  EXPECT_TRUE(repliedOnSecond);
}

INSTANTIATE_TEST_SUITE_P(GameConnection, Reconnects,
                         ::testing::Values(Reconnection{"drop", "ConnectError"},
                                           Reconnection{"close", "CloseConnect="}),
                         [](const auto& info) { return std::string(info.param.action); });

TEST(GameConnection, LoggedInElsewhereEndsItForGood) {
  Connection c("otherlogin");
  // The player never gets the heartbeats it waits for: the run ends at its time limit, well
  // after the 4503 (which comes at about 17 s).
  const ShellRun run = c.run(60);
  ASSERT_NE(run.exitCode, testsupport::ChildProcess::kTimedOut) << run.log.text();
  const auto records = c.server.records();

  ASSERT_EQ(gameEvents(records, "out", 4503).size(), 1u) << "exit " << run.exitCode << "\n" << run.log.text();
  EXPECT_EQ(gameEvents(records, "open").size(), 1u) << "reconnected after 4503";
  EXPECT_EQ(run.log.count("ReConnect:"), 0u) << run.log.text();
  // The heartbeat stops: at most a beat already on its way when 4503 arrived.
  const long told = number(gameEvents(records, "out", 4503)[0], "seq");
  std::size_t later = 0;
  for (const auto& beat : gameEvents(records, "in", 1001))
    if (number(beat, "seq") > told) ++later;
  EXPECT_LE(later, 1u);
}

}  // namespace
}  // namespace e2e
