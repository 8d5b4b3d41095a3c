#pragma once
// Moving native values to and from the Lua stack, and the one boundary where native failures
// become script errors.
//
// Native objects reach scripts as userdata holding a small Box: a type tag (the address of the
// class's TypeInfo), the object's address and, for objects whose life native code controls, a
// liveness token. A call on an object that has since been destroyed is a script error naming the
// class, never a dangling access. Each native object has one userdata: pushing the same object
// again returns the same userdata (a weak table maps addresses to userdata), so scripts can
// compare objects and use them as table keys.
//
// Bound functions never let a Lua error unwind C++ frames: argument conversion throws C++
// exceptions, `protect` catches them once all C++ locals are gone, and only then raises the Lua
// error.
#include <lua.hpp>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/lua/ref.h"

// Debug builds check that every binding leaves the stack as it promised.
#ifndef NDEBUG
#define LIFESHELL_LUA_STACK_CHECK 1
#else
#define LIFESHELL_LUA_STACK_CHECK 0
#endif

namespace platform::lua {

// ---------------------------------------------------------------------------------------------
// Failures raised by native code called from a script.

// A native failure that the calling script should see as a Lua error with this message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TypeInfo;

namespace detail {

// A wrong argument; the message is formatted at the boundary, where the function name is known.
struct ArgError {
  int index;
  const char* expected;
};

// A call on a native object that no longer exists.
struct DestroyedError {
  const TypeInfo* type;
};

}  // namespace detail

// An expected failure: returned to the script as `nil, message` instead of raising.
struct Failure {
  std::string message;
};

template <class T>
class Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Expected(Failure failure) : error_(std::move(failure.message)) {}  // NOLINT
  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const std::string& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

template <>
class Expected<void> {
 public:
  Expected() = default;
  Expected(Failure failure) : failed_(true), error_(std::move(failure.message)) {}  // NOLINT
  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

// ---------------------------------------------------------------------------------------------
// Type tags and boxes.

// Per native class, shared by every runtime of the process; filled when the class is bound.
struct TypeInfo {
  std::string name;  // as scripts see it, e.g. "DNet.Buffer"
  const TypeInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;
  // For classes whose objects native code destroys: the class (this one or a base) whose guard
  // tells a live object from a destroyed one. Each userdata keeps a guard beside its box.
  const TypeInfo* lifetimeOwner = nullptr;
  std::size_t guardSize = 0;
  void (*makeGuard)(void* at, void* object) = nullptr;
  void (*dropGuard)(void* at) = nullptr;
  bool (*alive)(const void* guard) = nullptr;
  bool bound = false;
  // Scripts may replace this class's methods by assigning them on the class table; the
  // replacement reaches derived classes that did not define the method themselves.
  bool replaceableMethods = false;
  std::vector<const TypeInfo*> derived;
};

template <class T>
struct TypeOf {
  static inline TypeInfo info{};
};

template <class T>
TypeInfo& typeInfo() {
  return TypeOf<std::remove_cv_t<T>>::info;
}

// Specialise for a class whose objects native code destroys while scripts may still hold them:
//   using Guard = ...;                    // e.g. a weak handle with a generation
//   static Guard guard(T* object);        // made when the object is first pushed
//   static bool alive(const Guard& guard); // checked on every use; never touches the object
template <class T>
struct Lifetime {
  static constexpr bool tracked = false;
};

// Whether a class travels by value (a copy in the userdata, like a vector) or by reference (the
// userdata points at the native object). Specialise to override the default.
template <class T>
struct IsValueType
    : std::bool_constant<std::is_trivially_copyable_v<T> && !std::is_polymorphic_v<T>> {};

namespace detail {

inline constexpr std::uint64_t kBoxMagic = 0x6c73686c6c756101ull;

struct Box {
  std::uint64_t magic;
  const TypeInfo* type;
  void* ptr;
  void* guard;  // the lifetime guard stored after the box, or null
  // What the userdata owns (the object itself, or a shared_ptr to it) and how to let it go;
  // null for a reference to an object native code owns.
  void* storage;
  void (*drop)(void* storage);
  bool owned() const { return drop != nullptr; }
};

// Where a userdata keeps the guard: after the box, suitably aligned.
inline constexpr std::size_t kGuardOffset = (sizeof(Box) + alignof(std::max_align_t) - 1) /
                                            alignof(std::max_align_t) * alignof(std::max_align_t);

template <class T>
struct OwnedBox {
  Box box;
  alignas(T) unsigned char storage[sizeof(T)];
};

// The box at `index`, or null when the value is not one of ours.
inline Box* toBox(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
  if (lua_rawlen(L, index) < sizeof(Box)) return nullptr;
  auto* box = static_cast<Box*>(lua_touserdata(L, index));
  return box->magic == kBoxMagic ? box : nullptr;
}

// Walks from the box's class up to `want`; null when the object is not a `want`.
inline void* castTo(const TypeInfo* from, void* ptr, const TypeInfo* want) {
  while (from != want) {
    if (!from || !from->base) return nullptr;
    ptr = from->toBase(ptr);
    from = from->base;
  }
  return ptr;
}

inline bool isAlive(const Box* box) {
  const TypeInfo* owner = box->type->lifetimeOwner;
  if (box->owned() || !owner || !box->guard) return true;
  return owner->alive(box->guard);
}

// Checked object at `index` as a `want`; throws for anything else. Null only for nil when
// `allowNil`.
inline void* checkObject(lua_State* L, int index, const TypeInfo* want, bool allowNil) {
  Box* box = toBox(L, index);
  if (!box) {
    if (allowNil && lua_isnoneornil(L, index)) return nullptr;
    throw ArgError{index, want->name.empty() ? "object" : want->name.c_str()};
  }
  void* p = box->type == want ? box->ptr : castTo(box->type, box->ptr, want);
  if (!p) throw ArgError{index, want->name.empty() ? "object" : want->name.c_str()};
  if (!isAlive(box)) throw DestroyedError{box->type};
  return p;
}

// Pushes a userdata that refers to a native object (one userdata per object).
void pushReference(lua_State* L, void* mostDerived, const TypeInfo* type);
// Makes a userdata with storage for a `type`; the caller constructs the object in it and then
// marks the box owned.
Box* newOwned(lua_State* L, const TypeInfo* type, std::size_t size, std::size_t offset);
// The bound class for the dynamic type of a polymorphic object, if it was bound.
const TypeInfo* boundDynamicType(const std::type_info& type);
void registerDynamicType(const std::type_info& type, const TypeInfo* info);

template <class T>
void pushPointer(lua_State* L, T* p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  using U = std::remove_cv_t<T>;
  U* object = const_cast<U*>(p);
  if constexpr (std::is_polymorphic_v<U>) {
    if (const TypeInfo* dynamic = boundDynamicType(typeid(*object)); dynamic && dynamic != &typeInfo<U>()) {
      pushReference(L, dynamic_cast<void*>(object), dynamic);
      return;
    }
  }
  pushReference(L, static_cast<void*>(object), &typeInfo<U>());
}

template <class T>
void dropObject(void* storage) {
  static_cast<T*>(storage)->~T();
}

template <class T>
void pushOwned(lua_State* L, T&& value) {
  using U = std::remove_cvref_t<T>;
  Box* box = newOwned(L, &typeInfo<U>(), sizeof(OwnedBox<U>), offsetof(OwnedBox<U>, storage));
  new (box->ptr) U(std::forward<T>(value));
  box->storage = box->ptr;
  box->drop = &dropObject<U>;
}

// A userdata sharing ownership of a native object (it holds a std::shared_ptr to it).
void pushShared(lua_State* L, std::shared_ptr<void> owner, void* ptr, const TypeInfo* type);
// The shared owner of the object in a box made by pushShared; null for any other box.
const std::shared_ptr<void>* sharedOwner(const Box* box);

template <class T>
void pushSharedPtr(lua_State* L, const std::shared_ptr<T>& p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  using U = std::remove_cv_t<T>;
  U* object = const_cast<U*>(p.get());
  std::shared_ptr<void> owner(p, static_cast<void*>(object));
  if constexpr (std::is_polymorphic_v<U>) {
    if (const TypeInfo* dynamic = boundDynamicType(typeid(*object)); dynamic && dynamic != &typeInfo<U>()) {
      pushShared(L, std::move(owner), dynamic_cast<void*>(object), dynamic);
      return;
    }
  }
  pushShared(L, std::move(owner), static_cast<void*>(object), &typeInfo<U>());
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Stack traits: Stack<T>::push(L, value) and Stack<T>::get(L, index), which throws for a value
// of the wrong kind. One trait per decayed type.

// The primary template serves bound classes by value or reference: `get` yields a reference to
// the object itself (so a `const T&` parameter copies nothing); pushing a value type copies it
// into a userdata, pushing any other class refers to the native object.
template <class T, class Enable = void>
struct Stack {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  static void push(lua_State* L, const T& v) {
    if constexpr (IsValueType<T>::value) {
      detail::pushOwned(L, v);
    } else {
      detail::pushPointer(L, &v);
    }
  }
  static void push(lua_State* L, T&& v) {
    if constexpr (std::is_move_constructible_v<T>) {
      detail::pushOwned(L, std::move(v));
    } else {
      detail::pushPointer(L, &v);
    }
  }
  static T& get(lua_State* L, int index) {
    return *static_cast<T*>(detail::checkObject(L, index, &typeInfo<T>(), false));
  }
};

// Marks "no value" in results.
struct Nil {};

template <>
struct Stack<Nil> {
  static void push(lua_State* L, Nil) { lua_pushnil(L); }
  static Nil get(lua_State*, int) { return {}; }
};

template <>
struct Stack<bool> {
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
  static bool get(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static T get(lua_State* L, int index) {
    int isnum = 0;
    lua_Integer v = lua_tointegerx(L, index, &isnum);
    if (!isnum) throw detail::ArgError{index, "integer"};
    return static_cast<T>(v);
  }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static T get(lua_State* L, int index) {
    int isnum = 0;
    lua_Integer v = lua_tointegerx(L, index, &isnum);
    if (!isnum) throw detail::ArgError{index, "integer"};
    return static_cast<T>(v);
  }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T get(lua_State* L, int index) {
    int isnum = 0;
    lua_Number v = lua_tonumberx(L, index, &isnum);
    if (!isnum) throw detail::ArgError{index, "number"};
    return static_cast<T>(v);
  }
};

namespace detail {
// Strings accept strings and numbers; nil reads as empty (scripts pass nil where a text is
// optional). Use std::optional<std::string> where nil must be told apart.
inline std::string_view getText(lua_State* L, int index) {
  int t = lua_type(L, index);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return {s, n};
  }
  if (t == LUA_TNIL || t == LUA_TNONE) return {};
  throw ArgError{index, "string"};
}
}  // namespace detail

template <>
struct Stack<std::string_view> {
  static void push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string_view get(lua_State* L, int index) { return detail::getText(L, index); }
};

template <>
struct Stack<std::string> {
  static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string get(lua_State* L, int index) { return std::string(detail::getText(L, index)); }
};

template <>
struct Stack<const char*> {
  static void push(lua_State* L, const char* v) {
    if (v) {
      lua_pushstring(L, v);
    } else {
      lua_pushnil(L);
    }
  }
  static const char* get(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return nullptr;
    detail::getText(L, index);
    return lua_tostring(L, index);
  }
};

template <std::size_t N>
struct Stack<char[N]> {
  static void push(lua_State* L, const char (&v)[N]) { lua_pushstring(L, v); }
};

template <>
struct Stack<Ref> {
  static void push(lua_State* L, const Ref& v) { v.push(L); }
  static Ref get(lua_State* L, int index) { return Ref::fromStack(L, index); }
};

template <>
struct Stack<lua_CFunction> {
  static void push(lua_State* L, lua_CFunction f) { lua_pushcfunction(L, f); }
};

template <class T>
struct Stack<std::optional<T>> {
  static void push(lua_State* L, const std::optional<T>& v) {
    if (v) {
      Stack<T>::push(L, *v);
    } else {
      lua_pushnil(L);
    }
  }
  // A result by value: the script gets an object of its own (pushing the lvalue would refer to
  // the temporary that holds it).
  static void push(lua_State* L, std::optional<T>&& v) {
    if (v) {
      Stack<T>::push(L, std::move(*v));
    } else {
      lua_pushnil(L);
    }
  }
  static std::optional<T> get(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return std::nullopt;
    return Stack<T>::get(L, index);
  }
};

// Lists travel as sequences (1..n).
template <class T>
struct Stack<std::vector<T>> {
  static void push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer i = 0;
    for (const auto& item : v) {
      Stack<T>::push(L, item);
      lua_rawseti(L, -2, ++i);
    }
  }
  // A result by value: each element becomes an object the script owns (see optional).
  static void push(lua_State* L, std::vector<T>&& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer i = 0;
    for (auto&& item : v) {
      Stack<T>::push(L, std::move(item));
      lua_rawseti(L, -2, ++i);
    }
  }
  static std::vector<T> get(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return {};
    if (lua_type(L, index) != LUA_TTABLE) throw detail::ArgError{index, "table"};
    index = lua_absindex(L, index);
    std::vector<T> out;
    auto n = static_cast<lua_Integer>(lua_rawlen(L, index));
    out.reserve(static_cast<std::size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, index, i);
      try {
        out.push_back(Stack<T>::get(L, -1));
      } catch (...) {
        lua_pop(L, 1);
        throw detail::ArgError{index, "list of the element type"};
      }
      lua_pop(L, 1);
    }
    return out;
  }
};

// Bound classes by pointer: nil is null; pushing refers to the native object.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
  static void push(lua_State* L, T* p) { detail::pushPointer(L, p); }
  static T* get(lua_State* L, int index) {
    return static_cast<T*>(detail::checkObject(L, index, &typeInfo<std::remove_cv_t<T>>(), true));
  }
};

// Bound classes shared with native code: the userdata keeps the object alive. Reading one back
// as a shared_ptr works for objects that reached the script that way.
template <class T>
struct Stack<std::shared_ptr<T>> {
  static void push(lua_State* L, const std::shared_ptr<T>& p) { detail::pushSharedPtr(L, p); }
  static std::shared_ptr<T> get(lua_State* L, int index) {
    using U = std::remove_cv_t<T>;
    if (lua_isnoneornil(L, index)) return nullptr;
    auto* object = static_cast<U*>(detail::checkObject(L, index, &typeInfo<U>(), false));
    const std::shared_ptr<void>* owner = detail::sharedOwner(detail::toBox(L, index));
    if (!owner) throw detail::ArgError{index, "shared object"};
    return std::shared_ptr<T>(*owner, object);
  }
};

// Pushes any value by its decayed type.
template <class V>
void push(lua_State* L, V&& value) {
  using D = std::decay_t<V>;
  if constexpr (std::is_pointer_v<D> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, char>) {
    Stack<const char*>::push(L, value);
  } else {
    Stack<D>::push(L, std::forward<V>(value));
  }
}

// ---------------------------------------------------------------------------------------------
// The stack-balance check: a native function called from a script must leave the stack as it
// found it plus its results. The typed bindings are checked by the layer; a function written
// against the stack (a raw lua_CFunction) is checked when bound through the layer, and one pushed
// by hand with lua_pushcclosure puts a check of its own in its body:
//
//   int indexBody(lua_State* L) {
//     lua::StackCheck check(L);
//     ...
//     return check.results(1);
//   }
//
// Debug builds only (an assertion); a failure on its way out as a C++ exception is not checked.
class StackCheck {
 public:
  explicit StackCheck(lua_State* L) {
#if LIFESHELL_LUA_STACK_CHECK
    L_ = L;
    top_ = lua_gettop(L);
    exceptions_ = std::uncaught_exceptions();
#endif
  }
  ~StackCheck() {
#if LIFESHELL_LUA_STACK_CHECK
    if (std::uncaught_exceptions() > exceptions_) return;
    assert(lua_gettop(L_) == top_ + results_ && "a native function left the Lua stack unbalanced");
#endif
  }
  StackCheck(const StackCheck&) = delete;
  StackCheck& operator=(const StackCheck&) = delete;

