// The debug console on the manual clock: which engine messages it keeps, shows and writes, the
// caps of its lists, one write and one flush a frame, its boxes, the frame-rate target a frame
// after start, a log file that cannot be made; AppDebug's custom log file.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/render/screen.h"
#include "platform/text/font.h"
#include "platform/ui/widgets.h"
#include "sdk/debug_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace log = platform::log;
using lifeshell::AppDebug;
using lifeshell::DebugProcess;
using lifeshell::GuiCommand;
// Drives the debug console frame by frame on a manual clock and checks its lists, its log file and
// its drawing commands. Messages enter the lists as soon as they are logged, but the file and the
// commands follow only when a frame runs, so the tests log first, run a frame and then look. The
// lists and the error count are static and outlive a console, which is why the fixture resets them
// around each test. One test goes further and reads the drawn pixels.
constexpr platform::Color kWhite{1, 1, 1, 1}, kRed{1, 0, 0, 1};

struct ConsoleTest : ::testing::Test {
  testsupport::TempDir dir{"console"};
  std::unique_ptr<platform::Engine> engine;

  void SetUp() override { DebugProcess::ResetShared(); }
  // The engine goes first, and its console with it, so that nothing can add to the shared lists
  // after they are reset.
  void TearDown() override {
    engine.reset();
    DebugProcess::ResetShared();
  }

  // The path and the screen size are set before the engine is built from them. The engine owns the
  // console, so the returned pointer is good until the next start() or TearDown(). A second
  // start() replaces the engine but does not reset the shared lists itself.
  DebugProcess* start(const fs::path& data, bool writeLog = true, int width = 1080, int height = 1920) {
    platform::Application app;
    app.setPersistentDataPath(data.string());
    app.setScreenSize(width, height);
    engine = std::make_unique<platform::Engine>(std::make_unique<platform::ManualClock>(), app);
    return engine->createObject("DebugProcess")->addComponent<DebugProcess>(writeLog);
  }
  // Reads the file while the console may still hold it open, so it shows what has been flushed,
  // which takes a frame after the message.
  std::string logFile() const { return testsupport::readFile(dir.path() / "debugLog.txt"); }
};

TEST_F(ConsoleTest, KeepsErrorsWarningsAndExceptionsButNotPlainMessagesOrAsserts) {
  DebugProcess* console = start(dir.path());
  engine->runFrame();
  log::Log("just a plain line");
  log::message(log::MessageType::Assert, "an assert");
  log::Warning("low on memory");
  log::message(log::MessageType::Exception, "nil value", "stack: main.lua:3");
  engine->runFrame();
  // Two, for the warning and the exception: the count covers every kind that is kept, not errors
  // alone.
  EXPECT_EQ(DebugProcess::mErrorCount, 2);
  EXPECT_EQ(DebugProcess::mLines, (std::deque<std::string>{"low on memory", "nil value"}));
  const std::string file = logFile();
  EXPECT_EQ(file.find("------Start Log------"), std::string::npos) << "the start line is a plain message";
  EXPECT_EQ(file.find("just a plain line"), std::string::npos);
  EXPECT_EQ(file.find("an assert"), std::string::npos);
  // A message without a stack leaves an empty line in the stack's place, hence the two line ends.
  EXPECT_NE(file.find("][Warning]\nlow on memory\n\n"), std::string::npos) << file;
  EXPECT_NE(file.find("][Exception]\nnil value\nstack: main.lua:3\n"), std::string::npos) << file;
  EXPECT_EQ(file[0], '[');
  EXPECT_TRUE(console->logFileOpen());
}

TEST_F(ConsoleTest, TheTwentyFirstErrorDropsTheFirstAndTheCountGoesOn) {
  start(dir.path());
  engine->runFrame();
  for (int i = 1; i <= 21; ++i) log::Error("error " + std::to_string(i));
  // No frame has run since the errors were logged, so the cap of 20 is applied as each one
  // arrives: 21 come in, error 1 goes out.
  ASSERT_EQ(DebugProcess::mLines.size(), 20u);
  EXPECT_EQ(DebugProcess::mLines.front(), "error 2");
  EXPECT_EQ(DebugProcess::mLines.back(), "error 21");
  EXPECT_EQ(DebugProcess::mErrorCount, 21);
}

