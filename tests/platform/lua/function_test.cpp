// Typed handles to script functions, chunks with their own environment, references.
#include <gtest/gtest.h>

#include <string>

#include "platform/log/log.h"
#include "platform/lua/binding.h"

namespace lua = platform::lua;

namespace {

class Functions : public ::testing::Test {
 protected:
  // Runs the code in a fresh environment and returns that environment, so the globals the code
  // defines are read back through the Ref. The chunk name is what error messages start with. A
  // failed run is recorded but the Ref is still returned, since a fatal assertion cannot be used
  // in a function that returns a value.
  lua::Ref env(const std::string& code, const std::string& chunk = "LuaBehaviour_Box") {
    lua::Ref e = runtime.newEnvironment();
    EXPECT_TRUE(runtime.run(code, chunk, e));
    return e;
  }

  lua::Runtime runtime;
  platform::log::Capture log;
};

TEST_F(Functions, HandlesOfEachShapeCallWithTypedArgumentsAndResults) {
  lua::Ref e = env(R"(
    function none() calls = (calls or 0) + 1 end
    function text(s) last = s end
    function mix(s, n, t) return s .. n .. t end
    function hyp(a, b) return math.sqrt(a * a + b * b) end
    function flag(b, s) return b and s or '' end
    function big(n) return n + 1 end
    function list(t) return #t end
  )");
  EXPECT_TRUE(e.function<void()>("none")());
  EXPECT_TRUE(e.function<void()>("none")());
  // calls starts as nil, counts as 0 in the first call and reaches 2 in the second. It is found in
  // e because a function's globals belong to the environment its chunk ran in.
  EXPECT_EQ(e.get<int>("calls"), 2);
  EXPECT_TRUE(e.function<void(std::string)>("text")("hello"));
  EXPECT_EQ(e.get<std::string>("last"), "hello");
  EXPECT_EQ(e.function<std::string(std::string, int, std::string)>("mix")("a", 1, "b"), "a1b");
  EXPECT_EQ(e.function<double(double, double)>("hyp")(3.0, 4.0), 5.0);
  EXPECT_EQ(e.function<std::string(bool, std::string)>("flag")(true, "yes"), "yes");
  // The argument is 2^53 + 1, which a double cannot hold. Passed through a double it would become
  // 9007199254740992 and the result would end in 3, so the 4 shows that integers stay integers
  // both ways.
  EXPECT_EQ(e.function<std::int64_t(std::int64_t)>("big")(9007199254740993LL), 9007199254740994LL);
  EXPECT_EQ(e.function<int(std::vector<int>)>("list")(std::vector<int>{1, 2, 3}), 3);
  // A missing function gives an empty handle, which calls nothing.
  auto missing = e.function<void()>("nosuch");
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing());
  // Calls, results and the missing lookup must leave the Lua stack as they found it.
  EXPECT_EQ(lua_gettop(runtime.state()), 0);
}

TEST_F(Functions, AScriptErrorIsLoggedWithChunkAndLineAndEndsOnlyThatCall) {
  // The second call raises n to 2 and then fails; that increment stays, so the third call makes it
  // 3 and passes the check again.
  lua::Ref e = env("n = 0\nfunction update()\n  n = n + 1\n  if n == 2 then error('boom') end\nend");
  auto update = e.function<void()>("update");
  EXPECT_TRUE(update());
  EXPECT_FALSE(update());
  EXPECT_TRUE(update());
  EXPECT_EQ(e.get<int>("n"), 3);
  // Fatal, because the next line indexes the first entry. The message and its traceback share one
  // entry, and the text up to the first line break is the message alone.
  ASSERT_EQ(log.lines().size(), 1u);
  const std::string text = log.lines()[0].text;
  EXPECT_EQ(text.substr(0, text.find('\n')), "LuaBehaviour_Box:4: boom");
  EXPECT_NE(text.find("stack traceback:"), std::string::npos);
  // A result of the wrong type is reported, not taken.
  lua::Ref w = env("function f() return {} end");
  EXPECT_EQ(w.function<int()>("f")(), std::nullopt);
  EXPECT_TRUE(log.containsPart("returned table where"));
  EXPECT_EQ(lua_gettop(runtime.state()), 0);
}

