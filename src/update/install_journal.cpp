/*
 * Appends temporary names to a line-based log and later replays it to delete leftovers. An
 * instance opens the log at its first reserve and keeps the descriptor until destruction, while
 * CleanUp works by path alone. CleanUp has to run before an instance on the same path reserves,
 * since that instance would go on appending to the unlinked file.
 */
#include "update/install_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <system_error>

namespace lifeshell::AssetBundles {

namespace fs = std::filesystem;

fs::path InstallJournal::PathFor(const fs::path& packageFolder) {
  fs::path folder = packageFolder;
  // Without this step "a/assetbundles/" would give "a/assetbundles/.journal", a file inside the
  // folder.
  if (!folder.has_filename()) folder = folder.parent_path();  // "a/assetbundles/"
  return folder.string() + ".journal";
}

InstallJournal::InstallJournal(fs::path file) : file_(std::move(file)) {}

InstallJournal::~InstallJournal() {
  if (fd_ >= 0) ::close(fd_);
}

std::string InstallJournal::reserve(const fs::path& target, bool withPart) {
  // One generator per thread, so drawing a number needs no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random()));
  const std::string name = target.string() + suffix;
  std::string lines = name + "\n";
  if (withPart) lines += name + ".part\n";
  std::lock_guard lock(mutex_);
  // A failed open leaves fd_ negative, so the next call tries again.
  if (fd_ < 0) {
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return {};
  }
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t wrote = ::write(fd_, rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return {};
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return name;
}

int InstallJournal::CleanUp(const fs::path& file, const fs::path& packageFolder) {
  std::ifstream in(file);
  if (!in) return 0;
  const std::string inside = packageFolder.lexically_normal().string();
  int removed = 0;
  for (std::string line; std::getline(in, line);) {
    const fs::path name = fs::path(line).lexically_normal();
    // Only what lies inside the package folder: a damaged journal must not delete elsewhere.
    const fs::path below = name.lexically_relative(inside);
    // With folder "/d/p", "/d/q/x" becomes "../q/x" and is skipped, while "/d/p/x" becomes "x" and
    // passes.
    if (line.empty() || below.empty() || *below.begin() == "..") continue;
    std::error_code ec;
    // Links are not followed, so a symbolic link is left alone; a name already renamed to its
    // target no longer exists and is not counted.
    if (fs::is_regular_file(fs::symlink_status(name, ec)) && fs::remove(name, ec)) ++removed;
  }
  in.close();
  std::error_code ec;
  fs::remove(file, ec);
  return removed;
}

}  // namespace lifeshell::AssetBundles
