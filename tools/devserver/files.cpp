/*
 * Turns a request path into a file below a folder in two stages. The text is checked segment by
 * segment and joined to the root, then root and result are both resolved on disk and compared. The
 * status starts as NotFound and the path is filled in only for Found, so a caller has to read the
 * status first.
 */
#include "files.h"

#include <system_error>

namespace devserver {

FileResult findFile(const std::filesystem::path& root, std::string_view relative) {
  namespace fs = std::filesystem;
  FileResult result;
  if (root.empty()) return result;
  fs::path path = root;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view segment = relative.substr(start, end - start);
    start = end + 1;
    // Empty segments come from leading, doubled or trailing slashes: "/a//b" splits into "", "a",
    // "" and "b" and looks up a/b.
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." || segment.find('\\') != std::string_view::npos ||
        segment.find('\0') != std::string_view::npos) {
      result.status = FileLookup::Refused;
      return result;
    }
    path /= fs::path(std::string(segment));
  }

  std::error_code ec;
  fs::path canonicalRoot = fs::canonical(root, ec);
  if (ec) return result;
  fs::path canonicalPath = fs::canonical(path, ec);
  if (ec) return result;  // missing
  // The resolved file must still lie inside the folder (a link may point anywhere).
  auto rootIt = canonicalRoot.begin();
  auto pathIt = canonicalPath.begin();
  // Comparing whole components rather than a string prefix keeps /srv/dl2 from passing as part of
  // /srv/dl.
  for (; rootIt != canonicalRoot.end(); ++rootIt, ++pathIt) {
    if (pathIt == canonicalPath.end() || *rootIt != *pathIt) {
      result.status = FileLookup::Refused;
      return result;
    }
  }
  // The folder itself passes the comparison above, so directories end here as NotFound.
  if (!fs::is_regular_file(canonicalPath, ec)) return result;
  result.size = fs::file_size(canonicalPath, ec);
  if (ec) return result;
  result.status = FileLookup::Found;
  result.path = canonicalPath;
  return result;
}

}  // namespace devserver
