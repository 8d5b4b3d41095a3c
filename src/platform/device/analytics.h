#pragma once
// The analytics SDK of the phone, simulated: it records every event (id, label, parameters) as
// one JSON line in a file and in the log, so that a run can be inspected afterwards. Events
// carry a running sequence number instead of a wall-clock time, which keeps runs comparable.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::device {

class AnalyticsSdk {
 public:
  using Params = std::vector<std::pair<std::string, std::string>>;

  // `filePath` empty: events go to the log only.
  explicit AnalyticsSdk(std::string filePath = {});

  void init(std::string appKey, std::string channel);
  bool initialized() const { return initialized_; }
  const std::string& appKey() const { return appKey_; }
  const std::string& channel() const { return channel_; }

  void onEvent(std::string_view id);
  void onEvent(std::string_view id, std::string_view label);
  void onEvent(std::string_view id, const Params& params);

  // The JSON lines written so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& filePath() const { return filePath_; }

 private:
  void record(std::string_view id, const std::optional<std::string_view>& label, const Params* params);

  std::string filePath_;
  std::ofstream file_;
  bool initialized_ = false;
  std::string appKey_, channel_;
  std::int64_t sequence_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace platform::device
