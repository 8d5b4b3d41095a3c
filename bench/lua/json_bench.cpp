// rapidjson against Debian's lua-cjson in the same runtime, on reply-like documents.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <memory>
#include <string>

#include "platform/lua/binding.h"
#include "platform/lua/rapidjson.h"
#include "side_by_side.h"

namespace lua = platform::lua;

namespace {

// A reply envelope with `records` player records: ids beyond 2^53, texts with Chinese and
// escapes, floats, flags and small lists, as the game's replies carry.
const char* kMakeDocument = R"(
  local records = ...
  local list = {}
  for i = 1, records do
    list[i] = {
      id = 1234567890123456789 + i, userId = 800000 + i, nickName = "玩家" .. i .. " \"ok\"",
      gold = 1000 * i, rate = i / 7, vip = i % 2 == 0, level = i % 60,
      items = {i, i + 1, i + 2}, head = "http://cdn.example.com/head/" .. i .. ".png",
    }
  end
  return {resultcode = 1, message = "success", result = {total = records, list = list}}
)";

// lua-cjson's module table, or nil when the package is not installed.
void pushCjson(lua_State* L) {
  void* library = dlopen("/usr/lib/x86_64-linux-gnu/lua/5.4/cjson.so", RTLD_NOW | RTLD_LOCAL);
  auto open = library ? reinterpret_cast<lua_CFunction>(dlsym(library, "luaopen_cjson")) : nullptr;
  if (!open) {
    lua_pushnil(L);
    return;
  }
  lua_pushcfunction(L, open);
  if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

struct Fixture {
  lua::Runtime runtime;
  lua_State* L = runtime.state();
  int document = 0;  // stack slots
  int text = 0;
  int rapid = 0;
  int cjson = 0;

  explicit Fixture(int records) {
    lua::addRapidjson(runtime);
    luaL_loadstring(L, kMakeDocument);
    lua_pushinteger(L, records);
    lua_call(L, 1, 1);
    document = lua_gettop(L);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "rapidjson");
    lua_call(L, 1, 1);
    rapid = lua_gettop(L);
    // Scripts cannot load native modules, so the benchmark opens Debian's lua-cjson itself.
    pushCjson(L);
    cjson = lua_gettop(L);
    lua_getfield(L, rapid, "encode");
    lua_pushvalue(L, document);
    lua_call(L, 1, 1);
    text = lua_gettop(L);
  }
};

void run(benchmark::State& state, bool useCjson, const char* op) {
  Fixture f(static_cast<int>(state.range(0)));
  int module = useCjson ? f.cjson : f.rapid;
  if (lua_isnil(f.L, module)) {
    state.SkipWithError("lua-cjson is not installed");
    return;
  }
  lua_getfield(f.L, module, op);
  const int fn = lua_gettop(f.L);
  const int input = std::string(op) == "decode" ? f.text : f.document;
  for (auto _ : state) {
    lua_pushvalue(f.L, fn);
    lua_pushvalue(f.L, input);
    lua_call(f.L, 1, 1);
    lua_pop(f.L, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(lua_rawlen(f.L, f.text)));
  state.counters["bytes"] = static_cast<double>(lua_rawlen(f.L, f.text));
}

void BM_RapidjsonDecode(benchmark::State& s) { run(s, false, "decode"); }
void BM_CjsonDecode(benchmark::State& s) { run(s, true, "decode"); }
void BM_RapidjsonEncode(benchmark::State& s) { run(s, false, "encode"); }
void BM_CjsonEncode(benchmark::State& s) { run(s, true, "encode"); }

// Both modules in turn on every iteration: "ratio" is our time over lua-cjson's (below 1 is
// faster), steady where the separate runs above drift on a busy machine.
void sideBySide(benchmark::State& state, const char* op) {
  Fixture f(static_cast<int>(state.range(0)));
  if (lua_isnil(f.L, f.cjson)) {
    state.SkipWithError("lua-cjson is not installed");
    return;
  }
  lua_getfield(f.L, f.rapid, op);
  const int rapidFn = lua_gettop(f.L);
  lua_getfield(f.L, f.cjson, op);
  const int cjsonFn = lua_gettop(f.L);
  const int input = std::string(op) == "decode" ? f.text : f.document;
  auto call = [&](int fn) {
    lua_pushvalue(f.L, fn);
    lua_pushvalue(f.L, input);
    lua_call(f.L, 1, 1);
    lua_pop(f.L, 1);
  };
  benchsupport::SideBySide(state, [&] { call(rapidFn); }, [&] { call(cjsonFn); }, 1);
}

void BM_DecodeSideBySide(benchmark::State& s) { sideBySide(s, "decode"); }
void BM_EncodeSideBySide(benchmark::State& s) { sideBySide(s, "encode"); }

// 5 records make about 1 KB of text, 500 about 100 KB.
BENCHMARK(BM_RapidjsonDecode)->Arg(5)->Arg(500);
BENCHMARK(BM_CjsonDecode)->Arg(5)->Arg(500);
BENCHMARK(BM_RapidjsonEncode)->Arg(5)->Arg(500);
BENCHMARK(BM_CjsonEncode)->Arg(5)->Arg(500);
BENCHMARK(BM_DecodeSideBySide)->Arg(5)->Arg(500);
BENCHMARK(BM_EncodeSideBySide)->Arg(5)->Arg(500);

}  // namespace
