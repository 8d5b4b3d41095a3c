// Where the game's screen sits in a desktop window of any size, and where a click lands.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform::window
