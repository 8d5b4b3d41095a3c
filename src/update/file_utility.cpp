/*
 * File and folder helpers that turn file system failures into return values, in many cases with a
 * log line, so callers need not catch exceptions. The folder functions build on each other: sizes
 * and deletions work from the lists that GetDirectoryFiles() and GetDirectories() return. A
 * missing file or folder is often an ordinary answer, such as size 0 or a deletion that succeeded.
 * The key and the two base paths are static strings shared by the whole process and used without a
 * lock. TextProcess() applies a repeating XOR, and PathInsideFolder() tells whether a path stays
 * below a folder.
 */
#include "update/file_utility.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/log/log.h"
#include "platform/settings/settings.h"

namespace lifeshell {

namespace fs = std::filesystem;

// A placeholder of the right form; deployments set their own key in the settings file.
std::string FileUtility::text(32, '0');
std::string FileUtility::packagedDataPath;
std::string FileUtility::persistentDataPath;

namespace {

// The file system's failure as one log line: what failed, the system's message and the paths.
void logFailure(const std::exception& failure) { platform::log::Error(failure.what()); }

// For the calls that report through an error_code instead of throwing.
void logFailure(std::string_view operation, const std::string& path, const std::error_code& ec) {
  platform::log::Errorf("{}: {} [{}]", operation, ec.message(), path);
}

}  // namespace

void FileUtility::Configure(const platform::Settings& settings) {
  if (!settings.has("secrets.scramblerKey")) return;
  const std::string key = settings.text("secrets.scramblerKey");
  // size() counts bytes, so 32 characters outside ASCII are too long in UTF-8 and are refused. The
  // current key then stays in use.
  if (key.size() != 32) {
    platform::log::Warning("secrets.scramblerKey must be 32 characters; keeping the current key");
    return;
  }
  text = key;
}

// Creates missing parent folders, then replaces the file or appends to it. Without `append` the
// old content is gone as soon as the file is opened, so a write that fails later does not bring it
// back.
bool FileUtility::SaveFile(const std::string& fullPath, std::string_view fileContent, bool append) {
  try {
    const fs::path file(fullPath);
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    // Thrown only to reach the catch below, so that a failed open is logged and answered like a
    // failed folder creation.
    if (!out) throw fs::filesystem_error("SaveFile: cannot open", file, std::make_error_code(std::errc::io_error));
    out.write(fileContent.data(), static_cast<std::streamsize>(fileContent.size()));
    out.flush();
    out.close();
    // Buffered bytes may fail to reach the file as late as the flush or the close, so the stream
    // is tested after both.
    if (!out) throw fs::filesystem_error("SaveFile: cannot write", file, std::make_error_code(std::errc::io_error));
    return true;
  } catch (const std::exception& failure) {
    logFailure(failure);
    return false;
  }
}

bool FileUtility::SaveFile(const std::string& fullPath, const std::string& text) {
  return SaveFile(fullPath, std::string_view(text), false);
}

// Joins with one "/": base "/data/app" and "a/b.txt" give "/data/app/a/b.txt".
std::string FileUtility::SaveToPersistenDataPath(const std::string& relativePath, std::string_view) {
  return persistentDataPath + "/" + relativePath;
}

bool FileUtility::GetFileName(const std::string& path, std::vector<std::string>* files) {
  if (!files) return true;
  try {
    // Gathered separately so that an error half-way leaves the caller's list untouched. On success
    // the names are added behind those already in it.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path)) {
      if (entry.is_regular_file() && !entry.path().filename().empty()) found.push_back(entry.path().string());
    }
    files->insert(files->end(), found.begin(), found.end());
    return true;
  } catch (const std::exception&) {
    platform::log::Error("GetFileName文件失败：" + path);
    return false;
  }
}

namespace {

// A folder's own files, then each sub-folder's, depth first.
void collectFiles(const fs::path& folder, std::vector<std::string>& files) {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Links to folders are not entered, so a cycle of links cannot recurse without end. A link to
    // a regular file is listed like a file.
    if (entry.is_directory() && !entry.is_symlink())
      folders.push_back(entry.path());
    else if (entry.is_regular_file())
      files.push_back(entry.path().string());
  }
  for (const auto& sub : folders) collectFiles(sub, files);
}

}  // namespace

