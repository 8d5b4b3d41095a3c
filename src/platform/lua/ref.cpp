/*
 * Each non-empty Ref owns one registry slot, taken by luaL_ref when a value is stored or copied
 * and given up through the Anchor it shares with the runtime. reset() only queues the slot number;
 * drain() later frees the queued slots, and runs before a new slot is taken so that freed ones can
 * be reused. Field reads go through protectedGetField, which leaves exactly one value on the stack
 * whatever happens.
 */
#include "platform/lua/ref.h"

#include <lua.hpp>

#include "platform/lua/runtime.h"

namespace platform::lua {

static_assert(kNoRef == LUA_NOREF && kNilRef == LUA_REFNIL);

void Ref::push(lua_State* L) const {
  if (valid()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  } else {
    lua_pushnil(L);
  }
}

namespace detail {

void Anchor::release(int ref) {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  std::lock_guard lock(mutex);
  if (!main) return;  // closed: the whole registry is gone already
  released.push_back(ref);
  hasReleased.store(true, std::memory_order_release);
}

void Anchor::drain() {
  if (!hasReleased.load(std::memory_order_acquire)) return;
  std::vector<int> batch;
  {
    std::lock_guard lock(mutex);
    // Swapping keeps the lock short, as the slots are freed after it is dropped. The flag is
    // cleared under the same lock, so a release that comes after the swap sets it again and is not
    // lost.
    batch.swap(released);
    hasReleased.store(false, std::memory_order_release);
  }
  if (!main) return;
  for (int ref : batch) luaL_unref(main, LUA_REGISTRYINDEX, ref);
}

std::shared_ptr<Anchor> anchorOf(lua_State* L) { return Runtime::from(L).anchor(); }

}  // namespace detail

Ref::Ref(const Ref& other) : anchor_(other.anchor_) {
  // The copy takes a slot of its own: with a shared number, the first Ref destroyed would free the
  // slot under the other.
  if (other.valid()) {
    lua_State* L = anchor_->main;
    anchor_->drain();
    lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  }
}

Ref::Ref(Ref&& other) noexcept : anchor_(std::move(other.anchor_)), ref_(other.ref_) {
  other.ref_ = LUA_NOREF;
}

Ref& Ref::operator=(const Ref& other) {
  if (this != &other) *this = Ref(other);
  return *this;
}

Ref& Ref::operator=(Ref&& other) noexcept {
  if (this != &other) {
    reset();
    anchor_ = std::move(other.anchor_);
    ref_ = other.ref_;
    other.ref_ = LUA_NOREF;
  }
  return *this;
}

Ref::~Ref() { reset(); }

void Ref::reset() {
  if (anchor_) anchor_->release(ref_);
  anchor_.reset();
  ref_ = LUA_NOREF;
}

Ref Ref::fromStack(lua_State* L, int index) {
  Ref out;
  if (lua_isnoneornil(L, index)) return out;
  Runtime& runtime = Runtime::from(L);
  out.anchor_ = runtime.anchor();
  out.anchor_->drain();
  lua_pushvalue(L, index);
  // luaL_ref on a coroutine's stack stores into the shared registry; the Ref itself only keeps
  // the main thread.
  out.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  return out;
}

Ref Ref::pop(lua_State* L) {
  Ref out = fromStack(L, -1);
  lua_pop(L, 1);
  return out;
}

int Ref::type() const {
  lua_State* L = state();
  if (!valid()) return LUA_TNIL;
  int t = lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  lua_pop(L, 1);
  return t;
}

bool Ref::isTable() const { return type() == LUA_TTABLE; }
bool Ref::isFunction() const { return type() == LUA_TFUNCTION; }

bool Ref::sameAs(const Ref& other) const {
  // Two empty Refs count as the same; an empty and a valid one do not.
  if (!valid() || !other.valid()) return !valid() && !other.valid();
  lua_State* L = state();
  if (L != other.state()) return false;
  push(L);
  other.push(L);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

Ref Ref::field(std::string_view key) const {
  lua_State* L = state();
  if (!valid()) return {};
  push(L);
  protectedGetField(L, -1, key);
  Ref out = Ref::fromStack(L, -1);
  lua_pop(L, 2);
  return out;
}

void Ref::setRef(std::string_view key, const Ref& value) const {
  lua_State* L = state();
  if (!valid()) return;
  push(L);
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_pushlstring(L, key.data(), key.size());
    value.push(L);
    // An empty value pushes nil, so this removes the key.
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

namespace {

int getFieldBody(lua_State* L) {
  // 1: table, 2: key
  lua_gettable(L, 1);
  return 1;
}

}  // namespace

int protectedGetField(lua_State* L, int index, std::string_view key) {
  // A relative index would shift with the pushes below: once the key is pushed, -1 means the key,
  // not the table.
  index = lua_absindex(L, index);
  int t = lua_type(L, index);
  if (t == LUA_TTABLE) {
    // The common case (a field the table holds itself) needs no protected call.
    lua_pushlstring(L, key.data(), key.size());
    int found = lua_rawget(L, index);
    // Without a metatable nothing more is pushed, and the nil from the raw lookup stays as the
    // result.
    if (found != LUA_TNIL || !lua_getmetatable(L, index)) return found;
    lua_pop(L, 2);  // metatable, nil
  } else if (t != LUA_TUSERDATA) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_pushcfunction(L, &getFieldBody);
  lua_pushvalue(L, index);
  lua_pushlstring(L, key.data(), key.size());
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    // The error message makes way for nil, so callers still pop one value.
    lua_pop(L, 1);
    lua_pushnil(L);
    return LUA_TNIL;
  }
  return lua_type(L, -1);
}

}  // namespace platform::lua
