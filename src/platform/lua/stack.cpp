// The non-template half of the binding layer: object userdata, class tables, the error
// boundary and error reporting.
#include <cstring>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/log/log.h"
#include "platform/lua/class.h"
#include "platform/lua/function.h"
#include "platform/lua/runtime.h"
#include "platform/lua/stack.h"

namespace platform::lua {

namespace detail {

namespace {

// Bound polymorphic classes by their C++ type. Lookups go by the address of the type_info
// (unique within one executable); the slow path compares type_index and remembers the answer,
// also for classes that were never bound.
struct DynamicTypes {
  std::unordered_map<const std::type_info*, const TypeInfo*> byAddress;
  std::vector<std::pair<std::type_index, const TypeInfo*>> all;
};

DynamicTypes& dynamicTypes() {
  static DynamicTypes types;
  return types;
}

int collectBox(lua_State* L) {
  Box* box = toBox(L, 1);
  if (!box) return 0;
  if (box->drop) {
    auto drop = box->drop;
    box->drop = nullptr;
    drop(box->storage);
  }
  if (box->guard) {
    box->type->lifetimeOwner->dropGuard(box->guard);
    box->guard = nullptr;
  }
  return 0;
}

void pushMetatable(lua_State* L, const TypeInfo* type) { lua_rawgetp(L, LUA_REGISTRYINDEX, type); }

// What a value is called in error messages: a bound class by its name.
const char* typeNameAt(lua_State* L, int index) {
  if (Box* box = toBox(L, index); box && !box->type->name.empty()) return box->type->name.c_str();
  return luaL_typename(L, index);
}

// Objects of a class with properties: methods first, then getters (called with the object).
int indexObject(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TNIL) return 1;
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

int newIndexObject(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
    return luaL_error(L, "cannot set '%s' of %s", luaL_tolstring(L, 2, nullptr),
                      lua_tostring(L, lua_upvalueindex(2)));
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 3);
  lua_call(L, 2, 0);
  return 0;
}

// Puts the function at `replacement` under the key at `key` in the methods of `info` and of
// each derived class whose entry is still the one being replaced (at `old`).
void replaceMethod(lua_State* L, const TypeInfo* info, int key, int old, int replacement) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, info) != LUA_TTABLE) {  // not bound in this runtime
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  pushClassPart(L, info, "methods");
  lua_pushvalue(L, key);
  lua_rawget(L, -2);
  const bool same = lua_rawequal(L, -1, old) != 0;
  lua_pop(L, 1);
  if (same) {
    lua_pushvalue(L, key);
    lua_pushvalue(L, replacement);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  if (!same) return;  // overridden here: its own subclasses keep the override
  for (const TypeInfo* child : info->derived) replaceMethod(L, child, key, old, replacement);
}

// The class table: static properties through getters, then the methods (so that
// `Class.Method(object, ...)` works too); other missing fields are nil.
int indexClass(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    return 1;
  }
  lua_call(L, 0, 1);
  return 1;
}

// "chunk:line: " of the innermost script function on the stack (native frames, such as a
// property read through __index, are skipped), or nothing.
void pushWhere(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

// Assigning a static property calls its setter; a read-only one is an error; any other name
// is a plain field of the class table, so scripts can extend it.
int newIndexClass(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
    return luaL_error(L, "cannot set read-only '%s' of %s", luaL_tolstring(L, 2, nullptr),
                      lua_tostring(L, lua_upvalueindex(3)));
  }
  auto* info = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(4)));
  if (info && info->replaceableMethods && lua_type(L, 3) == LUA_TFUNCTION) {
    lua_settop(L, 3);
    pushClassPart(L, info, "methods");
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) == LUA_TFUNCTION) {
      replaceMethod(L, info, 2, lua_gettop(L), 3);
      return 0;
    }
    lua_settop(L, 3);
  }
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

constexpr const char* kParts[] = {"methods", "getters", "setters", "statics_get", "statics_set"};

void partKey(char* out, const char* part) {
  std::strcpy(out, "__");
  std::strcat(out, part);
}

bool isEmpty(lua_State* L, int index) {
  lua_pushnil(L);
  if (lua_next(L, index) == 0) return true;
  lua_pop(L, 2);
  return false;
}

}  // namespace

const TypeInfo* boundDynamicType(const std::type_info& type) {
  DynamicTypes& types = dynamicTypes();
  if (auto it = types.byAddress.find(&type); it != types.byAddress.end()) return it->second;
  const TypeInfo* found = nullptr;
  for (const auto& [index, info] : types.all) {
    if (index == std::type_index(type)) found = info;
  }
  types.byAddress.emplace(&type, found);
  return found;
}

