#pragma once
// A JSON value of any kind, held as its compact JSON text so that headers stay free of the
// JSON library. Reply models use it where the server's payload has no fixed shape ("map"
// entries, the envelope's `result`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/ordered_map.h"

namespace lifeshell {

class JsonValue {
 public:
  JsonValue() = default;  // null

  // `json` must be one well-formed JSON value; nothing when it is not.
  static std::optional<JsonValue> Parse(std::string_view json);
  static JsonValue Text(std::string_view text);
  static JsonValue Integer(std::int64_t number);
  static JsonValue Boolean(bool flag);

  // Compact JSON text; "null" for null.
  const std::string& json() const;
  bool isNull() const { return json_.empty() || json_ == "null"; }
  bool isString() const { return !json_.empty() && json_.front() == '"'; }
  bool isObject() const { return !json_.empty() && json_.front() == '{'; }
  bool isArray() const { return !json_.empty() && json_.front() == '['; }

  // The string of a JSON string; nothing for other kinds.
  std::optional<std::string> asString() const;
  // A JSON string as it stands, any other value as its JSON text (3 -> "3"); "" for null.
  std::string toText() const;
  // A whole number (or a string holding one, as servers send ids); nothing otherwise.
  std::optional<std::int64_t> asInteger() const;
  std::optional<double> asNumber() const;
  std::optional<bool> asBoolean() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.json() == b.json(); }

 private:
  friend struct JsonValueAccess;
  explicit JsonValue(std::string json) : json_(std::move(json)) {}
  std::string json_;  // empty means null
};

// A JSON object read as a map from text to value, in the object's key order.
using JsonMap = platform::json::OrderedMap<std::string, JsonValue>;

}  // namespace lifeshell
