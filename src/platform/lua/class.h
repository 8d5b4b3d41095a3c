#pragma once
// Exposing a native class to scripts.
//
//   lua::Class<Vector3>(L, "Vector3")
//       .constructor<float, float, float>()
//       .field("x", &Vector3::x)
//       .method("Normalize", &Vector3::Normalize)
//       .function("Distance", &Vector3::Distance)
//       .metamethod("__add", [](const Vector3& a, const Vector3& b) { return a + b; });
//
// The class appears as the global table at `path` ("DNet.Buffer" lives in the table "DNet").
// Static functions, constants and static properties are read from that table; methods,
// properties and fields from the objects. A base class must be bound before a class that names
// it with `base<B>()`; the derived class then answers every member of the base as well.
//
// Member lookups on objects go straight to a table of methods when the class has no properties;
// properties add one C call that reads a table of getters.
//
// Each member is recorded with its types as it is bound (see api.h); a member written against
// the stack is described with `declare` right after it.
#include <algorithm>
#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/lua/api.h"
#include "platform/lua/function.h"
#include "platform/lua/stack.h"

namespace platform::lua {

namespace detail {

// Creates the metatable and the class table of `info` at `path` (or reopens them).
void openClass(lua_State* L, TypeInfo* info, std::string_view path);
// Pushes one of the class's member tables: "methods", "getters", "setters", "statics_get",
// "statics_set", "class", "meta".
void pushClassPart(lua_State* L, const TypeInfo* info, const char* part);
// Re-chooses how objects look members up, after members were added.
void refreshIndex(lua_State* L, const TypeInfo* info);
// Copies the members of `base` that `derived` does not define itself.
void inheritMembers(lua_State* L, const TypeInfo* derived, const TypeInfo* base);
// __call of a class table: calls its New with the remaining arguments.
int callNew(lua_State* L);
// Pushes (creating as needed) the table at a dotted path below the globals.
void pushPath(lua_State* L, std::string_view path);

template <class T>
void makeGuard(void* at, void* object) {
  using Guard = typename Lifetime<T>::Guard;
  static_assert(alignof(Guard) <= alignof(std::max_align_t), "guard too strictly aligned");
  new (at) Guard(Lifetime<T>::guard(static_cast<T*>(object)));
}
template <class T>
void dropGuard(void* at) {
  using Guard = typename Lifetime<T>::Guard;
  static_cast<Guard*>(at)->~Guard();
}
template <class T>
bool aliveOf(const void* guard) {
  return Lifetime<T>::alive(*static_cast<const typename Lifetime<T>::Guard*>(guard));
}
template <class D, class B>
void* upcast(void* p) {
  return static_cast<B*>(static_cast<D*>(p));
}

}  // namespace detail

template <class T>
class Class {
 public:
  Class(lua_State* L, std::string_view path) : L_(L), info_(&typeInfo<T>()) {
    if (!info_->bound) {
      if constexpr (Lifetime<T>::tracked) {
        info_->lifetimeOwner = info_;
        info_->guardSize = sizeof(typename Lifetime<T>::Guard);
        info_->makeGuard = &detail::makeGuard<T>;
        info_->dropGuard = &detail::dropGuard<T>;
        info_->alive = &detail::aliveOf<T>;
      }
      if constexpr (std::is_polymorphic_v<T>) detail::registerDynamicType(typeid(T), info_);
    }
    detail::openClass(L_, info_, path);
    record_ = &apiRecords(L_).table(path, info_);
  }

  template <class B>
  Class& base() {
    static_assert(std::is_base_of_v<B, T>, "not a base class");
    TypeInfo& b = typeInfo<B>();
    info_->base = &b;
    info_->toBase = &detail::upcast<T, B>;
    if (std::find(b.derived.begin(), b.derived.end(), info_) == b.derived.end()) b.derived.push_back(info_);
    if (!Lifetime<T>::tracked && b.lifetimeOwner) info_->lifetimeOwner = b.lifetimeOwner;
    detail::inheritMembers(L_, info_, &b);
    detail::refreshIndex(L_, info_);
    return *this;
  }

  // `Name(args)` and `Name.New(args)` make an object owned by the script.
  template <class... A>
  Class& constructor() {
    return factory([](A... args) { return T(std::forward<A>(args)...); });
  }

  // `Name(args)` and `Name.New(args)` call `make`: returning a T by value gives the script an
  // object it owns; returning a pointer gives it a native object.
  template <class F>
  Class& factory(F make) {
    detail::pushClassPart(L_, info_, "class");
    pushFunction(L_, std::move(make));
    lua_setfield(L_, -2, "New");
    lua_getmetatable(L_, -1);
    lua_pushcfunction(L_, &detail::callNew);
    lua_setfield(L_, -2, "__call");
    lua_pop(L_, 2);
    last_ = &record_->add(ApiKind::Function, "New");
    last_->describe = &describeFactory<F>;
    return *this;
  }

