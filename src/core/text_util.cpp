/*
 * Implements the shared helpers for splitting and replacing text and for writing the current local
 * time.
 */
#include "core/text_util.h"

#include <ctime>

namespace lifeshell {

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    // After a trailing separator `from` equals the text's size, which substr accepts, so "a."
    // split at '.' gives "a" and "".
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (from.empty()) return;
  // The search resumes after the inserted text. Replacing "a" by "aa" in "aa" goes on from
  // position 2 and ends with "aaaa"; resuming at the match itself would find the new "a" for ever.
  // As `text` changes during the loop, `from` and `to` must not be views into it.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Writes into the caller's own struct, where std::localtime would use a static one shared
  // between calls.
  localtime_r(&now, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  // strftime returns 0 when the result and its terminator do not fit, and the buffer's contents
  // are then unspecified, so the string is built from the count rather than by looking for a
  // terminator.
  return std::string(text, n);
}

}  // namespace lifeshell
