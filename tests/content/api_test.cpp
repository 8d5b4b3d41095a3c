// The script API files `lifeshell --dump-api` writes, read back and held against the binding
// records of the real start scene, and the records held against what the runtime really holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lua/api.h"
#include "platform/lua/binding.h"
#include "start_scene.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace lua = platform::lua;

namespace {

// One table as the annotation files describe it.
struct Annotated {
  bool isClass = false;
  bool isEnum = false;
  std::string base;
  std::map<std::string, std::string> fields;     // name -> type
  std::map<std::string, std::string> values;     // enumerations: name -> value
  std::map<std::string, std::string> functions;  // ":name" / ".name" -> "(params) -> results"
  std::set<std::string> operators;
};

std::string shapeText(const std::vector<std::string>& params, const std::vector<std::string>& results) {
  std::string out = "(";
  for (const std::string& p : params) out += p + ",";
  out += ") -> ";
  for (const std::string& r : results) out += r + ",";
  return out;
}

std::string after(const std::string& line, std::string_view prefix) { return line.substr(prefix.size()); }

// Reads the ---@class / ---@field / ---@param / ---@return / ---@enum / ---@type / ---@operator
// lines and the function lines of every annotation file in `library`.
std::map<std::string, Annotated> readAnnotations(const fs::path& library) {
  std::map<std::string, Annotated> out;
  for (const auto& entry : fs::directory_iterator(library)) {
    std::ifstream in(entry.path());
    std::string line, current, enumeration, pendingType;
    std::vector<std::string> params, results;
    while (std::getline(in, line)) {
      if (line.rfind("---@class ", 0) == 0) {
        std::string head = after(line, "---@class ");
        const std::size_t colon = head.find(": ");
        current = head.substr(0, colon);
        out[current].isClass = true;
        if (colon != std::string::npos) out[current].base = head.substr(colon + 2);
      } else if (line.rfind("---@field ", 0) == 0) {
        std::string rest = after(line, "---@field ");
        rest = rest.substr(0, rest.find(" # "));
        const std::size_t space = rest.find(' ');
        out[current].fields[rest.substr(0, space)] = rest.substr(space + 1);
      } else if (line.rfind("---@operator ", 0) == 0) {
        std::string op = after(line, "---@operator ");
        out[current].operators.insert(op.substr(0, op.find_first_of("(:")));
      } else if (line.rfind("---@enum ", 0) == 0) {
        enumeration = after(line, "---@enum ");
        out[enumeration].isEnum = true;
      } else if (!enumeration.empty() && line == "}") {
        enumeration.clear();
      } else if (!enumeration.empty() && line.rfind("  ", 0) == 0) {
        const std::size_t eq = line.find(" = ");
        std::string value = line.substr(eq + 3);
        value.pop_back();  // the comma
        std::string name = line.substr(2, eq - 2);
        if (name.rfind("[\"", 0) == 0) name = name.substr(2, name.size() - 4);  // ["not a Lua name"]
        out[enumeration].values[name] = value;
      } else if (line.rfind("---@param ", 0) == 0) {
        std::string rest = after(line, "---@param ");
        const std::size_t space = rest.find(' ');
        params.push_back(rest.substr(0, space) + ": " + rest.substr(space + 1));
      } else if (line.rfind("---@return ", 0) == 0) {
        results.push_back(after(line, "---@return "));
      } else if (line.rfind("---@type ", 0) == 0) {
        pendingType = after(line, "---@type ");
      } else if (!pendingType.empty() && line.ends_with(" = nil")) {
        out[""].fields[line.substr(0, line.size() - 6)] = pendingType;
        pendingType.clear();
      } else if (const std::size_t key = line.find("[\""); key != std::string::npos && line.find("\"] = function(") != std::string::npos) {
        // A member whose name Lua cannot write after a dot: Owner["end"] = function(self, ...) end.
        const std::string owner = line.substr(0, key) == "_G" ? "" : line.substr(0, key);
        const std::string name = line.substr(key + 2, line.find("\"]") - key - 2);
        const char how = line.find("function(self") != std::string::npos ? ':' : '.';
        out[owner].functions[how + name] = shapeText(params, results);
        params.clear();
        results.clear();
      } else if (line.rfind("function ", 0) == 0) {
        const std::string name = line.substr(9, line.find('(') - 9);
        const std::size_t split = name.find_last_of(".:");
        const std::string owner = split == std::string::npos ? "" : name.substr(0, split);
        const char how = split == std::string::npos ? '.' : name[split];
        out[owner].functions[how + name.substr(split + 1)] = shapeText(params, results);
        params.clear();
        results.clear();
      }
    }
  }
  return out;
}

std::string recordedShape(const lua::ApiShape& shape) {
  if (!shape.known) return shapeText({"...: any"}, {"any ..."});
  std::vector<std::string> params;
  for (const lua::ApiParam& p : shape.params) params.push_back(p.name + ": " + p.type);
  return shapeText(params, shape.results);
}

bool isValue(lua::ApiKind kind) {
  return kind == lua::ApiKind::Property || kind == lua::ApiKind::StaticProperty || kind == lua::ApiKind::Constant;
}

// The string keys of the table on top of the stack (popped).
std::set<std::string> keysOnTop(lua_State* L, bool skipTables = false) {
  std::set<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING && !(skipTables && lua_type(L, -1) == LUA_TTABLE)) keys.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return keys;
}