  // The function's result count, passed through: what the stack must have grown by.
  int results(int n) {
#if LIFESHELL_LUA_STACK_CHECK
    results_ = n;
#endif
    return n;
  }

 private:
#if LIFESHELL_LUA_STACK_CHECK
  lua_State* L_ = nullptr;
  int top_ = 0;
  int results_ = 0;
  int exceptions_ = 0;
#endif
};

// ---------------------------------------------------------------------------------------------
// The boundary: runs a native body for a script and turns its failure into a Lua error.

namespace detail {

// Pushes the formatted message of the exception in flight; called from a catch handler.
void pushCurrentError(lua_State* L);

template <class Body>
int protect(lua_State* L, Body&& body) {
  try {
    return body();
  } catch (...) {
    pushCurrentError(L);
  }
  // Every C++ object of the body is gone now, so the long jump skips no destructor.
  return lua_error(L);
}

// Signature of anything callable.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {
  static constexpr bool functor = true;
};

template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr bool functor = false;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};

template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<C&, A...>;
  using FunctorArgs = std::tuple<A...>;
  static constexpr bool functor = false;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<const C&, A...>;
  using FunctorArgs = std::tuple<A...>;
  static constexpr bool functor = false;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

template <class F, bool Functor = Signature<F>::functor>
struct CallShape {
  using Result = typename Signature<F>::Result;
  using Args = typename Signature<F>::Args;
};
template <class F>
struct CallShape<F, true> {
  using Result = typename Signature<F>::Result;
  using Args = typename Signature<F>::FunctorArgs;
};