void registerDynamicType(const std::type_info& type, const TypeInfo* info) {
  DynamicTypes& types = dynamicTypes();
  types.all.emplace_back(std::type_index(type), info);
  types.byAddress.clear();
}

void pushReference(lua_State* L, void* ptr, const TypeInfo* type) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, Runtime::from(L).objectCache());
  if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
    auto* box = static_cast<Box*>(lua_touserdata(L, -1));
    // The same object when the address still holds a live `type` (an object owned by a script
    // is found under its storage address too). A dead guard means the address was reused.
    if ((box->type == type || castTo(box->type, box->ptr, type) == ptr) && isAlive(box)) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  const TypeInfo* owner = type->lifetimeOwner;
  const std::size_t size = owner ? kGuardOffset + owner->guardSize : sizeof(Box);
  auto* memory = static_cast<unsigned char*>(lua_newuserdatauv(L, size, 0));
  auto* box = reinterpret_cast<Box*>(memory);
  *box = Box{kBoxMagic, type, ptr, nullptr, nullptr, nullptr};
  pushMetatable(L, type);
  lua_setmetatable(L, -2);
  if (owner) {
    owner->makeGuard(memory + kGuardOffset, castTo(type, ptr, owner));
    box->guard = memory + kGuardOffset;
    if (!owner->alive(box->guard)) {
      // Already destroyed: scripts get nil rather than a dead object.
      lua_pop(L, 2);
      lua_pushnil(L);
      return;
    }
  }
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, ptr);
  lua_remove(L, -2);
}

Box* newOwned(lua_State* L, const TypeInfo* type, std::size_t size, std::size_t offset) {
  auto* memory = static_cast<unsigned char*>(lua_newuserdatauv(L, size, 0));
  auto* box = reinterpret_cast<Box*>(memory);
  *box = Box{kBoxMagic, type, memory + offset, nullptr, nullptr, nullptr};
  pushMetatable(L, type);
  lua_setmetatable(L, -2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, Runtime::from(L).objectCache());
  lua_pushvalue(L, -2);
  lua_rawsetp(L, -2, box->ptr);
  lua_pop(L, 1);
  return box;
}

namespace {
struct SharedBox {
  Box box;
  std::shared_ptr<void> owner;
};
void dropShared(void* storage) { static_cast<std::shared_ptr<void>*>(storage)->~shared_ptr(); }
}  // namespace

void pushShared(lua_State* L, std::shared_ptr<void> owner, void* ptr, const TypeInfo* type) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, Runtime::from(L).objectCache());
  if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
    auto* box = static_cast<Box*>(lua_touserdata(L, -1));
    // Already shared with the script: the same userdata. A plain reference is replaced, so
    // that the object the script sees from now on is kept alive by it.
    if (box->owned() && (box->type == type || castTo(box->type, box->ptr, type) == ptr)) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  auto* shared = static_cast<SharedBox*>(lua_newuserdatauv(L, sizeof(SharedBox), 0));
  shared->box = Box{kBoxMagic, type, ptr, nullptr, nullptr, nullptr};
  new (&shared->owner) std::shared_ptr<void>(std::move(owner));
  shared->box.storage = &shared->owner;
  shared->box.drop = &dropShared;
  pushMetatable(L, type);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, ptr);
  lua_remove(L, -2);
}

const std::shared_ptr<void>* sharedOwner(const Box* box) {
  if (!box || box->drop != &dropShared) return nullptr;
  return static_cast<const std::shared_ptr<void>*>(box->storage);
}

void pushCallableMetatable(lua_State* L, const void* key, lua_CFunction gc) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

void pushCurrentError(lua_State* L) {
  try {
    throw;
  } catch (const ArgError& e) {
    int arg = e.index;
    const char* name = "?";
    bool method = false;
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar)) {
      lua_getinfo(L, "n", &ar);
      if (ar.name) name = ar.name;
      method = ar.namewhat && std::strcmp(ar.namewhat, "method") == 0;
    }
    const char* got = lua_gettop(L) < e.index ? "no value" : typeNameAt(L, e.index);
    pushWhere(L);
    if (method && arg == 1) {
      lua_pushfstring(L, "calling '%s' on bad self (%s expected, got %s)", name, e.expected, got);
    } else {
      lua_pushfstring(L, "bad argument #%d to '%s' (%s expected, got %s)", method ? arg - 1 : arg,
                      name, e.expected, got);
    }
    lua_concat(L, 2);
  } catch (const DestroyedError& e) {
    pushWhere(L);
    lua_pushfstring(L, "attempt to use a destroyed %s", e.type->name.c_str());
    lua_concat(L, 2);
  } catch (const Error& e) {
    pushWhere(L);
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
  } catch (const std::exception& e) {
    pushWhere(L);
    lua_pushfstring(L, "native error: %s", e.what());
    lua_concat(L, 2);
  } catch (...) {
    pushWhere(L);
    lua_pushliteral(L, "native error");
    lua_concat(L, 2);
  }
}

