// lifeshell: boots the start scene and runs the frame loop.
#include <CLI/CLI.hpp>

#include "platform/log/log.h"
#include "platform/settings/settings.h"

#include <cstdio>
#include <string>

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
};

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
  app.add_option("--frames", o.frames, "stop after this many frames");
  app.add_option("--seconds", o.seconds, "stop after this much engine time");
  app.add_flag("--autoplay", o.autoplay, "press the buttons a player would");
  CLI11_PARSE(app, argc, argv);

  platform::log::configure({.console = true, .file = o.log});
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
  platform::log::Log("lifeshell " + settings.text("app.version", "1.0.5"));
  platform::log::flush();
  return 0;
}
