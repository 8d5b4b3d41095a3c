#include "platform/lua/api.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace platform::lua {

namespace {

const char kRecordsKey = 0;

int dropRecords(lua_State* L) {
  auto** records = static_cast<ApiRecords**>(lua_touserdata(L, 1));
  delete *records;
  *records = nullptr;
  return 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits at the commas outside brackets: "fun(a: integer, b: string), string".
std::vector<std::string> splitTopLevel(std::string_view text) {
  std::vector<std::string> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == '(' || c == '<' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '>' || c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      std::string_view part = trim(text.substr(start, i - start));
      if (!part.empty()) out.emplace_back(part);
      start = i + 1;
    }
  }
  return out;
}

std::pair<std::string_view, std::string_view> splitPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {{}, path};
  return {path.substr(0, dot), path.substr(dot + 1)};
}

// Pushes the table at a dotted path below the globals, or nil; creates nothing.
bool pushExisting(lua_State* L, std::string_view path) {
  lua_pushglobaltable(L);
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string_view part = path.substr(0, dot);
    lua_pushlstring(L, part.data(), part.size());
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 2);
      return false;
    }
    lua_remove(L, -2);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
  return true;
}

std::string topOf(std::string_view path) { return std::string(path.substr(0, path.find('.'))); }

bool isWord(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (char c : name)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A name Lua code can write after a dot (a word, not a keyword: `Scroll.end` is not Lua).
bool isName(std::string_view name) {
  static const std::set<std::string_view> keywords = {
      "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
      "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};
  return isWord(name) && !keywords.contains(name);
}

// A key as a table constructor or an index writes it.
std::string fieldName(std::string_view name) {
  if (isName(name)) return std::string(name);
  return "[" + detail::valueText(name) + "]";
}

// A field name as an annotation writes it (keywords are plain names there).
std::string annotatedName(std::string_view name) {
  if (isWord(name)) return std::string(name);
  return "[" + detail::valueText(name) + "]";
}

// The operators the Lua Language Server knows, by metamethod; the rest are listed only.
const char* operatorOf(std::string_view meta) {
  static const std::map<std::string_view, const char*> operators = {
      {"__add", "add"}, {"__sub", "sub"},   {"__mul", "mul"},   {"__div", "div"},       {"__mod", "mod"},
      {"__pow", "pow"}, {"__unm", "unm"},   {"__idiv", "idiv"}, {"__band", "band"},     {"__bor", "bor"},
      {"__bxor", "bxor"}, {"__shl", "shl"}, {"__shr", "shr"},   {"__bnot", "bnot"},     {"__concat", "concat"},
      {"__len", "len"}, {"__call", "call"}};
  auto found = operators.find(meta);
  return found == operators.end() ? nullptr : found->second;
}

bool unaryOperator(std::string_view op) { return op == "unm" || op == "len" || op == "bnot"; }

std::string paramList(const ApiShape& shape) {
  std::string out;
  for (std::size_t i = 0; i < shape.params.size(); ++i)
    out += (i ? ", " : "") + shape.params[i].name + ": " + shape.params[i].type;
  return out;
}

std::string resultList(const ApiShape& shape) {
  std::string out;
  for (std::size_t i = 0; i < shape.results.size(); ++i) out += (i ? ", " : "") + shape.results[i];
  return out;
}

// "(arg1: integer): boolean", or "(...): any" for a shape nobody declared.
std::string signature(const ApiShape& shape) {
  if (!shape.known) return "(...): any";
  std::string out = "(" + paramList(shape) + ")";
  if (!shape.results.empty()) out += ": " + resultList(shape);
  return out;
}

const char* kindText(ApiKind kind) {
  switch (kind) {
    case ApiKind::Method: return "method";
    case ApiKind::Function: return "function";
    case ApiKind::Property: return "property";
    case ApiKind::StaticProperty: return "static property";
    case ApiKind::Constant: return "constant";
    case ApiKind::Metamethod: return "metamethod";
  }
  return "";
}

bool isValueKind(ApiKind kind) {
  return kind == ApiKind::Property || kind == ApiKind::StaticProperty || kind == ApiKind::Constant;
}

// The tables in the order they are written: by path.
std::vector<const ApiTable*> sortedTables(const ApiRecords& records) {
  std::vector<const ApiTable*> out;
  for (const auto& table : records.tables()) out.push_back(table.get());
  std::sort(out.begin(), out.end(), [](const ApiTable* a, const ApiTable* b) { return a->path < b->path; });
  return out;
}

// A property's, static property's or constant's annotation note.
std::string fieldNote(const ApiMember& member) {
  std::string note;
  if (member.kind == ApiKind::StaticProperty) note = "static";
  if (member.kind == ApiKind::Constant) note = member.value.empty() ? "constant" : "constant = " + member.value;
  if (member.kind != ApiKind::Constant && !member.writable) note += note.empty() ? "read-only" : ", read-only";
  return note;
}

void writeFunction(std::string& out, const std::string& owner, const ApiMember& member) {
  const ApiShape shape = member.shape();
  out += "\n";
  std::string args;
  if (!shape.known) {
    out += "-- Written against the stack; its parameters are not declared.\n";
    out += "---@param ... any\n---@return any ...\n";
    args = "...";
  } else {
    for (const ApiParam& param : shape.params) {
      out += "---@param " + param.name + " " + param.type + "\n";
      args += (args.empty() ? "" : ", ") + param.name;
    }
    for (const std::string& result : shape.results) out += "---@return " + result + "\n";
  }
  const bool method = member.kind == ApiKind::Method;
  if (isName(member.name)) {
    out += "function " + (owner.empty() ? "" : owner + (method ? ":" : ".")) + member.name + "(" + args + ") end\n";
  } else {
    std::string params = method ? std::string("self") : std::string();
    if (!args.empty()) params += (params.empty() ? "" : ", ") + args;
    out += (owner.empty() ? "_G" : owner) + fieldName(member.name) + " = function(" + params + ") end\n";
  }
}

void writeTable(std::string& out, const ApiTable& table) {
  out += "\n";
  if (table.enumeration) {
    out += "---@enum " + table.path + "\n" + table.path + " = {\n";
    for (const ApiMember& member : table.members) out += "  " + fieldName(member.name) + " = " + member.value + ",\n";
    out += "}\n";
    return;
  }
  if (!table.path.empty()) {
    const std::string base = table.base();
    out += "---@class " + table.path + (base.empty() ? "" : ": " + base) + "\n";
    std::vector<std::string> unlisted;
    for (const ApiMember& member : table.members) {
      if (isValueKind(member.kind)) {
        const std::string note = fieldNote(member);
        out += "---@field " + annotatedName(member.name) + " " + member.type() + (note.empty() ? "" : " # " + note) + "\n";
      } else if (member.kind == ApiKind::Metamethod) {
        const ApiShape shape = member.shape();
        const char* op = operatorOf(member.name);
        if (!op || !shape.known) {
          unlisted.push_back(member.name);
          continue;
        }
        const std::string result = shape.results.empty() ? "nil" : shape.results.front();
        if (unaryOperator(op)) {
          out += std::string("---@operator ") + op + ": " + result + "\n";
        } else if (std::string_view(op) == "call") {
          out += std::string("---@operator call(") + paramList(shape) + "): " + result + "\n";
        } else {
          out += std::string("---@operator ") + op + "(" + (shape.params.empty() ? "any" : shape.params.front().type) +
                 "): " + result + "\n";
        }
      }
    }
    if (const ApiMember* make = table.find(ApiKind::Function, "New"); make && make->shape().known)
      out += "---@overload fun(" + paramList(make->shape()) + "): " + table.path + "\n";
    out += table.path + " = {}\n";
    if (!unlisted.empty()) {
      out += "-- Also on the objects:";
      for (const std::string& name : unlisted) out += " " + name;
      out += "\n";
    }
  } else {
    for (const ApiMember& member : table.members)
      if (isValueKind(member.kind)) out += "\n---@type " + member.type() + "\n" + member.name + " = nil\n";
  }
  for (const ApiMember& member : table.members)
    if (member.kind == ApiKind::Method || member.kind == ApiKind::Function) writeFunction(out, table.path, member);
}

std::string cell(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records.

ApiShape ApiMember::shape() const {
  if (declared) return *declared;
  if (describe) return describe();
  ApiShape unknown;
  unknown.known = false;
  return unknown;
}

std::string ApiMember::type() const {
  ApiShape s = shape();
  if ((s.results.empty() || s.results.front() == "nil") && describeSetter) {
    ApiShape set = describeSetter();
    if (set.known && !set.params.empty()) return set.params.front().type;
  }
  return s.results.empty() ? std::string("any") : s.results.front();
}

std::string ApiTable::base() const {
  if (!type) return declaredBase;
  return type->base ? type->base->name : std::string();
}

const ApiMember* ApiTable::find(ApiKind kind, std::string_view name) const {
  for (const ApiMember& member : members)
    if (member.kind == kind && member.name == name) return &member;
  return nullptr;
}

ApiMember& ApiTable::add(ApiKind kind, std::string_view name) {
  for (ApiMember& member : members)
    if (member.kind == kind && member.name == name) {
      member = ApiMember{};
      member.kind = kind;
      member.name = std::string(name);
      return member;
    }
  ApiMember& member = members.emplace_back();
  member.kind = kind;
  member.name = std::string(name);
  return member;
}

ApiTable& ApiRecords::table(std::string_view path, const TypeInfo* type) {
  for (auto& table : tables_)
    if (table->path == path) {
      if (type) table->type = type;
      return *table;
    }
  auto& table = tables_.emplace_back(std::make_unique<ApiTable>());
  table->path = std::string(path);
  table->type = type;
  return *table;
}

const ApiTable* ApiRecords::find(std::string_view path) const {
  for (const auto& table : tables_)
    if (table->path == path) return table.get();
  return nullptr;
}

ApiRecords& apiRecords(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kRecordsKey) == LUA_TUSERDATA) {
    auto* records = *static_cast<ApiRecords**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *records;
  }
  lua_pop(L, 1);
  auto** slot = static_cast<ApiRecords**>(lua_newuserdatauv(L, sizeof(ApiRecords*), 0));
  *slot = new ApiRecords;
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &dropRecords);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  ApiRecords* records = *slot;
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kRecordsKey);
  return *records;
}

