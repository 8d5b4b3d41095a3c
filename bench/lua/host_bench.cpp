// The script host's per-frame and per-call cost against the bare C API doing the same calls: each
// bare call has the message handler under it that gives the host's error lines their traceback.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/script_host.h"
#include "platform/engine/engine.h"
#include "platform/lua/binding.h"
#include "side_by_side.h"

namespace {

using lifeshell::LuaBehaviour;
using lifeshell::Main;

constexpr int kComponents = 1000;
constexpr const char* kUpdate = "n = 0 function update() n = n + 1 end";

struct Scene {
  platform::Engine engine;
  lifeshell::ScriptHost scripts{engine, nullptr};
  std::vector<LuaBehaviour*> behaviours;

  explicit Scene(int count) {
    for (int i = 0; i < count; ++i) {
      platform::SceneObject* go = engine.createObject("Obj" + std::to_string(i));
      go->setActive(false);
      auto* b = go->addComponent<LuaBehaviour>();
      b->luaScript = kUpdate;
      go->setActive(true);
      behaviours.push_back(b);
    }
    engine.runFrame();  // the start calls
  }
  ~Scene() { behaviours.clear(); }
};

// One engine frame of 1,000 script components with an update function.
void BM_FrameOf1000ScriptComponents(benchmark::State& state) {
  Scene scene(kComponents);
  for (auto _ : state) scene.engine.runFrame();
  state.SetItemsProcessed(state.iterations() * kComponents);
}

// The same 1,000 update functions called in a bare loop of lua_pcall from cached references.
struct BareLoop {
  lua_State* L;
  std::vector<int> refs;
  int base;

  explicit BareLoop(Scene& scene) : L(scene.scripts.made()->state()) {
    for (LuaBehaviour* b : scene.behaviours) {
      b->scriptEnv.push(L);
      lua_getfield(L, -1, "update");
      refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
      lua_pop(L, 1);
    }
    base = lua_gettop(L);
  }

  void run() {
    for (int ref : refs) {
      lua_pushcfunction(L, &platform::lua::detail::traceback);
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pcall(L, 0, 0, base + 1);
      lua_settop(L, base);
    }
  }
};

void BM_BarePcallOf1000Functions(benchmark::State& state) {
  Scene scene(kComponents);
  BareLoop bare(scene);
  for (auto _ : state) bare.run();
  state.SetItemsProcessed(state.iterations() * kComponents);
}

// A frame of the 1,000 script components against the bare loop over the same functions.
void BM_FrameSideBySide(benchmark::State& state) {
  Scene scene(kComponents);
  BareLoop bare(scene);
  benchsupport::SideBySide(state, [&] { scene.engine.runFrame(); }, [&] { bare.run(); }, 1);
}

// An empty frame with 1,000 plain components: the engine's own share of the frame above.
struct Idle : platform::Component {
 protected:
  void update() override {}
};

void BM_FrameOf1000EmptyComponents(benchmark::State& state) {
  platform::Engine engine;
  for (int i = 0; i < kComponents; ++i) engine.createObject("Obj")->addComponent<Idle>();
  engine.runFrame();
  for (auto _ : state) engine.runFrame();
  state.SetItemsProcessed(state.iterations() * kComponents);
}

const std::string kJson = R"({"resultcode":1,"message":"success","result":{"taskCode":"0004"}})";
constexpr const char* kManager = "got = 0 function OnGetTask(json) got = got + #json end";

struct Manager {
  platform::Engine engine;
  lifeshell::ScriptHost scripts{engine, nullptr};
  Manager() {
    engine.createObject("Main")->addComponent<Main>();
    platform::SceneObject* go = engine.createObject("LuaManager(Clone)");
    go->setActive(false);
    go->addComponent<LuaBehaviour>()->luaScript = kManager;
    go->setActive(true);
  }
};

void BM_CallLuaMng(benchmark::State& state) {
  Manager m;
  for (auto _ : state) Main::CallLuaMng("OnGetTask", kJson);
}

// The same call in the bare C API: the manager's environment from its registry slot (native code
// holds it as a reference), the function from it, the text, lua_pcall under the handler.
struct BareManagerCall {
  lua_State* L = Main::Instance->luaMng.state();
  int env = Main::Instance->luaMng.id();
  int base = lua_gettop(L);

  void run() {
    lua_pushcfunction(L, &platform::lua::detail::traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, env);
    lua_getfield(L, -1, "OnGetTask");
    lua_remove(L, -2);
    lua_pushlstring(L, kJson.data(), kJson.size());
    lua_pcall(L, 1, 0, base + 1);
    lua_settop(L, base);
  }
};

void BM_BareGetfieldPcall(benchmark::State& state) {
  Manager m;
  BareManagerCall bare;
  for (auto _ : state) bare.run();
}

void BM_CallLuaMngSideBySide(benchmark::State& state) {
  Manager m;
  BareManagerCall bare;
  benchsupport::SideBySide(
      state, [] { Main::CallLuaMng("OnGetTask", kJson); }, [&] { bare.run(); }, 1000);
}

BENCHMARK(BM_FrameOf1000ScriptComponents);
BENCHMARK(BM_FrameSideBySide);
BENCHMARK(BM_BarePcallOf1000Functions);
BENCHMARK(BM_FrameOf1000EmptyComponents);
BENCHMARK(BM_CallLuaMng);
BENCHMARK(BM_BareGetfieldPcall);
BENCHMARK(BM_CallLuaMngSideBySide);

}  // namespace
