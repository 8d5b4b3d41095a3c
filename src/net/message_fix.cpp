/*
 * Keeps replies in one process-wide first-in, first-out queue; every queue operation holds the
 * same lock for its whole body, so threads cannot see a half-finished change.
 */
#include "net/message_fix.h"

namespace lifeshell {

MessageFix& MessageFix::GetInstance() {
  static MessageFix instance;
  return instance;
}

void MessageFix::RecivedDeal(PlatformCallBack reply) {
  std::lock_guard guard(lock_);
  httpQueue_.push_back(std::move(reply));
}

std::optional<PlatformCallBack> MessageFix::HttpDequeue() {
  std::lock_guard guard(lock_);
  if (httpQueue_.empty()) return std::nullopt;
  // Moved out first, because pop_front destroys the element.
  PlatformCallBack head = std::move(httpQueue_.front());
  httpQueue_.pop_front();
  return head;
}

std::size_t MessageFix::size() const {
  std::lock_guard guard(lock_);
  return httpQueue_.size();
}

void MessageFix::clear() {
  std::lock_guard guard(lock_);
  httpQueue_.clear();
}

}  // namespace lifeshell
