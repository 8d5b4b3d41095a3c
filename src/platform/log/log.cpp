/*
 * Sends each log line to up to three places: the active captures, the spdlog logger and the
 * message handlers of the logging thread. One registry, guarded by its mutex, holds them all,
 * while atomic copies of the minimum level and the counts let enabled() answer without locking.
 * write and message both check enabled(), then call writeLine for captures and logger, then
 * dispatch for handlers. The minimum level limits only the logger, so captures and handlers also
 * get lines below it.
 */
#include "platform/log/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>

namespace platform::log {

// Shared between a Capture and the registry. It has its own mutex, so reading captured lines does
// not hold up the registry.
struct Capture::State {
  mutable std::mutex mutex;
  std::vector<Line> lines;
};

namespace {

spdlog::level::level_enum toSpd(Level level) {
  switch (level) {
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Log: break;
  }
  return spdlog::level::info;
}

// Captures are kept apart from spdlog's sinks so that reconfiguring the console or the
// file never drops a test's capture.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Capture::State>> captures;
  // Swapped whole by configure(); writers copy the pointer under the lock and log through their
  // copy.
  std::shared_ptr<spdlog::logger> logger;
  Level minimum = Level::Log;
  // Copies of `minimum` and of the number of captures, read without the lock by enabled().
  std::atomic<int> minimumLevel{static_cast<int>(Level::Log)};
  std::atomic<std::size_t> captureCount{0};
  struct Handler {
    std::uint64_t id;
    std::thread::id thread;
    // Shared so that dispatch() can copy the pointer and run the handler after releasing the lock,
    // even if it is removed meanwhile.
    std::shared_ptr<MessageHandler> fn;
  };
  std::vector<Handler> handlers;
  std::uint64_t nextHandler = 1;
  std::atomic<std::size_t> handlerCount{0};
};

// Set while a handler runs on this thread, so that its own lines do not come back to it.
thread_local bool inHandler = false;

// Created on first use with a console logger, so lines logged before configure() still reach
// stderr.
Registry& registry() {
  static Registry* r = [] {
    auto* made = new Registry;  // never destroyed: logging may happen during static teardown
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    // Text only, because writeLine() has already put the level name in front.
    console->set_pattern("%v");
    made->logger = std::make_shared<spdlog::logger>("lifeshell", console);
    made->logger->set_level(spdlog::level::trace);
    return made;
  }();
  return *r;
}

// Negative until the frame loop sets it.
std::atomic<double> engineTime{-1};

// The file pattern's "%*": the engine time and a space, or nothing before the first frame.
class EngineTimeFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
    const double t = engineTime.load(std::memory_order_relaxed);
    // For example 12.5 prints as "t=12.500 ", with the trailing space separating it from the text.
    if (t >= 0) fmt::format_to(std::back_inserter(dest), "t={:.3f} ", t);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EngineTimeFlag>(); }
};

}  // namespace

void setEngineTime(double seconds) { engineTime.store(seconds, std::memory_order_relaxed); }

const char* levelName(Level level) {
  switch (level) {
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    case Level::Log: break;
  }
  return "log";
}

// The new logger is built completely before the lock is taken, so if opening the file throws, the
// previous logger stays in place. With neither console nor file chosen the logger has no sinks,
// yet captures and handlers keep working.
void configure(const Options& options) {
  std::vector<spdlog::sink_ptr> sinks;
  if (options.console) {
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_pattern("%v");
    sinks.push_back(console);
  }
  if (!options.file.empty()) {
    // `true` truncates: each configure() naming this file starts it empty.
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(options.file, true);
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<EngineTimeFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S.%e %*%v");
    file->set_formatter(std::move(formatter));
    sinks.push_back(file);
  }
  auto logger = std::make_shared<spdlog::logger>("lifeshell", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::trace);
  // Errors reach the file at once; lesser lines may stay buffered until flush() or a reconfigure.
  logger->flush_on(spdlog::level::err);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.logger) r.logger->flush();
  r.logger = std::move(logger);
  r.minimum = options.minimum;
  // Must change together with `minimum`: enabled() reads this copy, writeLine() the plain field.
  r.minimumLevel.store(static_cast<int>(options.minimum), std::memory_order_relaxed);
}

void flush() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.logger) r.logger->flush();
}

// Relies on Level's values rising with severity. One capture or handler anywhere makes every level
// enabled, even for threads that own no handler; writeLine() and dispatch() then sort out who
// receives the line.
bool enabled(Level level) {
  const Registry& r = registry();
  return static_cast<int>(level) >= r.minimumLevel.load(std::memory_order_relaxed) ||
         r.captureCount.load(std::memory_order_relaxed) > 0 || r.handlerCount.load(std::memory_order_relaxed) > 0;
}

