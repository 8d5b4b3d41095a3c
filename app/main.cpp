// lifeshell: boots the start scene and runs the frame loop.
#include <CLI/CLI.hpp>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "autoplay.h"
#include "open_window.h"
#include "core/settings_table.h"
#include "sdk/app_util.h"
#include "shell_version.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_keys.h"
#include "core/script_host.h"
#include "platform/window/window.h"
#include "platform/audio/output.h"
#include "start_scene.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>

namespace {

struct Options {
  std::string settings;
  std::string packaged;
  std::string data;
  std::string log;
  bool fast = false;
  std::string until;
  long frames = 0;
  double seconds = 0;
  bool autoplay = false;
  std::string screenshots;
  bool strict = false;
  bool window = false;
  std::string open;
};

// The exit code of a run that --strict ended at a script error.
constexpr int kScriptErrorExit = 3;

std::atomic<bool> interrupted{false};

extern "C" void onSignal(int) { interrupted = true; }

// The window whose opening ends a run started with --until.
const std::map<std::string, const char*> kUntilWindows = {
    {"login", "LoginStartUI"}, {"main", "MainUI"}, {"offline", "OfflineUI"}};

// Writable data outlives a run (downloaded packages, preferences): the user's data folder.
std::string defaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return (std::filesystem::path(xdg) / "lifeshell").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (std::filesystem::path(home) / ".local/share/lifeshell").string();
  return (std::filesystem::temp_directory_path() / "lifeshell-data").string();
}

std::string defaultTemporaryFolder() {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return (base / "lifeshell").string();
}

// The folder as an absolute path, normalised, without a trailing separator.
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return path;
  full = full.lexically_normal();
  if (!full.has_filename() && full != full.root_path()) full = full.parent_path();
  return full.string();
}

// --frames: a whole number, 0 or more, said in words rather than as the type's range.
CLI::Validator wholeNumberCheck() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        long long value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || end != text.data() + text.size() || value < 0)
          return "must be a whole number, 0 or more, not \"" + text + "\"";
        return {};
      },
      "N >= 0");
}

// --seconds: engine seconds, 0 or more.
CLI::Validator secondsCheck() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0)
          return "must be a number of seconds, 0 or more, not \"" + text + "\"";
        return {};
      },
      "S >= 0");
}

