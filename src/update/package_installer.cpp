#include "update/package_installer.h"

#include "update/install_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#ifdef __linux__
#include <sys/stat.h>
#endif

namespace lifeshell::AssetBundles {

namespace fs = std::filesystem;

namespace {

// `error` is the errno of the failed call, taken before anything else can change it (the
// strings built here allocate).
std::string systemError(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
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
// Each step returns "" or the error; discard() removes what a failed file left. No descriptor
// stays open between the steps, so a round may hold any number of files.
struct Staged {
  fs::path target;
  std::string temp;
  bool published = false;

  // With a journal the temporary name is written down there before the file is created.
  std::string write(const fs::path& to, std::string_view bytes, InstallJournal* journal = nullptr) {
    target = to;
    std::error_code ec;
    const fs::path folder = target.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return "Cannot create folder " + folder.string() + ": " + ec.message();
    int fd = -1;
    if (journal != nullptr) {
      temp = journal->reserve(target);
      if (temp.empty()) return "Cannot write the install journal beside " + folder.string();
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } else {
      temp = target.string() + ".XXXXXX";
      fd = ::mkstemp(temp.data());
    }
    if (fd < 0) {
      const int error = errno;
      std::string text = systemError("Cannot create", temp, error);
      temp.clear();
      return text;
    }
    std::string text;
    if (!writeAll(fd, bytes)) {
      const int error = errno;
      text = systemError("Cannot write", target, error);
    }
    if (::close(fd) != 0 && text.empty()) {
      const int error = errno;
      text = systemError("Cannot write", target, error);
    }
    return text;
  }

  // Takes over a file already written beside the target.
  void adopt(const fs::path& to, const fs::path& file) {
    target = to;
    temp = file.string();
  }

  std::string flush() const {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      return systemError("Cannot write", target, error);
    }
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    std::string text = error == 0 ? std::string() : systemError("Cannot write", target, error);
    ::close(fd);
    return text;
  }

  std::string publish() {
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      const int error = errno;
      return systemError("Cannot replace", target, error);
    }
    published = true;
    return {};
  }

  void discard() {
    if (!published && !temp.empty()) ::unlink(temp.c_str());
    temp.clear();
  }
};

}  // namespace

// A job whose files are written and wait for their round.
struct PackageInstaller::Written {
  std::shared_ptr<InstallJob> job;
  Staged package, manifest;
  std::string error;
};

namespace {

template <class Entry, class Step>
void eachPending(std::vector<Entry>& entries, Step step) {
  for (auto& entry : entries)
    if (entry.error.empty()) entry.error = step(entry);
}

template <class Entry>
void syncFoldersOf(const std::vector<Entry>& entries, Staged Entry::*file) {
  std::set<fs::path> folders;
  for (const auto& entry : entries)
    if (entry.error.empty()) folders.insert((entry.*file).target.parent_path());
  for (const auto& folder : folders) syncFolder(folder);
}

// Makes the bytes of every file of a round durable. Each fsync costs a flush of the device's
// cache, so a round of a few hundred files paid more for its flushes than the data took to
// write; on Linux one syncfs per file system covers the whole round with a single flush (and
// reports a write-back error of any of them). Elsewhere every file is synced on its own.
template <class Entry>
void flushAll(std::vector<Entry>& round) {
#ifdef __linux__
  std::map<fs::path, dev_t> deviceOf;    // folder -> its file system
  std::map<dev_t, std::string> synced;   // file system -> "" or the reason it failed
  auto flushFolderOf = [&](const Staged& file) -> std::string {
    const fs::path folder = file.target.parent_path();
    auto known = deviceOf.find(folder);
    if (known == deviceOf.end()) {
      struct stat info {};
      if (::stat(folder.c_str(), &info) != 0) {
        const int error = errno;
        return systemError("Cannot write", file.target, error);
      }
      known = deviceOf.emplace(folder, info.st_dev).first;
    }
    auto done = synced.find(known->second);
    if (done == synced.end()) {
      std::string reason;
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::syncfs(fd) != 0) {
        const int error = errno;
        reason = std::strerror(error);
      }
      if (fd >= 0) ::close(fd);
      done = synced.emplace(known->second, std::move(reason)).first;
    }
    return done->second.empty() ? std::string() : "Cannot write " + file.target.string() + ": " + done->second;
  };
  eachPending(round, [&](Entry& e) {
    std::string text = flushFolderOf(e.package);
    return text.empty() ? flushFolderOf(e.manifest) : text;
  });
#else
  eachPending(round, [](Entry& e) {
    std::string text = e.package.flush();
    return text.empty() ? e.manifest.flush() : text;
  });
#endif
}

}  // namespace

