#pragma once
// What a runtime's scripts can reach, as the binding layer bound it: every class and table with
// its members, each member's parameter and result types as Lua types. The script API reference
// and the editor's annotation files are written from these records (writeApiFiles), never kept
// by hand.
//
// The records cost nothing on the call path: Class<T> adds one entry per member when it binds
// it, and a typed member's entry holds only a function pointer that reads the C++ types when
// the records are written. A function written against the stack (a raw lua_CFunction) and a
// table filled by hand have no types to read: the binding declares them next to the code:
//
//   lua::Class<Buffer>(L, "Buffer").method("Read", &readBody).declare("count: integer", "string");
//   lua::declareFunction(L, "WaitForSeconds", "seconds: number", "number");
//   lua::recordEnum(L, "Ease");  // after filling the table
#include <lua.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/lua/stack.h"

namespace platform::lua {

struct ApiParam {
  std::string name;
  std::string type;  // a Lua Language Server type: "integer", "string?", "DNet.Buffer", "fun(arg1: integer)"
};

struct ApiShape {
  std::vector<ApiParam> params;
  std::vector<std::string> results;
  // False for a function written against the stack that nobody declared: its shape is unknown.
  bool known = true;
};

enum class ApiKind {
  Method,          // obj:Name(...)
  Function,        // Table.Name(...), also a class's New
  Property,        // obj.name, read through a getter (writable when it has a setter)
  StaticProperty,  // Table.name, read through a getter
  Constant,        // Table.NAME, a value set once
  Metamethod,      // "__add", "__eq", ... on the objects
};

struct ApiMember {
  ApiKind kind = ApiKind::Function;
  std::string name;
  // Typed members: reads the shape from the bound callable's C++ types. Properties and
  // constants give their type as the first result.
  ApiShape (*describe)() = nullptr;
  // A property's setter: gives the type when the getter says nothing (returns nil).
  ApiShape (*describeSetter)() = nullptr;
  std::optional<ApiShape> declared;  // what a declaration says; wins over `describe`
  bool writable = false;
  std::string value;  // constants: the value as Lua text, when it has a simple one

  ApiShape shape() const;
  // A property's or constant's type.
  std::string type() const;
};

struct ApiTable {
  std::string path;  // "DNet.Buffer"; "" is the global table
  const TypeInfo* type = nullptr;  // the native class; null for a plain table
  // A plain table whose objects are of a bound class with more members: that class.
  std::string declaredBase;
  bool enumeration = false;
  std::deque<ApiMember> members;  // a deque: growing it moves no member

  // The bound base class's path, or "".
  std::string base() const;
  const ApiMember* find(ApiKind kind, std::string_view name) const;
  // The member `name` of `kind` (a new one, or the one bound before under that name, reset).
  ApiMember& add(ApiKind kind, std::string_view name);
};

class ApiRecords {
 public:
  // The record of the table at `path` (made at the first call).
  ApiTable& table(std::string_view path, const TypeInfo* type = nullptr);
  const ApiTable* find(std::string_view path) const;
  // In the order first bound.
  const std::vector<std::unique_ptr<ApiTable>>& tables() const { return tables_; }

 private:
  std::vector<std::unique_ptr<ApiTable>> tables_;
};

// The records of the runtime that owns L (kept in its registry; they go when it closes).
ApiRecords& apiRecords(lua_State* L);

// Reads "name: type, name: type" (parameters) or "type, type" (results) into a shape.
ApiShape declaredShape(std::string_view params, std::string_view results);

// A function at `path` ("WaitForSeconds", "ZtDebug.Print") set by hand with lua_setfield or
// lua_setglobal.
void declareFunction(lua_State* L, std::string_view path, std::string_view params, std::string_view results);
// A value at `path` set by hand, of the Lua type `type`.
void declareValue(lua_State* L, std::string_view path, std::string_view type);
// Records the table at `path`, filled by hand, as it is now: integers as an enumeration of
// named values (recordEnum), or each field by its value's type (recordTable; functions there
// need a declareFunction to get a shape).
void recordEnum(lua_State* L, std::string_view path);
void recordTable(lua_State* L, std::string_view path);

// The globals of L that no record covers, beside Lua's own libraries, sorted.
std::vector<std::string> unrecordedGlobals(lua_State* L);

// Writes DIR/reference.md (the reference for script authors) and DIR/library/<Name>.lua (Lua
// Language Server annotation files, one per global name). Returns the files written; throws
// std::runtime_error when one cannot be written.
std::vector<std::filesystem::path> writeApiFiles(const ApiRecords& records, const std::filesystem::path& dir);
// The annotation text of one file (what writeApiFiles writes to library/<top>.lua), by the
// global name its tables live under ("" for global functions and values).
std::string annotationText(const ApiRecords& records, std::string_view top);
std::string referenceText(const ApiRecords& records);

// ---------------------------------------------------------------------------------------------
// C++ types as Lua types. Specialise LuaTypeName<T> with `static std::string name()` for a type
// with a Stack trait of its own.

template <class T>
struct LuaTypeName;

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

std::string optionalType(const std::string& type);
std::string listType(const std::string& type);
// The bound name of a class, or "any" for one never bound.
std::string classType(const TypeInfo& info);

}  // namespace detail