namespace {

MessageType typeOf(Level level) {
  switch (level) {
    case Level::Warning: return MessageType::Warning;
    case Level::Error: return MessageType::Error;
    case Level::Log: break;
  }
  return MessageType::Log;
}

// Assert and Exception have no Level of their own, so they are logged as errors.
Level levelOf(MessageType type) {
  switch (type) {
    case MessageType::Warning: return Level::Warning;
    case MessageType::Log: return Level::Log;
    case MessageType::Error:
    case MessageType::Assert:
    case MessageType::Exception: break;
  }
  return Level::Error;
}

void writeLine(Level level, std::string_view text);

// Runs the handlers that were registered on the calling thread, in registration order. The list is
// copied under the lock and called without it, so a handler may log, or add and remove handlers,
// without deadlocking on the registry mutex.
void dispatch(MessageType type, std::string_view text, std::string_view stackTrace) {
  Registry& r = registry();
  if (inHandler || r.handlerCount.load(std::memory_order_relaxed) == 0) return;
  std::vector<std::shared_ptr<MessageHandler>> mine;
  {
    std::lock_guard lock(r.mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& h : r.handlers)
      if (h.thread == self) mine.push_back(h.fn);
  }
  inHandler = true;
  for (const auto& fn : mine) (*fn)(text, stackTrace, type);
  inHandler = false;
}

}  // namespace

const char* messageTypeName(MessageType type) {
  switch (type) {
    case MessageType::Error: return "Error";
    case MessageType::Assert: return "Assert";
    case MessageType::Warning: return "Warning";
    case MessageType::Exception: return "Exception";
    case MessageType::Log: break;
  }
  return "Log";
}

// Binds the handler to the calling thread: lines logged on other threads never reach it. Ids count
// up from 1 and are not reused after removal.
std::uint64_t addMessageHandler(MessageHandler handler) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const std::uint64_t id = r.nextHandler++;
  r.handlers.push_back({id, std::this_thread::get_id(), std::make_shared<MessageHandler>(std::move(handler))});
  r.handlerCount.store(r.handlers.size(), std::memory_order_relaxed);
  return id;
}

// An unknown id changes nothing. A dispatch that has already copied the handler can still call it
// after this returns.
void removeMessageHandler(std::uint64_t id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.handlers, [id](const Registry::Handler& h) { return h.id == id; });
  r.handlerCount.store(r.handlers.size(), std::memory_order_relaxed);
}

// The line is written at the folded level, but handlers receive the original type, so they can
// still tell an Assert from an Error.
void message(MessageType type, std::string_view text, std::string_view stackTrace) {
  const Level level = levelOf(type);
  if (!enabled(level)) return;
  writeLine(level, text);
  dispatch(type, text, stackTrace);
}

void write(Level level, std::string_view text) {
  if (!enabled(level)) return;
  writeLine(level, text);
  dispatch(typeOf(level), text, {});
}

namespace {

// Captures are served first, before the minimum is checked. Locks are taken in the order registry,
// then capture; taking them the other way round elsewhere could deadlock.
void writeLine(Level level, std::string_view text) {
  Registry& r = registry();
  std::shared_ptr<spdlog::logger> logger;
  {
    std::lock_guard lock(r.mutex);
    for (auto& capture : r.captures) {
      std::lock_guard inner(capture->mutex);
      capture->lines.push_back({level, std::string(text)});
    }
    if (static_cast<int>(level) < static_cast<int>(r.minimum)) return;
    logger = r.logger;
  }
  // Our own level names ("log", "warning", "error") rather than spdlog's.
  if (logger) logger->log(toSpd(level), "[{}] {}", levelName(level), text);
}

}  // namespace

// Recording starts here and covers lines from every thread, not just the creating one.
Capture::Capture() : state_(std::make_shared<State>()) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.captures.push_back(state_);
  r.captureCount.store(r.captures.size(), std::memory_order_relaxed);
}

// Found by pointer identity, so other captures are unaffected. Once the lock is held, no
// writeLine() can be appending to this state.
Capture::~Capture() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.captures, state_);
  r.captureCount.store(r.captures.size(), std::memory_order_relaxed);
}

// Returns a copy, since other threads may append as soon as the lock is released.
std::vector<Line> Capture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

std::vector<std::string> Capture::texts() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  out.reserve(state_->lines.size());
  for (const auto& line : state_->lines) out.push_back(line.text);
  return out;
}

// Takes no lock itself: count() does, and the mutex is not recursive.
bool Capture::contains(std::string_view text) const { return count(text) > 0; }

bool Capture::contains(Level level, std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->lines.begin(), state_->lines.end(),
                     [&](const Line& l) { return l.level == level && l.text == text; });
}

// Matches anywhere within a line, unlike contains(), which needs the whole text. An empty part
// matches as soon as one line exists.
bool Capture::containsPart(std::string_view part) const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->lines.begin(), state_->lines.end(),
                     [&](const Line& l) { return l.text.find(part) != std::string::npos; });
}

std::size_t Capture::count(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count_if(state_->lines.begin(), state_->lines.end(),
                                                [&](const Line& l) { return l.text == text; }));
}

// Drops the lines recorded so far; the capture stays registered and goes on recording.
void Capture::clear() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

}  // namespace platform::log
