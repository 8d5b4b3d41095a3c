#include "platform/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lg = platform::log;

TEST(Log, CaptureSeesExactTextsAndLevelsFromEveryThread) {
  lg::Capture capture;
  lg::Log("[AsserBundleClient] 开始");
  lg::Warningf("retry {} of {}", 2, 10);
  std::thread([] { lg::Error("from another thread"); }).join();

  EXPECT_TRUE(capture.contains(lg::Level::Log, "[AsserBundleClient] 开始"));
  EXPECT_TRUE(capture.contains(lg::Level::Warning, "retry 2 of 10"));
  EXPECT_TRUE(capture.contains(lg::Level::Error, "from another thread"));
  EXPECT_FALSE(capture.contains(lg::Level::Log, "from another thread"));
  EXPECT_TRUE(capture.containsPart("Bundle"));
  EXPECT_EQ(capture.lines().size(), 3u);
}

TEST(Log, FileSinkHoldsEveryLineWithItsLevelAndCaptureSurvivesReconfigure) {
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