// Reads parameter type A from the stack.
template <class A>
decltype(auto) getArg(lua_State* L, int index) {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, lua_State*>) {
    return L;
  } else if constexpr (std::is_pointer_v<D> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, char>) {
    return Stack<const char*>::get(L, index);
  } else {
    return Stack<D>::get(L, index);
  }
}

template <class T>
struct IsExpected : std::false_type {};
template <class T>
struct IsExpected<Expected<T>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// Pushes a native result of declared type R; returns the number of values.
template <class R, class V>
int pushResult(lua_State* L, V&& value) {
  using D = std::remove_cvref_t<R>;
  if constexpr (IsExpected<D>::value) {
    if (!value.ok()) {
      lua_pushnil(L);
      lua_pushlstring(L, value.error().data(), value.error().size());
      return 2;
    }
    if constexpr (std::is_same_v<D, Expected<void>>) {
      lua_pushboolean(L, 1);
      return 1;
    } else {
      using Inner = std::remove_cvref_t<decltype(value.value())>;
      return pushResult<Inner>(L, std::move(value.value()));
    }
  } else if constexpr (IsTuple<D>::value) {
    return std::apply(
        [L](auto&&... items) {
          (push(L, std::forward<decltype(items)>(items)), ...);
          return static_cast<int>(sizeof...(items));
        },
        std::forward<V>(value));
  } else {
    push(L, std::forward<V>(value));
    return 1;
  }
}

