#include "platform/lua/runtime.h"

#include <algorithm>
#include <string>

#include "platform/log/log.h"
#include "platform/lua/function.h"

namespace platform::lua {

namespace {

// Scripts' print goes to the shell's log, one line per call, values separated by tabs.
int logPrint(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  std::size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  platform::log::Log(std::string_view(text, len));
  return 0;
}

// package.searchers' second entry: the module's text from the runtime's loader, compiled as
// source under the chunk name "<name>.lua".
int searchPackages(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  Runtime& runtime = Runtime::from(L);
  std::optional<Runtime::ModuleText> found = runtime.findModule(name);
  if (!found) {
    lua_pushfstring(L, "no module '%s' in the packages", name.c_str());
    return 1;
  }
  const std::string chunk = name + ".lua";
  if (!found->path.empty()) runtime.setSourcePath(chunk, found->path);
  if (luaL_loadbufferx(L, found->text.data(), found->text.size(), ("@" + chunk).c_str(), "t") != LUA_OK)
    return lua_error(L);
  lua_pushstring(L, chunk.c_str());
  return 2;
}

// load(chunk [, name [, mode [, env]]]) that compiles source only: a precompiled chunk is not
// checked by the virtual machine, so crafted bytecode could reach past everything below.
int loadTextOnly(lua_State* L) {
  const int given = lua_gettop(L);
  lua_settop(L, given < 4 ? 2 : 4);  // the chunk and its name, and the environment when given
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushliteral(L, "t");
  int args = 3;
  if (given >= 4) {
    lua_pushvalue(L, 4);
    args = 4;
  }
  const int base = lua_gettop(L) - args - 1;
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// What downloaded scripts must not reach: programs, native libraries, files of the host read
// as code, precompiled chunks, the process itself. io.open is kept aside for a checked
// replacement.
void sandbox(lua_State* L) {
  lua_getglobal(L, "load");
  lua_pushcclosure(L, &loadTextOnly, 1);
  lua_setglobal(L, "load");
  lua_getglobal(L, "io");
  lua_getfield(L, -1, "open");
  lua_setfield(L, LUA_REGISTRYINDEX, Runtime::kRawIoOpen);
  for (const char* field : {"open", "lines", "popen", "input", "output"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, field);
  }
  lua_pop(L, 1);
  lua_getglobal(L, "os");
  for (const char* field : {"execute", "exit", "remove", "rename", "tmpname", "getenv"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, field);
  }
  lua_pop(L, 1);
  for (const char* global : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, global);
  }
  // require: the built-in modules, then the packages; no paths of the host.
  lua_getglobal(L, "package");
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "searchers");
  lua_rawgeti(L, -1, 1);  // the preload searcher
  lua_createtable(L, 2, 0);
  lua_insert(L, -2);
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, &searchPackages);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "searchers");
  lua_pop(L, 2);
}

}  // namespace

std::optional<Runtime::ModuleText> Runtime::findModule(const std::string& name) const {
  if (!moduleLoader_) return std::nullopt;
  return moduleLoader_(name);
}

Runtime::Runtime() : anchor_(std::make_shared<detail::Anchor>()) {
  L_ = luaL_newstate();
  *static_cast<Runtime**>(lua_getextraspace(L_)) = this;
  anchor_->main = L_;
  luaL_openlibs(L_);

  // Address -> userdata for native objects; weak values, so a userdata scripts no longer hold
  // is collected and the next push makes a fresh one.
  lua_newtable(L_);
  lua_createtable(L_, 0, 1);
  lua_pushliteral(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  objectCache_ = luaL_ref(L_, LUA_REGISTRYINDEX);

  lua_pushcfunction(L_, &logPrint);
  lua_setglobal(L_, "print");
  sandbox(L_);
}

Runtime::~Runtime() {
  {
    std::lock_guard lock(anchor_->mutex);
    anchor_->main = nullptr;
    anchor_->released.clear();
  }
  lua_close(L_);
}

Ref Runtime::globals() const {
  lua_pushglobaltable(L_);
  return Ref::pop(L_);
}

Ref Runtime::newTable() const {
  lua_newtable(L_);
  return Ref::pop(L_);
}

Ref Runtime::newEnvironment() const {
  lua_newtable(L_);
  lua_createtable(L_, 0, 1);
  lua_pushglobaltable(L_);
  lua_setfield(L_, -2, "__index");
  lua_setmetatable(L_, -2);
  return Ref::pop(L_);
}

bool Runtime::load(std::string_view text, std::string_view chunkName, const Ref& env) {
  std::string name;
  name.reserve(chunkName.size() + 1);
  name += '@';
  name += chunkName;
  int status = luaL_loadbufferx(L_, text.data(), text.size(), name.c_str(), "t");
  if (status != LUA_OK) {
    detail::reportError(L_, status);
    lua_pop(L_, 1);
    return false;
  }
  if (env.valid()) {
    env.push(L_);
    if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);  // a chunk's only upvalue is its _ENV
  }
  return true;
}