// The member names of `kind` of a class and of its bound bases (the runtime copies a base's
// methods and properties into the derived class's tables).
std::set<std::string> recordedWithBases(const lua::ApiRecords& records, const lua::ApiTable& table, lua::ApiKind kind) {
  std::set<std::string> names;
  for (const lua::ApiTable* t = &table; t;) {
    for (const lua::ApiMember& m : t->members)
      if (m.kind == kind) names.insert(m.name);
    t = t->base().empty() ? nullptr : records.find(t->base());
  }
  return names;
}

std::set<std::string> recordedOwn(const lua::ApiTable& table, std::initializer_list<lua::ApiKind> kinds) {
  std::set<std::string> names;
  for (const lua::ApiMember& m : table.members)
    for (lua::ApiKind kind : kinds)
      if (m.kind == kind) names.insert(m.name);
  return names;
}

}  // namespace

// What `lifeshell --dump-api` writes (and the build puts into <build>/api) for the start scene:
// every class, table and member its bindings record, with every type, in the annotation files
// and the reference; and the records hold every member the runtime's class tables hold.
TEST(ScriptApi, TheFilesDescribeEveryBindingOfTheStartScene) {
  testsupport::TempDir dir;
  bool inspected = false;
  const std::vector<std::string> unrecorded = lifeshell::writeScriptApi(dir.path().string(), [&](lua_State* L) {
    inspected = true;
    const lua::ApiRecords& records = lua::apiRecords(L);
    ASSERT_GT(records.tables().size(), 100u);
    const std::map<std::string, Annotated> files = readAnnotations(dir.path() / "library");
    // Each file is Lua the editor can load.
    for (const auto& entry : fs::directory_iterator(dir.path() / "library")) {
      lua_State* check = luaL_newstate();
      EXPECT_EQ(luaL_loadfilex(check, entry.path().c_str(), "t"), LUA_OK) << lua_tostring(check, -1);
      lua_close(check);
    }
    std::ifstream in(dir.path() / "reference.md");
    std::stringstream reference;
    reference << in.rdbuf();

    int members = 0, undeclared = 0;
    for (const auto& table : records.tables()) {
      SCOPED_TRACE(table->path);
      const std::string heading =
          table->path.empty() ? std::string("## Global functions and values\n") : "## `" + table->path + "`\n";
      EXPECT_NE(reference.str().find(heading), std::string::npos);
      auto found = files.find(table->path);
      ASSERT_NE(found, files.end());
      const Annotated& file = found->second;
      if (table->enumeration) {
        EXPECT_TRUE(file.isEnum);
        std::map<std::string, std::string> values;
        for (const lua::ApiMember& m : table->members) values[m.name] = m.value;
        EXPECT_EQ(file.values, values);
        continue;
      }
      if (!table->path.empty()) {
        EXPECT_TRUE(file.isClass);
        EXPECT_EQ(file.base, table->base());
      }
      std::size_t values = 0, functions = 0, operators = 0;
      for (const lua::ApiMember& m : table->members) {
        ++members;
        SCOPED_TRACE(m.name);
        if (isValue(m.kind)) {
          ++values;
          auto field = file.fields.find(m.name);
          ASSERT_NE(field, file.fields.end());
          EXPECT_EQ(field->second, m.type());
        } else if (m.kind == lua::ApiKind::Metamethod) {
          if (m.name == "__add" || m.name == "__sub" || m.name == "__mul" || m.name == "__div" || m.name == "__unm" ||
              m.name == "__len" || m.name == "__concat")
            ++operators;
        } else {
          ++functions;
          if (!m.shape().known) ++undeclared;
          auto function = file.functions.find((m.kind == lua::ApiKind::Method ? ":" : ".") + m.name);
          ASSERT_NE(function, file.functions.end());
          EXPECT_EQ(function->second, recordedShape(m.shape()));
        }
      }
      // Nothing in the files that the records do not have.
      EXPECT_EQ(file.fields.size(), values);
      EXPECT_EQ(file.functions.size(), functions);
      EXPECT_EQ(file.operators.size(), operators);
    }
    EXPECT_GT(members, 1000);
    // A message body's fields, which scripts read and set by name, are its class's members.
    const lua::ApiTable* login = records.find("LoginCm");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->base(), "BaseModel");
    ASSERT_NE(login->find(lua::ApiKind::Property, "token"), nullptr);
    EXPECT_EQ(login->find(lua::ApiKind::Property, "token")->type(), "string?");
    EXPECT_EQ(login->find(lua::ApiKind::Function, "New")->shape().results, std::vector<std::string>{"LoginCm"});
    // Every function the start scene binds says what it takes.
    EXPECT_EQ(undeclared, 0);
    for (const auto& [path, file] : files) EXPECT_NE(records.find(path), nullptr) << path << " is in the files only";

    // The records against the runtime: every class bound in it is recorded, and each part of a
    // class holds exactly the recorded members (a member set by hand without a record fails).
    std::set<std::string> boundClasses, recordedClasses;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {  // a class's metatable is kept under its type tag
      if (lua_type(L, -2) == LUA_TLIGHTUSERDATA && lua_type(L, -1) == LUA_TTABLE) {
        if (lua_getfield(L, -1, "__class") == LUA_TTABLE) {
          lua_getfield(L, -2, "__name");
          if (lua_type(L, -1) == LUA_TSTRING) boundClasses.insert(lua_tostring(L, -1));
          lua_pop(L, 1);
        }
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    for (const auto& table : records.tables()) {
      if (!table->type) continue;
      recordedClasses.insert(table->path);
      SCOPED_TRACE(table->path);
      using K = lua::ApiKind;
      lua::detail::pushClassPart(L, table->type, "methods");
      EXPECT_EQ(keysOnTop(L), recordedWithBases(records, *table, K::Method));
      lua::detail::pushClassPart(L, table->type, "getters");
      EXPECT_EQ(keysOnTop(L), recordedWithBases(records, *table, K::Property));
      lua::detail::pushClassPart(L, table->type, "statics_get");
      EXPECT_EQ(keysOnTop(L), recordedOwn(*table, {K::StaticProperty}));
      lua::detail::pushClassPart(L, table->type, "class");
      EXPECT_EQ(keysOnTop(L, /*skipTables=*/true), recordedOwn(*table, {K::Function, K::Constant}));
      lua::detail::pushClassPart(L, table->type, "meta");
      std::set<std::string> meta;
      for (const std::string& key : keysOnTop(L))
        if (!std::set<std::string>{"__name", "__gc", "__index", "__newindex", "__methods", "__getters", "__setters",
                                   "__statics_get", "__statics_set", "__class"}
                 .contains(key))
          meta.insert(key);
      EXPECT_EQ(meta, recordedOwn(*table, {K::Metamethod}));
    }
    EXPECT_EQ(boundClasses, recordedClasses);
  });
  EXPECT_TRUE(inspected);
  // The shell's globals without a record (beside Lua's own libraries).
  EXPECT_EQ(unrecorded, std::vector<std::string>{});
}
