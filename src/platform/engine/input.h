#pragma once
// Pointer, touch and key input, injected by the caller (tests, the autoplay player, a window).
// Events queue up (from any thread) and are applied at the start of the next frame, so a frame
// sees a stable state: what is held, and what went down or up in this frame. Keys are named in
// lower case ("c", "escape", "space").
//
// Touches: each finger has an id; a touch is Began in the frame its finger went down, then Moved
// (in a frame it moved) or Stationary, and Ended or Canceled in the frame it was lifted, after
// which it is gone. A finger that goes down and up before a frame sees it is Began in one frame
// and Ended in the next. Moves and lifts of a finger that is not down are ignored. The first
// finger down while no other is also works the mouse's button 0, as a press would.
#include "platform/engine/math.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;  // since the last frame
  Vector2 startPosition;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

class Input {
 public:
  void keyDown(std::string key);
  void keyUp(std::string key);
  // Down in the next frame and up in the frame after it.
  void keyTap(std::string key);
  void pointerDown(Vector3 position, int button = 0);
  void pointerMove(Vector3 position);
  void pointerUp(Vector3 position, int button = 0);
  void touchDown(int fingerId, Vector2 position);
  void touchMove(int fingerId, Vector2 position);
  void touchUp(int fingerId, Vector2 position);
  void touchCancel(int fingerId);
  // Down in the next frame and up in the frame after it.
  void touchTap(int fingerId, Vector2 position);

  bool getKey(std::string_view key) const;
  bool getKeyDown(std::string_view key) const;
  bool getKeyUp(std::string_view key) const;
  // True when some key went down in this frame.
  bool anyKeyDown() const { return !down_.empty(); }
  bool getMouseButton(int button) const;
  bool getMouseButtonDown(int button) const;
  bool getMouseButtonUp(int button) const;
  Vector3 mousePosition() const { return pointer_; }
  // True once any pointer or touch event has been applied (hover tracking waits for it).
  bool pointerSeen() const { return pointerSeen_; }

  int touchCount() const { return int(touches_.size()); }
  // The touches of this frame in the order their fingers went down; index out of range: null.
  const Touch* getTouch(int index) const;
  const std::vector<Touch>& touches() const { return touches_; }
  bool touchSupported() const { return true; }
  bool multiTouchEnabled() const { return multiTouch_; }
  // With multi-touch off only the first finger down is reported.
  void setMultiTouchEnabled(bool on) { multiTouch_ = on; }

  // Frame loop: applies the queued events.
  void beginFrame();

 private:
  struct Event {
    enum class Kind { KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, TouchDown, TouchMove, TouchUp,
                      TouchCancel, NextFrame } kind;
    std::string key;
    Vector3 position;
    int button = 0;  // the finger of touch events
  };
  void push(Event e);
  void applyPointer(Event::Kind kind, Vector3 position, int button);
  // False when the event must wait for the next frame.
  bool applyTouch(const Event& e);
  Touch* touch(int fingerId);

  std::mutex mutex_;
  std::vector<Event> queue_;
  std::set<std::string, std::less<>> held_, down_, up_;
  std::set<int> buttonsHeld_, buttonsDown_, buttonsUp_;
  Vector3 pointer_;
  bool pointerSeen_ = false;
  std::vector<Touch> touches_;
  std::vector<Event> carried_;  // touch events held over to the next frame
  int primaryFinger_ = -1;       // the finger that works the mouse
  bool multiTouch_ = true;
};

}  // namespace platform
