/*
 * Converts values between Value and C++ types, and keeps the table through which components are
 * created and their fields read and written by name. An owning list holds the types, with one
 * index by name and one by C++ type pointing into it. Setting or reading a field finds the type,
 * then the field, then runs the function stored there; for fields bound to plain data members,
 * that function ends in one of the conversions here.
 */
#include "platform/engine/registry.h"

#include "platform/log/log.h"

#include <climits>
#include <cmath>

namespace platform {

namespace detail {

// The fromValue overloads share one contract: false means the value has the wrong shape, and `out`
// is then left as it was.
bool fromValue(const Value& v, bool& out) {
  auto b = v.asBool();
  if (!b) return false;
  out = *b;
  return true;
}
bool fromValue(const Value& v, int& out) {
  auto i = v.asInt();
  // Checked before narrowing, so 3000000000 is refused instead of wrapping to a negative int.
  if (!i || *i < INT_MIN || *i > INT_MAX) return false;
  out = int(*i);
  return true;
}
bool fromValue(const Value& v, std::int64_t& out) {
  auto i = v.asInt();
  if (!i) return false;
  out = *i;
  return true;
}
bool fromValue(const Value& v, float& out) {
  auto n = v.asNumber();
  if (!n) return false;
  out = float(*n);
  return true;
}
bool fromValue(const Value& v, double& out) {
  auto n = v.asNumber();
  if (!n) return false;
  out = *n;
  return true;
}
bool fromValue(const Value& v, std::string& out) {
  // Null counts as a valid value here and empties the text.
  if (v.isNull()) {
    out.clear();
    return true;
  }
  auto t = v.asText();
  if (!t) return false;
  out = std::move(*t);
  return true;
}
bool fromValue(const Value& v, Vector3& out) {
  auto p = v.asVector3();
  if (!p) return false;
  out = *p;
  return true;
}
bool fromValue(const Value& v, Quaternion& out) {
  auto q = v.asQuaternion();
  if (!q) return false;
  out = *q;
  return true;
}
bool fromValue(const Value& v, Vector2& out) {
  auto p = v.asVector2();
  if (!p) return false;
  out = *p;
  return true;
}
bool fromValue(const Value& v, Color& out) {
  auto c = v.asColor();
  if (!c) return false;
  out = *c;
  return true;
}
bool fromValue(const Value& v, std::vector<std::string>& out) {
  if (v.kind() != Value::Kind::List) return false;
  // Collected aside, so that an item that is not text, even the last one, leaves `out` unchanged.
  std::vector<std::string> texts;
  for (const Value& item : v.items()) {
    auto t = item.asText();
    if (!t) return false;
    texts.push_back(std::move(*t));
  }
  out = std::move(texts);
  return true;
}
bool fromValue(const Value& v, Value& out) {
  out = v;
  return true;
}

Value toValue(bool v) { return Value::boolean(v); }
Value toValue(int v) { return Value::integer(v); }
Value toValue(std::int64_t v) { return Value::integer(v); }
Value toValue(float v) { return Value::number(v); }
Value toValue(double v) { return Value::number(v); }
Value toValue(const std::string& v) { return Value::text(v); }
Value toValue(Vector3 v) { return Value::vector(v); }
// Stored as a record with named members, unlike Vector3, which has a Value form of its own.
Value toValue(Quaternion q) {
  return Value::record({{"x", Value::number(q.x)}, {"y", Value::number(q.y)},
                        {"z", Value::number(q.z)}, {"w", Value::number(q.w)}});
}
Value toValue(Vector2 v) { return Value::record({{"x", Value::number(v.x)}, {"y", Value::number(v.y)}}); }
Value toValue(Color c) {
  return Value::record({{"r", Value::number(c.r)}, {"g", Value::number(c.g)},
                        {"b", Value::number(c.b)}, {"a", Value::number(c.a)}});
}
Value toValue(const std::vector<std::string>& v) {
  std::vector<Value> items;
  for (const auto& s : v) items.push_back(Value::text(s));
  return Value::list(std::move(items));
}
Value toValue(const Value& v) { return v; }

}  // namespace detail

// Searches in the order of registration, so the first of two fields with the same name wins. The
// result points into `fields` and is good only until another field is added.
const ComponentRegistry::Field* ComponentRegistry::Type::field(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

ComponentRegistry::Type* ComponentRegistry::put(std::string name, std::type_index type, Factory create) {
  // `name` is copied, not moved, because it is the map key below. Each Type has its own
  // allocation, so its address holds while types_ grows; both indexes and the Builder rely on
  // that.
  auto owned = std::make_unique<Type>(Type{name, type, std::move(create), {}});
  Type* raw = owned.get();
  types_.push_back(std::move(owned));
  // A name used again now leads to the new Type. The earlier one stays in types_, so pointers to
  // it remain valid.
  byName_[name] = raw;
  byType_.try_emplace(type, raw);  // a type registered twice keeps its first name
  return raw;
}

std::vector<std::string> ComponentRegistry::names() const {
  std::vector<std::string> all;
  all.reserve(types_.size());
  for (const auto& type : types_) all.push_back(type->name);
  return all;
}

const ComponentRegistry::Type* ComponentRegistry::find(std::string_view name) const {
  const auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const ComponentRegistry::Type* ComponentRegistry::find(std::type_index type) const {
  const auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// An unknown name gives null without a warning; reporting it is left to the caller.
std::unique_ptr<Component> ComponentRegistry::create(std::string_view name) const {
  const Type* type = find(name);
  return type ? type->create() : nullptr;
}

bool ComponentRegistry::set(Component& component, std::string_view field, const Value& value) const {
  const Type* type = find(component.typeName());
  // Falls back to the component's dynamic C++ type when its name finds nothing. The match is
  // exact: a class derived from a registered one is not found. The name goes first because one C++
  // type may be registered under several names, each with its own fields.
  if (!type) type = find(std::type_index(typeid(component)));
  const Field* f = type ? type->field(field) : nullptr;
  // A field registered without a setter is reported like an unknown one.
  if (!f || !f->set) {
    platform::log::Warningf("component \"{}\" has no field \"{}\"", component.typeName(), field);
    return false;
  }
  if (!f->set(component, value)) {
    platform::log::Warningf("component \"{}\": wrong value for field \"{}\"", component.typeName(), field);
    return false;
  }
  return true;
}

Value ComponentRegistry::get(const Component& component, std::string_view field) const {
  const Type* type = find(component.typeName());
  if (!type) type = find(std::type_index(typeid(component)));
  const Field* f = type ? type->field(field) : nullptr;
  // Unlike set, this logs nothing: an unknown type, an unknown field and a field without a getter
  // all give Null.
  return f && f->get ? f->get(component) : Value{};
}

}  // namespace platform
