// Scripts' view of the message bodies: a global table per body class (LoginCm ... QuickenSm,
// Product) with New(), the shared interface BaseModel, and MsgType.
//
//   local cm = DepositCm()            -- or DepositCm.New(); QuickenCm(familyId, roleId)
//   cm.familyId = 5; cm.showasset = "a"; cm.flag = true
//   cm:WriteTo(buffer)                -- a ByteBuffer or a DNet.Buffer
//   local sm = DepositSm():ReadFrom(msg.Content)   -- ReadFrom returns the body
//
// Fields are read and set by name as the body lists them: ids and ints as integers, texts as
// strings or nil (no text), bools as booleans, records (Product) as body objects that live
// inside their parent. A record always exists: a missing one reads as a new empty Product, as
// it would be written. A value of the wrong kind, an unknown field, or a read that fails
// (past the end, an id that is not a number) is a script error.
#include "core/lua_bindings.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/buffer_lua.h"
#include "net/byte_buffer.h"
#include "net/messages/bodies.h"
#include "net/messages/msg_type.h"
#include "platform/lua/binding.h"

namespace lifeshell {
namespace lua = platform::lua;

namespace {

using BodyPtr = std::shared_ptr<BaseModel>;

// The position of the field `name` in the body's wire order, or -1.
int fieldIndex(const BaseModel& body, std::string_view name) {
  const auto fields = body.fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (name == fields[i].name) return static_cast<int>(i);
  return -1;
}

// Acts on the one field at a position in wire order and leaves the others alone.
class FieldAt : public FieldVisitor {
 public:
  explicit FieldAt(int index) : index_(index) {}
  void Id(const char* name, std::int64_t& v) final {
    if (next()) OnId(name, v);
  }
  void Int(const char* name, std::int32_t& v) final {
    if (next()) OnInt(name, v);
  }
  void Text(const char* name, std::optional<std::string>& v) final {
    if (next()) OnText(name, v);
  }
  void Bool(const char* name, bool& v) final {
    if (next()) OnBool(name, v);
  }
  void Record(const char* name, std::optional<Product>& v) final {
    if (next()) OnRecord(name, v);
  }

 protected:
  virtual void OnId(const char* name, std::int64_t& v) = 0;
  virtual void OnInt(const char* name, std::int32_t& v) = 0;
  virtual void OnText(const char* name, std::optional<std::string>& v) = 0;
  virtual void OnBool(const char* name, bool& v) = 0;
  virtual void OnRecord(const char* name, std::optional<Product>& v) = 0;

 private:
  bool next() { return at_++ == index_; }
  int index_;
  int at_ = 0;
};

// Pushes the field's value. A record is pushed as a body that shares ownership of its parent
// (`owner`), so it stays valid while the script holds it; records are never removed from their
// parent (see Store), so the address stays good.
class Push final : public FieldAt {
 public:
  Push(lua_State* L, int index, const std::shared_ptr<void>* owner) : FieldAt(index), L_(L), owner_(owner) {}

 private:
  void OnId(const char*, std::int64_t& v) override { lua_pushinteger(L_, v); }
  void OnInt(const char*, std::int32_t& v) override { lua_pushinteger(L_, v); }
  void OnText(const char*, std::optional<std::string>& v) override {
    if (v) {
      lua_pushlstring(L_, v->data(), v->size());
    } else {
      lua_pushnil(L_);
    }
  }
  void OnBool(const char*, bool& v) override { lua_pushboolean(L_, v ? 1 : 0); }
  void OnRecord(const char*, std::optional<Product>& v) override {
    if (!v) v.emplace();
    BaseModel* record = &*v;
    if (owner_) {
      lua::push(L_, BodyPtr(*owner_, record));
    } else {
      lua::push(L_, record);
    }
  }

  lua_State* L_;
  const std::shared_ptr<void>* owner_;
};

// Stores the Lua value at `value` into the field, checking its kind.
class Store final : public FieldAt {
 public:
  Store(lua_State* L, int index, int value, const BaseModel& body)
      : FieldAt(index), L_(L), value_(value), body_(body) {}

