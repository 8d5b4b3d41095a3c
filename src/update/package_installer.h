#pragma once
// Writes downloaded packages to disk off the frame loop, so that it never waits for the disk.
// Two threads form a pipeline. The writer puts a queued package and its manifest into
// temporary files beside their targets at once, and the bytes are let go. The installer makes
// what was written durable in rounds, each with a few disk flushes for all of its files
// instead of four for each: every file of the round is flushed (on Linux by one syncfs per
// file system); then every package is renamed over its old copy and their folders are
// flushed; only then are the manifests renamed and their folders flushed. So a manifest never
// names a package that is not on disk, whatever moment the device loses power. Files written
// while a round runs make up the next one, so rounds grow when the disk falls behind.
// A job queued held is written and flushed like the others but replaces nothing until its
// owner releases it (it is then renamed into place in the next round) or drops it: a package
// that must go last can be on disk already when its turn comes.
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
  // The package already written to `packageFile` beside its target (a download streamed there):
  // it is flushed and renamed, or removed when the job fails or is dropped.
  InstallJob(std::filesystem::path packagePath, std::filesystem::path packageFile, std::filesystem::path manifestPath,
             std::string_view manifestBytes, std::shared_ptr<const void> owner);

  // Both files are on disk, or the job failed; error() is "" exactly on success.
  bool finished() const;
  const std::string& error() const;

 private:
  friend class PackageInstaller;
  std::filesystem::path packagePath_, manifestPath_;
  std::filesystem::path packageFile_;  // set: the package is in this file already
  std::string_view packageBytes_, manifestBytes_;
  std::shared_ptr<const void> owner_;  // released by the worker once the files are written
  enum class Hold { None, Waiting, Install, Drop };
  Hold hold_ = Hold::None;  // guarded by the installer's mutex
  mutable std::mutex mutex_;
  bool finished_ = false;
  std::string error_;
};

class InstallJournal;

class PackageInstaller {
 public:
  // With a journal, every temporary file is named in it before it is created (see
  // install_journal.h), so that leftovers of a killed run are found at the next start.
  explicit PackageInstaller(std::shared_ptr<InstallJournal> journal = nullptr);
  // Installs what was queued, then stops; held jobs neither released nor dropped are dropped.
  ~PackageInstaller();
  PackageInstaller(const PackageInstaller&) = delete;
  PackageInstaller& operator=(const PackageInstaller&) = delete;

  std::shared_ptr<InstallJob> queue(std::filesystem::path packagePath, std::string_view packageBytes,
                                    std::filesystem::path manifestPath, std::string_view manifestBytes,
                                    std::shared_ptr<const void> owner, bool hold = false);
  // The same for a package already in a file beside its target (see InstallJob).
  std::shared_ptr<InstallJob> queueFile(std::filesystem::path packagePath, std::filesystem::path packageFile,
                                        std::filesystem::path manifestPath, std::string_view manifestBytes,
                                        std::shared_ptr<const void> owner, bool hold = false);
  // For a job queued held: install it now, or never (it then finishes with an error and leaves
  // no file behind). Only the first call counts; no-ops for other jobs.
  void release(const std::shared_ptr<InstallJob>& job);
  void drop(const std::shared_ptr<InstallJob>& job);
  // Jobs queued and not yet finished (held ones included).
  bool busy() const;
  // Whether any installer of the process has unfinished jobs (tests that step frames by hand
  // wait for the disk with it).
  static bool anyBusy();

 private:
  struct Written;
  std::shared_ptr<InstallJob> enqueue(std::shared_ptr<InstallJob> job, bool hold);
  void runWriter(std::stop_token stop);
  void runInstaller(std::stop_token stop);
  void installRound(std::vector<Written>& round, std::vector<Written>& decided);
  void decide(const std::shared_ptr<InstallJob>& job, InstallJob::Hold decision);
  void finish(InstallJob& job, std::string error);

  mutable std::mutex mutex_;
  std::condition_variable_any jobQueued_, fileWritten_;
  std::vector<std::shared_ptr<InstallJob>> queued_;  // for the writer
  std::vector<Written> written_;                     // for the installer's next round
  std::vector<Written> held_;                        // flushed, waiting for release or drop
  std::size_t unfinished_ = 0;
  std::shared_ptr<InstallJournal> journal_;
  std::jthread installer_, writer_;  // the destructor stops the writer first
};

// Writes `bytes` to `target` atomically: a temporary file in the same folder, flushed to disk,
// then renamed over the target; missing folders are created. False with `error` on failure,
// and the old file is untouched.
bool InstallFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error);
// The same for bytes already in `file` (beside the target): flushed, then renamed over it; on
// failure the file is removed.
bool InstallWrittenFile(const std::filesystem::path& target, const std::filesystem::path& file, std::string* error);

}  // namespace lifeshell::AssetBundles