int callNew(lua_State* L) {
  lua_getfield(L, 1, "New");
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void pushPath(lua_State* L, std::string_view path) {
  lua_pushglobaltable(L);
  while (!path.empty()) {
    std::size_t dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    lua_pushlstring(L, part.data(), part.size());
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
}

void openClass(lua_State* L, TypeInfo* info, std::string_view path) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, info) == LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  info->name = std::string(path);
  info->bound = true;

  lua_newtable(L);  // metatable of the objects
  const int mt = lua_gettop(L);
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, mt, "__name");
  lua_pushcfunction(L, &collectBox);
  lua_setfield(L, mt, "__gc");
  char key[32];
  for (const char* part : kParts) {
    partKey(key, part);
    lua_newtable(L);
    lua_setfield(L, mt, key);
  }

  // The class table at its path, with static properties and construction on its metatable.
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) {
    lua_pushglobaltable(L);
  } else {
    pushPath(L, path.substr(0, dot));
  }
  std::string_view leaf = dot == std::string_view::npos ? path : path.substr(dot + 1);
  lua_pushlstring(L, leaf.data(), leaf.size());
  if (lua_rawget(L, -2) != LUA_TTABLE) {  // a namespace table may have been made already
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlstring(L, leaf.data(), leaf.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  const int cls = lua_gettop(L);
  lua_newtable(L);  // its metatable
  lua_getfield(L, mt, "__statics_get");
  lua_getfield(L, mt, "__methods");
  lua_pushcclosure(L, &indexClass, 2);
  lua_setfield(L, -2, "__index");
  lua_getfield(L, mt, "__statics_set");
  lua_getfield(L, mt, "__statics_get");
  lua_pushlstring(L, path.data(), path.size());
  lua_pushlightuserdata(L, info);
  lua_pushcclosure(L, &newIndexClass, 4);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, cls);
  lua_setfield(L, mt, "__class");
  lua_pop(L, 1);  // the parent table

  lua_pushvalue(L, mt);
  lua_rawsetp(L, LUA_REGISTRYINDEX, info);
  lua_settop(L, mt - 1);
  refreshIndex(L, info);
}

void pushClassPart(lua_State* L, const TypeInfo* info, const char* part) {
  pushMetatable(L, info);
  if (std::strcmp(part, "meta") != 0) {
    char key[32];
    partKey(key, part);
    lua_getfield(L, -1, key);
    lua_remove(L, -2);
  }
}

void refreshIndex(lua_State* L, const TypeInfo* info) {
  pushMetatable(L, info);
  const int mt = lua_gettop(L);
  lua_getfield(L, mt, "__methods");
  lua_getfield(L, mt, "__getters");
  if (isEmpty(L, mt + 2)) {
    lua_pop(L, 1);
  } else {
    lua_pushcclosure(L, &indexObject, 2);
  }
  lua_setfield(L, mt, "__index");
  lua_getfield(L, mt, "__setters");
  lua_pushstring(L, info->name.c_str());
  lua_pushcclosure(L, &newIndexObject, 2);
  lua_setfield(L, mt, "__newindex");
  lua_pop(L, 1);
}

void inheritMembers(lua_State* L, const TypeInfo* derived, const TypeInfo* base) {
  for (const char* part : {"methods", "getters", "setters"}) {
    pushClassPart(L, derived, part);
    pushClassPart(L, base, part);
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 2);
      continue;  // the base was not bound in this runtime
    }
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      lua_pushvalue(L, -2);
      if (lua_rawget(L, -5) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
      } else {
        lua_pop(L, 2);
      }
    }
    lua_pop(L, 2);
  }
}

int traceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
      message = lua_tostring(L, -1);
    } else {
      message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
  }
  luaL_traceback(L, L, message, 1);
  return 1;
}

void reportError(lua_State* L, int status) {
  std::size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  if (!text) {
    platform::log::Errorf("Lua error {} (no message)", status);
    if (Runtime::from(L).onError) Runtime::from(L).onError("(no message)");
    return;
  }
  Runtime& runtime = Runtime::from(L);
  const std::string message = runtime.withSourcePaths(std::string_view(text, len));
  platform::log::Error(message);
  if (runtime.onError) runtime.onError(message);
}

void reportBadResult(lua_State* L, const char* expected) {
  platform::log::Errorf("a script function returned {} where {} was expected", luaL_typename(L, -1),
                        expected);
}

}  // namespace detail

}  // namespace platform::lua
