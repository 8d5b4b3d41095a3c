/*
 * Turns package and asset loads into requests that the owner polls for completion. In Background
 * mode submit() queues a request and a worker thread executes it; in OnPoll mode nothing is queued
 * and the first isDone() runs the load on the caller's thread. Either way results are written
 * before done_ is set, so they may be read only once isDone() returns true.
 */
#include "platform/packages/loader.h"

namespace platform::packages {

bool Request::isDone() {
  if (runOnPoll_ && !done_.load(std::memory_order_acquire)) execute();
  return done_.load(std::memory_order_acquire);
}

void Request::execute() {
  // The release store after run() pairs with the acquire load in isDone(), making the worker's
  // results visible to the poller.
  run();
  done_.store(true, std::memory_order_release);
}

void Request::cancel(std::string why) {
  error_ = std::move(why);
  done_.store(true, std::memory_order_release);
}

void PackageRequest::run() { package_ = Package::open(file_, &error_); }

void AssetRequest::run() {
  if (!package_) {
    error_ = "no package to read " + assetPath_ + " from";
    return;
  }
  bytes_ = package_->read(assetPath_, &error_);
}

Loader::Loader(Mode mode) : mode_(mode) {
  if (mode_ == Mode::Background) worker_ = std::thread([this] { work(); });
}

Loader::~Loader() {
  // Emptying the queue under the lock leaves the worker only its current load to finish; the rest
  // are cancelled after the join, so their pollers still see done.
  std::deque<std::shared_ptr<Request>> left;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    left.swap(queue_);
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (auto& request : left) request->cancel("loader stopped before the load ran");
}

std::shared_ptr<PackageRequest> Loader::loadPackage(std::filesystem::path file) {
  ++packageLoads_;
  auto request = std::make_shared<PackageRequest>(std::move(file));
  submit(request);
  return request;
}

std::shared_ptr<AssetRequest> Loader::loadAsset(std::shared_ptr<Package> package, std::string assetPath) {
  ++assetLoads_;
  auto request = std::make_shared<AssetRequest>(std::move(package), std::move(assetPath));
  submit(request);
  return request;
}

void Loader::submit(std::shared_ptr<Request> request) {
  if (mode_ == Mode::OnPoll) {
    request->runOnPoll_ = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
  }
  wake_.notify_one();
}

void Loader::work() {
  for (;;) {
    std::shared_ptr<Request> request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so submit() need not wait for a load.
    request->execute();
  }
}

}  // namespace platform::packages