// "" when `folder` holds the shipped packages of `platform` (its main manifest package
// "<platform>/<platform>" at least), otherwise what is wrong and what it should hold.
std::string packagedFolderProblem(const std::string& folder, const std::string& platform) {
  const std::string holds = "it should hold the packages shipped with the application: the folder \"" + platform +
                            "\" with the main manifest package \"" + platform + "/" + platform + "\", its \"" +
                            platform + "/" + platform + ".manifest\" and the other packages";
  if (folder.empty()) return "no --packaged folder given; " + holds;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return "the --packaged folder " + folder + " does not exist; " + holds;
  if (std::filesystem::is_empty(folder, ec)) return "the --packaged folder " + folder + " is empty; " + holds;
  const std::filesystem::path main = std::filesystem::path(folder) / platform / platform;
  if (platform.empty() || !std::filesystem::is_regular_file(main, ec))
    return "the --packaged folder " + folder + " has no " + (platform.empty() ? std::string("platform") : platform + "/" + platform) +
           "; " + holds;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"lifeshell: the game's client shell"};
  app.add_option("--settings", o.settings, "settings file (JSON)");
  app.add_option("--packaged", o.packaged, "folder of the packages shipped with the application");
  app.add_option("--data", o.data, "writable data folder");
  app.add_option("--log", o.log, "log file (every line with its level)");
  app.add_flag("--fast", o.fast, "run frames without sleeping");
  app.add_option("--until", o.until, "end with success when this screen opens")
      ->check(CLI::IsMember({"login", "main", "offline"}));
  app.add_option("--frames", o.frames, "stop after this many frames")->check(wholeNumberCheck());
  app.add_option("--seconds", o.seconds, "stop after this much engine time")->check(secondsCheck());
  app.set_version_flag("--version", std::string("lifeshell ") + lifeshell::shellVersion());
  app.add_flag("--autoplay", o.autoplay, "press the buttons a player would");
  app.add_option("--screenshots", o.screenshots, "write a PNG of the screen into this folder each time a window opens (and, with --autoplay, once the video plays)");
  app.add_flag("--strict", o.strict, "end the run with exit code 3 at the first script error");
  app.add_flag("--window", o.window, "play in a window on the desktop (mouse, keys, sound)");
  app.add_option("--open", o.open,
                 "open this window (a window package's name, e.g. AboutUSUI) once the main screen shows after the "
                 "login; with --autoplay the player then plays only the login");
  bool listComponents = false;
  app.add_flag("--list-components", listComponents,
               "print the name of every component type templates may use, one a line, and end");
  std::string dumpApi;
  app.add_option("--dump-api", dumpApi,
                 "write the script API reference (reference.md) and Lua Language Server annotations (library/*.lua) "
                 "into this folder, and end");
  CLI11_PARSE(app, argc, argv);
  if (!dumpApi.empty()) {
    platform::log::configure({.console = false});
    try {
      const std::vector<std::string> unrecorded = lifeshell::writeScriptApi(dumpApi);
      if (!unrecorded.empty()) {
        std::string names;
        for (const std::string& name : unrecorded) names += " " + name;
        std::fprintf(stderr, "lifeshell: %zu globals have no API record:%s\n", unrecorded.size(), names.c_str());
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "lifeshell: --dump-api: %s\n", e.what());
      return 2;
    }
    return 0;
  }
  if (listComponents) {
    platform::log::configure({.console = false});  // stdout holds the list only
    for (const std::string& name : lifeshell::componentTypeNames()) std::printf("%s\n", name.c_str());
    return 0;
  }
  // Relative paths are taken from the current folder, once, here: later code builds addresses
  // (file://...) from these folders and must never see a relative one.
  for (std::string* path : {&o.settings, &o.packaged, &o.data, &o.log, &o.screenshots})
    if (!path->empty()) *path = absolutePath(*path);

  // The demo's transcript is the console; every log line still reaches the log file.
  platform::log::configure({.console = !(o.autoplay && !o.log.empty()), .file = o.log});
  platform::Settings settings;
  if (!o.settings.empty()) {
    std::string error;
    auto loaded = platform::Settings::loadFile(o.settings, &error);
    if (!loaded) {
      std::fprintf(stderr, "lifeshell: %s\n", error.c_str());
      return 2;
    }
    settings = *loaded;
  }
  // Every key against the table of known keys: a wrong type or a server address that is not
  // http(s) stops the start; typos and missing keys are logged.
  const platform::SettingsReport settingsReport = platform::CheckSettings(settings, lifeshell::SettingsTable());
  for (const std::string& warning : settingsReport.warnings) platform::log::Warning(warning);
  if (!settingsReport.ok()) {
    for (const std::string& error : settingsReport.errors) {
      platform::log::Error(error);
      std::fprintf(stderr, "lifeshell: %s: %s\n", o.settings.c_str(), error.c_str());
    }
    platform::log::flush();
    return 2;
  }

  platform::Application application = platform::Application::fromSettings(settings);
  if (const std::string problem = packagedFolderProblem(o.packaged, lifeshell::AppUtil::PlatformNameOf(application.platform()));
      !problem.empty()) {
    platform::log::Error(problem);
    platform::log::flush();
    std::fprintf(stderr, "lifeshell: %s\n", problem.c_str());
    return 2;
  }
  application.setDataPath(o.packaged);
  application.setPersistentDataPath(o.data.empty() ? defaultDataFolder() : o.data);
  application.setTemporaryCachePath(defaultTemporaryFolder());
  for (const std::string& folder : {application.persistentDataPath(), application.temporaryCachePath()}) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "lifeshell: cannot create folder %s: %s\n", folder.c_str(), ec.message().c_str());
      return 2;
    }
  }
  platform::log::Logf("lifeshell {} ({}, {})", application.version(), application.identifier(),
                      application.platform());

  std::unique_ptr<platform::Clock> clock;
  if (o.fast)
    clock = std::make_unique<platform::ManualClock>();
  else
    clock = std::make_unique<platform::RealClock>();
  int exitCode = 0;
  // The start scene's services outlive the engine's objects, which use them to the end.
  std::unique_ptr<lifeshell::StartScene> scene;
  // The player watches the game connection's messages: it goes after the engine's objects.
  std::unique_ptr<lifeshell::Autoplay> autoplay;
  const auto started = std::chrono::steady_clock::now();
  {
    platform::Engine engine(std::move(clock), std::move(application));
    // First of the frame hooks, so that every line of a frame carries that frame's time.
    engine.addFrameHook([&engine] { platform::log::setEngineTime(engine.time()); });
    scene = lifeshell::buildStartScene(engine, settings);
    bool scriptFailed = false;
    if (o.strict) {
      // The frame in which the error happened ends; nothing else of the run comes after it.
      scene->scripts().onScriptError = [&engine, &scriptFailed](std::string_view) {
        if (scriptFailed) return;
        scriptFailed = true;
        platform::log::Error("--strict: the run ends at this script error");
        engine.application().quit(kScriptErrorExit);
      };
    }
    // The desktop window goes before the engine's objects (it draws them to the last frame).
    std::unique_ptr<platform::window::Window> desktop;
    if (o.window) {
      std::string why;
      desktop = platform::window::Window::open(engine, *scene->screen(), {}, &why);
      if (!desktop && settings.flag("window.headlessFallback")) {
        platform::log::Warningf("{}; window.headlessFallback: the shell runs headless", why);
      } else if (!desktop) {
        platform::log::Error(why);
        std::fprintf(stderr, "lifeshell: %s; without --window the shell runs headless\n", why.c_str());
        scene->shutdown();
        platform::log::flush();
        return 2;
      }
    }
    // In the window the players are heard (a device that cannot be opened is logged; silence).
    std::unique_ptr<platform::audio::SoundOutput> sound;
    if (desktop) sound = platform::audio::SoundOutput::open(engine);
    if (o.fast) {
      engine.addFrameHook([&scene] {
        if (const auto pause = lifeshell::fastFramePause(*scene); pause.count() > 0) std::this_thread::sleep_for(pause);
      });
    }
    std::function<void(const std::string&)> screenshot;
    if (!o.screenshots.empty())
      screenshot = desktop ? lifeshell::screenshotWriter(engine, [&desktop] { return desktop->capture(); }, o.screenshots)
                           : lifeshell::screenshotWriter(engine, *scene, o.screenshots);
    if (o.autoplay) {
      // With --until the window decides when the run ends, not the player; in a desktop
      // window the person playing does.
      lifeshell::AutoplayOptions play;
      play.endWhenStarted = o.until.empty() && !o.window;
      // The window under trial stays in front: no tour of the main screen's buttons.
      play.tour = o.open.empty();
      play.snapshot = screenshot;
      autoplay = std::make_unique<lifeshell::Autoplay>(engine, play);
    }
    if (!o.open.empty()) lifeshell::openAfterLogin(engine, o.open);
    lifeshell::WindowWatch windows;
    windows.onOpened = screenshot;
    engine.addFrameHook([&engine, &windows] { windows.check(engine); });

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    engine.addFrameHook([&engine] {
      if (interrupted) engine.application().quit(130);
    });

    platform::RunLimits limits;
    limits.frames = o.frames;
    limits.seconds = o.seconds;
    const char* window = o.until.empty() ? nullptr : kUntilWindows.at(o.until);
    if (window) limits.until = [&engine, window] { return lifeshell::windowOpen(engine, window); };

    const platform::RunResult result = engine.run(limits);
    windows.check(engine);  // what the last frame opened
    platform::log::Logf("ran {} frames, engine time {:.3f} s", engine.frameCount() + 1, engine.time());
    switch (result) {
      case platform::RunResult::Quit:
        if (scriptFailed) {
          exitCode = kScriptErrorExit;
          break;
        }
        exitCode = engine.application().exitCode();
        break;
      case platform::RunResult::Until:
        platform::log::Logf("window \"{}\" opened", window);
        break;
      case platform::RunResult::FramesRanOut:
      case platform::RunResult::TimeRanOut:
        if (window) {
          platform::log::Errorf("window \"{}\" did not open before the run ended", window);
          exitCode = 1;
        } else if (autoplay && !autoplay->finished()) {
          platform::log::Error("the player did not get into the game before the run ended");
          exitCode = 1;
        }
        break;
    }
    if (autoplay)
      autoplay->summary(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    scene->shutdown();
  }
  platform::log::flush();
  return exitCode;
}