template <class... A>
constexpr int firstStackIndex() {
  // A function that takes the Lua state first sees its arguments from index 1 after it.
  if constexpr (sizeof...(A) > 0) {
    using First = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
    if constexpr (std::is_same_v<First, lua_State*>) return 0;
  }
  return 1;
}

template <class F, class R, class... A, std::size_t... I>
int invokeWith(lua_State* L, F& f, std::tuple<A...>*, std::index_sequence<I...>) {
  constexpr int shift = firstStackIndex<A...>();
  if constexpr (std::is_void_v<R>) {
    std::invoke(f, getArg<A>(L, static_cast<int>(I) + shift)...);
    return 0;
  } else {
    return pushResult<R>(L, std::invoke(f, getArg<A>(L, static_cast<int>(I) + shift)...));
  }
}

template <class F>
int invoke(lua_State* L, F& f) {
  using Shape = CallShape<F>;
  using Args = typename Shape::Args;
  StackCheck check(L);
  if constexpr (std::is_same_v<Args, std::tuple<lua_State*>> &&
                std::is_same_v<typename Shape::Result, int>) {
    return check.results(f(L));  // written against the stack: it pushes its own results
  } else {
    return check.results(invokeWith<F, typename Shape::Result>(
        L, f, static_cast<Args*>(nullptr), std::make_index_sequence<std::tuple_size_v<Args>>{}));
  }
}