std::vector<std::string> FileUtility::GetDirectoryFiles(const std::string& directoryPath,
                                                        std::vector<std::string>* files) {
  // Starts from the caller's entries: with 2 in `files` and 3 found, both the result and `files`
  // hold 5. An error during the walk is logged and what was found until then is kept.
  std::vector<std::string> result = files ? *files : std::vector<std::string>{};
  std::error_code ec;
  if (!fs::is_directory(directoryPath, ec)) return result;
  try {
    collectFiles(directoryPath, result);
  } catch (const std::exception& failure) {
    logFailure(failure);
  }
  if (files) *files = result;
  return result;
}

std::int64_t FileUtility::GetDirectorFilesSize(const std::string& directoryPath) {
  std::error_code ec;
  if (!fs::is_directory(directoryPath, ec)) return 0;
  try {
    std::int64_t total = 0;
    for (const auto& file : GetDirectoryFiles(directoryPath)) {
      platform::log::Log("Name:" + fs::path(file).filename().string());
      // file_size throws if a file has vanished since it was listed; the answer is then 0, not a
      // partial sum.
      total += static_cast<std::int64_t>(fs::file_size(file));
    }
    return total;
  } catch (const std::exception& failure) {
    logFailure(failure);
    return 0;
  }
}

std::int64_t FileUtility::GetFilesSize(const std::string& filePath) {
  std::error_code ec;
  const fs::file_status status = fs::status(filePath, ec);
  if (ec) {
    // Not being there is an answer (0); anything else the file system refused is a failure.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return 0;
    logFailure("GetFilesSize", filePath, ec);
    return -1;
  }
  // A folder gives 0, just as an empty file does, so 0 alone does not prove that a file exists.
  if (!fs::is_regular_file(status)) return 0;
  const auto size = fs::file_size(filePath, ec);
  // The file can disappear between the two calls, so the size query needs its own check.
  if (ec) {
    logFailure("GetFilesSize", filePath, ec);
    return -1;
  }
  return static_cast<std::int64_t>(size);
}

// Direct sub-folders only, links to folders included. On an error the ones found so far are
// returned, so an empty result can also mean that the folder could not be read.
std::vector<std::string> FileUtility::GetDirectories(const std::string& directoryPath) {
  std::vector<std::string> folders;
  try {
    for (const auto& entry : fs::directory_iterator(directoryPath))
      if (entry.is_directory()) folders.push_back(entry.path().string());
  } catch (const std::exception& failure) {
    logFailure(failure);
  }
  return folders;
}

// Removes the sub-folders with their contents; the folder itself and the files directly in it
// stay. A failure is logged and the work goes on, so false means that at least one removal failed.
bool FileUtility::DeleteDirectory(const std::string& directoryPath, bool) {
  std::error_code ec;
  if (!fs::is_directory(directoryPath, ec)) return true;
  bool ok = true;
  for (const auto& folder : GetDirectories(directoryPath)) {
    for (const auto& file : GetDirectoryFiles(folder)) {
      std::error_code removed;
      // remove() also returns false when the file is already gone, but then without an error code,
      // and that is no failure.
      if (!fs::remove(file, removed) && removed) {
        logFailure("DeleteDirectory", file, removed);
        ok = false;
      }
    }
    std::error_code removed;
    // Takes the emptied folders and whatever the file list did not contain.
    fs::remove_all(folder, removed);
    if (removed) {
      logFailure("DeleteDirectory", folder, removed);
      ok = false;
    }
  }
  return ok;
}

bool FileUtility::DirectoryMove(const std::string& path, const std::string& newPath) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  // A rename cannot cross file systems; it then fails and the source stays where it was.
  fs::rename(path, newPath, ec);
  if (ec) {
    logFailure("DirectoryMove", path, ec);
    return false;
  }
  return true;
}

