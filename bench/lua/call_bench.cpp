// The cost of calling a script function through a typed handle against the bare C API doing the
// same work: a message handler under the call (the handle's error lines carry a traceback), the
// function from its registry slot, the arguments, lua_pcall, the stack put back.
#include <benchmark/benchmark.h>

#include "platform/lua/binding.h"
#include "side_by_side.h"

namespace lua = platform::lua;

namespace {

// Both functions change the global n, so each call does visible work in Lua. tick takes no
// argument and so shows the bare cost of a call, while text reads the length of its argument and
// so needs the string to arrive whole.
const char* kScript = "n = 0 function tick() n = n + 1 end function text(s) n = n + #s end";

void BM_BarePcall(benchmark::State& state) {
  lua::Runtime runtime;
  lua_State* L = runtime.state();
  runtime.run(kScript, "bench");
  lua_getglobal(L, "tick");
  // luaL_ref pops the function it stores, so the stack is back at its earlier height when base is
  // read.
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  const int base = lua_gettop(L);
  for (auto _ : state) {
    lua_pushcfunction(L, &lua::detail::traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // The handler sits at base + 1 and the function above it. lua_pcall removes the function but
    // leaves the handler, and on failure adds an error value; lua_settop drops whatever is there,
    // so the stack cannot grow from one iteration to the next.
    lua_pcall(L, 0, 0, base + 1);
    lua_settop(L, base);
  }
}

void BM_FunctionHandle(benchmark::State& state) {
  lua::Runtime runtime;
  runtime.run(kScript, "bench");
  // The handle is looked up once, outside the loop, so the lookup by name is not part of the
  // measured time.
  auto tick = runtime.globals().function<void()>("tick");
  for (auto _ : state) benchmark::DoNotOptimize(tick());
}

void BM_BarePcallString(benchmark::State& state) {
  lua::Runtime runtime;
  lua_State* L = runtime.state();
  runtime.run(kScript, "bench");
  lua_getglobal(L, "text");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // Built before the loop so that only handing the text to Lua is timed. It is 16 characters long,
  // so every call to text adds 16 to n.
  const std::string arg = "{\"resultcode\":1}";
  const int base = lua_gettop(L);
  for (auto _ : state) {
    lua_pushcfunction(L, &lua::detail::traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushlstring(L, arg.data(), arg.size());
    // With one argument the stack holds the handler at base + 1, the function at base + 2 and the
    // string at base + 3, so the handler index is the same as in the call without arguments.
    lua_pcall(L, 1, 0, base + 1);
    lua_settop(L, base);
  }
}

void BM_FunctionHandleString(benchmark::State& state) {
  lua::Runtime runtime;
  runtime.run(kScript, "bench");
  auto text = runtime.globals().function<void(std::string_view)>("text");
  const std::string arg = "{\"resultcode\":1}";
  for (auto _ : state) benchmark::DoNotOptimize(text(arg));
}

// Both in turn, 1,000 calls each at a time ("ratio": the handle's time over the bare form's).
void BM_FunctionHandleSideBySide(benchmark::State& state) {
  lua::Runtime runtime;
  lua_State* L = runtime.state();
  runtime.run(kScript, "bench");
  auto tick = runtime.globals().function<void()>("tick");
  lua_getglobal(L, "tick");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // Read after both the handle and the reference are made, so anything they left on the stack lies
  // below base and survives each lua_settop.
  const int base = lua_gettop(L);
  benchsupport::SideBySide(
      state, [&] { benchmark::DoNotOptimize(tick()); },
      [&] {
        lua_pushcfunction(L, &lua::detail::traceback);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pcall(L, 0, 0, base + 1);
        lua_settop(L, base);
      },
      1000);
}

void BM_FunctionHandleStringSideBySide(benchmark::State& state) {
  lua::Runtime runtime;
  lua_State* L = runtime.state();
  runtime.run(kScript, "bench");
  auto text = runtime.globals().function<void(std::string_view)>("text");
  lua_getglobal(L, "text");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  const int base = lua_gettop(L);
  const std::string arg = "{\"resultcode\":1}";
  benchsupport::SideBySide(
      state, [&] { benchmark::DoNotOptimize(text(arg)); },
      [&] {
        lua_pushcfunction(L, &lua::detail::traceback);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushlstring(L, arg.data(), arg.size());
        lua_pcall(L, 1, 0, base + 1);
        lua_settop(L, base);
      },
      1000);
}

// A script calling a bound native method, against a raw lua_CFunction doing the same work.
struct Counter {
  int n = 0;
  void Add(int v) { n += v; }
};

int rawAdd(lua_State* L) {
  // The counter's address travels as the closure's first upvalue, so self is not examined. The
  // amount is argument 2 because c:Add(1) passes c itself as argument 1.
  auto* c = static_cast<Counter*>(lua_touserdata(L, lua_upvalueindex(1)));
  c->n += static_cast<int>(luaL_checkinteger(L, 2));
  return 0;
}

void BM_ScriptCallsRawCFunction(benchmark::State& state) {
  lua::Runtime runtime;
  lua_State* L = runtime.state();
  Counter counter;
  lua_newtable(L);
  // A light userdata is only an address and Lua does not own what it points to, so counter has to
  // stay alive for as long as the script may call Add.
  lua_pushlightuserdata(L, &counter);
  lua_pushcclosure(L, &rawAdd, 1);
  lua_setfield(L, -2, "Add");
  lua_setglobal(L, "c");
  runtime.run("function loop(k) for i = 1, k do c:Add(1) end end", "bench");
  auto loop = runtime.globals().function<void(int)>("loop");
  for (auto _ : state) loop(1000);
  // One iteration makes 1,000 native calls inside the script's loop, so counting those as items
  // gives the cost per method call, with the one entry into loop spread thinly over them.
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_ScriptCallsBoundMethod(benchmark::State& state) {
  lua::Runtime runtime;
  lua_State* L = runtime.state();
  lua::Class<Counter>(L, "Counter").method("Add", &Counter::Add);
  Counter counter;
  lua::push(L, &counter);
  lua_setglobal(L, "c");
  // The script text is the same as in the raw benchmark, so the two differ only in how c and its
  // Add are provided.
  runtime.run("function loop(k) for i = 1, k do c:Add(1) end end", "bench");
  auto loop = runtime.globals().function<void(int)>("loop");
  for (auto _ : state) loop(1000);
  state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_BarePcall);
BENCHMARK(BM_FunctionHandle);
BENCHMARK(BM_BarePcallString);
BENCHMARK(BM_FunctionHandleString);
BENCHMARK(BM_FunctionHandleSideBySide);
BENCHMARK(BM_FunctionHandleStringSideBySide);
BENCHMARK(BM_ScriptCallsRawCFunction);
BENCHMARK(BM_ScriptCallsBoundMethod);

}  // namespace