namespace {

// Flushes a staged file and renames it over its target; on failure removes it.
bool publishStaged(Staged& file, std::string text, std::string* error) {
  if (text.empty()) text = file.flush();
  if (text.empty()) text = file.publish();
  if (!text.empty()) {
    file.discard();
    if (error) *error = std::move(text);
    return false;
  }
  syncFolder(file.target.parent_path());
  return true;
}

}  // namespace

bool InstallFileAtomically(const fs::path& target, std::string_view bytes, std::string* error) {
  Staged file;
  std::string text = file.write(target, bytes);
  return publishStaged(file, std::move(text), error);
}

bool InstallWrittenFile(const fs::path& target, const fs::path& written, std::string* error) {
  Staged file;
  file.adopt(target, written);
  return publishStaged(file, {}, error);
}

// --- InstallJob ---

InstallJob::InstallJob(fs::path packagePath, std::string_view packageBytes, fs::path manifestPath,
                       std::string_view manifestBytes, std::shared_ptr<const void> owner)
    : packagePath_(std::move(packagePath)),
      manifestPath_(std::move(manifestPath)),
      packageBytes_(packageBytes),
      manifestBytes_(manifestBytes),
      owner_(std::move(owner)) {}

InstallJob::InstallJob(fs::path packagePath, fs::path packageFile, fs::path manifestPath,
                       std::string_view manifestBytes, std::shared_ptr<const void> owner)
    : packagePath_(std::move(packagePath)),
      manifestPath_(std::move(manifestPath)),
      packageFile_(std::move(packageFile)),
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

void PackageInstaller::finish(InstallJob& job, std::string error) {
  // Counted out before the job reads as finished, so whoever saw every job finished also finds
  // the installer idle.
  {
    std::lock_guard lock(mutex_);
    --unfinished_;
    --unfinishedInProcess;
  }
  std::lock_guard lock(job.mutex_);
  job.error_ = std::move(error);
  job.owner_.reset();
  job.finished_ = true;
}

void PackageInstaller::installRound(std::vector<Written>& round, std::vector<Written>& decided) {
  flushAll(round);
  // Held files are on disk now; they stay out of place until their owner has decided.
  std::vector<Written> install, dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto& entry : round) {
      const auto hold = entry.job->hold_;
      if (!entry.error.empty() || hold == InstallJob::Hold::None || hold == InstallJob::Hold::Install)
        install.push_back(std::move(entry));
      else if (hold == InstallJob::Hold::Waiting)
        held_.push_back(std::move(entry));
      else
        dropped.push_back(std::move(entry));
    }
  }
  for (auto& entry : decided)
    (entry.job->hold_ == InstallJob::Hold::Install ? install : dropped).push_back(std::move(entry));
  round.clear();
  decided.clear();
  // Every package of the round is on disk before any of their manifests is renamed.
  eachPending(install, [](Written& e) { return e.package.publish(); });
  syncFoldersOf(install, &Written::package);
  eachPending(install, [](Written& e) { return e.manifest.publish(); });
  syncFoldersOf(install, &Written::manifest);
  for (auto& entry : install) {
    entry.package.discard();
    entry.manifest.discard();
    finish(*entry.job, std::move(entry.error));
  }
  for (auto& entry : dropped) {
    entry.package.discard();
    entry.manifest.discard();
    finish(*entry.job, "Not installed: " + entry.package.target.string());
  }
}

void PackageInstaller::runWriter(std::stop_token stop) {
  for (;;) {
    std::vector<std::shared_ptr<InstallJob>> jobs;
    {
      std::unique_lock lock(mutex_);
      // With a stop requested, what is queued is still written.
      jobQueued_.wait(lock, stop, [&] { return !queued_.empty(); });
      if (queued_.empty()) return;
      jobs.swap(queued_);
    }
    for (const auto& job : jobs) {
      Written entry{job, {}, {}, {}};
      std::string text;
      if (!job->packageFile_.empty())
        entry.package.adopt(job->packagePath_, job->packageFile_);
      else
        text = entry.package.write(job->packagePath_, job->packageBytes_, journal_.get());
      if (text.empty()) text = entry.manifest.write(job->manifestPath_, job->manifestBytes_, journal_.get());
      if (!text.empty()) {
        entry.package.discard();
        entry.manifest.discard();
        finish(*job, std::move(text));
        continue;
      }
      // The bytes are in the temporary files now; holding them until the round ends would
      // only cost memory.
      {
        std::lock_guard lock(job->mutex_);
        job->owner_.reset();
        job->packageBytes_ = job->manifestBytes_ = {};
      }
      {
        std::lock_guard lock(mutex_);
        written_.push_back(std::move(entry));
      }
      fileWritten_.notify_one();
    }
  }
}

