#pragma once
// URL-encoded form bodies and request targets as the shell sends them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

// Fields in the order they arrived. The shell's forms never repeat a name; when a body does,
// the first value is the one the server acts on (see `field`).
using Form = std::vector<std::pair<std::string, std::string>>;

// Decodes %XX escapes; with `plusIsSpace` a '+' becomes a blank (form bodies, not paths).
// Nothing for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);
std::string percentEncode(std::string_view text);

// Parses an application/x-www-form-urlencoded body. Nothing when an escape is malformed.
std::optional<Form> parseForm(std::string_view body);
std::string encodeForm(const Form& form);

// The first value given for `name`, or nothing.
const std::string* field(const Form& form, std::string_view name);
std::string fieldOr(const Form& form, std::string_view name, std::string_view fallback = {});

// Splits "/a/b?x=1" into path and query.
std::pair<std::string_view, std::string_view> splitTarget(std::string_view target);

}  // namespace devserver
