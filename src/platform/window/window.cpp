/*
 * Shows the game's screen in an SDL desktop window and feeds the window's input to the engine.
 * Window::open() sets SDL up and adds two frame hooks: one drains SDL's event queue into touches,
 * pointer events, keys, text and focus changes, the other draws the scene, scales it into the
 * window's surface and shows it. Drawing and input both use frameIn() for the letterboxed frame,
 * so a click lands on the pixel seen under it. All state sits in Impl, which the hooks reach by
 * raw pointer, so they have to be removed before it is destroyed.
 */
#include "platform/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "platform/log/log.h"
#include "platform/ui/text_input.h"

namespace platform::window {

namespace {

// The engine's name of a key; "" for keys the engine has no name for.
std::string keyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return "escape";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_TAB: return "tab";
    case SDLK_RETURN: return "return";
    case SDLK_KP_ENTER: return "enter";
    case SDLK_SPACE: return "space";
    case SDLK_DELETE: return "delete";
    case SDLK_INSERT: return "insert";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_HOME: return "home";
    case SDLK_END: return "end";
    case SDLK_PAGEUP: return "page up";
    case SDLK_PAGEDOWN: return "page down";
    case SDLK_LSHIFT: return "left shift";
    case SDLK_RSHIFT: return "right shift";
    case SDLK_LCTRL: return "left ctrl";
    case SDLK_RCTRL: return "right ctrl";
    case SDLK_LALT: return "left alt";
    case SDLK_RALT: return "right alt";
    case SDLK_MENU: return "menu";
    default: break;
  }
  static const char* const kFunctionKeys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
  // SDL numbers F1 to F12 in a row, so the distance from F1 is the index: F5 is 4 further on and
  // gives "f5".
  if (key >= SDLK_F1 && key <= SDLK_F12) return kFunctionKeys[key - SDLK_F1];
  // Printable keycodes are their ASCII characters, so the name is the character itself. Space has
  // been dealt with in the switch above.
  if (key > 0x20 && key < 0x7f) return std::string(1, static_cast<char>(std::tolower(static_cast<int>(key))));
  return {};
}

// Keys whose press also makes a character (typed through the text input instead while a field
// is selected).
bool makesCharacter(SDL_Keycode key) { return key >= 0x20 && key < 0x7f; }

}  // namespace

// The engine and the screen are held by reference and must outlive the window.
struct Window::Impl {
  Engine& engine;
  render::Screen& screen;
  SDL_Window* window = nullptr;
  Engine::HookId eventsHook = 0, presentHook = 0;
  bool minimised = false;
  bool focused = true;  // as the engine starts
  bool mouseHeld = false;
  std::map<SDL_FingerID, int> fingers;  // desktop finger -> engine finger (from 1)
  std::map<SDL_Keycode, std::string> held;  // keys passed on as down, for their ups
  std::vector<std::uint8_t> scratch;  // the scaled frame, for window pixels of another layout