namespace {
constexpr std::size_t kRoundGoal = 32;
constexpr std::chrono::milliseconds kGather{3};
}  // namespace

void PackageInstaller::runInstaller(std::stop_token stop) {
  std::vector<Written> round, decided;
  const auto isDecided = [](const Written& e) { return e.job->hold_ != InstallJob::Hold::Waiting; };
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      fileWritten_.wait(lock, stop, [&] {
        return !written_.empty() || std::any_of(held_.begin(), held_.end(), isDecided);
      });
      // Downloads that stream into their files hand them over in a moment each; a round per
      // file would pay a flush of the disk per file. More are let gather for a moment while
      // others are still queued or being written (at most kGather, never past a stop).
      if (!written_.empty() && written_.size() < kRoundGoal && unfinished_ > written_.size() + held_.size())
        fileWritten_.wait_for(lock, stop, kGather, [&] { return written_.size() >= kRoundGoal; });
      round.swap(written_);
      const auto waiting = std::stable_partition(held_.begin(), held_.end(), [&](const Written& e) { return !isDecided(e); });
      std::move(waiting, held_.end(), std::back_inserter(decided));
      held_.erase(waiting, held_.end());
      if (round.empty() && decided.empty()) {
        // Only a stop ends the wait with nothing to do. The writer has finished by then, so
        // nothing more comes, and what is still held is never installed.
        if (held_.empty()) return;
        for (auto& entry : held_) entry.job->hold_ = InstallJob::Hold::Drop;
        decided.swap(held_);
      }
    }
    installRound(round, decided);
  }
}

PackageInstaller::PackageInstaller(std::shared_ptr<InstallJournal> journal)
    : journal_(std::move(journal)),
      installer_([this](std::stop_token stop) { runInstaller(stop); }),
      writer_([this](std::stop_token stop) { runWriter(stop); }) {}

PackageInstaller::~PackageInstaller() {
  writer_.request_stop();
  writer_.join();
  installer_.request_stop();
  installer_.join();
}

std::shared_ptr<InstallJob> PackageInstaller::queue(fs::path packagePath, std::string_view packageBytes,
                                                    fs::path manifestPath, std::string_view manifestBytes,
                                                    std::shared_ptr<const void> owner, bool hold) {
  return enqueue(std::make_shared<InstallJob>(std::move(packagePath), packageBytes, std::move(manifestPath),
                                              manifestBytes, std::move(owner)),
                 hold);
}

std::shared_ptr<InstallJob> PackageInstaller::queueFile(fs::path packagePath, fs::path packageFile,
                                                        fs::path manifestPath, std::string_view manifestBytes,
                                                        std::shared_ptr<const void> owner, bool hold) {
  return enqueue(std::make_shared<InstallJob>(std::move(packagePath), std::move(packageFile), std::move(manifestPath),
                                              manifestBytes, std::move(owner)),
                 hold);
}

std::shared_ptr<InstallJob> PackageInstaller::enqueue(std::shared_ptr<InstallJob> job, bool hold) {
  {
    std::lock_guard lock(mutex_);
    if (hold) job->hold_ = InstallJob::Hold::Waiting;
    queued_.push_back(job);
    ++unfinished_;
    ++unfinishedInProcess;
  }
  jobQueued_.notify_one();
  return job;
}

void PackageInstaller::decide(const std::shared_ptr<InstallJob>& job, InstallJob::Hold decision) {
  if (!job) return;
  {
    std::lock_guard lock(mutex_);
    if (job->hold_ != InstallJob::Hold::Waiting) return;
    job->hold_ = decision;
  }
  fileWritten_.notify_one();
}

void PackageInstaller::release(const std::shared_ptr<InstallJob>& job) { decide(job, InstallJob::Hold::Install); }

void PackageInstaller::drop(const std::shared_ptr<InstallJob>& job) { decide(job, InstallJob::Hold::Drop); }

bool PackageInstaller::busy() const {
  std::lock_guard lock(mutex_);
  return unfinished_ > 0;
}

}  // namespace lifeshell::AssetBundles
