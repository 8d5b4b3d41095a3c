/*
 * Turns queued key, pointer and touch events into the state that game code polls during a frame.
 * Producers append under mutex_; beginFrame takes the events up to the first frame marker and
 * applies them in order with the lock released. The held sets last from frame to frame, while the
 * down and up sets are emptied at each frame start and filled only on a real change. A touch event
 * that comes too soon for its finger moves to carried_ and goes first in the next frame. The
 * primary finger's touches also pass through applyPointer, so mouse queries see them.
 */
#include "platform/engine/input.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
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
  // One lock covers all three events, so another thread's events cannot land between them; calling
  // push here would lock the same non-recursive mutex twice. Two taps queued together, a then b,
  // give a down in one frame, a up with b down in the next, and b up in the third.
  std::lock_guard lock(mutex_);
  queue_.push_back({Event::Kind::KeyDown, key, {}, 0});
  queue_.push_back({Event::Kind::NextFrame, {}, {}, 0});
  queue_.push_back({Event::Kind::KeyUp, key, {}, 0});
}
void Input::pointerDown(Vector3 p, int button) { push({Event::Kind::PointerDown, {}, p, button}); }
void Input::pointerMove(Vector3 p) { push({Event::Kind::PointerMove, {}, p, 0}); }
void Input::pointerUp(Vector3 p, int button) { push({Event::Kind::PointerUp, {}, p, button}); }
void Input::touchDown(int f, Vector2 p) { push({Event::Kind::TouchDown, {}, {p.x, p.y, 0}, f}); }
void Input::touchMove(int f, Vector2 p) { push({Event::Kind::TouchMove, {}, {p.x, p.y, 0}, f}); }
void Input::touchUp(int f, Vector2 p) { push({Event::Kind::TouchUp, {}, {p.x, p.y, 0}, f}); }
void Input::touchCancel(int f) { push({Event::Kind::TouchCancel, {}, {}, f}); }
void Input::touchTap(int f, Vector2 p) {
  std::lock_guard lock(mutex_);
  queue_.push_back({Event::Kind::TouchDown, {}, {p.x, p.y, 0}, f});
  queue_.push_back({Event::Kind::NextFrame, {}, {}, 0});
  queue_.push_back({Event::Kind::TouchUp, {}, {p.x, p.y, 0}, f});
}

const Touch* Input::getTouch(int index) const {
  // The pointer aims into touches_, so it must not be kept past the next beginFrame, which may
  // erase or add touches.
  return index >= 0 && index < int(touches_.size()) ? &touches_[std::size_t(index)] : nullptr;
}

Touch* Input::touch(int fingerId) {
  for (Touch& t : touches_)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

void Input::applyPointer(Event::Kind kind, Vector3 position, int button) {
  pointerSeen_ = true;
  pointer_ = position;
  if (kind == Event::Kind::PointerDown) {
    // The insert reports whether the button was free before, so a second press of a held button
    // marks nothing. The erase below does the same for a release without a press.
    if (buttonsHeld_.insert(button).second) buttonsDown_.insert(button);
  } else if (kind == Event::Kind::PointerUp) {
    if (buttonsHeld_.erase(button)) buttonsUp_.insert(button);
  }
}

bool Input::applyTouch(const Event& e) {
  const Vector2 at{e.position.x, e.position.y};
  Touch* t = touch(e.button);
  switch (e.kind) {
    case Event::Kind::TouchDown:
      if (t) return !(t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);  // lifted this frame: next
      // The extra finger's down is used up here and gets no entry, so its later moves and lifts
      // find no touch and are ignored too.
      if (!multiTouch_ && !touches_.empty()) return true;
      touches_.push_back({e.button, at, {}, at, TouchPhase::Began, 1});
      // A negative primaryFinger_ means that no finger works the mouse, so finger ids are expected
      // to be zero or more.
      if (primaryFinger_ < 0) {
        primaryFinger_ = e.button;
        applyPointer(Event::Kind::PointerDown, e.position, 0);
      }
      return true;
    case Event::Kind::TouchMove:
      if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return true;
      // Several moves in one frame add up: from (10, 10) to (13, 10) and then (13, 14) gives a
      // delta of (3, 4). A touch that began in this frame collects the delta too but stays Began.
      t->deltaPosition = t->deltaPosition + (at - t->position);
      t->position = at;
      if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      if (primaryFinger_ == e.button) applyPointer(Event::Kind::PointerMove, e.position, 0);
      return true;
    case Event::Kind::TouchUp:
    case Event::Kind::TouchCancel:
      if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return true;
      if (t->phase == TouchPhase::Began) return false;  // seen as down for one frame first
      if (e.kind == Event::Kind::TouchUp) {
        t->deltaPosition = t->deltaPosition + (at - t->position);
        t->position = at;
        t->phase = TouchPhase::Ended;
      } else {
        t->phase = TouchPhase::Canceled;
      }
      if (primaryFinger_ == e.button) {
        // The touch's own position is used because a cancel event carries none; the mouse is
        // released where the finger was last seen.
        applyPointer(Event::Kind::PointerUp, {t->position.x, t->position.y, 0}, 0);
        primaryFinger_ = -1;
      }
      return true;
    default:
      return true;
  }
}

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
  // Lifted touches are gone; the others stand still until an event says otherwise.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  // Carried events are older than those just drained, so they go in front to keep each finger's
  // order. carried_ is then emptied, since the loop below refills it for the next frame.
  if (!carried_.empty()) events.insert(events.begin(), std::make_move_iterator(carried_.begin()),
                                       std::make_move_iterator(carried_.end()));
  carried_.clear();
  for (Event& e : events) {
    switch (e.kind) {
      case Event::Kind::KeyDown:
        if (held_.insert(e.key).second) down_.insert(e.key);
        break;
      case Event::Kind::KeyUp:
        if (held_.erase(e.key)) up_.insert(e.key);
        break;
      case Event::Kind::PointerDown:
      case Event::Kind::PointerMove:
      case Event::Kind::PointerUp:
        applyPointer(e.kind, e.position, e.button);
        break;
      case Event::Kind::TouchDown:
      case Event::Kind::TouchMove:
      case Event::Kind::TouchUp:
      case Event::Kind::TouchCancel: {
        // Once a finger's event waits, its later events of this frame wait behind it.
        const bool held = std::any_of(carried_.begin(), carried_.end(), [&](const Event& c) { return c.button == e.button; });
        // With down, up, down of one finger in a single frame, the first down is applied and the
        // other two wait. The next frame applies the up, and the second down waits again because
        // the touch is still listed as Ended. The third frame drops that touch and begins the new
        // one.
        if (held || !applyTouch(e)) carried_.push_back(std::move(e));
        break;
      }
      case Event::Kind::NextFrame:
        break;
    }
  }
}

}  // namespace platform