  Impl(Engine& e, render::Screen& s) : engine(e), screen(s) {}
  // Also runs when open() fails after SDL's video part has started, which keeps each successful
  // SDL_InitSubSystem paired with one quit. The window goes first, as it belongs to that
  // subsystem.
  ~Impl() {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  Size screenSize() const { return {screen.width(), screen.height()}; }
  Size windowSize() const {
    Size s;
    SDL_GetWindowSize(window, &s.width, &s.height);
    return s;
  }
  // Worked out anew on each call, so a resize needs no bookkeeping.
  FrameRect frame() const { return frameIn(windowSize(), screenSize()); }

  // For a 1080 x 1920 screen filling a 540 x 960 window, the window point (270, 240) becomes (540,
  // 1440): doubled, then y counted from the bottom.
  std::optional<Vector2> at(double x, double y) const { return toScreenPoint(frame(), screenSize(), x, y); }

  // The left button acts as touch 0, so a drag with it is a finger's drag. Other movement and the
  // other buttons go in as pointer events.
  void mouse(const SDL_Event& e) {
    Input& in = engine.input();
    switch (e.type) {
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // the finger comes as a touch
        const auto p = at(e.motion.x, e.motion.y);
        if (!p) return;
        if (mouseHeld)
          in.touchMove(0, *p);
        else
          in.pointerMove({p->x, p->y, 0});
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return;
        const auto p = at(e.button.x, e.button.y);
        if (!p) return;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) {
          // Drops a second press while held and a release whose press was never passed on, so
          // touch 0 gets its downs and ups in pairs.
          if (down == mouseHeld) return;
          mouseHeld = down;
          if (down)
            in.touchDown(0, *p);
          else
            in.touchUp(0, *p);
        } else {
          // Right is 1 and middle is 2; further buttons are ignored.
          const int button = e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
          if (button < 0) return;
          if (down)
            in.pointerDown({p->x, p->y, 0}, button);
          else
            in.pointerUp({p->x, p->y, 0}, button);
        }
        return;
      }
      default: return;
    }
  }

  void finger(const SDL_Event& e) {
    Input& in = engine.input();
    const Size w = windowSize();
    // SDL gives finger positions as fractions of the window, 0 to 1, while at() wants window
    // pixels.
    const auto p = at(double(e.tfinger.x) * w.width, double(e.tfinger.y) * w.height);
    const SDL_FingerID id = e.tfinger.fingerId;
    if (e.type == SDL_FINGERDOWN) {
      if (!p || fingers.count(id)) return;
      // Takes the lowest free number, starting from 1 because 0 is the mouse. With fingers 1 and 2
      // down, lifting 1 makes the next finger 1 again.
      int next = 1;
      for (bool taken = true; taken; ++next) {
        taken = std::any_of(fingers.begin(), fingers.end(), [next](const auto& f) { return f.second == next; });
        if (!taken) break;
      }
      fingers[id] = next;
      in.touchDown(next, *p);
      return;
    }
    const auto it = fingers.find(id);
    if (it == fingers.end()) return;
    if (e.type == SDL_FINGERMOTION) {
      if (p) in.touchMove(it->second, *p);
    } else if (p) {
      in.touchUp(it->second, *p);
      fingers.erase(it);
    } else {
      // Without a frame there is no point to lift at, but the touch must still end, or the engine
      // would keep it down.
      in.touchCancel(it->second);
      fingers.erase(it);
    }
  }

  void key(const SDL_Event& e) {
    Input& in = engine.input();
    const SDL_Keycode code = e.key.keysym.sym;
    // Releases go by what was passed on as down, not by the present state: a key pressed before a
    // text field was selected still gets its up.
    if (e.type == SDL_KEYUP) {
      if (const auto it = held.find(code); it != held.end()) {
        in.keyUp(it->second);
        held.erase(it);
      }
      return;
    }
    if (e.key.repeat) return;
    // Keys such as backspace and the arrows make no character, so they pass as keys even while a
    // field is selected.
    if (makesCharacter(code) && ui::TextInput::selected(engine)) return;  // comes as text
    const std::string name = keyName(code);
    if (name.empty() || held.count(code)) return;
    held[code] = name;
    in.keyDown(name);
  }

  void windowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN: minimised = true; break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_EXPOSED: minimised = false; break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: focus(true); break;
      case SDL_WINDOWEVENT_FOCUS_LOST: focus(false); break;
      case SDL_WINDOWEVENT_CLOSE: quit(); break;
      default: break;
    }
  }

  // The keyboard's focus coming to the window or leaving it, as the phone's focus news; the
  // engine hears each change once.
  void focus(bool now) {
    // focused starts true, so the first focus gain after opening is no news to the engine.
    if (now == focused) return;
    focused = now;
    engine.setFocus(now);
  }

  void quit() {
    // SDL follows the closing of the last window with SDL_QUIT, so this can run twice for one
    // click; the test keeps the log line from repeating once a quit is on record.
    if (!engine.application().quitRequested()) platform::log::Log("window closed: the application quits");
    engine.application().quit(0);
  }

  // Empties the whole queue, so input does not lag behind by a frame for each waiting event.
  void poll() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: quit(); break;
        case SDL_WINDOWEVENT: windowEvent(e.window); break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouse(e); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: finger(e); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: key(e); break;
        case SDL_TEXTINPUT:
          // Text typed while no field is selected is dropped here; the key events have already
          // carried it.
          if (ui::TextInput* field = ui::TextInput::selected(engine)) field->type(e.text.text);
          break;
        default: break;
      }
    }
  }

  // The window's own pixels (made again by SDL after a resize); null while there are none.
  SDL_Surface* surface() const {
    // Asked for on each use and never stored, because a resize makes the earlier surface invalid.
    SDL_Surface* s = SDL_GetWindowSurface(window);
    return s && s->w > 0 && s->h > 0 ? s : nullptr;
  }

  // The scene drawn now, scaled into the window's pixels with the bars around it black; the
  // frame inside the surface, or an empty one when nothing shows.
  FrameRect compose(SDL_Surface* s) {
    // Measured on the surface itself, since those are the pixels written below.
    const FrameRect f = frameIn({s->w, s->h}, screenSize());
    if (f.empty()) return {};
    // Drawn before the lock, so the surface is held only while its pixels are being written.
    const render::Canvas& canvas = screen.draw();
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return {};
    const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
    // Above, below, left and right. A 1000 x 960 surface and a 1080 x 1920 screen give a frame of
    // 540 x 960 at x 230, so the side bars are 230 wide and the other two have no height and are
    // skipped.
    const SDL_Rect bars[] = {{0, 0, s->w, f.y},
                             {0, f.y + f.height, s->w, s->h - f.y - f.height},
                             {0, f.y, f.x, f.height},
                             {f.x + f.width, f.y, s->w - f.x - f.width, f.height}};
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(s, &bar, black);
    const Size size{canvas.width(), canvas.height()};
    const Uint32 format = s->format->format;
    if (format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888 ||
        format == SDL_PIXELFORMAT_XBGR8888 || format == SDL_PIXELFORMAT_ABGR8888) {
      // The canvas holds R, G, B, A bytes. On a little-endian machine the two RGB formats lie in
      // memory as B, G, R and a fourth byte, so red and blue change places; the two BGR formats
      // match the canvas already.
      const bool swap = format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
      scaleFrame(canvas.pixels(), size, static_cast<std::uint8_t*>(s->pixels), s->pitch, f, swap);
    } else {  // another layout: scaled as it is, then converted
      scratch.resize(std::size_t(f.width) * f.height * 4);
      // The scratch picture holds the frame alone, without bars, so the frame starts at 0, 0 and a
      // row is exactly f.width * 4 bytes.
      scaleFrame(canvas.pixels(), size, scratch.data(), f.width * 4, {0, 0, f.width, f.height}, false);
      // The frame's top-left byte in the surface. With 2 bytes per pixel, a pitch of 2000 and a
      // frame at (230, 10), it lies 10 * 2000 + 230 * 2 = 20460 bytes in.
      auto* first = static_cast<std::uint8_t*>(s->pixels) + std::size_t(f.y) * s->pitch +
                    std::size_t(f.x) * s->format->BytesPerPixel;
      SDL_ConvertPixels(f.width, f.height, SDL_PIXELFORMAT_ABGR8888, scratch.data(), f.width * 4, format, first,
                        s->pitch);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return f;
  }

  void present() {
    if (minimised) return;  // the game runs on; nothing to look at
    SDL_Surface* s = surface();
    // An empty frame means that nothing was composed, so the window keeps what it showed.
    if (!s || compose(s).empty()) return;
    SDL_UpdateWindowSurface(window);
  }
};

