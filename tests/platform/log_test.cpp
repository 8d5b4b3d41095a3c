/*
 * Checks the logger at its two observable ends: a Capture, which sees lines in memory while it
 * lives, and a log file read back from disk. The tests that use a file keep one order: configure
 * the file, log, flush, switch back to the console, then read and remove it. The configuration is
 * set through free functions and outlives a test, so a file sink or raised minimum left in place
 * would carry over into the next one.
 */
#include "platform/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace lg = platform::log;

TEST(Log, CaptureSeesExactTextsAndLevelsFromEveryThread) {
  lg::Capture capture;
  lg::Log("[AsserBundleClient] 开始");
  lg::Warningf("retry {} of {}", 2, 10);
  // The join guarantees that the thread has finished logging before the capture is searched;
  // without it the checks would race with the line.
  std::thread([] { lg::Error("from another thread"); }).join();

  EXPECT_TRUE(capture.contains(lg::Level::Log, "[AsserBundleClient] 开始"));
  EXPECT_TRUE(capture.contains(lg::Level::Warning, "retry 2 of 10"));
  EXPECT_TRUE(capture.contains(lg::Level::Error, "from another thread"));
  // Level and text have to match together, so the right text under the wrong level must not count.
  EXPECT_FALSE(capture.contains(lg::Level::Log, "from another thread"));
  EXPECT_TRUE(capture.containsPart("Bundle"));
  EXPECT_EQ(capture.lines().size(), 3u);
}

TEST(Log, FileSinkHoldsEveryLineWithItsLevelAndCaptureSurvivesReconfigure) {
  // The process id in the name keeps test processes running side by side off each other's file.
  const auto path =
      std::filesystem::temp_directory_path() / ("lifeshell_log_test-" + std::to_string(::getpid()) + ".log");
  lg::Capture capture;
  lg::configure({.console = false, .file = path.string()});
  lg::Log("first");
  lg::Error("second");
  lg::flush();
  lg::configure({.console = true});

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[log] first\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("[error] second\n"), std::string::npos) << text.str();
  EXPECT_EQ(capture.count("first"), 1u);
  std::filesystem::remove(path);
}

// Hot paths ask enabled() before building a line: it must say yes whenever the line would be
// kept anywhere, a capture included, and no otherwise.
TEST(Log, EnabledFollowsTheMinimumAndLiveCaptures) {
  const auto path =
      std::filesystem::temp_directory_path() / ("lifeshell_log_level-" + std::to_string(::getpid()) + ".log");
  lg::configure({.console = false, .file = path.string(), .minimum = lg::Level::Error});
  struct Case {
    lg::Level level;
    bool withoutCapture;
  };
  // With the minimum at Error and no capture alive, only Error is enabled; the capture in the
  // block below turns on all three levels.
  const Case cases[] = {{lg::Level::Log, false}, {lg::Level::Warning, false}, {lg::Level::Error, true}};
  for (const Case& c : cases) EXPECT_EQ(lg::enabled(c.level), c.withoutCapture) << lg::levelName(c.level);
  lg::Warningf("dropped {}", 1);
  {
    lg::Capture capture;
    for (const Case& c : cases) EXPECT_TRUE(lg::enabled(c.level)) << lg::levelName(c.level);
    lg::Warningf("captured {}", 2);
    EXPECT_TRUE(capture.contains(lg::Level::Warning, "captured 2"));
  }
  EXPECT_FALSE(lg::enabled(lg::Level::Warning)) << "the last capture is gone";
  lg::flush();
  lg::configure({.console = true});

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("dropped"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("captured"), std::string::npos) << "below the minimum: only the capture saw it";
  std::filesystem::remove(path);
}

TEST(Log, FileLinesCarryTheEngineTimeOnceSet) {
  std::string name = "lifeshell_log_time_";
  name += std::to_string(::getpid());
  const auto path = std::filesystem::temp_directory_path() / (name + ".log");
  lg::configure({.console = false, .file = path.string()});
  lg::Log("before the first frame");
  // 54.25 must come out as t=54.250, with three decimals, on both later lines, one of them logged
  // by another thread.
  lg::setEngineTime(54.25);
  lg::Log("at a frame");
  std::thread([] { lg::Warning("from the heartbeat"); }).join();
  lg::flush();
  lg::configure({.console = true});
  lg::setEngineTime(-1);

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A fatal check, because the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(" [log] before the first frame")) << lines[0];
  EXPECT_EQ(lines[0].find("t="), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" t=54.250 [log] at a frame")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" t=54.250 [warning] from the heartbeat")) << lines[2];
  std::filesystem::remove(path);
}
