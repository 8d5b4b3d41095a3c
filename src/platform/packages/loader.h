#pragma once
// Asynchronous package and asset loads, polled once per frame by their owner.
//
// In Background mode one worker thread opens packages and reads assets while the main thread
// goes on; the owner sees the result through isDone(). In OnPoll mode the work happens inside
// the first isDone() call, so a test decides exactly in which frame a load completes.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/packages/package.h"

namespace platform::packages {

class Request {
 public:
  virtual ~Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // True once the work has ended (successfully or not). Main thread only.
  bool isDone();
  float progress() { return isDone() ? 1.0f : 0.0f; }
  // Read only after isDone().
  const std::string& error() const { return error_; }

 protected:
  Request() = default;
  virtual void run() = 0;
  std::string error_;

 private:
  friend class Loader;
  void execute();
  void cancel(std::string why);

  std::atomic<bool> done_{false};
  bool runOnPoll_ = false;
};

class PackageRequest : public Request {
 public:
  explicit PackageRequest(std::filesystem::path file) : file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }
  // Null when the load failed (see error()).
  std::shared_ptr<Package> package() const { return package_; }

 private:
  void run() override;
  std::filesystem::path file_;
  std::shared_ptr<Package> package_;
};

class AssetRequest : public Request {
 public:
  AssetRequest(std::shared_ptr<Package> package, std::string assetPath)
      : package_(std::move(package)), assetPath_(std::move(assetPath)) {}
  const std::string& assetPath() const { return assetPath_; }
  // nullopt when the asset is missing or could not be read (see error()).
  const std::optional<std::string>& bytes() const { return bytes_; }

 private:
  void run() override;
  std::shared_ptr<Package> package_;
  std::string assetPath_;
  std::optional<std::string> bytes_;
};

class Loader {
 public:
  enum class Mode { Background, OnPoll };

  explicit Loader(Mode mode = Mode::Background);
  // Waits for the load in progress; loads still queued end with an error.
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  Mode mode() const { return mode_; }
  // Loads asked for so far (tests and benchmarks check that a package is not loaded twice).
  std::size_t packageLoads() const { return packageLoads_; }
  std::size_t assetLoads() const { return assetLoads_; }
  std::shared_ptr<PackageRequest> loadPackage(std::filesystem::path file);
  std::shared_ptr<AssetRequest> loadAsset(std::shared_ptr<Package> package, std::string assetPath);

 private:
  void submit(std::shared_ptr<Request> request);
  void work();

  Mode mode_;
  std::size_t packageLoads_ = 0;
  std::size_t assetLoads_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Request>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace platform::packages
