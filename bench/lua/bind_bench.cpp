// What binding costs at start-up: a class of 20 members bound into a fresh state, each member
// recorded with its types for the script API reference (the records are built here, once per
// member; the call path never reads them). Beside it the state alone, to subtract.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/lua/binding.h"

namespace lua = platform::lua;

namespace {

struct Sample {
  int n = 0;
  float x = 0;
  std::string name;
  void Add(int v) { n += v; }
  int Get() const { return n; }
  std::string Label(const std::string& prefix, std::optional<int> count) const { return prefix + name; }
  std::vector<std::string> Names() const { return {name}; }
};

void bindSample(lua_State* L) {
  lua::Class<Sample>(L, "Bench.Sample")
      .constructor<>()
      .field("n", &Sample::n)
      .field("x", &Sample::x)
      .field("name", &Sample::name)
      .method("Add", &Sample::Add)
      .method("Get", &Sample::Get)
      .method("Label", &Sample::Label)
      .method("Names", &Sample::Names)
      .method("Scale", [](Sample& s, float by) { s.x *= by; })
      .method("Reset", [](Sample& s) { s = Sample{}; })
      .method("Raw", [](lua_State* L) -> int { return 0; })
      .declare("count: integer", "")
      .property("twice", [](const Sample& s) { return s.n * 2; })
      .property("title", [](const Sample& s) { return s.name; }, [](Sample& s, std::string t) { s.name = std::move(t); })
      .function("Make", [](int n) { return Sample{n}; })
      .function("Sum", [](const std::vector<int>& v) { return static_cast<int>(v.size()); })
      .staticProperty("count", [] { return 1; })
      .constant("MAX", 10)
      .metamethod("__eq", [](const Sample& a, const Sample& b) { return a.n == b.n; })
      .metamethod("__len", [](const Sample& s) { return s.n; })
      .metamethod("__tostring", [](const Sample& s) { return s.name; });
}

void BM_NewStateAlone(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    lua_close(L);
  }
}

void BM_BindAClassOf20Members(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    bindSample(L);
    lua_close(L);
  }
}

BENCHMARK(BM_NewStateAlone);
BENCHMARK(BM_BindAClassOf20Members);

}  // namespace
