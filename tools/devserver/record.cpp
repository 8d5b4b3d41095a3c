#include "record.h"

namespace devserver {

bool Recorder::open(const std::string& path) {
  std::lock_guard lock(mutex_);
  file_.open(path, std::ios::out | std::ios::trunc);
  return static_cast<bool>(file_);
}

long Recorder::add(const std::string& json) {
  std::lock_guard lock(mutex_);
  long seq = next_++;
  // The sequence number leads so that a reader of the file sees the order at a glance.
  std::string line = "{\"seq\":" + std::to_string(seq);
  if (json.size() > 2) {
    line.push_back(',');
    line.append(json, 1, std::string::npos);
  } else {
    line.push_back('}');
  }
  records_.push_back(line);
  if (file_) {
    file_ << line << '\n';
    file_.flush();
  }
  return seq;
}

void Recorder::addTelemetry(const std::string& json) {
  std::lock_guard lock(mutex_);
  telemetry_.push_back(json);
}

std::vector<std::string> Recorder::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> Recorder::telemetry() const {
  std::lock_guard lock(mutex_);
  return telemetry_;
}

}  // namespace devserver
