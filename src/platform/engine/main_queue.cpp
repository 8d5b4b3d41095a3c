/*
 * Collects tasks from other threads under a mutex and runs them in batches outside it.
 */
#include "platform/engine/main_queue.h"

#include "platform/engine/engine_internal.h"

namespace platform {

void MainQueue::post(std::function<void()> task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  if (!closed_) tasks_.push_back(std::move(task));
}

std::size_t MainQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Emptying the queue by swap lets the tasks run unlocked, so one may call post() without
    // deadlock.
    batch.swap(tasks_);
  }
  for (auto& task : batch) detail::guarded("main-thread task", task);
  return batch.size();
}

void MainQueue::close() {
  // Declared before the lock, so the dropped tasks are destroyed after the mutex is released.
  std::vector<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
}

std::size_t MainQueue::size() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace platform
