/*
 * Runs the dev server and the shell as child processes and turns the files they write into values
 * a test can check. A device's settings file must exist before the server starts, and the server
 * must have reported its ports before the device is pointed at it, because the settings then take
 * the server's address. The shell run comes next: its options become a command line, the process
 * is waited for, and its log file is parsed into lines. The server's record file can be read at
 * different moments of a test, and small filters pick requests and game messages out of the
 * result. State passes between the steps as files in the test's folders.
 */
#include "harness.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace e2e {

std::string readAll(const fs::path& file) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened adds nothing to the
  // stream, so the result is an empty string and not an exception; callers that poll for output
  // rely on this.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

using namespace std::chrono_literals;


void writeAll(const fs::path& file, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a child process is started to read it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Throws when the text is not valid JSON, which includes the empty text of an unreadable file.
// Comments are accepted on reading but are gone once the value is serialized again.
json::value parseFile(const fs::path& file) {
  json::parse_options options;
  options.allow_comments = true;
  return json::parse(readAll(file), {}, options);
}

// `overrides` merged into `target`: objects key by key, anything else replaced.
void merge(json::object& target, const json::object& overrides) {
  for (const auto& [key, value] : overrides) {
    // Null for a key the target lacks, which then takes the override whole. Arrays are replaced
    // too, not appended to: overriding "heartbeatMs" inside "game" keeps the other keys of "game",
    // while overriding a list drops the old one.
    json::value* existing = target.if_contains(key);
    if (existing && existing->is_object() && value.is_object())
      merge(existing->as_object(), value.as_object());
    else
      target[key] = value;
  }
}

// "2026-12-23 04:50:12.123 " opens every line the log writes.
bool startsWithStamp(std::string_view line) {
  // In the shape a 'd' stands for one digit and other characters for themselves. It is 24
  // characters long, the number ShellLog::read cuts off, so the two must change together.
  static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd.ddd ";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // The cast matters because isdigit is undefined for negative values, which a plain char
    // holding a non-ASCII byte can have.
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

// "t=12.350 [log] text" or "[log] text" after the stamp; false for anything else.
bool parseLine(std::string_view rest, LogLine& out) {
  if (rest.starts_with("t=")) {
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return false;
    try {
      // For "t=12.350 [log] text" the space is at 8, so the 6 characters from 2 on give 12.35 and
      // the prefix of 9 is removed. Without "t=" the time keeps its default of -1.
      out.time = std::stod(std::string(rest.substr(2, space - 2)));
    } catch (const std::exception&) {
      return false;
    }
    rest.remove_prefix(space + 1);
  }
  if (!rest.starts_with("[")) return false;
  // The first "] " ends the level, so a text may itself contain brackets. For "[log] text" it is
  // at 4: the level is the 3 characters from 1 on and the text starts at 6.
  const std::size_t close = rest.find("] ");
  if (close == std::string_view::npos) return false;
  out.level = std::string(rest.substr(1, close - 1));
  out.text = std::string(rest.substr(close + 2));
  return true;
}

// The rest of the first "CRC: " line as text, since it is merely compared for equality. Empty when
// the manifest has no such line or cannot be read.
std::string crcOf(const fs::path& manifest) {
  std::ifstream in(manifest);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("CRC: ")) return line.substr(5);
  return {};
}

fs::path demoSettings() { return fs::path(LIFESHELL_SOURCE_DIR) / "content/settings/demo.json"; }

std::string loopbackUrl(int port) {
  std::string url = "http://127.0.0.1:";
  url += std::to_string(port);
  return url;
}

}  // namespace

// ---- the shell's log ----

ShellLog ShellLog::read(const fs::path& file) {
  ShellLog log;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    LogLine parsed;
    // A stamped line whose remainder does not parse is handled like one without a stamp: it joins
    // the text of the line before. Lines ahead of the first parsed one are dropped.
    if (startsWithStamp(line) && parseLine(std::string_view(line).substr(24), parsed)) {
      log.lines_.push_back(std::move(parsed));
    } else if (!log.lines_.empty()) {
      // A text with line breaks goes on over several lines of the file.
      log.lines_.back().text += '\n';
      log.lines_.back().text += line;
    }
  }
  return log;
}

std::vector<LogLine> ShellLog::containing(std::string_view part) const {
  std::vector<LogLine> out;
  for (const auto& line : lines_)
    if (line.text.find(part) != std::string::npos) out.push_back(line);
  return out;
}

std::optional<LogLine> ShellLog::first(std::string_view part) const {
  for (const auto& line : lines_)
    if (line.text.find(part) != std::string::npos) return line;
  return std::nullopt;
}

std::string ShellLog::text() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line.time < 0 ? std::string("-") : std::to_string(line.time);
    out += " [" + line.level + "] " + line.text + "\n";
  }
  return out;
}

// ---- the dev server ----

