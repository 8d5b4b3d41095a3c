#pragma once
// Looks up a file of the download folder for a request path. Nothing outside the folder is
// ever served: ".." segments, backslashes and NUL bytes are refused, and a symbolic link that
// leads out of the folder is refused too.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace devserver {

enum class FileLookup { Found, NotFound, Refused };

struct FileResult {
  FileLookup status = FileLookup::NotFound;
  std::filesystem::path path;
  std::uintmax_t size = 0;
};

// `relative` is the decoded path below the folder, with or without a leading "/".
FileResult findFile(const std::filesystem::path& root, std::string_view relative);

}  // namespace devserver
