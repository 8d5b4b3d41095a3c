#pragma once
// The reply queue between the HTTP routines and the frame loop's delivery. The lock makes
// appends safe from any thread, though today only the main thread appends.
#include <deque>
#include <mutex>
#include <optional>

#include "net/platform_call_back.h"

namespace lifeshell {

class MessageFix {
 public:
  static MessageFix& GetInstance();

  // Appends at the tail.
  void RecivedDeal(PlatformCallBack reply);
  // Removes and returns the head; nothing when the queue is empty.
  std::optional<PlatformCallBack> HttpDequeue();
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex lock_;
  std::deque<PlatformCallBack> httpQueue_;
};

}  // namespace lifeshell