  template <class F>
  Class& method(const char* name, F f) {
    record<F, true>(ApiKind::Method, name);
    setMember("methods", name, std::move(f));
    detail::refreshIndex(L_, info_);
    return *this;
  }

  template <class G>
  Class& property(const char* name, G get) {
    record<G, true>(ApiKind::Property, name);
    setMember("getters", name, std::move(get));
    detail::refreshIndex(L_, info_);
    return *this;
  }

  template <class G, class S>
  Class& property(const char* name, G get, S set) {
    setMember("setters", name, std::move(set));
    property(name, std::move(get));
    last_->writable = true;
    last_->describeSetter = &detail::describeCallable<S, true>;
    return *this;
  }

  template <class M>
  Class& field(const char* name, M T::*member) {
    return property(
        name, [member](T& self) -> M& { return self.*member; },
        [member](T& self, const M& value) { self.*member = value; });
  }

  template <class M>
  Class& readonlyField(const char* name, M T::*member) {
    return property(name, [member](T& self) -> M& { return self.*member; });
  }

  template <class F>
  Class& function(const char* name, F f) {
    record<F, false>(ApiKind::Function, name);
    setMember("class", name, std::move(f));
    return *this;
  }

  template <class G>
  Class& staticProperty(const char* name, G get) {
    record<G, false>(ApiKind::StaticProperty, name);
    setMember("statics_get", name, std::move(get));
    return *this;
  }

  template <class G, class S>
  Class& staticProperty(const char* name, G get, S set) {
    setMember("statics_set", name, std::move(set));
    staticProperty(name, std::move(get));
    last_->writable = true;
    last_->describeSetter = &detail::describeCallable<S, false>;
    return *this;
  }

  template <class V>
  Class& constant(const char* name, V&& value) {
    detail::pushClassPart(L_, info_, "class");
    lua::push(L_, std::forward<V>(value));
    lua_setfield(L_, -2, name);
    lua_pop(L_, 1);
    last_ = &record_->add(ApiKind::Constant, name);
    last_->describe = &detail::describeValue<std::decay_t<V>>;
    last_->value = detail::valueText(value);
    return *this;
  }

  // "__eq", "__add", "__tostring", "__len" ... on the objects.
  template <class F>
  Class& metamethod(const char* name, F f) {
    record<F, true>(ApiKind::Metamethod, name);
    // Lua takes a string from __tostring, whatever the function is written against.
    if constexpr (detail::writtenAgainstStack<F>())
      if (std::string_view(name) == "__tostring") last_->declared = declaredShape("", "string");
    setMember("meta", name, std::move(f));
    return *this;
  }

  // Describes the member bound last, when it is written against the stack (or its C++ types
  // say less than it takes): "name: type, ..." and "type, ...".
  Class& declare(std::string_view params, std::string_view results) {
    if (last_) last_->declared = declaredShape(params, results);
    return *this;
  }

  // Lets scripts replace methods of this class at run time (Class.Method = function ...).
  Class& replaceableMethods() {
    info_->replaceableMethods = true;
    return *this;
  }

  lua_State* state() const { return L_; }

 private:
  template <class F>
  void setMember(const char* part, const char* name, F f) {
    detail::pushClassPart(L_, info_, part);
    pushFunction(L_, std::move(f));
    lua_setfield(L_, -2, name);
    lua_pop(L_, 1);
  }

  template <class F, bool SkipSelf>
  void record(ApiKind kind, const char* name) {
    last_ = &record_->add(kind, name);
    last_->describe = &detail::describeCallable<F, SkipSelf>;
  }

  // New's results are the class (by value or by pointer), whatever the factory's C++ type.
  template <class F>
  static ApiShape describeFactory() {
    ApiShape shape = detail::describeCallable<F, false>();
    if (shape.known) shape.results = {detail::classType(typeInfo<T>())};
    return shape;
  }

  lua_State* L_;
  TypeInfo* info_;
  ApiTable* record_ = nullptr;
  ApiMember* last_ = nullptr;
};

// A plain table of named integers, such as an enumeration, at `path`.
template <class E>
void bindEnum(lua_State* L, std::string_view path,
              std::initializer_list<std::pair<const char*, E>> values) {
  detail::pushPath(L, path);
  ApiTable& record = apiRecords(L).table(path);
  record.enumeration = true;
  for (const auto& [name, value] : values) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    lua_setfield(L, -2, name);
    ApiMember& member = record.add(ApiKind::Constant, name);
    member.describe = &detail::describeValue<lua_Integer>;
    member.value = std::to_string(static_cast<long long>(value));
  }
  lua_pop(L, 1);
}

}  // namespace platform::lua