template <class T>
std::string luaTypeName() {
  using D = std::remove_cvref_t<T>;
  if constexpr (requires { LuaTypeName<D>::name(); }) {
    return LuaTypeName<D>::name();
  } else if constexpr (std::is_void_v<D> || std::is_same_v<D, Nil>) {
    return "nil";
  } else if constexpr (std::is_same_v<D, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<D>) {
    return "number";
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                       std::is_same_v<D, const char*> || std::is_same_v<D, char*> || std::is_array_v<D>) {
    return "string";
  } else if constexpr (std::is_same_v<D, Ref>) {
    return "any";
  } else if constexpr (std::is_same_v<D, lua_CFunction>) {
    return "function";
  } else if constexpr (detail::IsOptional<D>::value) {
    return detail::optionalType(luaTypeName<typename D::value_type>());
  } else if constexpr (detail::IsVector<D>::value) {
    return detail::listType(luaTypeName<typename D::value_type>());
  } else if constexpr (detail::IsSharedPtr<D>::value) {
    return detail::optionalType(luaTypeName<typename D::element_type>());
  } else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>) {
    return detail::optionalType(detail::classType(typeInfo<std::remove_cv_t<std::remove_pointer_t<D>>>()));
  } else if constexpr (std::is_class_v<D>) {
    return detail::classType(typeInfo<D>());
  } else {
    return "any";
  }
}

namespace detail {

template <class T>
inline constexpr bool IsState = std::is_same_v<std::remove_cvref_t<T>, lua_State*>;

// Parameters from a tuple of C++ argument types: the Lua state is not one; with `skipSelf` the
// first remaining one is the object a method is called on.
template <bool SkipSelf, class... A>
void addParams(ApiShape& shape, std::tuple<A...>*) {
  [[maybe_unused]] bool skip = SkipSelf;
  [[maybe_unused]] int n = 0;
  (
      [&] {
        if constexpr (IsState<A>) {
          return;
        } else {
          if (skip) {
            skip = false;
            return;
          }
          shape.params.push_back({"arg" + std::to_string(++n), luaTypeName<A>()});
        }
      }(),
      ...);
}

template <class... T>
void addTupleResults(ApiShape& shape, std::tuple<T...>*) {
  (shape.results.push_back(luaTypeName<T>()), ...);
}

template <class R>
void addResults(ApiShape& shape) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<D>) {
    return;
  } else if constexpr (IsExpected<D>::value) {
    if constexpr (std::is_same_v<D, Expected<void>>) {
      shape.results.push_back("boolean?");
    } else {
      using Inner = std::remove_cvref_t<decltype(std::declval<D&>().value())>;
      shape.results.push_back(optionalType(luaTypeName<Inner>()));
    }
    shape.results.push_back("string?");  // the message of an expected failure
  } else if constexpr (IsTuple<D>::value) {
    addTupleResults(shape, static_cast<D*>(nullptr));
  } else {
    shape.results.push_back(luaTypeName<D>());
  }
}

template <class F>
constexpr bool writtenAgainstStack() {
  if constexpr (std::is_convertible_v<F, lua_CFunction> && std::is_empty_v<F> && std::is_default_constructible_v<F>) {
    return true;
  } else {
    using Shape = CallShape<F>;
    return std::is_same_v<typename Shape::Args, std::tuple<lua_State*>> && std::is_same_v<typename Shape::Result, int>;
  }
}

// The shape of a callable bound as a member, read from its C++ types.
template <class F, bool SkipSelf>
ApiShape describeCallable() {
  ApiShape shape;
  if constexpr (writtenAgainstStack<F>()) {
    shape.known = false;
  } else {
    using Shape = CallShape<F>;
    addParams<SkipSelf>(shape, static_cast<typename Shape::Args*>(nullptr));
    addResults<typename Shape::Result>(shape);
  }
  return shape;
}

template <class V>
ApiShape describeValue() {
  ApiShape shape;
  shape.results.push_back(luaTypeName<V>());
  return shape;
}

// "fun(arg1: A1, ...): R" for a script function native code calls.
template <class R, class... A>
std::string callbackType() {
  ApiShape shape;
  addParams<false>(shape, static_cast<std::tuple<A...>*>(nullptr));
  addResults<R>(shape);
  std::string out = "fun(";
  for (std::size_t i = 0; i < shape.params.size(); ++i)
    out += (i ? ", " : "") + shape.params[i].name + ": " + shape.params[i].type;
  out += ")";
  if (!shape.results.empty()) out += ": " + shape.results.front();
  return out;
}

// Constants' values as Lua text.
template <class V>
std::string valueText(const V& value) {
  using D = std::decay_t<V>;
  if constexpr (std::is_same_v<D, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return std::to_string(static_cast<long long>(value));
  } else if constexpr (std::is_floating_point_v<D>) {
    return std::to_string(value);
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    std::string out = "\"";
    for (char c : std::string_view(value)) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    return out + "\"";
  } else {
    return {};
  }
}

}  // namespace detail

}  // namespace platform::lua