TEST_F(Functions, ChunksRunInTheirOwnEnvironmentAndReadGlobalsThrough) {
  ASSERT_TRUE(runtime.run("shared = 'g'", "globals"));
  // seen is read from the globals but stored in the environment, as is name; the same name in B
  // and the empty lookup in the globals below show that writes do not leak.
  lua::Ref a = env("name = 'a' seen = shared function who() return name end", "A");
  lua::Ref b = env("name = 'b' function who() return name end", "B");
  EXPECT_EQ(a.function<std::string()>("who")(), "a");
  EXPECT_EQ(b.function<std::string()>("who")(), "b");
  EXPECT_EQ(a.get<std::string>("seen"), "g");
  EXPECT_EQ(runtime.globals().get<std::string>("name"), std::nullopt);
  // A bare table as environment sees nothing else (not even the standard library).
  lua::Ref bare = runtime.newTable();
  // print is nil in a bare table, so calling it fails, while the plain assignment after it needs
  // no lookup and works.
  EXPECT_FALSE(runtime.run("print(1)", "bare", bare));
  EXPECT_TRUE(runtime.run("x = 1", "bare", bare));
  EXPECT_EQ(bare.get<int>("x"), 1);
  // Compile errors name the chunk; precompiled chunks are refused.
  EXPECT_FALSE(runtime.run("function (", "Broken"));
  EXPECT_TRUE(log.containsPart("Broken:1:"));
  // The chunk starts with the escape byte that marks precompiled Lua code.
  EXPECT_FALSE(runtime.run(std::string("\x1bLua", 4), "Binary"));
  EXPECT_TRUE(log.containsPart("attempt to load a binary chunk"));
}

TEST_F(Functions, ReferencesOutliveCoroutinesAndAreFreedByMaintenance) {
  lua::Ref e = env(R"(
    function make()
      local co = coroutine.create(function() keep(function() return 'from co' end) end)
      coroutine.resume(co)
    end)");
  lua::Function<std::string()> kept;
  lua_State* L = runtime.state();
  // The handle is created from a value on the coroutine's own stack, and kept receives it by move.
  // keep is a global, which make finds because its environment reads globals through.
  lua::pushFunction(L, [&kept](lua::Function<std::string()> f) { kept = std::move(f); });
  lua_setglobal(L, "keep");
  EXPECT_TRUE(e.function<void()>("make")());
  lua_gc(L, LUA_GCCOLLECT, 0);  // the coroutine is gone
  EXPECT_EQ(kept(), "from co");

  // Works off releases that are already waiting, so that the count after dropping kept is exactly
  // 1. Dropping a handle only queues the release; the reference itself is freed by the next
  // maintenance call.
  runtime.maintenance();
  kept = {};
  EXPECT_EQ(runtime.pendingReleases(), 1u);
  runtime.maintenance();
  EXPECT_EQ(runtime.pendingReleases(), 0u);
}

// A collection step walks much of the heap, so maintenance rests once a cycle has ended and the
// heap has not changed; any change (here a script allocating) sets it going again.
TEST_F(Functions, MaintenanceCollectsAfterAChangeAndRestsWhileTheHeapStaysAsItIs) {
  // __gc has to be in the metatable when setmetatable is called, or Lua would not mark the object
  // for finalization.
  lua::Ref e = env("collected = 0 held = setmetatable({}, {__gc = function() collected = collected + 1 end})");
  lua_State* L = runtime.state();
  // Reads the counter through the stack instead of running a chunk, because compiling one would
  // allocate and so wake the collector under test. The final pop takes both the number and the
  // environment table.
  auto collected = [&] {
    e.push(L);
    lua_getfield(L, -1, "collected");
    const lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return n;
  };
  auto maintain = [&] {
    for (int i = 0; i < 20; ++i) runtime.maintenance();
  };
  maintain();
  EXPECT_EQ(collected(), 0);
  e.push(L);  // dropped without allocating anything
  lua_pushnil(L);
  lua_setfield(L, -2, "held");
  lua_pop(L, 1);
  maintain();
  // The object can no longer be reached, yet its finalizer has not run: twenty more calls did no
  // collecting. The hundred tables allocated next change the heap, and the same number of calls
  // then finalizes it once.
  EXPECT_EQ(collected(), 0);
  ASSERT_TRUE(runtime.run("local t = {} for i = 1, 100 do t[i] = {} end", "Alloc", runtime.newEnvironment()));
  maintain();
  EXPECT_EQ(collected(), 1);
}

TEST(RuntimeLifetime, ARefThatOutlivesItsRuntimeIsInert) {
  // Declared outside the block so that both handles are still alive, and are destroyed, after the
  // Lua state has closed; neither step may touch that state.
  lua::Ref survivor;
  lua::Function<void()> f;
  {
    lua::Runtime runtime;
    ASSERT_TRUE(runtime.run("function g() end", "g"));
    survivor = runtime.globals();
    f = survivor.function<void()>("g");
    EXPECT_TRUE(f());
  }
  EXPECT_FALSE(survivor.valid());
  EXPECT_FALSE(f());
}

}  // namespace
