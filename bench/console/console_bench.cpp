// The debug console under a burst of 10,000 errors in one frame, then the frame that writes
// them (one write, one flush): the errors logged through the file sink alone, beside the same
// with the console listening, beside the console's own handling without any sink. And the
// screen of 1080 x 1920 drawn with the console's box and 20 red lines over it, beside the bare
// screen. Figures per error (items) and per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/render/screen.h"
#include "platform/text/font.h"
#include "platform/ui/widgets.h"
#include "sdk/debug_process.h"

namespace {

namespace fs = std::filesystem;
namespace log = platform::log;
using lifeshell::DebugProcess;

constexpr int kBurst = 10000;

struct Folder {
  fs::path path = fs::temp_directory_path() / ("console-bench-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct ConsoleScene {
  Folder folder;
  std::unique_ptr<platform::Engine> engine;
  DebugProcess* console = nullptr;
  std::vector<std::string> lines;

  explicit ConsoleScene(bool withConsole) {
    platform::Application app;
    app.setPersistentDataPath(folder.path.string());
    app.setScreenSize(1080, 1920);
    engine = std::make_unique<platform::Engine>(std::make_unique<platform::ManualClock>(), app);
    if (withConsole) console = engine->createObject("DebugProcess")->addComponent<DebugProcess>(true);
    engine->runFrames(2);
    for (int i = 0; i < kBurst; ++i) lines.push_back("attempt to index a nil value (field 'item') #" + std::to_string(i));
  }
  ~ConsoleScene() {
    engine.reset();
    DebugProcess::ResetShared();
  }
};

// The shell's log as the app runs it: a file sink, no console output.
struct FileLog {
  Folder folder;
  FileLog() { log::configure({.console = false, .file = (folder.path / "lifeshell.log").string()}); }
  ~FileLog() { log::configure({}); }
};

void burst(benchmark::State& state, bool withConsole) {
  FileLog sink;
  ConsoleScene scene(withConsole);
  for (auto _ : state) {
    for (const std::string& line : scene.lines) log::Error(line);
    scene.engine->runFrame();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  // The frames before the loop had nothing to write.
  if (scene.console)
    state.counters["flushes/frame"] =
        static_cast<double>(scene.console->flushCount()) / static_cast<double>(state.iterations());
}

void BM_BurstThroughTheFileLogAlone(benchmark::State& state) { burst(state, false); }
void BM_BurstThroughTheFileLogWithTheConsole(benchmark::State& state) { burst(state, true); }

// The console's part alone: its handler called as the log event calls it, then its frame.
void BM_BurstIntoTheConsoleWithoutSinks(benchmark::State& state) {
  log::configure({.console = false});
  {
    ConsoleScene scene(true);
    for (auto _ : state) {
      for (const std::string& line : scene.lines) scene.console->HandleLog(line, "", log::MessageType::Error);
      scene.engine->runFrame();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
  }
  log::configure({});
}

void drawScreen(benchmark::State& state, bool withConsole) {
  log::configure({.console = false});
  {
    ConsoleScene scene(withConsole);
    scene.engine->createObject("Fonts")->addComponent<platform::ui::FontLibrary>()->setDefault(
        platform::text::loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (scene.console)
      for (int i = 0; i < 20; ++i) scene.console->HandleLog(scene.lines[i], "", log::MessageType::Error);
    scene.engine->runFrame();
    platform::render::Screen screen(*scene.engine);
    for (auto _ : state) benchmark::DoNotOptimize(screen.draw().pixels());
    if (scene.console) state.counters["elements"] = static_cast<double>(scene.console->guiCommands().size());
  }
  log::configure({});
}

void BM_ScreenBare(benchmark::State& state) { drawScreen(state, false); }
void BM_ScreenWithTheConsole(benchmark::State& state) { drawScreen(state, true); }

}  // namespace

BENCHMARK(BM_BurstThroughTheFileLogAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstThroughTheFileLogWithTheConsole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstIntoTheConsoleWithoutSinks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenWithTheConsole)->Unit(benchmark::kMillisecond);
