#pragma once
// A temporary folder removed with everything in it when the test ends. Its name holds the
// process id, so that parallel runs of the same tests never share one.
#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// Writes `bytes` to `file`, creating its folders; reads a whole file ("" when missing).
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "lifeshell");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `relative` (folders created); returns the whole path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
