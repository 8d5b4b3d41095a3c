#include "update/package_installer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

namespace lifeshell::AssetBundles {

namespace fs = std::filesystem;

namespace {

std::string systemError(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// A rename is durable only once the folder's entry is on disk too.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A file written beside its target under a temporary name, then flushed, then renamed over it.
// Each step returns "" or the error; discard() removes what a failed file left.
struct Staged {
  fs::path target;
  std::string temp;
  int fd = -1;
  bool published = false;

  std::string write(const fs::path& to, std::string_view bytes) {
    target = to;
    std::error_code ec;
    const fs::path folder = target.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return "Cannot create folder " + folder.string() + ": " + ec.message();
    temp = target.string() + ".XXXXXX";
    fd = ::mkstemp(temp.data());
    if (fd < 0) {
      std::string text = systemError("Cannot create", temp);
      temp.clear();
      return text;
    }
    return writeAll(fd, bytes) ? std::string() : systemError("Cannot write", target);
  }

  // Write-back of every file of a round is started, then waited for, before the first fsync:
  // that fsync's journal commit then covers them all and the ones after it find nothing left
  // to do, instead of one commit per file.
  void startWriteBack() const {
#ifdef __linux__
    if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  void awaitWriteBack() const {
#ifdef __linux__
    if (fd >= 0)
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#endif
  }

  std::string flush() {
    const bool synced = ::fsync(fd) == 0;
    std::string text = synced ? std::string() : systemError("Cannot write", target);
    if (::close(fd) != 0 && synced) text = systemError("Cannot write", target);
    fd = -1;
    return text;
  }

  std::string publish() {
    if (::rename(temp.c_str(), target.c_str()) != 0) return systemError("Cannot replace", target);
    published = true;
    return {};
  }

  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!published && !temp.empty()) ::unlink(temp.c_str());
  }
};

struct RoundEntry {
  InstallJob* job;
  Staged package, manifest;
  std::string error;
};

template <class Step>
void eachPending(std::vector<RoundEntry>& entries, Step step) {
  for (auto& entry : entries)
    if (entry.error.empty()) entry.error = step(entry);
}

void syncFoldersOf(const std::vector<RoundEntry>& entries, Staged RoundEntry::*file) {
  std::set<fs::path> folders;
  for (const auto& entry : entries)
    if (entry.error.empty()) folders.insert((entry.*file).target.parent_path());
  for (const auto& folder : folders) syncFolder(folder);
}

}  // namespace

bool InstallFileAtomically(const fs::path& target, std::string_view bytes, std::string* error) {
  Staged file;
  std::string text = file.write(target, bytes);
  if (text.empty()) text = file.flush();
  if (text.empty()) text = file.publish();
  if (!text.empty()) {
    file.discard();
    if (error) *error = std::move(text);
    return false;
  }
  syncFolder(target.parent_path());
  return true;
}

// --- InstallJob ---

InstallJob::InstallJob(fs::path packagePath, std::string_view packageBytes, fs::path manifestPath,
                       std::string_view manifestBytes, std::shared_ptr<const void> owner)
    : packagePath_(std::move(packagePath)),
      manifestPath_(std::move(manifestPath)),
      packageBytes_(packageBytes),
      manifestBytes_(manifestBytes),
      owner_(std::move(owner)) {}

bool InstallJob::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

// Written before finished_ is set and never after, so reading it once finished() said so is safe.
const std::string& InstallJob::error() const { return error_; }

// --- PackageInstaller ---

namespace {
std::atomic<std::size_t> unfinishedInProcess{0};
}  // namespace

bool PackageInstaller::anyBusy() { return unfinishedInProcess.load() > 0; }

void PackageInstaller::installRound(const std::vector<std::shared_ptr<InstallJob>>& jobs) {
  std::vector<RoundEntry> entries;
  entries.reserve(jobs.size());
  for (const auto& job : jobs) entries.push_back({job.get(), {}, {}, {}});
  eachPending(entries, [](RoundEntry& e) {
    std::string text = e.package.write(e.job->packagePath_, e.job->packageBytes_);
    return text.empty() ? e.manifest.write(e.job->manifestPath_, e.job->manifestBytes_) : text;
  });
  for (const auto& entry : entries) {
    entry.package.startWriteBack();
    entry.manifest.startWriteBack();
  }
  for (const auto& entry : entries) {
    entry.package.awaitWriteBack();
    entry.manifest.awaitWriteBack();
  }
  eachPending(entries, [](RoundEntry& e) {
    std::string text = e.package.flush();
    return text.empty() ? e.manifest.flush() : text;
  });
  // Every package of the round is on disk before any of their manifests is renamed.
  eachPending(entries, [](RoundEntry& e) { return e.package.publish(); });
  syncFoldersOf(entries, &RoundEntry::package);
  eachPending(entries, [](RoundEntry& e) { return e.manifest.publish(); });
  syncFoldersOf(entries, &RoundEntry::manifest);
  for (auto& entry : entries) {
    entry.package.discard();
    entry.manifest.discard();
    // Counted out before the job reads as finished, so whoever saw every job finished also
    // finds the installer idle.
    {
      std::lock_guard lock(mutex_);
      --unfinished_;
      --unfinishedInProcess;
    }
    std::lock_guard lock(entry.job->mutex_);
    entry.job->error_ = std::move(entry.error);
    entry.job->owner_.reset();
    entry.job->finished_ = true;
  }
}

void PackageInstaller::run(std::stop_token stop) {
  for (;;) {
    std::vector<std::shared_ptr<InstallJob>> round;
    {
      std::unique_lock lock(mutex_);
      // With a stop requested, what is queued is still installed.
      wake_.wait(lock, stop, [&] { return !queued_.empty(); });
      if (queued_.empty()) return;
      round.swap(queued_);
    }
    installRound(round);
  }
}

PackageInstaller::PackageInstaller() : worker_([this](std::stop_token stop) { run(stop); }) {}

PackageInstaller::~PackageInstaller() = default;

std::shared_ptr<InstallJob> PackageInstaller::queue(fs::path packagePath, std::string_view packageBytes,
                                                    fs::path manifestPath, std::string_view manifestBytes,
                                                    std::shared_ptr<const void> owner) {
  auto job = std::make_shared<InstallJob>(std::move(packagePath), packageBytes, std::move(manifestPath), manifestBytes,
                                          std::move(owner));
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(job);
    ++unfinished_;
    ++unfinishedInProcess;
  }
  wake_.notify_one();
  return job;
}

bool PackageInstaller::busy() const {
  std::lock_guard lock(mutex_);
  return unfinished_ > 0;
}

}  // namespace lifeshell::AssetBundles