bool FileUtility::DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool FileUtility::DirectoryDelete(const std::string& path, bool recursive) {
  std::error_code ec;
  // A path that is no folder, whether missing or a file, counts as done and is left alone.
  if (!fs::is_directory(path, ec)) return true;
  if (recursive)
    fs::remove_all(path, ec);
  else
    fs::remove(path, ec);
  if (ec) {
    logFailure("DirectoryDelete", path, ec);
    return false;
  }
  return true;
}

void FileUtility::DirectoryCreate(const std::string& path) {
  std::error_code ec;
  // Creates missing parents too; a folder that already exists is no error.
  fs::create_directories(path, ec);
  if (ec) logFailure("DirectoryCreate", path, ec);
}

bool FileUtility::Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool FileUtility::Delete(const std::string& path) {
  std::error_code ec;
  // Refused explicitly because remove() would delete an empty folder. A missing file, in contrast,
  // counts as deleted.
  if (fs::is_directory(path, ec)) {
    logFailure("Delete", path, std::make_error_code(std::errc::is_a_directory));
    return false;
  }
  fs::remove(path, ec);
  if (ec) {
    logFailure("Delete", path, ec);
    return false;
  }
  return true;
}

bool FileUtility::Copy(const std::string& sourcePath, const std::string& targetPath) {
  try {
    if (!fs::is_regular_file(sourcePath))
      throw fs::filesystem_error("Copy", sourcePath, std::make_error_code(std::errc::no_such_file_or_directory));
    // copy_file refuses an existing target, so the old one goes first. Source and target must
    // therefore be different files.
    if (fs::exists(targetPath)) fs::remove(targetPath);
    fs::copy_file(sourcePath, targetPath);
    return true;
  } catch (const std::exception& failure) {
    logFailure(failure);
    return false;
  }
}

// Unlike SaveFile() it creates no parent folders and logs nothing; the reason goes into `error` if
// the caller passed one.
bool FileUtility::WriteAllText(const std::string& path, std::string_view content, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // One test covers opening, writing and closing, because each of them leaves its failure in the
  // stream state.
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::optional<std::string> FileUtility::ReadAllText(const std::string& path, std::string* error) {
  return ReadAllBytes(path, error);
}

std::optional<std::string> FileUtility::ReadAllBytes(const std::string& path, std::string* error) {
  std::error_code ec;
  // On some platforms a folder can be opened as a stream, so the kind of file is tested first.
  if (!fs::is_regular_file(path, ec)) {
    if (error) *error = "no such file " + path;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  if (in) out << in.rdbuf();
  // Copying zero bytes sets the fail bit on `out`, so only `in` is tested: an empty file is read
  // as "" and not as a failure.
  if (!in || in.bad()) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  return std::move(out).str();
}

// XORs at most the first 400 bytes in place with `str` repeated, so a second call with the same
// `str` restores them. With a 32-byte `str`, byte 33 meets str[1], and byte 400 onwards stays as
// it is. An empty `str` returns early, as the modulo would divide by zero.
void FileUtility::TextProcess(std::string& data, std::string_view str) {
  if (str.empty()) return;
  const std::size_t count = std::min<std::size_t>(data.size(), 400);
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<char>(data[i] ^ str[i % str.size()]);
}

// Returns the resolved path, or "" when it is not inside the folder or cannot be resolved.
// weakly_canonical follows links and ".." but accepts a missing tail, so a file that does not
// exist yet can be tested too.
std::string PathInsideFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty()) return {};
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return {};
  fs::path candidate(path);
  // Relative paths start at the folder, not at the working directory. With folder "/data/app",
  // "../x" resolves to "/data/x" and is refused below.
  if (candidate.is_relative()) candidate = root / candidate;
  const fs::path resolved = fs::weakly_canonical(candidate, ec);
  if (ec) return {};
  // Inside means: the root's components are a prefix of the resolved path's.
  auto r = root.begin();
  auto p = resolved.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    // Whole components are compared, so "/data/app2/x" is not inside "/data/app" although its text
    // begins the same.
    if (p == resolved.end() || *r != *p) return {};
  }
  if (p == resolved.end()) return {};  // the folder itself is no file
  return resolved.string();
}

}  // namespace lifeshell
