#pragma once
// The whole program under test, run as it ships: the dev server and the shell as child
// processes of the test, on free loopback ports, in a temporary folder of the test's own. The
// checks read what they leave behind: the shell's log file (every line with its level and, for
// lines written during a frame, the engine time) and the dev server's record of every request
// and game message.
#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace e2e {

namespace fs = std::filesystem;
namespace json = boost::json;

// One line of the shell's log file.
struct LogLine {
  double time = -1;   // engine time; -1 for lines written outside the frame loop
  std::string level;  // "log", "warning", "error"
  std::string text;
};

class ShellLog {
 public:
  static ShellLog read(const fs::path& file);
  const std::vector<LogLine>& lines() const { return lines_; }
  // Lines whose text contains `part`, in order.
  std::vector<LogLine> containing(std::string_view part) const;
  std::optional<LogLine> first(std::string_view part) const;
  std::size_t count(std::string_view part) const { return containing(part).size(); }
  // The whole file, for failure messages.
  std::string text() const;

 private:
  std::vector<LogLine> lines_;
};

// The dev server with the demo's config, changed by `overrides` (merged key by key into it),
// serving `downloads` and checking signatures with the key of `settings`.
class DevServer {
 public:
  DevServer(fs::path dir, const fs::path& settings, json::object overrides = {}, fs::path downloads = {});
  ~DevServer();
  // False when it did not print its ready line in time (see errors()).
  bool start();
  void stop();
  int httpPort() const { return http_; }
  int wsPort() const { return ws_; }
  std::string httpBase() const;
  // Every complete record line written so far.
  std::vector<json::object> records() const;
  std::string errors() const;

 private:
  fs::path dir_, settings_, downloads_;
  json::object config_;
  testsupport::ChildProcess process_;
  int http_ = 0, ws_ = 0;
};

// A device: its writable data folder and its settings file, pointed at a dev server.
struct Device {
  // Holds the demo's settings until pointAt. `gatewayDown`: the gateway address names a
  // loopback port where nothing listens.
  Device(const fs::path& dir, bool gatewayDown = false);
  void pointAt(const DevServer& server);

  fs::path dir, data, settings;
  bool gatewayDown;
  std::string gateway;  // the gateway address the settings hold
};

struct RunOptions {
  std::string until;      // "login", "main", "offline" or empty
  double seconds = 120;   // engine-time bound
  bool autoplay = false;
  fs::path screenshots;   // --screenshots folder; none when empty
  std::chrono::seconds wallLimit{120};
  bool relativeData = false;  // run from the device's folder with a relative --data
  fs::path packaged;          // the shipped packages; the demo's when empty
  bool strict = false;        // --strict: the first script error ends the run
  bool window = false;        // --window
  std::vector<std::string> wrapper;  // a program (and its arguments) that runs the shell's command
};

// The whole text of a file ("" when it cannot be read).
std::string readAll(const fs::path& file);

// The shell run once with exactly `args` (no settings, folders or clock of a device).
struct CommandRun {
  int exitCode = testsupport::ChildProcess::kNotStarted;
  std::string out, err;
};
CommandRun runCommand(const fs::path& dir, const std::vector<std::string>& args);

struct ShellRun {
  int exitCode = testsupport::ChildProcess::kNotStarted;
  ShellLog log;
  fs::path logFile;
};

// Runs the shell once on `device` with the shipped packages and the fast clock; the run's
// files are named after `name` in the device's folder.
ShellRun runShell(const Device& device, const std::string& name, const RunOptions& options);

// The demo content as built: the shipped packages and the server's newer set.
fs::path packagedFolder();
fs::path serverSetFolder();
// Names of the packages of `set` whose CRC differs from the shipped packages' or that the
// shipped set lacks (the main manifest package included).
std::vector<std::string> changedPackages(const fs::path& set);

// Records helpers.
std::vector<json::object> ofKind(const std::vector<json::object>& records, std::string_view kind);
std::string text(const json::object& record, std::string_view key);
long number(const json::object& record, std::string_view key);  // -1 when missing
// Game messages of one direction ("in": from the shell, "out": to it) and code, in order;
// code 0 for every code. Also "open" and "close" events (code ignored).
std::vector<json::object> gameEvents(const std::vector<json::object>& records, std::string_view event, int code = 0);
// The paths of the HTTP requests with `route`, in order.
std::vector<std::string> pathsOf(const std::vector<json::object>& records, std::string_view route);
// Index of the first HTTP record with `route` at or after `from`; -1 when none.
long indexOf(const std::vector<json::object>& records, std::string_view route, std::size_t from = 0);

}  // namespace e2e
