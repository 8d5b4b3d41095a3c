/*
 * Holds the non-template half of the JSON layer: parsing, error wording and the two-level text
 * reader. Parsing goes through detail::parseText, which turns Boost's error code into a message.
 * ReadFailure collects a path from the innermost element outwards as each enclosing reader adds
 * its own part. Readers that take an `error` pointer write to it only on failure, and it may be
 * null.
 */
#include "platform/json/json.h"

#include "platform/json/mapping.h"

namespace platform::json {

const char* kindName(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64: return "an integer";
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "a string";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
  }
  return "a value";
}

namespace {

// Puts `part` in front of the path, with a dot unless the path is empty or starts with an index.
// For a bad id, "id" becomes "[2].id" after inIndex(2), then "items[2].id" after inField("items").
void prefixPath(std::string& path, std::string_view part) {
  std::string joined;
  joined.reserve(part.size() + 1 + path.size());
  joined.append(part);
  if (!path.empty() && path.front() != '[') joined.push_back('.');
  joined.append(path);
  path = std::move(joined);
}

}  // namespace

void ReadFailure::inField(std::string_view name) { prefixPath(path, name); }

void ReadFailure::inIndex(std::size_t index) {
  // A 64-bit index has at most 20 digits, so to_chars cannot run out of room. It writes no
  // terminator, which is why `end` marks the length.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  std::string part;
  part.reserve(static_cast<std::size_t>(end - digits) + 2);
  part.push_back('[');
  part.append(digits, end);
  part.push_back(']');
  prefixPath(path, part);
}

std::string ReadFailure::text() const {
  // An empty path means the top-level value itself was at fault, so there is no location to print.
  if (path.empty()) return message;
  std::string out = path;
  out.append(": ").append(message);
  return out;
}

namespace detail {

bool parseText(std::string_view text, boost::json::value& out, std::string& error) {
  boost::json::error_code ec;
  // Passing an error_code makes malformed text come back as an error instead of an exception.
  out = boost::json::parse(boost::json::string_view(text.data(), text.size()), ec);
  if (ec) {
    error = "invalid JSON: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace detail

std::optional<TextRecords> readTextRecords(std::string_view text, std::string* error) {
  boost::json::value root;
  std::string parseError;
  if (!detail::parseText(text, root, parseError)) {
    if (error) *error = std::move(parseError);
    return std::nullopt;
  }
  const auto* top = root.if_object();
  if (!top) {
    if (error) *error = std::string("expected an object, found ") + kindName(root);
    return std::nullopt;
  }
  // Filled locally and returned only when complete: one record that is not an object discards
  // those read before it.
  TextRecords records;
  for (const auto& record : *top) {
    const std::string key(record.key().data(), record.key().size());
    const auto* fields = record.value().if_object();
    if (!fields) {
      if (error) *error = key + ": expected an object, found " + kindName(record.value());
      return std::nullopt;
    }
    OrderedMap<std::string, std::string> values;
    for (const auto& field : *fields) {
      const auto& v = field.value();
      if (v.is_null()) continue;
      std::string name(field.key().data(), field.key().size());
      // Strings are stored unescaped and without quotes; serialising them like the other kinds
      // would turn Ann into "Ann" with the quotes included.
      if (const auto* s = v.if_string())
        values.set(std::move(name), std::string(s->data(), s->size()));
      else
        values.set(std::move(name), boost::json::serialize(v));
    }
    records.set(key, std::move(values));
  }
  return records;
}

bool isValid(std::string_view text, std::string* error) {
  boost::json::value value;
  std::string parseError;
  if (detail::parseText(text, value, parseError)) return true;
  if (error) *error = std::move(parseError);
  return false;
}

std::string quote(std::string_view text) {
  return boost::json::serialize(boost::json::value(boost::json::string_view(text.data(), text.size())));
}

}  // namespace platform::json