template <class F>
struct CallableBox {
  F f;
};

template <class F>
int thunk(lua_State* L) {
  auto* box = static_cast<CallableBox<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
  return protect(L, [&]() -> int { return invoke(L, box->f); });
}

template <class F>
int destroyCallable(lua_State* L) {
  static_cast<CallableBox<F>*>(lua_touserdata(L, 1))->~CallableBox<F>();
  return 0;
}

void pushCallableMetatable(lua_State* L, const void* key, lua_CFunction gc);

}  // namespace detail

// A raw Lua C function is bound as it is (it handles its own stack and errors).
inline void pushFunction(lua_State* L, lua_CFunction f) { lua_pushcfunction(L, f); }

// Pushes a native callable (function pointer, member function pointer, lambda) as a Lua
// function. Arguments come from the Lua call in order; for a member function the first one is
// the object.
namespace detail {
template <class F>
int protectedRaw(lua_State* L) {
  return protect(L, [L] {
    StackCheck check(L);
    return check.results(F{}(L));
  });
}
}  // namespace detail

template <class F>
void pushFunction(lua_State* L, F f) {
  if constexpr (std::is_convertible_v<F, lua_CFunction> && std::is_empty_v<F> &&
                std::is_default_constructible_v<F>) {
    // A captureless lambda written against the stack: bound as it is, behind the boundary.
    lua_pushcfunction(L, &detail::protectedRaw<F>);
  } else {
    using Box = detail::CallableBox<F>;
    void* memory = lua_newuserdatauv(L, sizeof(Box), 0);
    new (memory) Box{std::move(f)};
    if constexpr (!std::is_trivially_destructible_v<F>) {
      static const char key = 0;
      detail::pushCallableMetatable(L, &key, &detail::destroyCallable<F>);
      lua_setmetatable(L, -2);
    }
    lua_pushcclosure(L, &detail::thunk<F>, 1);
  }
}

}  // namespace platform::lua