TEST_F(ConsoleTest, ABurstOfTenThousandErrorsIsOneWriteAndOneFlush) {
  DebugProcess* console = start(dir.path());
  engine->runFrame();
  // Compared as a difference, since the first frame may already have flushed.
  const auto before = console->flushCount();
  for (int i = 0; i < 10000; ++i) log::Error("burst " + std::to_string(i));
  // Only the shown list is capped. The list waiting for the file keeps all 10000, as the search
  // for burst 0 below proves.
  EXPECT_EQ(DebugProcess::mLines.size(), 20u);
  engine->runFrame();
  EXPECT_EQ(console->flushCount(), before + 1);
  EXPECT_TRUE(DebugProcess::mWriteList.empty());
  engine->runFrame();  // nothing waits: no further flush
  EXPECT_EQ(console->flushCount(), before + 1);
  const std::string file = logFile();
  // The line ends on both sides make this match a whole line; burst 0 and burst 9999 are the two
  // ends of the burst.
  EXPECT_NE(file.find("\nburst 0\n"), std::string::npos);
  EXPECT_NE(file.find("\nburst 9999\n"), std::string::npos);
}

TEST_F(ConsoleTest, TheFirstErrorSwitchesTheFrameBoxOn) {
  DebugProcess* console = start(dir.path());
  engine->runFrame();
  ASSERT_FALSE(console->mbShowFPS);
  EXPECT_TRUE(console->guiCommands().empty());
  log::Error("boom");
  engine->runFrame();
  EXPECT_TRUE(console->mbShowFPS);
  // The box starts 35 above the bottom, 1920 - 35 = 1885, and the label is as wide as the screen.
  // The rate reads 0.00 because no measuring interval has ended yet.
  const std::vector<GuiCommand> expected{
      {GuiCommand::Kind::Box, 5, 1885, 400, 100, "@1080x1920 , FPS : 0.00 , EC : 1", kWhite, 25},
      {GuiCommand::Kind::Label, 0, 0, 1080, 25, "boom", kRed, DebugProcess::kLabelFontSize},
  };
  EXPECT_EQ(console->guiCommands(), expected);
  // The rate is measured over the interval on the engine's clock: 60 frames a second.
  engine->runFrames(70);
  // Seventy frames are about 1.17 seconds on this clock. The margin allows for an interval that
  // does not end exactly on a frame.
  EXPECT_NEAR(console->mFps, 60, 1.5);
}

