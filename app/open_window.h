#pragma once
// --open WINDOW: a window opened by name right after the login (once the main screen shows), so
// that a script author tries a new window without a path of buttons leading to it.
#include <string>
#include <vector>

namespace platform {
class Engine;
}

namespace lifeshell {

// The exit code of a run whose --open window does not exist.
inline constexpr int kUnknownWindowExit = 2;

// Adds the frame hook: once the main screen has opened, `window` is opened as a game window
// ("opened via --open: NAME" in the log). A name that no window package holds ends the run with
// kUnknownWindowExit, naming the windows there are, on the log and on standard error.
void openAfterLogin(platform::Engine& engine, std::string window);

// The windows the packages hold: the root names of the templates in the "uigo/..." packages, sorted.
std::vector<std::string> windowNames();

}  // namespace lifeshell