DevServer::DevServer(fs::path dir, const fs::path& settings, json::object overrides, fs::path downloads)
    : dir_(std::move(dir)), settings_(settings), downloads_(std::move(downloads)) {
  // The merged config stays in memory until start() writes it to the server's folder, which is
  // created here for that purpose.
  config_ = parseFile(fs::path(LIFESHELL_SOURCE_DIR) / "content/devserver/config.json").as_object();
  merge(config_, overrides);
  fs::create_directories(dir_);
}

DevServer::~DevServer() { stop(); }

std::string DevServer::httpBase() const { return loopbackUrl(http_); }

bool DevServer::start() {
  const fs::path config = dir_ / "devserver.json";
  writeAll(config, json::serialize(config_));
  // Port 0 lets the system choose a free port, so servers of parallel tests do not collide; the
  // real numbers come back in the ready line.
  std::vector<std::string> args = {"--config", config.string(), "--settings", settings_.string(),
                                   "--http-port", "0", "--ws-port", "0",
                                   "--record", (dir_ / "devserver.records").string(),
                                   "--log", (dir_ / "devserver.log").string(), "--quiet"};
  if (!downloads_.empty()) {
    args.push_back("--downloads");
    args.push_back(downloads_.string());
  }
  if (!process_.start(LIFESHELL_DEVSERVER, args, dir_ / "devserver.out", dir_ / "devserver.err")) return false;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    const std::string out = readAll(dir_ / "devserver.out");
    unsigned http = 0, ws = 0;
    // The line break must be there before the numbers are read. Otherwise a half-written "ws=51"
    // of "ws=51234" would match and give a wrong port.
    if (out.find('\n') != std::string::npos &&
        std::sscanf(out.c_str(), "lifeshell-devserver ready http=%u ws=%u", &http, &ws) == 2) {
      http_ = static_cast<int>(http);
      ws_ = static_cast<int>(ws);
      return true;
    }
    // A server that has exited will print no ready line, so the wait ends at once instead of using
    // up its 30 s.
    if (!process_.running()) return false;
    std::this_thread::sleep_for(10ms);
  }
  process_.kill();
  return false;
}

void DevServer::stop() { process_.stop(); }

std::vector<json::object> DevServer::records() const {
  std::vector<json::object> out;
  const std::string all = readAll(dir_ / "devserver.records");
  std::size_t start = 0;
  // Only whole lines: the server may be writing the last one.
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    // The view excludes the line break. A record still being written has none yet, so it is left
    // for a later call; a complete line that is not a JSON object throws.
    json::value value = json::parse(std::string_view(all).substr(start, end - start));
    out.push_back(std::move(value.as_object()));
  }
  return out;
}

std::string DevServer::errors() const {
  return readAll(dir_ / "devserver.err") + readAll(dir_ / "devserver.log");
}

// ---- the device ----

Device::Device(const fs::path& folder, bool down) : dir(folder), data(folder / "data"), settings(folder / "settings.json"),
                                                    gatewayDown(down) {
  fs::create_directories(data);
  // The demo's settings until pointAt: the dev server takes its signing key from them.
  fs::copy_file(demoSettings(), settings, fs::copy_options::overwrite_existing);
}

void Device::pointAt(const DevServer& server) {
  // Starts from the demo's settings again, not from the device's file, so a second call leaves
  // nothing of the first server behind.
  json::object settingsJson = parseFile(demoSettings()).as_object();
  // Needs a server whose start() succeeded: until then its port is 0.
  const std::string base = server.httpBase();
  gateway = (gatewayDown ? loopbackUrl(testsupport::freeLoopbackPort()) : base) + "/gateway";
  json::object& servers = settingsJson["servers"].as_object();
  for (const char* key : {"android", "ios", "demo", "test"}) servers[key] = base;
  servers["userCenter"] = base + "/center";
  servers["gateway"] = gateway;
  settingsJson["telemetry"].as_object()["url"] = base + "/api";
  // As in the demo: the set the build's own key signed is the only one installed.
  std::string key = readAll(LIFESHELL_PACKAGE_PUBLIC_KEY);
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  settingsJson["secrets"].as_object()["packagePublicKey"] = key;
  writeAll(settings, json::serialize(settingsJson));
}

