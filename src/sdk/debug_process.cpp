/*
 * Collects errors, warnings and exceptions from the log, shows them on screen and writes them to a
 * file. While file logging is on, the message handler feeds HandleLog, which queues the full text
 * in mWriteList and hands the short text to ShowLog; update() empties the queue into the file, and
 * lateUpdate() rebuilds the on-screen elements. The lists and the error count are static, so they
 * outlive a single console and are shared by all of them. AppDebug is separate: it fills numbered
 * places in a format and appends to a log file of its own.
 */
#include "sdk/debug_process.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/text_util.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"

namespace lifeshell {

namespace fs = std::filesystem;
namespace log = platform::log;

std::int32_t DebugProcess::mErrorCount = 0;
std::deque<std::string> DebugProcess::mLines;
std::deque<std::string> DebugProcess::mLogList;
std::vector<std::string> DebugProcess::mWriteList;

std::string AppDebug::logFileUrl;
bool AppDebug::enabledLogFile = true;

namespace {

// The console's and the custom log's time: "MM/dd/yyyy HH:mm:ss".
constexpr const char* kTimeFormat = "%m/%d/%Y %H:%M:%S";

// Makes room before adding, so a list filled through here never holds more than 20 lines: the 21st
// pushes out the first.
void pushCapped(std::deque<std::string>& list, std::string line) {
  if (list.size() >= DebugProcess::kMaxLines) list.pop_front();
  list.push_back(std::move(line));
}

}  // namespace

// --- DebugProcess ---

void DebugProcess::ResetShared() {
  mErrorCount = 0;
  mLines.clear();
  mLogList.clear();
  mWriteList.clear();
}

void DebugProcess::AddLog(std::string_view msg) {
  log::Log(msg);
  pushCapped(mLogList, std::string(msg));
}

void DebugProcess::ShowLog(const std::vector<std::string>& objs) {
  // The engine only runs while the application plays, so there is no edit mode to skip.
  ++mErrorCount;
  // The lines are capped but the count is not: after 25 calls mErrorCount has gone up by 25 while
  // mLines holds the last 20.
  pushCapped(mLines, objs.empty() ? std::string() : objs.front());
}

void DebugProcess::HandleLog(std::string_view logString, std::string_view stackTrace, log::MessageType type) {
  if (type != log::MessageType::Error && type != log::MessageType::Warning && type != log::MessageType::Exception)
    return;
  // The time is taken here, so the file shows when the message came and not when update() wrote
  // it.
  mWriteList.push_back(fmt::format("[{0}][{1}]\n{2}\n{3}", LocalTimeText(kTimeFormat), log::messageTypeName(type), logString,
                                   stackTrace));
  // ShowLog keeps the first text alone, so the stack trace goes to the file's queue but not to the
  // screen.
  ShowLog({std::string(logString), std::string(stackTrace)});
  mbShowFPS = true;
}

void DebugProcess::onEnable() {
  mLogOutPath = engine().application().persistentDataPath() + "/debugLog.txt";
  if (mbWriteLog) {
    std::error_code ec;
    // Removing the old file first lets append mode start from an empty one; the error code keeps a
    // failed removal from throwing.
    fs::remove(mLogOutPath, ec);
    mLogWriter.open(mLogOutPath, std::ios::app | std::ios::binary);
    if (!mLogWriter) {
      mLogWriter = {};
      log::Warningf("DebugProcess: cannot create {}; the console goes on without its file", mLogOutPath);
    }
    // The handler holds `this`, so onDisable has to remove it before the console goes away; 0 in
    // handler_ means none is registered.
    handler_ = log::addMessageHandler(
        [this](std::string_view m, std::string_view st, log::MessageType t) { HandleLog(m, st, t); });
    log::Log("------Start Log------");
  }
  log::Log("Path = " + mLogOutPath);
  gui_ = std::make_unique<platform::ui::GuiLayer>(engine(), kGuiDepth);
}

void DebugProcess::onDisable() {
  gui_.reset();
  if (handler_ != 0) log::removeMessageHandler(handler_);
  handler_ = 0;
  if (mLogWriter.is_open()) mLogWriter.close();
}

void DebugProcess::start() { startRoutine(setUp()); }

platform::Routine DebugProcess::setUp() {
  mLastInterval = static_cast<float>(engine().realtimeSinceStartup());
  mFrames = 0;
  styleFontSize = 25;
  co_await platform::NextFrame{};
  engine().application().setTargetFrameRate(mTargetFrame);
}

void DebugProcess::update() {
  if (!mWriteList.empty() && mLogWriter.is_open()) {
    for (const std::string& line : mWriteList) mLogWriter << line << '\n';
    mLogWriter.flush();
    ++flushes_;
    mWriteList.clear();
  }
  if (mbShowFPS) {
    ++mFrames;
    const float now = static_cast<float>(engine().realtimeSinceStartup());
    // The rate is an average over a little more than one interval: with mUpdateInterval at 1, 60
    // frames in 1.02 seconds give 58.8.
    if (now > mLastInterval + mUpdateInterval) {
      mFps = static_cast<float>(mFrames) / (now - mLastInterval);
      mFrames = 0;
      mLastInterval = now;
    }
  }
}

void DebugProcess::lateUpdate() { onGUI(); }

const std::vector<GuiCommand>& DebugProcess::guiCommands() const {
  // Gives the returned reference something to refer to while the console is disabled and gui_ is
  // null.
  static const std::vector<GuiCommand> none;
  return gui_ ? gui_->elements() : none;
}

void DebugProcess::onGUI() {
  if (!gui_) return;
  gui_->clear();
  const platform::Application& app = engine().application();
  const float width = static_cast<float>(app.screenWidth());
  const float height = static_cast<float>(app.screenHeight());
  const platform::ui::GuiStyle style{styleFontSize > 0 ? styleFontSize : 14, {1, 1, 1, 1}};
  if (mbShowLOG) {
    const float n = static_cast<float>(mLogList.size());
    // The newest line sits lowest: for a height of 1920 and 3 lines the tops are 1840, 1865 and
    // 1890, so the last box ends 5 pixels above the bottom edge.
    for (std::size_t i = 0; i < mLogList.size(); ++i)
      gui_->box(width - 605, height - 25 * n - 5 + 25 * static_cast<float>(i), 600, 25, mLogList[i], style);
  }
  if (mbShowFPS)
    gui_->box(5, height - 35, 400, 100,
              fmt::format("@{}x{} , FPS : {:.2f} , EC : {}", app.screenWidth(), app.screenHeight(), mFps, mErrorCount),
              style);
  if (mbShowError) {
    const platform::ui::GuiStyle red{kLabelFontSize, {1, 0, 0, 1}};
    float y = 0;
    for (const std::string& line : mLines) {
      gui_->label(0, y, width, 25, line, red);
      y += 25;
    }
  }
}

void DebugProcess::Register(platform::ComponentRegistry& registry) {
  registry.add<DebugProcess>(kTypeName)
      .field("mbWriteLog", &DebugProcess::mbWriteLog)
      .field("mbShowFPS", &DebugProcess::mbShowFPS)
      .field("mbShowLOG", &DebugProcess::mbShowLOG)
      .field("mbShowError", &DebugProcess::mbShowError)
      .field("mTargetFrame", &DebugProcess::mTargetFrame)
      .field("mUpdateInterval", &DebugProcess::mUpdateInterval);
}

// --- AppDebug ---

std::string AppDebug::Format(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] == '{') {
      const std::size_t close = format.find('}', i);
      if (close != std::string_view::npos) {
        const auto index = ParseInteger<int>(format.substr(i + 1, close - i - 1));
        // A place whose text is not a number, or whose number has no argument, falls through and
        // is copied one character at a time: "{0} of {2}" with "a" and "b" gives "a of {2}".
        if (index && *index >= 0 && static_cast<std::size_t>(*index) < args.size()) {
          out += args[static_cast<std::size_t>(*index)];
          // Going on after the place means that inserted text is not itself searched for places.
          i = close + 1;
          continue;
        }
      }
    }
    out += format[i++];
  }
  return out;
}

void AppDebug::WriteLog(std::string_view text) {
  try {
    std::string whole;
    {
      // The inner block closes the reader before the same file is opened for writing. That opening
      // empties the file, so the old text must be in `whole` by then.
      std::ifstream in(logFileUrl, std::ios::binary);
      if (in) whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    whole += "\n";
    whole += text;
    whole += "时间:";
    whole += LocalTimeText(kTimeFormat);
    std::ofstream out(logFileUrl, std::ios::binary | std::ios::trunc);
    out << whole;
  } catch (...) {
    // A write that fails is lost; the caller never hears of it.
  }
}

}  // namespace lifeshell
