// lifeshell-devserver: a local stand-in for every server the shell talks to.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "config.h"
#include "platform/log/log.h"
#include "platform/settings/settings.h"
#include "record.h"
#include "server.h"

int main(int argc, char** argv) {
  CLI::App app{"lifeshell-devserver: gateway, user center, game API, downloads, telemetry and the game "
               "WebSocket on 127.0.0.1"};
  std::string configPath;
  std::string downloads;
  std::string settingsPath;
  std::string recordPath;
  std::string logPath;
  std::string portsFile;
  // With 0 the system chooses the port, so the real numbers are known only after listen and must
  // be read back from the server.
  std::uint16_t httpPort = 0;
  std::uint16_t wsPort = 0;
  bool quiet = false;
  app.add_option("--config", configPath, "JSON config (content and behaviour); built-in defaults without it")
      ->check(CLI::ExistingFile);
  app.add_option("--http-port", httpPort, "HTTP port; 0 picks a free one")->capture_default_str();
  app.add_option("--ws-port", wsPort, "WebSocket port; 0 picks a free one")->capture_default_str();
  app.add_option("--downloads", downloads, "folder served under the download prefix (overrides the config)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--settings", settingsPath,
                 "the shell's settings file; its secrets.signingKey becomes the key signatures are checked with")
      ->check(CLI::ExistingFile);
  app.add_option("--record", recordPath, "write every request and game message as JSON lines to this file");
  app.add_option("--log", logPath, "write the server's log lines to this file too");
  app.add_option("--ports-file", portsFile, "write {\"http\":port,\"ws\":port} to this file once listening");
  app.add_flag("--quiet", quiet, "no log lines on the console");
  // On a parse error or a help request this macro returns from main with the parser's own exit
  // code.
  CLI11_PARSE(app, argc, argv);

  // Logging is set up before the config is loaded, so what is logged from there on follows these
  // options. Start-up failures go to standard error directly and therefore appear even with
  // --quiet.
  platform::log::Options logOptions;
  logOptions.console = !quiet;
  logOptions.file = logPath;
  platform::log::configure(logOptions);

  devserver::Config config;
  if (!configPath.empty()) {
    std::string error;
    auto loaded = devserver::loadConfig(configPath, &error);
    if (!loaded) {
      std::cerr << "lifeshell-devserver: " << error << "\n";
      // Exit code 2 stands for unusable input or output files, 1 for a failure to listen.
      return 2;
    }
    // The loaded config replaces the defaults as a whole. The command-line overrides come after
    // it, since they would be lost if applied first.
    config = std::move(*loaded);
  }
  if (!downloads.empty()) config.downloadsRoot = downloads;
  if (!settingsPath.empty()) {
    std::string error;
    auto settings = platform::Settings::loadFile(settingsPath, &error);
    if (!settings) {
      std::cerr << "lifeshell-devserver: " << settingsPath << ": " << error << "\n";
      return 2;
    }
    std::string key = settings->text("secrets.signingKey");
    // A settings file without a key is an error rather than a start with unchecked signatures,
    // because the caller asked for its key by passing the file.
    if (key.empty()) {
      std::cerr << "lifeshell-devserver: " << settingsPath << " has no secrets.signingKey\n";
      return 2;
    }
    config.signingKey = key;
  }

  // The config is complete at this point; later changes to this local variable are not passed on
  // to the server. The local copy is still used for the log line below.
  devserver::Server server(config);
  // The record file is opened before listening, so the first request is already written to it.
  if (!recordPath.empty() && !server.recorder().open(recordPath)) {
    std::cerr << "lifeshell-devserver: cannot write " << recordPath << "\n";
    return 2;
  }
  std::string error;
  if (!server.listen(httpPort, wsPort, &error)) {
    std::cerr << "lifeshell-devserver: " << error << "\n";
    return 1;
  }
  platform::log::Logf("[devserver] HTTP on {}, game WebSocket on {}, downloads from {}, signatures {}",
                      server.httpBase(), server.wsBase(),
                      config.downloadsRoot.empty() ? "(none)" : config.downloadsRoot,
                      config.signingKey.empty() ? "not checked" : "checked");
  if (!portsFile.empty()) {
    std::ofstream out(portsFile, std::ios::trunc);
    out << "{\"http\":" << server.httpPort() << ",\"ws\":" << server.wsPort() << "}\n";
    // One check is enough for a failed open too: the stream is then in a failed state and the
    // output above did nothing. The stream closes at the end of this block, so the file is
    // complete before the ready line is printed.
    if (!out) {
      std::cerr << "lifeshell-devserver: cannot write " << portsFile << "\n";
      return 2;
    }
  }
  // The one line on standard output, for scripts and tests to read the ports from.
  std::printf("lifeshell-devserver ready http=%u ws=%u\n", static_cast<unsigned>(server.httpPort()),
              static_cast<unsigned>(server.wsPort()));
  // Standard output is usually block-buffered when it goes to a pipe. Without the flush, a script
  // waiting for the ports could wait until the server exits.
  std::fflush(stdout);

  server.stopOnSignals();
  // Blocks here until the server is stopped, for instance by one of the signals registered above.
  server.run();
  platform::log::Log("[devserver] stopped");
  platform::log::flush();
  return 0;
}
