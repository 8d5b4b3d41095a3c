#pragma once
// Frame-stepped routines on C++20 coroutines.
//
//   platform::Routine blink(Lamp& lamp) {
//     while (true) {
//       lamp.toggle();
//       co_await platform::WaitForSeconds{0.5};
//     }
//   }
//   component.startRoutine(blink(lamp));
//
// A routine runs at once up to its first wait; the engine resumes it in the routine phase of
// the frame that ends the wait (or at the end of the frame for WaitForEndOfFrame). A routine
// belongs to a component and is stopped (its frame destroyed) when the component goes. An
// exception leaving a routine is logged and ends that routine only.
#include "platform/engine/handle.h"

#include <coroutine>
#include <functional>
#include <utility>

namespace platform {

class Engine;
class Routine;

// Identifies a started routine; can be awaited by another routine (`co_await handle;`).
struct RoutineHandle {
  Handle handle;
  constexpr explicit operator bool() const { return bool(handle); }
  constexpr bool operator==(const RoutineHandle&) const = default;

  bool await_ready() const noexcept { return !handle; }
  template <class Promise>
  bool await_suspend(std::coroutine_handle<Promise> h);
  void await_resume() const noexcept {}
};

namespace detail {

// What a suspended routine waits for.
struct Wait {
  enum class Kind { NextFrame, Seconds, EndOfFrame, Condition, Routine };
  Kind kind = Kind::NextFrame;
  double seconds = 0;
  std::function<bool()> keepWaiting;  // Condition: polled once per frame while true
  Handle routine;                     // Routine: the awaited one
};

struct RoutinePromise {
  Engine* engine = nullptr;
  Handle self;

  Routine get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept;
};

// Records the wait of the running routine `self`; false when the wait is already over (the
// routine then goes on without suspending).
bool suspend(RoutinePromise& promise, Wait wait);
// Starts `routine` as a child of the awaiting routine (same owner) and waits for it.
bool suspendOnChild(RoutinePromise& promise, Routine&& routine);

}  // namespace detail

class [[nodiscard]] Routine {
 public:
  using promise_type = detail::RoutinePromise;
  using Coroutine = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Coroutine h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  explicit operator bool() const { return bool(h_); }
  // Hands the coroutine over (to the engine's scheduler).
  Coroutine release() { return std::exchange(h_, {}); }

  // `co_await child();` runs the child routine and goes on when it has finished.
  auto operator co_await() && {
    struct Awaiter {
      Routine child;
      bool await_ready() const noexcept { return !child; }
      bool await_suspend(Coroutine h) { return detail::suspendOnChild(h.promise(), std::move(child)); }
      void await_resume() const noexcept {}
    };
    return Awaiter{std::move(*this)};
  }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Coroutine h_;
};

inline Routine detail::RoutinePromise::get_return_object() {
  return Routine(Routine::Coroutine::from_promise(*this));
}

template <class Promise>
bool RoutineHandle::await_suspend(std::coroutine_handle<Promise> h) {
  detail::Wait w;
  w.kind = detail::Wait::Kind::Routine;
  w.routine = handle;
  return detail::suspend(h.promise(), std::move(w));
}

// --- waits ---

// Goes on in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Coroutine h) { return detail::suspend(h.promise(), {}); }
  void await_resume() const noexcept {}
};

// Goes on in the first frame whose engine time is at least `seconds` later than now.
struct WaitForSeconds {
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Coroutine h) {
    detail::Wait w;
    w.kind = detail::Wait::Kind::Seconds;
    w.seconds = seconds;
    return detail::suspend(h.promise(), std::move(w));
  }
  void await_resume() const noexcept {}
};

// Goes on in the end-of-frame phase of this frame (of the next one when called from that
// phase or between frames).
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Coroutine h) {
    detail::Wait w;
    w.kind = detail::Wait::Kind::EndOfFrame;
    return detail::suspend(h.promise(), std::move(w));
  }
  void await_resume() const noexcept {}
};

// Polls `keepWaiting` once per frame, from the next frame on, until it returns false.
struct WaitWhile {
  std::function<bool()> keepWaiting;
  bool await_ready() const noexcept { return !keepWaiting; }
  bool await_suspend(Routine::Coroutine h) {
    detail::Wait w;
    w.kind = detail::Wait::Kind::Condition;
    w.keepWaiting = std::move(keepWaiting);
    return detail::suspend(h.promise(), std::move(w));
  }
  void await_resume() const noexcept {}
};

// Polls `done` once per frame, from the next frame on, until it returns true.
struct WaitUntil {
  std::function<bool()> done;
  bool await_ready() const noexcept { return !done; }
  bool await_suspend(Routine::Coroutine h) {
    detail::Wait w;
    w.kind = detail::Wait::Kind::Condition;
    w.keepWaiting = [d = std::move(done)] { return !d(); };
    return detail::suspend(h.promise(), std::move(w));
  }
  void await_resume() const noexcept {}
};

// Waits on anything polled like a request: `co_await poll(request);` reads
// request.keepWaiting() once per frame, from the next frame on, until it is false. The request must
// outlive the wait.
template <class Polled>
WaitWhile poll(Polled& polled) {
  return WaitWhile{[&polled] { return bool(polled.keepWaiting()); }};
}

// The base of custom wait conditions: a routine waits on one with `co_await condition;`, which
// reads keepWaiting() once per frame, from the next frame on, until it is false.
class CustomWait {
 public:
  virtual ~CustomWait() = default;
  virtual bool keepWaiting() = 0;
};

inline WaitWhile operator co_await(CustomWait& condition) { return poll(condition); }

}  // namespace platform
