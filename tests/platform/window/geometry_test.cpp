// Where the game's screen sits in a desktop window of any size, and where a click lands.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/window/geometry.h"

namespace platform::window {
namespace {

TEST(WindowGeometry, TheScreenIsScaledDownToFitTheDesktopNeverUp) {
  struct Case {
    Size screen, desktop, expected;
  } cases[] = {
      {{1080, 1920}, {1280, 1024}, {518, 922}},    // tall screen, wide desktop: the height decides
      {{1080, 1920}, {3840, 4000}, {1080, 1920}},  // room enough: pixel for pixel
      {{1080, 1920}, {0, 0}, {1080, 1920}},        // the desktop's size unknown
      {{1920, 1080}, {1000, 2000}, {900, 506}},    // wide screen: the width decides
      {{1080, 1920}, {1, 1}, {1, 1}},              // never below a pixel
      {{0, 0}, {1280, 1024}, {1, 1}},
  };
  for (const Case& c : cases) {
    const Size s = fitToDesktop(c.screen, c.desktop);
    EXPECT_EQ(s.width, c.expected.width) << c.screen.width << "x" << c.screen.height << " on " << c.desktop.width;
    EXPECT_EQ(s.height, c.expected.height) << c.screen.width << "x" << c.screen.height << " on " << c.desktop.width;
  }
}

TEST(WindowGeometry, TheFrameKeepsTheScreensAspectCentredWithBars) {
  const Size screen{1080, 1920};
  const FrameRect wide = frameIn({1000, 960}, screen);  // bars left and right
  EXPECT_EQ(wide.width, 540);
  EXPECT_EQ(wide.height, 960);
  EXPECT_EQ(wide.x, 230);
  EXPECT_EQ(wide.y, 0);
  const FrameRect tall = frameIn({540, 1200}, screen);  // bars above and below
  EXPECT_EQ(tall.width, 540);
  EXPECT_EQ(tall.height, 960);
  EXPECT_EQ(tall.y, 120);
  // A window made 1 x 1, or with no area at all (minimised): nothing shows, nothing divides by 0.
  EXPECT_FALSE(frameIn({1, 1}, screen).empty());
  EXPECT_TRUE(frameIn({0, 0}, screen).empty());
  EXPECT_TRUE(frameIn({0, 500}, screen).empty());
  EXPECT_TRUE(frameIn({500, 500}, {0, 0}).empty());
}

TEST(WindowGeometry, WindowPointsBecomeScreenPointsFromTheBottomLeft) {
  const Size screen{1080, 1920};
  const FrameRect frame = frameIn({1000, 960}, screen);  // 540 x 960 at x 230
  struct Case {
    double x, y;
    float sx, sy;
  } cases[] = {
      {230, 0, 0, 1920},     // the frame's top-left corner
      {500, 480, 540, 960},  // its middle
      {770, 960, 1080, 0},   // its bottom-right corner
      {0, 480, -460, 960},   // on the left bar: past the screen's edge
  };
  for (const Case& c : cases) {
    const auto p = toScreenPoint(frame, screen, c.x, c.y);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->x, c.sx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(p->y, c.sy) << c.x << "," << c.y;
  }
  EXPECT_FALSE(toScreenPoint(frameIn({0, 0}, screen), screen, 10, 10));
}

// The frame's picture scaled into the window's pixels: each pixel the mean of the 2 x 2 source
// pixels where it falls when smaller, the nearest one when not (R = 10 x, G = 10 y of the source pixel, B = 7, A = 255), in R, G, B, A
// or B, G, R, A order, and nothing outside the frame touched.
TEST(WindowGeometry, TheFrameIsScaledIntoItsRectangleOfTheWindowsPixels) {
  struct Case {
    Size source;
    FrameRect frame;
    bool swap;
    std::vector<int> reds, greens;  // expected per target column and row
  } cases[] = {
      {{4, 4}, {1, 1, 2, 2}, false, {5, 25}, {5, 25}},   // halved, with a border left alone
      {{4, 4}, {1, 1, 2, 2}, true, {5, 25}, {5, 25}},    // the window's pixels hold B, G, R, A
      {{5, 2}, {0, 0, 3, 1}, true, {5, 25, 35}, {5}},    // an odd width: the row's last pixel alone
      {{1, 1}, {0, 1, 3, 2}, false, {0, 0, 0}, {0, 0}},  // one pixel made large
      {{2, 2}, {1, 0, 2, 2}, true, {0, 10}, {0, 10}},    // the screen's own size: a copy
      {{4, 1}, {0, 0, 2, 2}, false, {5, 25}, {0, 0}},    // narrower and taller
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> from;
    for (int y = 0; y < c.source.height; ++y)
      for (int x = 0; x < c.source.width; ++x) from.push_back(0xff070000u | std::uint32_t(10 * y) << 8 | 10 * x);
    const int width = c.frame.x + c.frame.width + 1, height = c.frame.y + c.frame.height + 1;
    std::vector<std::uint32_t> to(std::size_t(width) * height, 0x12345678u);
    scaleFrame(from.data(), c.source, reinterpret_cast<std::uint8_t*>(to.data()), width * 4, c.frame, c.swap);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = to[std::size_t(y) * width + x];
        const int fx = x - c.frame.x, fy = y - c.frame.y;
        if (fx < 0 || fy < 0 || fx >= c.frame.width || fy >= c.frame.height) {
          EXPECT_EQ(p, 0x12345678u) << "outside the frame at " << x << "," << y;
          continue;
        }
        const int red = int(c.swap ? p >> 16 & 0xff : p & 0xff), blue = int(c.swap ? p & 0xff : p >> 16 & 0xff);
        EXPECT_LE(std::abs(red - c.reds[fx]), 1) << x << "," << y;
        EXPECT_LE(std::abs(int(p >> 8 & 0xff) - c.greens[fy]), 1) << x << "," << y;
        EXPECT_EQ(blue, 7) << x << "," << y;
        EXPECT_EQ(p >> 24, 0xffu) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace platform::window
