/*
 * Expands numbered placeholders in one left-to-right pass, copying everything that is not a usable
 * placeholder unchanged.
 */
#include "core/text_format.h"

#include <cstddef>

namespace lifeshell {

// Inserted arguments go straight to the output and are not scanned, so an argument that itself
// contains "{0}" appears literally. There is no escape for braces: "{{0}}" with the argument "x"
// gives "{x}", because the first brace fails the digit test and is copied, and then "{0}" is
// matched.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size());
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t close = format[i] == '{' ? format.find('}', i + 1) : std::string_view::npos;
    // Needs one to three characters between the braces: "{}" fails the first bound, "{123}" has a
    // distance of 4 and passes, "{1234}" has 5 and is copied as text. The limit also keeps the
    // index at 999 or below, so the sum cannot overflow.
    if (close != std::string_view::npos && close > i + 1 && close - i <= 4) {
      std::size_t index = 0;
      bool digits = true;
      for (std::size_t k = i + 1; k < close; ++k) {
        if (format[k] < '0' || format[k] > '9') {
          digits = false;
          break;
        }
        // Builds the decimal value digit by digit: "{12}" gives 1, then 1 * 10 + 2 = 12. Leading
        // zeros are accepted, so "{01}" means the same as "{1}".
        index = index * 10 + static_cast<std::size_t>(format[k] - '0');
      }
      // With two arguments "{1}" is replaced, while "{2}" falls through to the plain copy below.
      if (digits && index < args.size()) {
        out += *(args.begin() + index);
        i = close + 1;
        continue;
      }
    }
    // Copies one character, not the whole failed placeholder, so a valid one that starts later
    // inside it is still found.
    out += format[i++];
  }
  return out;
}

}  // namespace lifeshell
