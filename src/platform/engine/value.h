#pragma once
// A field value of a component as object templates and scripts give it: a small JSON-like tree
// plus references to scene objects (a path inside a template before instantiation, a handle
// after).
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int, Number, Text, List, Record, Path, Object };

  Value() = default;
  static Value boolean(bool b);
  static Value integer(std::int64_t i);
  static Value number(double d);
  static Value text(std::string s);
  static Value list(std::vector<Value> items = {});
  static Value record(std::vector<std::pair<std::string, Value>> members = {});
  static Value vector(Vector3 v);  // a record {x, y, z}
  // A reference to an object of the same template, by slash path from the template's root
  // ("" is the root itself). Resolved to an Object value when the template is instantiated.
  static Value path(std::string p);
  static Value object(Handle h);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }

  // Typed reads; nullopt when the value does not have that shape.
  std::optional<bool> asBool() const;
  std::optional<std::int64_t> asInt() const;     // Int, or Number with no fraction
  std::optional<double> asNumber() const;        // Int or Number
  std::optional<std::string> asText() const;
  std::optional<Vector3> asVector3() const;      // {x, y, z} (missing members 0) or [x, y, z]
  std::optional<Quaternion> asQuaternion() const;  // {x, y, z, w} or [x, y, z, w]
  std::optional<Vector2> asVector2() const;        // {x, y} or [x, y]
  std::optional<Color> asColor() const;            // {r, g, b, a} (a defaults to 1) or [r, g, b(, a)]
  // Object value: its handle; Null: a null handle; anything else: nullopt.
  std::optional<Handle> asObject() const;

  const std::string& pathText() const { return text_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::vector<std::pair<std::string, Value>>& members() const { return members_; }
  std::vector<std::pair<std::string, Value>>& members() { return members_; }
  // Member of a record by name; nullptr when missing or not a record.
  const Value* member(std::string_view name) const;

  bool operator==(const Value& other) const;

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::int64_t int_ = 0;
  double number_ = 0;
  std::string text_;
  std::vector<Value> items_;
  std::vector<std::pair<std::string, Value>> members_;
  Handle handle_;
};

}  // namespace platform
