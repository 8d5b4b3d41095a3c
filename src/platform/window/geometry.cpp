#include "platform/window/geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// For each target pixel of a row or column, the source pixel it takes: the first of the two it
// averages when scaling down (`pairs`), else the one it falls on.
std::vector<int> sourceStarts(int target, int source, bool pairs) {
  std::vector<int> starts(static_cast<std::size_t>(target));
  const double step = double(source) / target;
  for (int i = 0; i < target; ++i)
    starts[i] = pairs ? std::clamp(static_cast<int>(std::floor((i + 0.5) * step - 0.5)), 0, source - 2)
                      : std::clamp(static_cast<int>(std::floor((i + 0.5) * step)), 0, source - 1);
  return starts;
}

}  // namespace

namespace {

// The mean of four pixels, two channels at a time in 16-bit lanes, rounded to the nearest.
std::uint32_t mean(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, bool swapRedBlue) {
  constexpr std::uint32_t kLanes = 0x00ff00ffu;
  const std::uint32_t even = (((a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002u) >> 2) & kLanes;
  const std::uint32_t odd =
      (((a >> 8 & kLanes) + (b >> 8 & kLanes) + (c >> 8 & kLanes) + (d >> 8 & kLanes) + 0x00020002u) >> 2) & kLanes;
  return (swapRedBlue ? (even << 16 | even >> 16) & kLanes : even) | odd << 8;
}

#if defined(__SSE2__)
// Two target pixels at once: each pair of neighbours loaded together from both rows, averaged
// bytewise (rows, then neighbours; each step rounds up, so a channel may come out one above the
// exact mean).
void scaleRow(const std::uint32_t* upper, const std::uint32_t* lower, const int* xs, int count, std::uint32_t* out,
              bool swapRedBlue) {
  int x = 0;
  for (; x + 1 < count; x += 2) {
    const __m128i up = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + xs[x])),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + xs[x + 1])));
    const __m128i down = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower + xs[x])),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower + xs[x + 1])));
    const __m128i rows = _mm_avg_epu8(up, down);
    __m128i both = _mm_avg_epu8(rows, _mm_shuffle_epi32(rows, _MM_SHUFFLE(3, 3, 1, 1)));
    both = _mm_shuffle_epi32(both, _MM_SHUFFLE(2, 0, 2, 0));
    if (swapRedBlue) {
      const __m128i rb = _mm_and_si128(both, _mm_set1_epi32(0x00ff00ff));
      both = _mm_or_si128(_mm_and_si128(both, _mm_set1_epi32(int(0xff00ff00u))),
                          _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16)));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), both);
  }
  for (; x < count; ++x)
    out[x] = mean(upper[xs[x]], upper[xs[x] + 1], lower[xs[x]], lower[xs[x] + 1], swapRedBlue);
}
#endif

}  // namespace

void scaleFrame(const std::uint32_t* from, Size size, std::uint8_t* to, int pitch, const FrameRect& frame,
                bool swapRedBlue) {
  if (frame.empty() || size.width <= 0 || size.height <= 0) return;
  // Scaled up or kept, an axis takes the nearest pixel, so that a frame of the screen's own size is
  // its copy.
  const bool pairX = size.width > frame.width, pairY = size.height > frame.height;
  const std::vector<int> xs = sourceStarts(frame.width, size.width, pairX);
  const std::vector<int> ys = sourceStarts(frame.height, size.height, pairY);
  const int right = pairX ? 1 : 0;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint32_t* upper = from + std::size_t(ys[y]) * size.width;
    const std::uint32_t* lower = pairY ? upper + size.width : upper;
    auto* out = reinterpret_cast<std::uint32_t*>(to + std::size_t(frame.y + y) * pitch) + frame.x;
#if defined(__SSE2__)
    if (right) {
      scaleRow(upper, lower, xs.data(), frame.width, out, swapRedBlue);
      continue;
    }
#endif
    for (int x = 0; x < frame.width; ++x) {
      const int i = xs[x];
      out[x] = mean(upper[i], upper[i + right], lower[i], lower[i + right], swapRedBlue);
    }
  }
}

}  // namespace platform::window