bool Runtime::run(std::string_view text, std::string_view chunkName, const Ref& env) {
  const int base = lua_gettop(L_);
  lua_pushcfunction(L_, &detail::traceback);
  bool ok = load(text, chunkName, env);
  if (ok) {
    int status = lua_pcall(L_, 0, 0, base + 1);
    if (status != LUA_OK) {
      detail::reportError(L_, status);
      ok = false;
    }
  }
  lua_settop(L_, base);
  return ok;
}

Ref Runtime::evaluate(std::string_view text, std::string_view chunkName, const Ref& env) {
  const int base = lua_gettop(L_);
  lua_pushcfunction(L_, &detail::traceback);
  Ref out;
  if (load(text, chunkName, env)) {
    int status = lua_pcall(L_, 0, 1, base + 1);
    if (status != LUA_OK) {
      detail::reportError(L_, status);
    } else {
      out = Ref::fromStack(L_, -1);
    }
  }
  lua_settop(L_, base);
  return out;
}

void Runtime::addModule(std::string_view name, lua_CFunction open) {
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "preload");
  lua_pushcfunction(L_, open);
  lua_setfield(L_, -2, std::string(name).c_str());
  lua_pop(L_, 2);
}

void Runtime::setSourcePath(std::string_view chunkName, std::string path) {
  if (path.empty()) {
    if (auto it = sourcePaths_.find(chunkName); it != sourcePaths_.end()) sourcePaths_.erase(it);
    return;
  }
  // Two scripts under one chunk name (two components on one object, two objects of one name
  // with different scripts): a line naming that chunk cannot say which file it means, so it
  // gets no path rather than a wrong one.
  auto [it, added] = sourcePaths_.try_emplace(std::string(chunkName), path);
  if (!added && it->second != path) it->second.clear();
}

const std::string* Runtime::sourcePath(std::string_view chunkName) const {
  auto it = sourcePaths_.find(chunkName);
  return it == sourcePaths_.end() || it->second.empty() ? nullptr : &it->second;
}

namespace {

// In "CHUNK:LINE: rest" (after leading white space) the chunk name and the line number, or
// nothing when the line does not start so.
bool chunkAndLine(std::string_view line, std::string_view& chunk, std::string_view& number) {
  for (std::size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
    std::size_t end = colon + 1;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    if (end > colon + 1 && end < line.size() && line[end] == ':') {
      chunk = line.substr(0, colon);
      number = line.substr(colon + 1, end - colon - 1);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string Runtime::withSourcePaths(std::string_view message) const {
  if (sourcePaths_.empty()) return std::string(message);
  std::string out;
  out.reserve(message.size() + 64);
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(start, end - start);
    const std::size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
    std::string_view chunk, number;
    out.append(line.substr(0, indent));
    if (chunkAndLine(line.substr(indent), chunk, number)) {
      if (const std::string* path = sourcePath(chunk)) {
        out.append(*path).append(":").append(number).append(": ");
      }
    }
    out.append(line.substr(indent));
    if (end == message.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

void Runtime::maintenance() {
  const bool gaveBack = anchor_->hasReleased.load(std::memory_order_acquire);
  anchor_->drain();
  if (collectorResting_ && !gaveBack && memoryBytes() == restingBytes_) return;
  collectorResting_ = lua_gc(L_, LUA_GCSTEP, 0) != 0;
  restingBytes_ = memoryBytes();
}

std::size_t Runtime::pendingReleases() const {
  std::lock_guard lock(anchor_->mutex);
  return anchor_->released.size();
}

std::size_t Runtime::memoryBytes() const {
  return static_cast<std::size_t>(lua_gc(L_, LUA_GCCOUNT, 0)) * 1024u +
         static_cast<std::size_t>(lua_gc(L_, LUA_GCCOUNTB, 0));
}

}  // namespace platform::lua
