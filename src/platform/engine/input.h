#pragma once
// Pointer and key input, injected by the caller. Events queue up (from any thread) and are
// applied at the start of the next frame, so a frame sees a stable state: what is held, and what
// went down or up in this frame. Keys are named in lower case ("c", "escape", "space").
#include "platform/engine/math.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Input {
 public:
  void keyDown(std::string key);
  void keyUp(std::string key);
  // Down in the next frame and up in the frame after it.
  void keyTap(std::string key);
  void pointerDown(Vector3 position, int button = 0);
  void pointerMove(Vector3 position);
  void pointerUp(Vector3 position, int button = 0);

  bool getKey(std::string_view key) const;
  bool getKeyDown(std::string_view key) const;
  bool getKeyUp(std::string_view key) const;
  // True when some key went down in this frame.
  bool anyKeyDown() const { return !down_.empty(); }
  bool getMouseButton(int button) const;
  bool getMouseButtonDown(int button) const;
  bool getMouseButtonUp(int button) const;
  Vector3 mousePosition() const { return pointer_; }

  // Frame loop: applies the queued events.
  void beginFrame();

 private:
  struct Event {
    enum class Kind { KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, NextFrame } kind;
    std::string key;
    Vector3 position;
    int button = 0;
  };
  void push(Event e);

  std::mutex mutex_;
  std::vector<Event> queue_;
  std::set<std::string, std::less<>> held_, down_, up_;
  std::set<int> buttonsHeld_, buttonsDown_, buttonsUp_;
  Vector3 pointer_;
};

}  // namespace platform