 private:
  [[noreturn]] void wrongKind(const char* name, const char* expected) {
    throw lua::Error(std::string(body_.className()) + "." + name + " takes " + expected + ", got " +
                     luaL_typename(L_, value_));
  }
  std::int64_t integer(const char* name) {
    int isInteger = 0;
    const lua_Integer v = lua_type(L_, value_) == LUA_TNUMBER ? lua_tointegerx(L_, value_, &isInteger) : 0;
    if (!isInteger) wrongKind(name, "an integer");
    return v;
  }
  void OnId(const char* name, std::int64_t& v) override { v = integer(name); }
  void OnInt(const char* name, std::int32_t& v) override {
    const std::int64_t n = integer(name);
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
      throw lua::Error(std::string(body_.className()) + "." + name + ": " + std::to_string(n) +
                       " does not fit 32 bits");
    v = static_cast<std::int32_t>(n);
  }
  void OnText(const char* name, std::optional<std::string>& v) override {
    if (lua_isnil(L_, value_)) {
      v.reset();
      return;
    }
    if (lua_type(L_, value_) != LUA_TSTRING) wrongKind(name, "a string or nil");
    std::size_t n = 0;
    const char* s = lua_tolstring(L_, value_, &n);
    if (v) {
      v->assign(s, n);  // keeps the storage a body reused for its texts
    } else {
      v.emplace(s, n);
    }
  }
  void OnBool(const char* name, bool& v) override {
    if (lua_type(L_, value_) != LUA_TBOOLEAN) wrongKind(name, "a boolean");
    v = lua_toboolean(L_, value_) != 0;
  }
  // A record is copied in place; nil makes it empty. It is never reset, so records that
  // scripts hold keep pointing at live storage.
  void OnRecord(const char* name, std::optional<Product>& v) override {
    Product empty;
    const Product* from = &empty;
    if (!lua_isnil(L_, value_)) {
      lua::detail::Box* box = lua::detail::toBox(L_, value_);
      const bool isBody = box && lua::detail::castTo(box->type, box->ptr, &lua::typeInfo<BaseModel>());
      from = isBody ? dynamic_cast<const Product*>(lua::Stack<BaseModel*>::get(L_, value_)) : nullptr;
      if (!from) wrongKind(name, "a Product or nil");
    }
    if (v) {
      if (&*v != from) *v = *from;
    } else {
      v.emplace(*from);
    }
  }

  lua_State* L_;
  int value_;
  const BaseModel& body_;
};

// __index, with the methods table as its upvalue.
// Pushed by hand (it needs its upvalue), so it carries its own stack check.
int indexBody(lua_State* L) {
  lua::StackCheck check(L);
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return check.results(1);
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return check.results(1);
  lua_pop(L, 1);
  BaseModel& body = lua::Stack<BaseModel>::get(L, 1);
  const int index = fieldIndex(body, lua_tostring(L, 2));
  if (index < 0) {
    lua_pushnil(L);
    return check.results(1);
  }
  Push push(L, index, lua::detail::sharedOwner(lua::detail::toBox(L, 1)));
  body.VisitFields(push);
  return check.results(1);
}

int newIndexBody(lua_State* L) {
  BaseModel& body = lua::Stack<BaseModel>::get(L, 1);
  const int index = lua_type(L, 2) == LUA_TSTRING ? fieldIndex(body, lua_tostring(L, 2)) : -1;
  if (index < 0) throw lua::Error(std::string(body.className()) + " has no field '" + luaL_tolstring(L, 2, nullptr) + "'");
  Store store(L, index, 3, body);
  body.VisitFields(store);
  return 0;
}

// ReadFrom(buffer) returns the body, so that `local sm = DepositSm():ReadFrom(msg.Content)`.
int readFrom(lua_State* L) {
  BaseModel& body = lua::Stack<BaseModel>::get(L, 1);
  ByteBuffer& buffer = BufferArg(L, 2);
  if (!body.ReadFrom(buffer)) {
    RaiseIfFailed(buffer, std::string(body.className()) + ".ReadFrom");
    throw lua::Error(std::string(body.className()) + ".ReadFrom failed");
  }
  lua_pushvalue(L, 1);  // the result on top of the arguments, as every binding leaves it
  return 1;
}

int writeTo(lua_State* L) {
  BaseModel& body = lua::Stack<BaseModel>::get(L, 1);
  ByteBuffer& buffer = BufferArg(L, 2);
  body.WriteTo(buffer);
  RaiseIfFailed(buffer, std::string(body.className()) + ".WriteTo");
  return 0;
}

// Records a body class's fields, read and set by name, for the script API reference.
class RecordFields final : public FieldVisitor {
 public:
  explicit RecordFields(lua::ApiTable& table) : table_(table) {}
  void Id(const char* name, std::int64_t&) override { add(name, "integer"); }
  void Int(const char* name, std::int32_t&) override { add(name, "integer"); }
  void Text(const char* name, std::optional<std::string>&) override { add(name, "string?"); }
  void Bool(const char* name, bool&) override { add(name, "boolean"); }
  void Record(const char* name, std::optional<Product>&) override { add(name, Product::kClassName); }

