#pragma once
// Typed handles to script functions.
//
// A Function<R(A...)> holds a script function through a registry reference and calls it in
// protected mode under a traceback handler. A script error is logged (with the chunk name and
// line Lua puts in front of the message) and ends only this call: the caller gets an empty
// result and carries on. The per-call work is what the bare C API needs: push the handler (a
// light C function), the function (one registry read), the arguments, lua_pcall.
#include <lua.hpp>

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/lua/api.h"
#include "platform/lua/ref.h"
#include "platform/lua/stack.h"

namespace platform::lua {

namespace detail {
// The message handler of every protected call: the error text with a stack traceback.
int traceback(lua_State* L);
// Logs the error on top of the stack (left there) as a script error.
void reportError(lua_State* L, int status);
// Logs a result of the wrong type.
void reportBadResult(lua_State* L, const char* expected);
}  // namespace detail

template <class Sig>
class Function;

template <class R, class... A>
class Function<R(A...)> {
 public:
  // void calls report success; others give the result or nothing after an error.
  using Result = std::conditional_t<std::is_void_v<R>, bool, std::optional<std::decay_t<R>>>;

  Function() = default;
  explicit Function(Ref ref) : ref_(std::move(ref)) {}

  // The function at `index` (nil gives an empty handle); throws for anything else.
  static Function fromStack(lua_State* L, int index) {
    int t = lua_type(L, index);
    if (t == LUA_TNIL || t == LUA_TNONE) return {};
    if (t != LUA_TFUNCTION && !callable(L, index)) throw detail::ArgError{index, "function"};
    return Function(Ref::fromStack(L, index));
  }

  bool valid() const { return ref_.valid(); }
  explicit operator bool() const { return valid(); }
  const Ref& ref() const { return ref_; }

  template <class... P>
  Result operator()(P&&... args) const {
    static_assert(sizeof...(P) == sizeof...(A), "wrong number of arguments");
    lua_State* L = ref_.state();
    if (!L) return Result{};
    const int base = lua_gettop(L);
    lua_pushcfunction(L, &detail::traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_.id());
    (Stack<std::decay_t<A>>::push(L, std::forward<P>(args)), ...);
    constexpr int results = std::is_void_v<R> ? 0 : 1;
    int status = lua_pcall(L, static_cast<int>(sizeof...(A)), results, base + 1);
    if (status != LUA_OK) {
      detail::reportError(L, status);
      lua_settop(L, base);
      return Result{};
    }
    if constexpr (std::is_void_v<R>) {
      lua_settop(L, base);
      return true;
    } else {
      Result out;
      try {
        out = Stack<std::decay_t<R>>::get(L, -1);
      } catch (...) {
        detail::reportBadResult(L, "the declared type");
      }
      lua_settop(L, base);
      return out;
    }
  }

 private:
  static bool callable(lua_State* L, int index) {
    if (!luaL_getmetafield(L, index, "__call")) return false;
    lua_pop(L, 1);
    return true;
  }

  Ref ref_;
};

template <class Sig>
struct Stack<Function<Sig>> {
  static void push(lua_State* L, const Function<Sig>& f) { f.ref().push(L); }
  static Function<Sig> get(lua_State* L, int index) { return Function<Sig>::fromStack(L, index); }
};

// A script function where native code wants a std::function (an empty one for nil).
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  static std::function<R(A...)> get(lua_State* L, int index) {
    auto handle = Function<R(A...)>::fromStack(L, index);
    if (!handle) return {};
    return [handle = std::move(handle)](A... args) -> R {
      if constexpr (std::is_void_v<R>) {
        handle(std::forward<A>(args)...);
      } else {
        return handle(std::forward<A>(args)...).value_or(R{});
      }
    };
  }
};

// A script function native code calls, in the API records: "fun(arg1: integer): boolean".
template <class R, class... A>
struct LuaTypeName<Function<R(A...)>> {
  static std::string name() { return detail::callbackType<R, A...>(); }
};
template <class R, class... A>
struct LuaTypeName<std::function<R(A...)>> {
  static std::string name() { return detail::callbackType<R, A...>(); }
};

// ---------------------------------------------------------------------------------------------
// Ref's typed field access (declared in ref.h).

template <class T>
std::optional<T> Ref::get(std::string_view key) const {
  lua_State* L = state();
  if (!L) return std::nullopt;
  push(L);
  protectedGetField(L, -1, key);
  std::optional<T> out;
  if (!lua_isnil(L, -1)) {
    try {
      out = Stack<T>::get(L, -1);
    } catch (...) {
      out.reset();
    }
  }
  lua_pop(L, 2);
  return out;
}

template <class Sig>
Function<Sig> Ref::function(std::string_view key) const {
  lua_State* L = state();
  if (!L) return {};
  push(L);
  protectedGetField(L, -1, key);
  Function<Sig> out;
  if (lua_type(L, -1) == LUA_TFUNCTION) out = Function<Sig>(Ref::fromStack(L, -1));
  lua_pop(L, 2);
  return out;
}

template <class T>
void Ref::set(std::string_view key, T&& value) const {
  lua_State* L = state();
  if (!L) return;
  push(L);
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_pushlstring(L, key.data(), key.size());
    lua::push(L, std::forward<T>(value));
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

}  // namespace platform::lua
