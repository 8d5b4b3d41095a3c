#pragma once
// What the dev server saw and answered, one JSON object per record, kept in memory for the
// inspection routes and in-process tests, and appended to a file when one is given. Written
// from the server's thread, read from any.
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace devserver {

class Recorder {
 public:
  // Appends records to `path` as JSON lines (the file is truncated first). False when it
  // cannot be opened.
  bool open(const std::string& path);

  // `json` is one JSON object without its sequence number; returns the number given to it.
  long add(const std::string& json);
  void addTelemetry(const std::string& json);

  std::vector<std::string> records() const;
  std::vector<std::string> telemetry() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> records_;
  std::vector<std::string> telemetry_;
  std::ofstream file_;
  long next_ = 1;
};

}  // namespace devserver
