#pragma once
// PingDelayTime: keeps `delayTime` at the round trip to `IP`, measured again one second after
// each result. The measure is the time a TCP connection attempt to IP (port 80 unless given as
// "address:port") takes to be answered, accepted or refused: unlike an ICMP echo it needs no
// privileges and works on loopback. It runs on the main thread: the attempt is non-blocking and
// checked once per frame.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/object.h"

namespace lifeshell {

// One measurement in flight.
class Ping {
 public:
  explicit Ping(const std::string& address);
  ~Ping();
  Ping(const Ping&) = delete;
  Ping& operator=(const Ping&) = delete;

  // Checks the attempt without waiting; true once it has an answer or has failed.
  bool isDone();
  // Round trip in milliseconds once done; -1 when the address was unusable or nobody answered.
  int time() const { return time_; }

  static constexpr std::chrono::seconds kGiveUp{5};

 private:
  int fd_ = -1;
  bool done_ = false;
  int time_ = -1;
  std::chrono::steady_clock::time_point started_;
};

class PingDelayTime final : public platform::Component {
 public:
  std::string IP;
  std::unique_ptr<Ping> ping;
  int delayTime = 0;

 protected:
  void start() override;
  // Stands in for the immediate-mode interface pass, which the headless engine does not have.
  void update() override;

 private:
  void StartPing();
};

}  // namespace lifeshell
