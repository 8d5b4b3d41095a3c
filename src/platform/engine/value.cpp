/*
 * Builds, reads and compares the tagged values that carry component fields. Each factory sets the
 * kind and the one member that holds its data, and the typed reads check the kind before they
 * touch that member. A read that doesn't fit gives nullopt, without parsing text or turning
 * booleans into numbers. The vector, quaternion and colour reads share components(), which takes
 * either a list or a record, and then fill in their own defaults.
 */
#include "platform/engine/value.h"

#include <array>
#include <cmath>

namespace platform {

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}
Value Value::integer(std::int64_t i) {
  Value v;
  v.kind_ = Kind::Int;
  v.int_ = i;
  return v;
}
Value Value::number(double d) {
  Value v;
  v.kind_ = Kind::Number;
  v.number_ = d;
  return v;
}
Value Value::text(std::string s) {
  Value v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(s);
  return v;
}
Value Value::list(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::List;
  v.items_ = std::move(items);
  return v;
}
Value Value::record(std::vector<std::pair<std::string, Value>> members) {
  Value v;
  v.kind_ = Kind::Record;
  v.members_ = std::move(members);
  return v;
}
Value Value::vector(Vector3 p) {
  return record({{"x", number(p.x)}, {"y", number(p.y)}, {"z", number(p.z)}});
}
Value Value::path(std::string p) {
  Value v;
  v.kind_ = Kind::Path;
  v.text_ = std::move(p);
  return v;
}
Value Value::object(Handle h) {
  // A null handle becomes a Null value, which asObject() reads back as a null handle.
  if (!h) return {};
  Value v;
  v.kind_ = Kind::Object;
  v.handle_ = h;
  return v;
}

std::optional<bool> Value::asBool() const {
  if (kind_ == Kind::Bool) return bool_;
  return std::nullopt;
}

std::optional<std::int64_t> Value::asInt() const {
  if (kind_ == Kind::Int) return int_;
  // 3.0 reads as 3 and 3.5 as nullopt. The bound lies just under 2^63 (about 9.22e18), beyond
  // which the cast would be undefined.
  if (kind_ == Kind::Number && std::isfinite(number_) && std::floor(number_) == number_ &&
      std::abs(number_) < 9.2e18)
    return std::int64_t(number_);
  return std::nullopt;
}

std::optional<double> Value::asNumber() const {
  // Integers beyond 2^53 may be rounded here.
  if (kind_ == Kind::Int) return double(int_);
  if (kind_ == Kind::Number) return number_;
  return std::nullopt;
}

std::optional<std::string> Value::asText() const {
  // A Path keeps its string in text_ too, but does not read as text.
  if (kind_ == Kind::Text) return text_;
  return std::nullopt;
}

namespace {
// Numbers of a list or of named record members; nullopt on a non-number.
template <std::size_t N>
std::optional<std::array<float, N>> components(const Value& v, const char* const (&names)[N],
                                               float missing) {
  std::array<float, N> out;
  out.fill(missing);
  if (v.kind() == Value::Kind::List) {
    // A list has no names to tell which entry is absent, so its length must match exactly.
    if (v.items().size() != N) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
      auto n = v.items()[i].asNumber();
      if (!n) return std::nullopt;
      out[i] = float(*n);
    }
    return out;
  }
  if (v.kind() != Value::Kind::Record) return std::nullopt;
  // An absent member keeps the `missing` value and unknown members are ignored, but a member that
  // is present and not a number fails the whole read.
  for (std::size_t i = 0; i < N; ++i)
    if (const Value* m = v.member(names[i])) {
      auto n = m->asNumber();
      if (!n) return std::nullopt;
      out[i] = float(*n);
    }
  return out;
}
}  // namespace

std::optional<Vector3> Value::asVector3() const {
  static const char* const names[] = {"x", "y", "z"};
  auto c = components(*this, names, 0.0f);
  if (!c) return std::nullopt;
  return Vector3{(*c)[0], (*c)[1], (*c)[2]};
}

std::optional<Quaternion> Value::asQuaternion() const {
  static const char* const names[] = {"x", "y", "z", "w"};
  auto c = components(*this, names, 0.0f);
  if (!c) return std::nullopt;
  // An absent w becomes 1, so an empty record reads as the identity rotation (0, 0, 0, 1).
  if (kind_ == Kind::Record && !member("w")) (*c)[3] = 1.0f;
  return Quaternion{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
}

std::optional<Vector2> Value::asVector2() const {
  static const char* const names[] = {"x", "y"};
  auto c = components(*this, names, 0.0f);
  if (!c) return std::nullopt;
  return Vector2{(*c)[0], (*c)[1]};
}

std::optional<Color> Value::asColor() const {
  static const char* const names[] = {"r", "g", "b", "a"};
  // Adds an alpha of 1 and reads again as a list of four, so this recurses only once: [1, 0.5, 0]
  // gives (1, 0.5, 0, 1).
  if (kind_ == Kind::List && items_.size() == 3) {
    auto rgb = Value::list({items_[0], items_[1], items_[2], Value::number(1)}).asColor();
    return rgb;
  }
  auto c = components(*this, names, 0.0f);
  if (!c) return std::nullopt;
  if (kind_ == Kind::Record && !member("a")) (*c)[3] = 1.0f;
  return Color{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
}

std::optional<Handle> Value::asObject() const {
  if (kind_ == Kind::Object) return handle_;
  // Null counts as a reference to nothing, while a Path gives nullopt because it holds no handle.
  if (kind_ == Kind::Null) return Handle{};
  return std::nullopt;
}

// With duplicate names the first one wins. The pointer leads into members_ and may dangle once
// that vector changes.
const Value* Value::member(std::string_view name) const {
  for (const auto& [k, v] : members_)
    if (k == name) return &v;
  return nullptr;
}

// Kinds must match, so integer(1) differs from number(1). Records compare in order: the same
// members in another order are unequal.
bool Value::operator==(const Value& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return bool_ == o.bool_;
    case Kind::Int: return int_ == o.int_;
    case Kind::Number: return number_ == o.number_;
    case Kind::Text:
    case Kind::Path: return text_ == o.text_;
    case Kind::List: return items_ == o.items_;
    case Kind::Record: return members_ == o.members_;
    case Kind::Object: return handle_ == o.handle_;
  }
  return false;
}

}  // namespace platform
