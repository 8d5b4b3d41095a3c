#include "platform/engine/input.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}
}  // namespace

void Input::push(Event e) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(e));
}

void Input::keyDown(std::string key) { push({Event::Kind::KeyDown, lower(std::move(key)), {}, 0}); }
void Input::keyUp(std::string key) { push({Event::Kind::KeyUp, lower(std::move(key)), {}, 0}); }
void Input::keyTap(std::string key) {
  key = lower(std::move(key));
  std::lock_guard lock(mutex_);
  queue_.push_back({Event::Kind::KeyDown, key, {}, 0});
  queue_.push_back({Event::Kind::NextFrame, {}, {}, 0});
  queue_.push_back({Event::Kind::KeyUp, key, {}, 0});
}
void Input::pointerDown(Vector3 p, int button) { push({Event::Kind::PointerDown, {}, p, button}); }
void Input::pointerMove(Vector3 p) { push({Event::Kind::PointerMove, {}, p, 0}); }
void Input::pointerUp(Vector3 p, int button) { push({Event::Kind::PointerUp, {}, p, button}); }

bool Input::getKey(std::string_view key) const { return held_.contains(key); }
bool Input::getKeyDown(std::string_view key) const { return down_.contains(key); }
bool Input::getKeyUp(std::string_view key) const { return up_.contains(key); }
bool Input::getMouseButton(int b) const { return buttonsHeld_.contains(b); }
bool Input::getMouseButtonDown(int b) const { return buttonsDown_.contains(b); }
bool Input::getMouseButtonUp(int b) const { return buttonsUp_.contains(b); }

void Input::beginFrame() {
  down_.clear();
  up_.clear();
  buttonsDown_.clear();
  buttonsUp_.clear();
  std::vector<Event> events;
  {
    std::lock_guard lock(mutex_);
    // Events after a frame marker wait for the frame after this one.
    auto marker = std::find_if(queue_.begin(), queue_.end(),
                               [](const Event& e) { return e.kind == Event::Kind::NextFrame; });
    events.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(marker));
    queue_.erase(queue_.begin(), marker == queue_.end() ? marker : marker + 1);
  }
  for (Event& e : events) {
    switch (e.kind) {
      case Event::Kind::KeyDown:
        if (held_.insert(e.key).second) down_.insert(e.key);
        break;
      case Event::Kind::KeyUp:
        if (held_.erase(e.key)) up_.insert(e.key);
        break;
      case Event::Kind::PointerDown:
        pointer_ = e.position;
        if (buttonsHeld_.insert(e.button).second) buttonsDown_.insert(e.button);
        break;
      case Event::Kind::PointerMove:
        pointer_ = e.position;
        break;
      case Event::Kind::PointerUp:
        pointer_ = e.position;
        if (buttonsHeld_.erase(e.button)) buttonsUp_.insert(e.button);
        break;
      case Event::Kind::NextFrame:
        break;
    }
  }
}

}  // namespace platform
