/*
 * Paces the frame loop in wall time and hands engine time to waiting threads. beginFrame measures
 * from the first frame and endFrame sleeps until the next one is due. publish stores a frame's
 * time under the mutex and wakes the threads blocked in waitFor or waitUntil, which return false
 * once close has been called.
 */
#include "platform/engine/clock.h"

#include <thread>

namespace platform {

double RealClock::beginFrame(std::int64_t) {
  const auto now = Steady::now();
  if (!started_) {
    started_ = true;
    origin_ = nextDue_ = now;
  }
  return std::chrono::duration<double>(now - origin_).count();
}

void RealClock::endFrame(int targetFrameRate) {
  if (targetFrameRate <= 0) return;  // as fast as it goes
  const auto step = std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(1.0 / targetFrameRate));
  // Counted from the last due time, not from now, so late wake-ups do not add up: at 50 fps a
  // frame that used 5 ms sleeps the other 15.
  nextDue_ += step;
  const auto now = Steady::now();
  // After a long stall the schedule starts again from now rather than running frames back to back.
  if (nextDue_ + step < now) nextDue_ = now;
  std::this_thread::sleep_until(nextDue_);
}

double TimeSource::now() const {
  std::lock_guard lock(mutex_);
  return time_;
}

bool TimeSource::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void TimeSource::publish(double time) {
  {
    std::lock_guard lock(mutex_);
    time_ = time;
  }
  changed_.notify_all();
}

void TimeSource::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool TimeSource::waitFor(double seconds, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  if (realTime_) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    // The predicate looks at closed_ alone, so a published time wakes the thread without ending
    // the wait; reaching the deadline counts as success.
    changed_.wait_until(lock, stop, deadline, [&] { return closed_; });
    return !closed_ && !stop.stop_requested();
  }
  const double target = time_ + seconds;
  changed_.wait(lock, stop, [&] { return closed_ || time_ + 1e-9 >= target; });
  return !closed_ && time_ + 1e-9 >= target;
}

bool TimeSource::waitUntil(double time, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop, [&] { return closed_ || time_ + 1e-9 >= time; });
  return !closed_ && time_ + 1e-9 >= time;
}

}  // namespace platform
