#pragma once
// Developer aids inside the client: DebugProcess, the on-screen console (the engine's errors,
// warnings and exceptions written to "debugLog.txt" once a frame, the last errors in red, a box
// with the screen size, frame rate and error count, and the messages scripts add); AppDebug,
// formatted logging and an append-to-file log; ZtDebug, prints that do nothing in this build.
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/log/log.h"
#include "platform/ui/immediate_gui.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

// One element of the console's immediate-mode pass, in screen pixels from the top left.
using GuiCommand = platform::ui::GuiElement;

class DebugProcess final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "DebugProcess";
  static constexpr std::size_t kMaxLines = 20;
  explicit DebugProcess(bool writeLog = false) : mbWriteLog(writeLog) {}

  // Settings, set with the scene object.
  bool mbWriteLog = false;
  bool mbShowFPS = false;
  bool mbShowLOG = false;
  bool mbShowError = true;
  std::int32_t mTargetFrame = 300;
  float mUpdateInterval = 1;

  // State.
  float mLastInterval = 0;
  std::int32_t mFrames = 0;
  float mFps = 0;
  std::string mLogOutPath;
  int styleFontSize = 0;  // the boxes' text size once set up (25, white)

  // Shared by every console.
  static std::int32_t mErrorCount;
  static std::deque<std::string> mLines;
  static std::deque<std::string> mLogList;
  static std::vector<std::string> mWriteList;
  // Empties the shared lists and the count (start-up teardown and tests).
  static void ResetShared();

  static void AddLog(std::string_view msg);
  // The line is the first object's text (empty without one).
  static void ShowLog(const std::vector<std::string>& objs);

  void HandleLog(std::string_view logString, std::string_view stackTrace, platform::log::MessageType type);
  bool logFileOpen() const { return mLogWriter.is_open(); }
  // The immediate-mode pass of the last frame (drawn by the screen over the scene, above other
  // immediate-mode layers: depth -1); empty while disabled.
  const std::vector<GuiCommand>& guiCommands() const;
  static constexpr int kGuiDepth = -1;
  static constexpr int kLabelFontSize = 18;
  // Times the log file was flushed (once per frame with waiting lines).
  std::int64_t flushCount() const { return flushes_; }

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void onEnable() override;
  void onDisable() override;
  void start() override;
  void update() override;
  void lateUpdate() override;

 private:
  platform::Routine setUp();
  void onGUI();

  std::ofstream mLogWriter;
  std::uint64_t handler_ = 0;
  std::unique_ptr<platform::ui::GuiLayer> gui_;
  std::int64_t flushes_ = 0;
};

class AppDebug {
 public:
  struct ClientErr {
    std::string err;
  };
  // The writable data folder + "/logCustom.txt" (set by the start-up).
  static std::string logFileUrl;
  static bool enabledLogFile;

  // The format's places "{0}", "{1}", ... take the arguments; a place without an argument
  // stays as it is.
  static std::string Format(std::string_view format, const std::vector<std::string>& args);
  static void Log(std::string_view format, const std::vector<std::string>& args = {}) {
    platform::log::Log(Format(format, args));
  }
  static void LogWarning(std::string_view format, const std::vector<std::string>& args = {}) {
    platform::log::Warning(Format(format, args));
  }
  static void LogError(std::string_view format, const std::vector<std::string>& args = {}) {
    platform::log::Error(Format(format, args));
  }
  // Appends "\n" + text + "时间:" + the local time to the file at logFileUrl; never fails.
  static void WriteLog(std::string_view text);
};

struct ZtDebug {
  static void PrintToScreen(std::string_view) {}
  static void PrintToScreen(const std::vector<std::string>&) {}
  static void Print(std::string_view) {}
};

}  // namespace lifeshell
