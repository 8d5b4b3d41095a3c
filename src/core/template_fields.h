#pragma once
// Field setters for template values the registry's member fields do not read by themselves:
// lists of object references and lists of numbers.
#include <vector>

#include "platform/engine/registry.h"

namespace lifeshell {

// A list of references to objects of the template (or to a component on each of them).
template <class T, class C>
platform::ComponentRegistry::Setter ObjectListField(std::vector<platform::Weak<T>> C::*member) {
  return [member](platform::Component& c, const platform::Value& v) {
    if (v.kind() != platform::Value::Kind::List) return false;
    std::vector<platform::Weak<T>> list;
    for (const platform::Value& item : v.items()) {
      platform::Weak<T> w;
      if (!platform::detail::fromValue(item, w, c.engine())) return false;
      list.push_back(w);
    }
    static_cast<C&>(c).*member = std::move(list);
    return true;
  };
}

// A list of numbers.
template <class C>
platform::ComponentRegistry::Setter FloatListField(std::vector<float> C::*member) {
  return [member](platform::Component& c, const platform::Value& v) {
    if (v.kind() != platform::Value::Kind::List) return false;
    std::vector<float> list;
    for (const platform::Value& item : v.items()) {
      const auto n = item.asNumber();
      if (!n) return false;
      list.push_back(static_cast<float>(*n));
    }
    static_cast<C&>(c).*member = std::move(list);
    return true;
  };
}

}  // namespace lifeshell