// The screen draws the console over the scene: the frame box at the bottom left with its white
// text, the errors in red from the top; a disabled console draws nothing.
TEST_F(ConsoleTest, TheScreenDrawsTheFrameBoxAndTheRedErrorsOverTheScene) {
  DebugProcess* console = start(dir.path(), true, 640, 360);
  // The screen takes its glyphs from this library, so the test needs the font file at this path.
  engine->createObject("Fonts")->addComponent<platform::ui::FontLibrary>()->setDefault(
      platform::text::loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  platform::render::Screen screen(*engine);
  // Half grey becomes 128 in a byte, the value expected below wherever the console draws nothing.
  screen.background = {0.5f, 0.5f, 0.5f, 1};
  engine->runFrame();
  log::Error("first failure");
  log::Error("second failure");
  engine->runFrame();
  const auto pixel = [](const platform::ui::Texture& f, int x, int y) {
    // Four bytes a pixel, row by row from the top: (3, 340) on a 640 wide picture starts at (340 *
    // 640 + 3) * 4 = 870412.
    const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 4;
    return std::array<int, 3>{f.pixels[i], f.pixels[i + 1], f.pixels[i + 2]};
  };
  // Pixels of a colour in a band of rows.
  const auto count = [&](const platform::ui::Texture& f, int x0, int x1, int y0, int y1, auto is) {
    // The upper bounds are left out, so bands that share an edge, such as 0 to 25 and 25 to 50,
    // count no pixel twice.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += is(pixel(f, x, y)) ? 1 : 0;
    return n;
  };
  // The limits leave room for softened glyph edges, while the grey of 128 is neither red nor
  // white.
  const auto red = [](std::array<int, 3> p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; };
  const auto white = [](std::array<int, 3> p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  const platform::ui::Texture f = screen.capture();
  // The box from (5, 325), 400 wide, runs off the bottom; its panel darkens the grey.
  EXPECT_LT(pixel(f, 390, 357)[0], 70);
  EXPECT_EQ(pixel(f, 450, 340)[0], 128) << "right of the box";
  EXPECT_EQ(pixel(f, 3, 340)[0], 128) << "left of the box";
  // Only 35 of the box's 100 rows are on the screen, 325 to 360.
  EXPECT_GT(count(f, 5, 405, 325, 360, white), 100) << "the box's text";
  EXPECT_EQ(count(f, 0, 640, 60, 320, white), 0);
  // One red line for each error, 25 pixels apart, and no red below them.
  EXPECT_GT(count(f, 0, 640, 0, 25, red), 50);
  EXPECT_GT(count(f, 0, 640, 25, 50, red), 50);
  EXPECT_EQ(count(f, 0, 640, 50, 360, red), 0);

  console->setEnabled(false);
  // No frame runs after the console is disabled, so its last commands must not be drawn from then
  // on.
  const platform::ui::Texture off = screen.capture();
  EXPECT_EQ(count(off, 0, 640, 0, 360, red), 0);
  EXPECT_EQ(pixel(off, 390, 357)[0], 128);
}

TEST_F(ConsoleTest, TheFrameRateTargetBecomes300OneFrameAfterStart) {
  start(dir.path());
  // A known value other than 300, set before the first frame, shows in which frame the console
  // changes it.
  engine->application().setTargetFrameRate(60);
  engine->runFrame();  // start: the set-up waits a frame
  EXPECT_EQ(engine->application().targetFrameRate(), 60);
  engine->runFrame();
  EXPECT_EQ(engine->application().targetFrameRate(), 300);
}

TEST_F(ConsoleTest, ScriptMessagesAreCappedAndBoxedAtTheScreensRight) {
  DebugProcess* console = start(dir.path(), false);
  console->mbShowLOG = true;
  // With the errors off and the frame box not switched on, the commands hold the script messages
  // alone.
  console->mbShowError = false;
  for (int i = 0; i < 22; ++i) DebugProcess::AddLog("m" + std::to_string(i));
  engine->runFrame();
  ASSERT_EQ(DebugProcess::mLogList.size(), 20u);
  EXPECT_EQ(DebugProcess::mLogList.front(), "m2");
  const auto& boxes = console->guiCommands();
  ASSERT_EQ(boxes.size(), 20u);
  // The column is 600 wide and 5 from the right edge, 1080 - 600 - 5 = 475. Twenty rows of 25 take
  // 500, so it begins at 1920 - 500 - 5 = 1415.
  EXPECT_EQ(boxes[0], (GuiCommand{GuiCommand::Kind::Box, 475, 1920 - 500 - 5, 600, 25, "m2", kWhite, 25}));
  // The last row starts at 1415 + 475 = 1890 and ends at 1915, 5 above the bottom.
  EXPECT_EQ(boxes[19].y, 1920 - 500 - 5 + 25 * 19);
}

TEST_F(ConsoleTest, AConsoleWithoutAFileOnlyShowsWhatItHears) {
  // Without writing, the console does not listen; with a file it cannot make, it still does.
  start(dir.path(), false);
  engine->runFrame();
  log::Error("unheard");
  EXPECT_EQ(DebugProcess::mErrorCount, 0);
  EXPECT_FALSE(fs::exists(dir.path() / "debugLog.txt"));

  // Made before the second console, whose complaint about the file comes while it is being added,
  // before any frame.
  log::Capture capture;
  DebugProcess* console = start(dir.path() / "missing" / "folder");
  EXPECT_FALSE(console->logFileOpen());
  EXPECT_TRUE(capture.containsPart("cannot create"));
  log::Error("heard anyway");
  engine->runFrames(2);
  EXPECT_EQ(DebugProcess::mLines.back(), "heard anyway");
  EXPECT_EQ(DebugProcess::mWriteList.size(), 1u) << "kept while there is no file";
}

TEST_F(ConsoleTest, DisablingUnsubscribesAndClosesTheFile) {
  DebugProcess* console = start(dir.path());
  // No frame follows, so both the closing and the unsubscribing must happen within this call.
  console->setEnabled(false);
  EXPECT_FALSE(console->logFileOpen());
  log::Error("after");
  EXPECT_EQ(DebugProcess::mErrorCount, 0);
}

TEST(AppDebugTest, WriteLogAppendsAndSwallowsErrors) {
  testsupport::TempDir dir{"appdebug"};
  AppDebug::logFileUrl = (dir.path() / "logCustom.txt").string();
  AppDebug::WriteLog("first");
  AppDebug::WriteLog("second");
  const std::string text = testsupport::readFile(dir.path() / "logCustom.txt");
  // rfind from position 0 can match only at the start, so this tests that the text begins with the
  // entry.
  EXPECT_EQ(text.rfind("\nfirst时间:", 0), 0u) << text;
  EXPECT_NE(text.find("\nsecond时间:"), std::string::npos);
  // The folders do not exist, so the file cannot be opened, and the caller must not notice.
  AppDebug::logFileUrl = (dir.path() / "no" / "such" / "logCustom.txt").string();
  EXPECT_NO_THROW(AppDebug::WriteLog("lost"));
  // The path is static and would otherwise stay set for later tests.
  AppDebug::logFileUrl.clear();
  // {2} has no argument and {x} is not a number, so both stay as written.
  EXPECT_EQ(AppDebug::Format("{0} of {1}, {2} {x}", {"3", "5"}), "3 of 5, {2} {x}");
}

}  // namespace
