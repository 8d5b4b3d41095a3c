#pragma once
// Engine time. The frame loop owns it: each frame asks the clock for its time, so every
// duration in the shell (waits, time-outs, delayed calls) is measured in frames of the clock.
//   ManualClock: a fixed step per frame (1/60 s by default), no sleeping — tests and --fast.
//   RealClock:   wall time, sleeping between frames to hold the target frame rate.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Engine time in seconds of frame `frame` (frames count from 0, whose time is 0).
  virtual double beginFrame(std::int64_t frame) = 0;
  // After a frame: the real clock sleeps until the next frame is due.
  virtual void endFrame(int targetFrameRate) {}
  // True when engine time follows the wall clock.
  virtual bool realTime() const = 0;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(double frameTime = 1.0 / 60) : frameTime_(frameTime) {}
  double beginFrame(std::int64_t frame) override {
    // From the frame number, so that long runs do not drift by summed rounding.
    return offset_ + double(frame) * frameTime_;
  }
  bool realTime() const override { return false; }
  double frameTime() const { return frameTime_; }
  // Moves every later frame `seconds` further on (a jump in time, as after a pause).
  void advance(double seconds) { offset_ += seconds; }

 private:
  double frameTime_;
  double offset_ = 0;
};

class RealClock final : public Clock {
 public:
  double beginFrame(std::int64_t frame) override;
  void endFrame(int targetFrameRate) override;
  bool realTime() const override { return true; }

 private:
  using Steady = std::chrono::steady_clock;
  bool started_ = false;
  Steady::time_point origin_;
  Steady::time_point nextDue_;
};

// The engine time as other threads see it. The frame loop publishes each frame's time; a
// background thread waits for a span of engine time: wall time under the real clock, and under
// the manual clock until the frames have advanced that far. Shared so that a thread may outlive
// the engine safely; the engine closes it on destruction, which ends every wait.
class TimeSource {
 public:
  explicit TimeSource(bool realTime) : realTime_(realTime) {}

  double now() const;
  bool realTime() const { return realTime_; }
  // Blocks until `seconds` of engine time have passed. False when stopped through `stop` or
  // when the engine has gone first.
  bool waitFor(double seconds, std::stop_token stop = {});
  // Blocks until engine time reaches `time` (published by the frame loop, under either clock).
  // False when stopped or closed first.
  bool waitUntil(double time, std::stop_token stop = {});

  // Frame loop side.
  void publish(double time);
  void close();
  bool closed() const;

 private:
  const bool realTime_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  double time_ = 0;
  bool closed_ = false;
};

}  // namespace platform
