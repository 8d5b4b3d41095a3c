#pragma once
// The shell's logging: three levels, console and file sinks, and a capture sink that tests
// use to check exact texts. spdlog stays behind this header.
#include <fmt/core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

enum class Level { Log, Warning, Error };

const char* levelName(Level level);  // "log", "warning", "error"

struct Options {
  bool console = true;
  std::string file;  // every line with its level; empty for none
  Level minimum = Level::Log;
};

// Replaces the sinks. Safe to call again (tests, the app's command line).
void configure(const Options& options);
// Flushes the file sink; called on exit and after errors.
void flush();
// Once set, every file line carries this engine time ("t=12.350 ") after its wall-clock
// stamp, so that a run on the fast clock can be read by engine time. The frame loop's owner
// sets it at the start of every frame; lines from other threads get the last value.
void setEngineTime(double seconds);

void write(Level level, std::string_view text);

// True when a line of `level` would go anywhere: to the sinks (at or above the configured
// minimum) or to a live Capture. Lock-free, for hot paths that would otherwise build a text
// only for write() to drop it.
bool enabled(Level level);

// The engine's message event: every line, with a stack trace and the engine's message type
// (numbered as the engine numbers them), for in-game consoles. A handler hears the lines
// written on the thread that added it (the main thread), never those of other threads, and
// not the lines it writes itself.
enum class MessageType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };
const char* messageTypeName(MessageType type);  // "Error", "Assert", "Warning", "Log", "Exception"
using MessageHandler = std::function<void(std::string_view message, std::string_view stackTrace, MessageType type)>;
std::uint64_t addMessageHandler(MessageHandler handler);
void removeMessageHandler(std::uint64_t id);
// Writes `text` at the level of `type` (asserts and exceptions as errors) and hands it to the
// handlers with `stackTrace`.
void message(MessageType type, std::string_view text, std::string_view stackTrace = {});

inline void Log(std::string_view text) { write(Level::Log, text); }
inline void Warning(std::string_view text) { write(Level::Warning, text); }
inline void Error(std::string_view text) { write(Level::Error, text); }

template <class... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Log)) write(Level::Log, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void Warningf(fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Warning)) write(Level::Warning, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void Errorf(fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Error)) write(Level::Error, fmt::format(format, std::forward<Args>(args)...));
}

struct Line {
  Level level;
  std::string text;
};

// Collects every line written while it lives (from any thread). Several may be alive.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;
  // True when some line is exactly `text`.
  bool contains(std::string_view text) const;
  bool contains(Level level, std::string_view text) const;
  // True when some line contains `part` anywhere.
  bool containsPart(std::string_view part) const;
  std::size_t count(std::string_view text) const;
  void clear();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::log