std::unique_ptr<Window> Window::open(Engine& engine, render::Screen& screen, const WindowOptions& options,
                                     std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<Window> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // The shell's own interrupt handling stays in charge of Ctrl-C.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The frame goes into the window's own pixels (an X shared-memory image on X11), not through
  // a GL texture, which costs more than the scaling when the GL is a software one.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Nothing needs undoing here, as Impl and its destructor come into play only after this
  // succeeds.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return fail(std::string("no display to open a window on (") + SDL_GetError() + ")");
  auto impl = std::make_unique<Impl>(engine, screen);
  SDL_Rect usable{0, 0, 0, 0};
  // A zero size tells fitToDesktop() that the desktop is unknown, and the window then gets the
  // screen's full size.
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
  // A 1080 x 1920 screen on a usable area of 1920 x 1000 is scaled by 900 / 1920 and opens at 506
  // x 900.
  const Size size = fitToDesktop({screen.width(), screen.height()}, {usable.w, usable.h});
  impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                  size.height, SDL_WINDOW_RESIZABLE);
  if (!impl->window) return fail(std::string("cannot open the window: ") + SDL_GetError());
  // Fetched once now, so that a window without a usable surface fails here, with a reason, and not
  // silently in each frame.
  if (!impl->surface()) return fail(std::string("cannot draw in the window: ") + SDL_GetError());
  // Frames come at the display's rate.
  if (SDL_DisplayMode mode; SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    engine.application().setTargetFrameRate(mode.refresh_rate);
  platform::log::Logf("window: {} x {} screen shown in a {} x {} window ({})", screen.width(), screen.height(),
                      size.width, size.height, SDL_GetCurrentVideoDriver());
  // Moving the unique_ptr into the Window leaves Impl at the same address, so the hooks' pointer
  // stays valid.
  Impl* raw = impl.get();
  // The hooks are added after the last way to fail, so a failed open leaves none behind in the
  // engine.
  impl->eventsHook = engine.addFrameHook([raw] { raw->poll(); }, FrameStage::Start);
  impl->presentHook = engine.addFrameHook([raw] { raw->present(); }, FrameStage::AfterLateUpdate);
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The hooks go first because they point into impl_, which is destroyed right after this body. The
// engine must therefore still exist.
Window::~Window() {
  impl_->engine.removeFrameHook(impl_->eventsHook);
  impl_->engine.removeFrameHook(impl_->presentHook);
}

void Window::pollEvents() { impl_->poll(); }
void Window::present() { impl_->present(); }
Size Window::size() const { return impl_->windowSize(); }
FrameRect Window::frame() const { return impl_->frame(); }

// Returns the frame without its bars, at the size it has in the window, or an empty texture when
// the window is minimised or hidden or has no area.
render::Texture Window::capture() {
  render::Texture picture;
  SDL_Surface* s = impl_->minimised ? nullptr : impl_->surface();
  // The scene as it is now (a window may open after the frame's picture was made).
  const FrameRect f = s ? impl_->compose(s) : FrameRect{};
  // A frame with an area also proves that s is not null, which the lines below rely on.
  if (f.empty()) return picture;
  picture.name = "window";
  picture.width = f.width;
  picture.height = f.height;
  picture.pixels.resize(std::size_t(f.width) * f.height * 4);
  const auto* first = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(f.y) * s->pitch +
                      std::size_t(f.x) * s->format->BytesPerPixel;
  // Turns the window's own layout into R, G, B, A bytes with no gap between rows, on a
  // little-endian machine.
  if (SDL_ConvertPixels(f.width, f.height, s->format->format, first, s->pitch, SDL_PIXELFORMAT_ABGR8888,
                        picture.pixels.data(), f.width * 4) != 0) {
    platform::log::Warningf("window picture not read: {}", SDL_GetError());
    // A fresh texture, so the caller does not get one with a size but no proper pixels.
    return {};
  }
  return picture;
}

}  // namespace platform::window
