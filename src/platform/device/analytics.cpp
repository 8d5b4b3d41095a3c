/*
 * Builds every event as one line of JSON text and passes it to the log, to an append-mode file
 * when one is open, and to a list in memory. The public event calls all end in one private method,
 * which alone raises the sequence number, so numbers follow call order from 1. Initialising only
 * stores its values; recording does not depend on it.
 */
#include "platform/device/analytics.h"

#include <filesystem>

#include "platform/json/json.h"
#include "platform/log/log.h"

namespace platform::device {

AnalyticsSdk::AnalyticsSdk(std::string filePath) : filePath_(std::move(filePath)) {
  if (filePath_.empty()) return;
  std::error_code ec;
  const auto parent = std::filesystem::path(filePath_).parent_path();
  // A bare file name has no parent to create. The error code overload keeps a failure from
  // throwing; the open below decides whether the file is usable.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  file_.open(filePath_, std::ios::app);
  if (!file_) log::Errorf("analytics: cannot open {}; events go to the log only", filePath_);
}

void AnalyticsSdk::init(std::string appKey, std::string channel) {
  initialized_ = true;
  appKey_ = std::move(appKey);
  channel_ = std::move(channel);
}

void AnalyticsSdk::onEvent(std::string_view id) { record(id, std::nullopt, nullptr); }
void AnalyticsSdk::onEvent(std::string_view id, std::string_view label) { record(id, label, nullptr); }
void AnalyticsSdk::onEvent(std::string_view id, const Params& params) { record(id, std::nullopt, &params); }

void AnalyticsSdk::record(std::string_view id, const std::optional<std::string_view>& label, const Params* params) {
  // Events before init are kept as well: the real SDK queues them until it starts.
  std::string line = "{\"seq\":" + std::to_string(++sequence_) + ",\"id\":" + json::quote(id);
  if (label) line += ",\"label\":" + json::quote(*label);
  if (params) {
    line += ",\"params\":{";
    bool first = true;
    for (const auto& [key, value] : *params) {
      if (!first) line += ",";
      first = false;
      line += json::quote(key) + ":" + json::quote(value);
    }
    line += "}";
  }
  line += "}";
  log::Log("analytics: " + line);
  if (file_.is_open()) {
    file_ << line << '\n';
    file_.flush();
  }
  // Moved last, because the log and the file still read the text above.
  lines_.push_back(std::move(line));
}

}  // namespace platform::device
