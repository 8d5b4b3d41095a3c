#pragma once
// The game on a desktop: a window that shows the engine's screen (the headless renderer's frame,
// scaled into the window with its aspect kept) and turns the desktop's input into the engine's.
//
// Input: the left mouse button and the mouse's motion while it is held are touch 0 (which also
// works the pointer's button 0); motion without a button moves the pointer; the other buttons are
// pointer buttons 1 and 2. Touch-screen fingers become touches numbered from 1 in the order they
// go down (0 stays the mouse's). Keys reach the engine by their lower-case names ("a", "escape",
// "backspace", "left shift"); Escape is the phone's back key. While a text field is selected the
// desktop's text input is typed into it, and the keys that make characters are not passed on as
// keys as well, so nothing is typed twice. Closing the window asks the application to quit, as
// the phone's quit does. The keyboard's focus leaving the window and coming back reaches the
// engine as the phone's focus changes (Engine::setFocus).
//
// A window made 1 x 1 or minimised keeps the game running; nothing is drawn while nothing shows.
#include <memory>
#include <string>

#include "platform/render/screen.h"
#include "platform/window/geometry.h"

namespace platform::window {

struct WindowOptions {
  std::string title = "lifeshell";
};

class Window {
 public:
  // Opens a window for `screen` on the desktop, sized to fit it (see fitToDesktop), and hooks it
  // into the engine's frames: events at the start of each frame, the picture after the late
  // update. Null with `error` set when there is no display or no window can be made.
  static std::unique_ptr<Window> open(Engine& engine, render::Screen& screen, const WindowOptions& options,
                                      std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The frame hooks' work, also callable directly (tests, benchmarks).
  void pollEvents();
  void present();
  // The window's picture of the scene as it is now (the game's frame as the window shows it,
  // without the bars), read back from the window's pixels. Empty while the window shows nothing.
  render::Texture capture();
  Size size() const;
  FrameRect frame() const;

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::window
