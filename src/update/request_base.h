#pragma once
// Polled requests of the package client: each read of keepWaiting() (directly or through
// isDone()) performs the next step, nothing happens between reads, and callers read once per
// frame. A frame-stepped routine waits on one with `co_await request;`.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace lifeshell::AssetBundles {

class AssetBundleClient;

class RequestBase : public platform::CustomWait {
 public:
  explicit RequestBase(AssetBundleClient* client);
  ~RequestBase() override;
  RequestBase(const RequestBase&) = delete;
  RequestBase& operator=(const RequestBase&) = delete;

  // The package client the request works for; null once it has been destroyed.
  AssetBundleClient* client() const;

  std::string error;  // the first failure; empty while there is none
  bool isError() const { return !error.empty(); }
  bool isDone() { return !keepWaiting(); }

  // Advances by one step; false once the request has ended. An ended request stays ended:
  // reading it again changes nothing.
  bool keepWaiting() final {
    if (ended_) return false;
    if (!step()) ended_ = true;
    return !ended_;
  }
  virtual float progress() const { return 0; }
  // Whether the running request counts against a list's limit of running entries (see
  // IsAllDownloadOrOneError).
  virtual bool holdsSlot() const { return true; }

 protected:
  // One step; false ends the request.
  virtual bool step() = 0;
  // Ends with `text` as the error unless an earlier one is kept; returns false for `step`.
  bool fail(std::string text);

 private:
  platform::Weak<AssetBundleClient> client_;
  bool ended_ = false;
};

// Drives a list of requests one poll: in list order, each entry is read once; the walk stops at
// the first entry that ended with an error, and once `maxRunning` running entries that hold a
// slot were met (when positive), so that later entries start only when earlier ones end.
struct ListProgress {
  bool finished = false;  // no polled entry is running, or one failed
  std::string error;      // the failed entry's error
};

template <class Request>
ListProgress IsAllDownloadOrOneError(const std::vector<std::shared_ptr<Request>>& entries, int maxRunning) {
  ListProgress result;
  int running = 0;
  int holding = 0;
  for (const auto& entry : entries) {
    if (entry->keepWaiting()) {
      ++running;
      if (entry->holdsSlot()) ++holding;
      if (maxRunning > 0 && holding >= maxRunning) break;
    } else if (entry->isError()) {
      result.error = entry->error;
      result.finished = true;
      return result;
    }
  }
  result.finished = running == 0;
  return result;
}

}  // namespace lifeshell::AssetBundles
