#pragma once
// JSON helpers that do not need Boost in the including file. The typed-record mapping itself
// is in "platform/json/mapping.h", which only the .cpp files that define models include.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/ordered_map.h"

namespace platform::json {

// An object of records of texts, both levels in file order:
// { "1001": { "name": "Ann", "age": "3" }, ... }.
using TextRecords = OrderedMap<std::string, OrderedMap<std::string, std::string>>;

// Reads such an object. Property values that are not strings are kept as their JSON text
// (3 -> "3", true -> "true", {"a":1} -> "{\"a\":1}"); a null property counts as absent.
// The top level must be an object and every record an object, otherwise the read fails.
std::optional<TextRecords> readTextRecords(std::string_view text, std::string* error = nullptr);

// True when `text` is one well-formed JSON value.
bool isValid(std::string_view text, std::string* error = nullptr);

// A string as a JSON string literal, quotes included ("a\"b" -> "\"a\\\"b\"").
std::string quote(std::string_view text);

}  // namespace platform::json
