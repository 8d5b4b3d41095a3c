#pragma once
// Component types by name, with their fields: object templates and scripts create components by
// type name and set fields by name through it. Types are registered from start-up code:
//
//   registry.add<Spinner>("Spinner").field("speed", &Spinner::speed).field("axis", &Spinner::axis);
#include "platform/engine/object.h"
#include "platform/engine/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace detail {

bool fromValue(const Value& v, bool& out);
bool fromValue(const Value& v, int& out);
bool fromValue(const Value& v, std::int64_t& out);
bool fromValue(const Value& v, float& out);
bool fromValue(const Value& v, double& out);
bool fromValue(const Value& v, std::string& out);
bool fromValue(const Value& v, Vector3& out);
bool fromValue(const Value& v, Quaternion& out);
bool fromValue(const Value& v, Vector2& out);
bool fromValue(const Value& v, Color& out);
bool fromValue(const Value& v, std::vector<std::string>& out);
bool fromValue(const Value& v, Value& out);
Value toValue(bool v);
Value toValue(int v);
Value toValue(std::int64_t v);
Value toValue(float v);
Value toValue(double v);
Value toValue(const std::string& v);
Value toValue(Vector3 v);
Value toValue(Quaternion v);
Value toValue(Vector2 v);
Value toValue(Color v);
Value toValue(const std::vector<std::string>& v);
Value toValue(const Value& v);

Object* resolve(const Engine& engine, Handle h);

template <class T>
bool fromValue(const Value& v, Weak<T>& out, const Engine& engine) {
  auto h = v.asObject();
  if (!h) return false;
  Object* o = *h ? resolve(engine, *h) : nullptr;
  if constexpr (std::is_same_v<T, SceneObject>) {
    out = Weak<SceneObject>(dynamic_cast<SceneObject*>(o));
  } else {
    T* t = dynamic_cast<T*>(o);
    if (!t)
      if (auto* go = dynamic_cast<SceneObject*>(o)) t = go->getComponent<T>();
    out = Weak<T>(t);
  }
  return true;
}
template <class T>
Value toValue(const Weak<T>& v) {
  return Value::object(v.get() ? v.handle() : Handle{});
}

}  // namespace detail

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  // False when the value has the wrong shape for the field.
  using Setter = std::function<bool(Component&, const Value&)>;
  using Getter = std::function<Value(const Component&)>;

  struct Field {
    std::string name;
    Setter set;
    Getter get;
  };
  struct Type {
    std::string name;
    std::type_index type;
    Factory create;
    std::vector<Field> fields;
    const Field* field(std::string_view name) const;
  };

  template <class T>
  class Builder {
   public:
    Builder& field(std::string name, Setter set, Getter get = {}) {
      type_->fields.push_back({std::move(name), std::move(set), std::move(get)});
      return *this;
    }
    // A data member of T or of one of its bases.
    template <class M, class U>
      requires std::is_base_of_v<U, T>
    Builder& field(std::string name, M U::*member) {
      Setter set = [member](Component& c, const Value& v) {
        auto& target = static_cast<T&>(c).*member;
        if constexpr (isWeak<M>::value)
          return detail::fromValue(v, target, c.engine());
        else
          return detail::fromValue(v, target);
      };
      Getter get = [member](const Component& c) {
        return detail::toValue(static_cast<const T&>(c).*member);
      };
      return field(std::move(name), std::move(set), std::move(get));
    }

   private:
    friend class ComponentRegistry;
    template <class M>
    struct isWeak : std::false_type {};
    template <class U>
    struct isWeak<Weak<U>> : std::true_type {};
    explicit Builder(Type* type) : type_(type) {}
    Type* type_;
  };

  // Registers (or replaces) the type `name`; T must be default-constructible.
  template <class T>
  Builder<T> add(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    return Builder<T>(put(std::move(name), typeid(T), [] { return std::unique_ptr<Component>(new T()); }));
  }

  // Registers a type whose components are made by `create` (for components that need something
  // handed to their constructor, such as the collision world of a collider).
  template <class T, class F>
  Builder<T> add(std::string name, F create) {
    static_assert(std::is_base_of_v<Component, T>);
    return Builder<T>(put(std::move(name), typeid(T), [create] { return std::unique_ptr<Component>(create()); }));
  }

  const Type* find(std::string_view name) const;
  const Type* find(std::type_index type) const;
  // The names of every registered type, in the order they were registered.
  std::vector<std::string> names() const;
  std::unique_ptr<Component> create(std::string_view name) const;
  // Sets a field by name; false (with a warning) for an unknown field or a wrong value.
  bool set(Component& component, std::string_view field, const Value& value) const;
  // Reads a field by name; Null when unknown or not readable.
  Value get(const Component& component, std::string_view field) const;

 private:
  Type* put(std::string name, std::type_index type, Factory create);
  std::vector<std::unique_ptr<Type>> types_;
  std::unordered_map<std::string, Type*> byName_;
  std::unordered_map<std::type_index, Type*> byType_;
};

}  // namespace platform
