#pragma once
// Registry references to Lua values, owned by native code.
//
// A Ref keeps one value alive in the runtime's registry for as long as the Ref lives. It always
// remembers the runtime's main thread, never the coroutine that happened to create it: that
// coroutine may finish and be collected while native code still holds the value.
//
// Releasing is deferred: a Ref may be dropped on any thread (a callback captured by a library
// thread's completion, say), so the registry slot is handed back to the runtime, which frees it
// on the main thread at its next maintenance step or the next time a Ref is made. A Ref that
// outlives its runtime becomes empty instead of touching a closed state.
//
// This header does not include Lua, so shell headers may hold Refs; the typed accessors
// (get, function, set) are defined in function.h.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

struct lua_State;

namespace platform::lua {

// Lua's "no reference" and "reference to nil" (LUA_NOREF, LUA_REFNIL; checked in ref.cpp).
inline constexpr int kNoRef = -2;
inline constexpr int kNilRef = -1;

namespace detail {

// Shared between a runtime and every Ref made from it.
struct Anchor {
  lua_State* main = nullptr;  // null once the runtime has closed
  std::mutex mutex;
  std::vector<int> released;
  std::atomic<bool> hasReleased{false};

  void release(int ref);
  // Frees the slots given back so far. Main thread only.
  void drain();
};

std::shared_ptr<Anchor> anchorOf(lua_State* L);

}  // namespace detail

template <class Sig>
class Function;

class Ref {
 public:
  Ref() = default;
  Ref(const Ref& other);
  Ref(Ref&& other) noexcept;
  Ref& operator=(const Ref& other);
  Ref& operator=(Ref&& other) noexcept;
  ~Ref();

  // References the value at `index` of L's stack (nil gives an empty Ref).
  static Ref fromStack(lua_State* L, int index);
  // References the value on top of L's stack and pops it.
  static Ref pop(lua_State* L);

  bool valid() const { return ref_ != kNoRef && ref_ != kNilRef && anchor_ && anchor_->main; }
  explicit operator bool() const { return valid(); }

  // The runtime's main thread, or null when empty or the runtime has closed.
  lua_State* state() const { return anchor_ ? anchor_->main : nullptr; }

  // Pushes the value (nil when empty) onto L, which must belong to the same runtime.
  void push(lua_State* L) const;
  // The registry slot (for pushing without a call in hot paths); kNoRef when empty.
  int id() const { return valid() ? ref_ : kNoRef; }

  int type() const;  // a LUA_T* value, LUA_TNIL when empty
  bool isTable() const;
  bool isFunction() const;

  // Identity of the referenced value (same table, same function).
  bool sameAs(const Ref& other) const;

  // Field access for tables. `get` honours __index (environments fall back to the globals)
  // and never lets a script error escape: a failing lookup reads as missing.
  template <class T>
  std::optional<T> get(std::string_view key) const;
  template <class Sig>
  Function<Sig> function(std::string_view key) const;
  Ref field(std::string_view key) const;  // any value, empty when missing
  // Raw assignment (no metamethods). `value` is anything Stack<T> can push.
  template <class T>
  void set(std::string_view key, T&& value) const;
  void setRef(std::string_view key, const Ref& value) const;
  void reset();

 private:
  std::shared_ptr<detail::Anchor> anchor_;
  int ref_ = kNoRef;
};

// Pushes the field `key` of the table at `index` (honouring __index) inside a protected call;
// pushes nil when the lookup raises. Returns the pushed value's type.
int protectedGetField(lua_State* L, int index, std::string_view key);

}  // namespace platform::lua
