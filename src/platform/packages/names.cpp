/*
 * Normalises asset names and decides which of them may be joined to a folder; resolveInside joins
 * nothing that isSafeRelativeName has refused.
 */
#include "platform/packages/names.h"

namespace platform::packages {

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isSafeRelativeName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The bound is inclusive so that a trailing slash is caught: for "a/" start becomes 2, equal to
  // the size, and the empty last segment is refused.
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& folder, std::string_view name) {
  if (!isSafeRelativeName(name)) return std::nullopt;
  return folder / std::filesystem::path(std::string(name));
}

}  // namespace platform::packages