 private:
  void add(const char* name, std::string_view type) {
    lua::ApiMember& field = table_.add(lua::ApiKind::Property, name);
    field.declared = lua::declaredShape("", type);
    field.writable = true;
  }
  lua::ApiTable& table_;
};

// The class table `name` with New() and `name(...)` as a shorthand for it.
template <class Make>
void bindBodyClass(lua_State* L, const char* name, Make make) {
  lua::detail::pushPath(L, name);
  lua::pushFunction(L, std::move(make));
  lua_setfield(L, -2, "New");
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &lua::detail::callNew);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  // In the records the class's objects are bodies of that class: BaseModel with its fields.
  lua::ApiTable& table = lua::apiRecords(L).table(name);
  table.declaredBase = lua::typeInfo<BaseModel>().name;
  lua::ApiShape made = lua::detail::describeCallable<Make, false>();
  made.results = {name};
  table.add(lua::ApiKind::Function, "New").declared = std::move(made);
  if (std::unique_ptr<BaseModel> body = CreateBody(name)) {
    RecordFields fields(table);
    body->VisitFields(fields);
  }
}

}  // namespace

void bindMessageBodies(lua_State* L) {
  lua::Class<BaseModel>(L, "BaseModel")
      .method("ReadFrom", [](lua_State* L) -> int { return readFrom(L); })
      .declare("buffer: ByteBuffer|DNet.Buffer", "BaseModel")
      .method("WriteTo", [](lua_State* L) -> int { return writeTo(L); })
      .declare("buffer: ByteBuffer|DNet.Buffer", "")
      .metamethod("__tostring", [](const BaseModel& body) { return std::string(body.className()); });
  // Fields are looked up through the body's own field list, after the methods.
  lua::detail::pushClassPart(L, &lua::typeInfo<BaseModel>(), "meta");
  lua::detail::pushClassPart(L, &lua::typeInfo<BaseModel>(), "methods");
  lua_pushcclosure(L, [](lua_State* L) -> int { return lua::detail::protect(L, [L] { return indexBody(L); }); }, 1);
  lua_setfield(L, -2, "__index");
  lua::pushFunction(L, [](lua_State* L) -> int { return newIndexBody(L); });
  lua_setfield(L, -2, "__newindex");
  lua_pop(L, 1);

  for (const char* name : BodyClassNames()) {
    if (std::string_view(name) == QuickenCm::kClassName) {
      bindBodyClass(L, name, [](std::optional<std::int64_t> familyId, std::optional<std::int64_t> roleId) -> BodyPtr {
        if (familyId || roleId) return std::make_shared<QuickenCm>(familyId.value_or(0), roleId.value_or(0));
        return std::make_shared<QuickenCm>();
      });
    } else {
      bindBodyClass(L, name, [className = std::string(name)]() -> BodyPtr { return CreateBody(className); });
    }
  }

  lua::detail::pushPath(L, "MsgType");
  for (const MsgTypeEntry& entry : MsgTypeEntries()) {
    lua_pushinteger(L, static_cast<lua_Integer>(entry.value));
    lua_setfield(L, -2, entry.name);
  }
  lua_pop(L, 1);
  lua::recordEnum(L, "MsgType");
}

}  // namespace lifeshell
