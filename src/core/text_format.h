#pragma once
// Numbered placeholders in configured texts: "{0}", "{1}" ... are replaced by the arguments in
// that position; a placeholder without an argument stays as it is.
#include <initializer_list>
#include <string>
#include <string_view>

namespace lifeshell {

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace lifeshell
