#pragma once
// Where the game's screen sits in a desktop window: the window's first size, the letterboxed
// frame inside a window of any size, and window points as the engine's screen points. Plain
// arithmetic, so that it is tested without a display.
#include <cstdint>
#include <optional>

#include "platform/engine/math.h"

namespace platform::window {

struct Size {
  int width = 0;
  int height = 0;
};

struct FrameRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The window's size for a screen of `screen` on a desktop whose usable area is `desktop`: the
// screen scaled down (never up) by one factor so that it fits inside 90 % of that area, at least
// 1 x 1. A desktop of unknown size (0 or less) leaves the screen as it is.
Size fitToDesktop(Size screen, Size desktop);

// The screen's frame inside a window of `window`: as large as fits with the screen's aspect kept,
// centred (bars beside or above it). Empty when the window or the screen has no area.
FrameRect frameIn(Size window, Size screen);

// A point of the window (pixels from its top-left corner) as the engine's screen point (pixels
// of the game's screen from its bottom-left corner). Points on the bars map past the screen's
// edges, as a finger sliding off the screen would; nullopt when the frame is empty.
std::optional<Vector2> toScreenPoint(const FrameRect& frame, Size screen, double x, double y);

// The frame's pixels (`from`, `size` pixels of R, G, B, A bytes, rows from the top) scaled into
// `frame` of a picture whose rows start `pitch` bytes apart. Along an axis the frame is smaller
// than the picture on, each pixel is the mean of the two source pixels nearest to where it falls
// (a box filter, which suits the usual scaling down by about two); along the others it is the
// nearest one. `swapRedBlue` writes B, G, R, A bytes instead. Nothing is written outside `frame`.
void scaleFrame(const std::uint32_t* from, Size size, std::uint8_t* to, int pitch, const FrameRect& frame,
                bool swapRedBlue);

}  // namespace platform::window
