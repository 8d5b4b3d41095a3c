#include "platform/window/geometry.h"

#include <algorithm>
#include <cmath>

namespace platform::window {

Size fitToDesktop(Size screen, Size desktop) {
  if (screen.width <= 0 || screen.height <= 0) return {1, 1};
  if (desktop.width <= 0 || desktop.height <= 0) return screen;
  const double scale = std::min({1.0, 0.9 * desktop.width / screen.width, 0.9 * desktop.height / screen.height});
  return {std::max(1, static_cast<int>(std::lround(screen.width * scale))),
          std::max(1, static_cast<int>(std::lround(screen.height * scale)))};
}

FrameRect frameIn(Size window, Size screen) {
  if (window.width <= 0 || window.height <= 0 || screen.width <= 0 || screen.height <= 0) return {};
  const double scale = std::min(double(window.width) / screen.width, double(window.height) / screen.height);
  FrameRect r;
  r.width = std::min(window.width, static_cast<int>(std::lround(screen.width * scale)));
  r.height = std::min(window.height, static_cast<int>(std::lround(screen.height * scale)));
  r.x = (window.width - r.width) / 2;
  r.y = (window.height - r.height) / 2;
  return r;
}

std::optional<Vector2> toScreenPoint(const FrameRect& frame, Size screen, double x, double y) {
  if (frame.empty() || screen.width <= 0 || screen.height <= 0) return std::nullopt;
  const double sx = (x - frame.x) * screen.width / frame.width;
  const double sy = (y - frame.y) * screen.height / frame.height;
  return Vector2{static_cast<float>(sx), static_cast<float>(screen.height - sy)};
}

}  // namespace platform::window
