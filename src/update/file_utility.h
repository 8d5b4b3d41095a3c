#pragma once
// File and folder operations for native code and scripts. Failures of the file system are
// logged and reported in the result (false, 0, -1) rather than thrown; the read operations and
// WriteAllText hand the failure to the caller as a value instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Settings;
}

namespace lifeshell {

class FileUtility {
 public:
  // Key of TextProcess: 32 bytes, from the settings' "secrets.scramblerKey" (see Configure).
  static std::string text;
  // The read-only packaged data folder, set at start from the application facts.
  static std::string packagedDataPath;
  static std::string persistentDataPath;

  // Takes the scrambler key from the settings; an absent or malformed key keeps the current one
  // and logs a warning (the value itself is never logged).
  static void Configure(const platform::Settings& settings);

  static std::string streamingAssetsPathInWWW() { return packagedDataPath; }

  static bool SaveFile(const std::string& fullPath, std::string_view fileContent, bool append);
  static bool SaveFile(const std::string& fullPath, const std::string& text);
  // Writable data folder + "/" + relativePath; stores nothing (no caller needs it to).
  static std::string SaveToPersistenDataPath(const std::string& relativePath, std::string_view data);

  static bool GetFileName(const std::string& path, std::vector<std::string>* files);
  static std::vector<std::string> GetDirectoryFiles(const std::string& directoryPath,
                                                    std::vector<std::string>* files = nullptr);
  static std::int64_t GetDirectorFilesSize(const std::string& directoryPath);
  static std::int64_t GetFilesSize(const std::string& filePath);
  static std::vector<std::string> GetDirectories(const std::string& directoryPath);

  static bool DeleteDirectory(const std::string& directoryPath, bool includeSelfDirectory);
  static bool DirectoryMove(const std::string& path, const std::string& newPath);
  static bool DirectoryExists(const std::string& path);
  static bool DirectoryDelete(const std::string& path, bool recursive);
  static void DirectoryCreate(const std::string& path);

  static bool Exists(const std::string& path);
  static bool Delete(const std::string& path);
  static bool Copy(const std::string& sourcePath, const std::string& targetPath);

  // Failures come back to the caller: false / nullopt and `error`.
  static bool WriteAllText(const std::string& path, std::string_view content, std::string* error = nullptr);
  static std::optional<std::string> ReadAllText(const std::string& path, std::string* error = nullptr);
  static std::optional<std::string> ReadAllBytes(const std::string& path, std::string* error = nullptr);

  // XORs the first min(size, 400) bytes of `data` with `str` repeated; applying it twice with
  // the same key restores the data. An empty key leaves the data alone.
  static void TextProcess(std::string& data, std::string_view str);
};

// The path `path` (relative paths are taken from `folder`) as an absolute, normalised path
// when it stays inside `folder`, symbolic links resolved as far as they exist; "" otherwise.
std::string PathInsideFolder(const std::string& folder, const std::string& path);

}  // namespace lifeshell