ApiShape declaredShape(std::string_view params, std::string_view results) {
  ApiShape shape;
  for (const std::string& param : splitTopLevel(params)) {
    const std::size_t colon = param.find(':');
    if (colon == std::string::npos) {
      shape.params.push_back({param, "any"});
    } else {
      shape.params.push_back({std::string(trim(std::string_view(param).substr(0, colon))),
                              std::string(trim(std::string_view(param).substr(colon + 1)))});
    }
  }
  shape.results = splitTopLevel(results);
  return shape;
}

void declareFunction(lua_State* L, std::string_view path, std::string_view params, std::string_view results) {
  const auto [owner, name] = splitPath(path);
  apiRecords(L).table(owner).add(ApiKind::Function, name).declared = declaredShape(params, results);
}

void declareValue(lua_State* L, std::string_view path, std::string_view type) {
  const auto [owner, name] = splitPath(path);
  ApiShape shape;
  shape.results.emplace_back(type);
  apiRecords(L).table(owner).add(ApiKind::Constant, name).declared = std::move(shape);
}

namespace {

// The string-keyed fields of the table on top of the stack, by name.
std::vector<std::pair<std::string, int>> fieldsOnTop(lua_State* L) {
  std::vector<std::pair<std::string, int>> out;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING) out.emplace_back(lua_tostring(L, -2), lua_type(L, -1));
    lua_pop(L, 1);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

void recordEnum(lua_State* L, std::string_view path) {
  if (!pushExisting(L, path)) return;
  std::vector<std::pair<lua_Integer, std::string>> values;
  for (const auto& [name, type] : fieldsOnTop(L)) {
    lua_getfield(L, -1, name.c_str());
    if (lua_isinteger(L, -1)) values.emplace_back(lua_tointeger(L, -1), name);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  std::sort(values.begin(), values.end());
  ApiTable& table = apiRecords(L).table(path);
  table.enumeration = true;
  for (const auto& [value, name] : values) {
    ApiMember& member = table.add(ApiKind::Constant, name);
    member.describe = &detail::describeValue<lua_Integer>;
    member.value = std::to_string(static_cast<long long>(value));
  }
}

void recordTable(lua_State* L, std::string_view path) {
  if (!pushExisting(L, path)) return;
  ApiTable& table = apiRecords(L).table(path);
  for (const auto& [name, type] : fieldsOnTop(L)) {
    if (table.find(ApiKind::Function, name) || table.find(ApiKind::Constant, name)) continue;
    if (type == LUA_TFUNCTION) {
      table.add(ApiKind::Function, name);  // no shape until declared
      continue;
    }
    lua_getfield(L, -1, name.c_str());
    ApiShape shape;
    std::string value;
    if (type == LUA_TNUMBER) {
      const bool integer = lua_isinteger(L, -1);
      shape.results.emplace_back(integer ? "integer" : "number");
      value = integer ? std::to_string(static_cast<long long>(lua_tointeger(L, -1))) : detail::valueText(lua_tonumber(L, -1));
    } else if (type == LUA_TSTRING) {
      shape.results.emplace_back("string");
      value = detail::valueText(std::string_view(lua_tostring(L, -1)));
    } else if (type == LUA_TBOOLEAN) {
      shape.results.emplace_back("boolean");
      value = lua_toboolean(L, -1) ? "true" : "false";
    } else {
      shape.results.emplace_back(type == LUA_TTABLE ? "table" : "any");
    }
    lua_pop(L, 1);
    ApiMember& member = table.add(ApiKind::Constant, name);
    member.declared = std::move(shape);
    member.value = std::move(value);
  }
  lua_pop(L, 1);
}

std::vector<std::string> unrecordedGlobals(lua_State* L) {
  static const std::set<std::string_view> lua = {
      "_G",       "_VERSION", "assert", "collectgarbage", "coroutine", "debug",  "dofile",  "error",
      "getmetatable", "io",   "ipairs", "load",           "loadfile",  "math",   "next",    "os",
      "package",  "pairs",    "pcall",  "print",          "rawequal",  "rawget", "rawlen",  "rawset",
      "require",  "select",   "setmetatable", "string",   "table",     "tonumber", "tostring", "type",
      "utf8",     "warn",     "xpcall"};
  const ApiRecords& records = apiRecords(L);
  std::set<std::string> covered;
  for (const auto& table : records.tables()) {
    if (!table->path.empty()) covered.insert(topOf(table->path));
    if (table->path.empty())
      for (const ApiMember& member : table->members) covered.insert(member.name);
  }
  std::vector<std::string> out;
  lua_pushglobaltable(L);
  for (const auto& [name, type] : fieldsOnTop(L))
    if (!lua.contains(name) && !covered.contains(name)) out.push_back(name);
  lua_pop(L, 1);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Types.

namespace detail {

std::string optionalType(const std::string& type) {
  if (type.empty() || type.back() == '?' || type == "any" || type == "nil") return type;
  if (type.find_first_of(" |") != std::string::npos) return "(" + type + ")?";
  return type + "?";
}

std::string listType(const std::string& type) {
  if (type.find_first_of(" |?") != std::string::npos) return "(" + type + ")[]";
  return type + "[]";
}

std::string classType(const TypeInfo& info) { return info.name.empty() ? std::string("any") : info.name; }

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// The files.

std::string annotationText(const ApiRecords& records, std::string_view top) {
  std::string out = "---@meta\n-- " + (top.empty() ? std::string("Global functions and values") : std::string(top)) +
                    ": written by `lifeshell --dump-api` from the shell's bindings. Do not edit.\n";
  std::set<std::string> written;
  for (const ApiTable* table : sortedTables(records)) {
    if (topOf(table->path) != top) continue;
    // Namespaces nobody bound as a table of their own ("DNet" of "DNet.Buffer") come first.
    for (std::size_t dot = table->path.find('.'); dot != std::string::npos; dot = table->path.find('.', dot + 1)) {
      const std::string outer = table->path.substr(0, dot);
      if (written.contains(outer) || records.find(outer)) continue;
      out += "\n" + outer + " = {}\n";
      written.insert(outer);
    }
    writeTable(out, *table);
    written.insert(table->path);
  }
  return out;
}

std::string referenceText(const ApiRecords& records) {
  const std::vector<const ApiTable*> tables = sortedTables(records);
  int classes = 0, enums = 0, plain = 0, members = 0;
  for (const ApiTable* table : tables) {
    (table->type ? classes : table->enumeration ? enums : plain)++;
    members += static_cast<int>(table->members.size());
  }
  std::string out =
      "# Script API reference\n\n"
      "What the shell gives its scripts, written by `lifeshell --dump-api` from the bindings (the build writes it to "
      "`<build>/api/reference.md`, the Lua Language Server annotations beside it in `library/`). Do not edit: it is "
      "made again at every build.\n\n"
      "Types are the Lua Language Server's: `integer`, `number`, `string`, `boolean`, `T?` (may be nil), `T[]` (a "
      "sequence), `fun(...)` (a script function the shell calls), class names. A member written `(...): any` is "
      "written against the Lua stack and not declared.\n\n";
  out += std::to_string(tables.size()) + " tables (" + std::to_string(classes) + " native classes, " +
         std::to_string(enums) + " enumerations, " + std::to_string(plain) + " plain tables), " +
         std::to_string(members) + " members.\n\n## Contents\n\n";
  auto heading = [](const ApiTable& t) { return t.path.empty() ? std::string("Global functions and values") : "`" + t.path + "`"; };
  for (const ApiTable* table : tables)
    out += "- " + heading(*table) + ": " + (table->type ? "class" : table->enumeration ? "enumeration" : "table") + "\n";
  for (const ApiTable* table : tables) {
    out += "\n## " + heading(*table) + "\n\n";
    if (table->type) {
      out += "Native class";
      if (const std::string base = table->base(); !base.empty()) out += ", base `" + base + "` (its members too)";
      out += ".";
      if (table->find(ApiKind::Function, "New")) out += " `" + table->path + "(...)` is `" + table->path + ".New(...)`.";
      out += "\n\n";
    } else if (table->enumeration) {
      out += "Enumeration.\n\n";
    } else if (!table->declaredBase.empty()) {
      out += "Table; its objects are `" + table->declaredBase + "` objects with the fields below.";
      if (table->find(ApiKind::Function, "New")) out += " `" + table->path + "(...)` is `" + table->path + ".New(...)`.";
      out += "\n\n";
    }
    if (table->members.empty()) {
      out += "No members of its own.\n";
      continue;
    }
    out += "| Member | Kind | Type |\n|---|---|---|\n";
    for (const ApiMember& member : table->members) {
      std::string type;
      if (isValueKind(member.kind)) {
        type = member.type();
        if (!member.value.empty()) type += " = " + member.value;
        if (member.kind != ApiKind::Constant && !member.writable) type += " (read-only)";
      } else {
        type = signature(member.shape());
      }
      const std::string prefix = member.kind == ApiKind::Method ? ":" : member.kind == ApiKind::Function ? "." : "";
      out += "| `" + cell(prefix + member.name) + "` | " + kindText(member.kind) + " | `" + cell(type) + "` |\n";
    }
  }
  return out;
}

std::vector<std::filesystem::path> writeApiFiles(const ApiRecords& records, const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const fs::path library = dir / "library";
  std::error_code ec;
  fs::create_directories(library, ec);
  if (ec) throw std::runtime_error("cannot create " + library.string() + ": " + ec.message());
  std::vector<fs::path> written;
  auto write = [&written](const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    written.push_back(file);
  };
  std::set<std::string> tops;
  for (const auto& table : records.tables()) tops.insert(topOf(table->path));
  for (const std::string& top : tops)
    write(library / ((top.empty() ? std::string("_globals") : top) + ".lua"), annotationText(records, top));
  // Files of names no longer bound go; anything else in the folder stays.
  for (const auto& entry : fs::directory_iterator(library, ec)) {
    if (entry.path().extension() != ".lua" || std::find(written.begin(), written.end(), entry.path()) != written.end())
      continue;
    std::ifstream in(entry.path());
    std::string first;
    std::getline(in, first);
    if (first == "---@meta") fs::remove(entry.path(), ec);
  }
  write(dir / "reference.md", referenceText(records));
  return written;
}

}  // namespace platform::lua