ShellRun runShell(const Device& device, const std::string& name, const RunOptions& options) {
  ShellRun run;
  run.logFile = device.dir / (name + ".log");
  const fs::path packaged = options.packaged.empty() ? packagedFolder() : options.packaged;
  std::vector<std::string> args = {"--settings", device.settings.string(), "--packaged", packaged.string(),
                                   "--data", options.relativeData ? fs::relative(device.data, device.dir).string() : device.data.string(),
                                   "--log", run.logFile.string(), "--fast",
                                   "--seconds", std::to_string(options.seconds)};
  if (!options.until.empty()) {
    args.push_back("--until");
    args.push_back(options.until);
  }
  if (options.autoplay) args.push_back("--autoplay");
  if (options.strict) args.push_back("--strict");
  if (!options.screenshots.empty()) {
    args.push_back("--screenshots");
    args.push_back(options.screenshots.string());
  }
  if (options.window) args.push_back("--window");
  testsupport::ChildProcess shell;
  fs::path program = LIFESHELL_SHELL;
  if (!options.wrapper.empty()) {
    args.insert(args.begin(), program.string());
    // The wrapper's own arguments go in front of the shell's path, so {"w", "-x"} gives: w -x
    // shell --settings and so on.
    args.insert(args.begin(), options.wrapper.begin() + 1, options.wrapper.end());
    program = options.wrapper.front();
  }
  // Done after the wrapper is in place, so that the change of folder covers the whole command.
  // With exec the program takes over the process of sh, so waiting for the child waits for the
  // program itself.
  if (options.relativeData) {
    // From the device's folder, so that the relative --data names its data folder.
    std::string line = "cd '" + device.dir.string() + "' && exec '" + program.string() + "'";
    for (const std::string& arg : args) line += " '" + arg + "'";
    args = {"-c", line};
    program = "/bin/sh";
  }
  if (shell.start(program, args, device.dir / (name + ".out"), device.dir / (name + ".err")))
    run.exitCode = shell.wait(options.wallLimit);
  // Read after the wait, when the shell has finished writing. If it could not be started, exitCode
  // stays kNotStarted.
  run.log = ShellLog::read(run.logFile);
  return run;
}

// ---- the demo content ----

fs::path packagedFolder() { return LIFESHELL_PACKAGED_DIR; }
fs::path serverSetFolder() { return LIFESHELL_SERVER_SET_DIR; }

std::vector<std::string> changedPackages(const fs::path& set) {
  std::vector<std::string> changed;
  const fs::path served = set / "Android";
  // Walks the served set, so a package that exists just in the shipped set is not reported. A file
  // "uigo/helloui.manifest" yields the name "uigo/helloui".
  for (const auto& entry : fs::recursive_directory_iterator(served)) {
    const fs::path& file = entry.path();
    if (!entry.is_regular_file() || file.extension() != ".manifest") continue;
    const fs::path relative = fs::relative(file, served);
    const fs::path package = fs::path(relative).replace_extension();
    const fs::path shipped = packagedFolder() / "Android" / relative;
    if (!fs::exists(shipped) || crcOf(shipped) != crcOf(file)) changed.push_back(package.generic_string());
  }
  // Directory iteration has no defined order; sorting lets tests compare the result with a fixed
  // list.
  std::sort(changed.begin(), changed.end());
  return changed;
}

// ---- records ----

std::vector<json::object> ofKind(const std::vector<json::object>& records, std::string_view kind) {
  std::vector<json::object> out;
  for (const auto& record : records)
    if (text(record, "kind") == kind) out.push_back(record);
  return out;
}

std::string text(const json::object& record, std::string_view key) {
  const json::value* value = record.if_contains(key);
  // A missing key and a value that is not a string both give "", so the filters below can ask
  // about fields that some kinds of record lack.
  return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

long number(const json::object& record, std::string_view key) {
  const json::value* value = record.if_contains(key);
  // A number with a fraction counts as missing too: 1.5 gives -1.
  return value && value->is_int64() ? static_cast<long>(value->as_int64()) : -1;
}

std::vector<json::object> gameEvents(const std::vector<json::object>& records, std::string_view event, int code) {
  std::vector<json::object> out;
  for (const auto& record : records)
    if (text(record, "kind") == "ws" && text(record, "event") == event && (code == 0 || number(record, "code") == code))
      out.push_back(record);
  return out;
}

std::vector<std::string> pathsOf(const std::vector<json::object>& records, std::string_view route) {
  std::vector<std::string> out;
  for (const auto& record : records)
    if (text(record, "kind") == "http" && text(record, "route") == route) out.push_back(text(record, "path"));
  return out;
}

long indexOf(const std::vector<json::object>& records, std::string_view route, std::size_t from) {
  // Passing an earlier result plus one finds the next match, which lets a test check the order of
  // requests. A start beyond the end gives -1.
  for (std::size_t i = from; i < records.size(); ++i)
    if (text(records[i], "kind") == "http" && text(records[i], "route") == route) return static_cast<long>(i);
  return -1;
}

}  // namespace e2e

namespace e2e {

CommandRun runCommand(const fs::path& dir, const std::vector<std::string>& args) {
  CommandRun run;
  testsupport::ChildProcess shell;
  // Output is read once the wait is over, and also after a failed start, when exitCode remains
  // kNotStarted.
  if (shell.start(LIFESHELL_SHELL, args, dir / "command.out", dir / "command.err"))
    run.exitCode = shell.wait(std::chrono::seconds(60));
  run.out = readAll(dir / "command.out");
  run.err = readAll(dir / "command.err");
  return run;
}

}  // namespace e2e
