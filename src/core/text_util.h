#pragma once
// Small text helpers the subsystems share: splitting at a separator, replacing every occurrence,
// reading a whole text as a decimal integer, and the local time now as a text.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lifeshell {

// The parts of `text` between the separators, empty ones included ("a..b" gives "a", "", "b";
// "" gives one empty part).
std::vector<std::string> SplitText(std::string_view text, char separator);

// Replaces every occurrence of `from` (not empty) in `text` by `to`, left to right; the
// replacement itself is not searched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// The whole of `text` as a decimal integer of type T: no sign for unsigned types, no blanks, no
// other characters, within T's range; nullopt otherwise (also for "").
template <class T>
std::optional<T> ParseInteger(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return value;
}

// The local date and time now written in `format`, with std::strftime's conversions
// ("%Y-%m-%d %H:%M:%S"); "" when the text would pass 63 bytes.
std::string LocalTimeText(const char* format);

}  // namespace lifeshell
