#pragma once
// The installer's journal of temporary names. Every temporary file of a package install is
// named here before it is created, so a run killed part-way leaves nothing that the next
// start cannot find: CleanUp removes exactly the names written down (whatever still exists of
// them) and empties the journal. Nothing is ever guessed from a file's name. The journal is
// appended without a flush of its own: a killed process loses nothing the kernel has, and
// after a power loss a leftover costs disk space only, never a wrong package.
#include <filesystem>
#include <mutex>
#include <string>

namespace lifeshell::AssetBundles {

class InstallJournal {
 public:
  // The journal of the writable package folder: "[persistentDataPath]/assetbundles.journal".
  static std::filesystem::path PathFor(const std::filesystem::path& packageFolder);

  explicit InstallJournal(std::filesystem::path file);
  ~InstallJournal();
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  // A fresh temporary name beside `target` ("<target>.<16 hex digits>"), written down (with
  // its ".part" form when `withPart`) before the caller creates it. "" when the journal cannot
  // be written: the caller must then not create the file.
  std::string reserve(const std::filesystem::path& target, bool withPart = false);

  // Removes every file the journal names that still exists and lies inside `packageFolder`,
  // then empties it. Returns how many files were removed.
  static int CleanUp(const std::filesystem::path& file, const std::filesystem::path& packageFolder);

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace lifeshell::AssetBundles
