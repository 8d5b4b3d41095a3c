// The desktop's events as the engine hears them, through SDL's dummy video driver: a window
// that no window manager sees, events pushed into SDL's queue, so the translation is tested
// without a display and in a fixed order.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/window.h"

namespace platform::window {
namespace {

struct FocusProbe : Component {
  std::vector<bool> heard;
  void onApplicationFocus(bool focused) override { heard.push_back(focused); }
};

struct DummyWindow : testing::Test {
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why;
    window = Window::open(engine, screen, {}, &why);
    ASSERT_TRUE(window) << why;
    window->pollEvents();  // what SDL says of the new window itself
    probe = engine.createObject("probe")->addComponent<FocusProbe>();
  }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }

  static void pushWindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    SDL_PushEvent(&e);
  }

  Engine engine;
  render::Screen screen{engine, 100, 200};
  std::unique_ptr<Window> window;
  FocusProbe* probe = nullptr;
};

TEST_F(DummyWindow, FocusChangesReachTheEngineOnceEach) {
  struct Case {
    std::vector<SDL_WindowEventID> events;
    std::vector<bool> heard;
  } cases[] = {
      {{SDL_WINDOWEVENT_FOCUS_LOST}, {false}},
      {{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, {false, true}},
      {{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_LOST}, {false}},  // no news twice
      {{SDL_WINDOWEVENT_FOCUS_GAINED}, {}},                                  // focused from the start
      {{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, {}},           // not a focus change
  };
  for (const Case& c : cases) {
    // Back to the starting state: focused, nothing heard.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    window->pollEvents();
    probe->heard.clear();
    for (SDL_WindowEventID id : c.events) pushWindowEvent(id);
    window->pollEvents();
    EXPECT_EQ(probe->heard, c.heard) << "case " << (&c - cases);
  }
  EXPECT_FALSE(engine.application().quitRequested());
}

TEST_F(DummyWindow, ClosingQuitsAndAClickIsTouchZeroOnTheScreen) {
  const FrameRect f = window->frame();
  ASSERT_FALSE(f.empty());
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = f.x + f.width / 4;  // a quarter in from the left, a quarter down from the top
  down.button.y = f.y + f.height / 4;
  SDL_PushEvent(&down);
  engine.runFrame();  // the frame's start polls the window, and the touch shows in that frame
  ASSERT_EQ(engine.input().touchCount(), 1);
  const Touch* touch = engine.input().getTouch(0);
  EXPECT_EQ(touch->fingerId, 0);
  EXPECT_NEAR(touch->position.x, 25, 1);
  EXPECT_NEAR(touch->position.y, 150, 1);  // the engine counts from the bottom

  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  window->pollEvents();
  EXPECT_TRUE(engine.application().quitRequested());
}

// The window's picture is read from its own pixels: the screen's frame at its size, the screen's
// frame shrunk in a window made 1 x 1, and nothing while minimised.
TEST_F(DummyWindow, ThePictureIsTheScreensFrameAtAnySize) {
  window->present();
  const render::Texture shown = window->capture();
  const render::Texture drawn = screen.capture();
  ASSERT_EQ(shown.width, 100);
  ASSERT_EQ(shown.height, 200);
  EXPECT_EQ(shown.pixels, drawn.pixels);

  SDL_Window* sdl = SDL_GetWindowFromID(1);
  ASSERT_TRUE(sdl);
  SDL_SetWindowSize(sdl, 1, 1);
  window->pollEvents();
  window->present();  // nothing divides by zero
  const render::Texture tiny = window->capture();
  EXPECT_EQ(tiny.width, 1);
  EXPECT_EQ(tiny.height, 1);
  EXPECT_EQ(tiny.pixels.size(), 4u);

  pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  window->pollEvents();
  window->present();
  EXPECT_TRUE(window->capture().pixels.empty());
}

}  // namespace
}  // namespace platform::window
