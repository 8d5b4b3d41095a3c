#pragma once
// Writes downloaded packages to disk on a thread of its own, so that the frame loop never waits
// for the disk. Packages queued while a round runs go into the next round together, and a
// round flushes them with a few disk syncs for all of them instead of four for each: every
// file of the round is written to a temporary file beside its target and flushed; then every
// package is renamed over its old copy and their folders are flushed; only then are the
// manifests renamed and their folders flushed. So a manifest never names a package that is not
// on disk, whatever moment the device loses power.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lifeshell::AssetBundles {

// One package and its manifest. `owner` keeps the bytes alive and untouched; the job holds it
// until it has finished.
class InstallJob {
 public:
  InstallJob(std::filesystem::path packagePath, std::string_view packageBytes, std::filesystem::path manifestPath,
             std::string_view manifestBytes, std::shared_ptr<const void> owner);

  // Both files are on disk, or the job failed; error() is "" exactly on success.
  bool finished() const;
  const std::string& error() const;

 private:
  friend class PackageInstaller;
  std::filesystem::path packagePath_, manifestPath_;
  std::string_view packageBytes_, manifestBytes_;
  std::shared_ptr<const void> owner_;  // released by the worker once the files are written
  mutable std::mutex mutex_;
  bool finished_ = false;
  std::string error_;
};

class PackageInstaller {
 public:
  PackageInstaller();
  // Installs what was queued, then stops.
  ~PackageInstaller();
  PackageInstaller(const PackageInstaller&) = delete;
  PackageInstaller& operator=(const PackageInstaller&) = delete;

  std::shared_ptr<InstallJob> queue(std::filesystem::path packagePath, std::string_view packageBytes,
                                    std::filesystem::path manifestPath, std::string_view manifestBytes,
                                    std::shared_ptr<const void> owner);
  // Jobs queued and not yet finished.
  bool busy() const;
  // Whether any installer of the process has unfinished jobs (tests that step frames by hand
  // wait for the disk with it).
  static bool anyBusy();

 private:
  void run(std::stop_token stop);
  void installRound(const std::vector<std::shared_ptr<InstallJob>>& jobs);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<std::shared_ptr<InstallJob>> queued_;
  std::size_t unfinished_ = 0;
  std::jthread worker_;
};

// Writes `bytes` to `target` atomically: a temporary file in the same folder, flushed to disk,
// then renamed over the target; missing folders are created. False with `error` on failure,
// and the old file is untouched.
bool InstallFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error);

}  // namespace lifeshell::AssetBundles
