#pragma once
// Work handed to the main thread: any thread posts, the frame loop runs the tasks at the start
// of the next frame (after the frame hooks), in the order posted. Shared, so that a library
// thread may keep posting safely after the engine is gone (the tasks are then dropped).
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class MainQueue {
 public:
  void post(std::function<void()> task);
  // Main thread: runs the tasks posted so far; tasks they post wait for the next drain.
  std::size_t drain();
  // Drops what is queued and every later post.
  void close();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  bool closed_ = false;
};

}  // namespace platform
