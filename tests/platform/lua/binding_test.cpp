// The binding layer driven by real scripts: classes, objects, identity, lifetime, errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/lua/binding.h"
#include "support/script_eval.h"

namespace lua = platform::lua;

namespace {

struct Vec2 {
  float x = 0;
  float y = 0;
  Vec2() = default;
  Vec2(float ax, float ay) : x(ax), y(ay) {}
  float Dot(const Vec2& o) const { return x * o.x + y * o.y; }
  static Vec2 Zero() { return {}; }
};

// A native-owned object whose life native code ends: a tiny generation table, as the engine
// keeps one for scene objects.
struct Slots {
  // Indexed by slot number. Entries are only appended, so a slot is never handed to a second
  // widget.
  std::vector<std::uint32_t> generation;
};
Slots& slots() {
  static Slots s;
  return s;
}

// Takes a fresh slot at generation 1 when built and raises that generation when destroyed, so a
// token taken during its life stops matching afterwards.
class Widget {
 public:
  explicit Widget(std::string name) : name_(std::move(name)) {
    slot_ = static_cast<std::uint32_t>(slots().generation.size());
    slots().generation.push_back(1);
  }
  virtual ~Widget() { ++slots().generation[slot_]; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  int Add(int a, int b) const { return a + b; }
  // Packs the slot into the high 32 bits and the generation into the low 32: slot 2 at generation
  // 1 gives 0x200000001. The slot is widened first because shifting a 32-bit value by 32 is
  // undefined.
  std::uint64_t token() const { return (std::uint64_t{slot_} << 32) | slots().generation[slot_]; }

 private:
  std::string name_;
  std::uint32_t slot_ = 0;
};

class Button : public Widget {
 public:
  using Widget::Widget;
  int clicks = 0;
  void Click() { ++clicks; }
};

// Counts its living instances so that tests can see when the collector destroys one. Declaring the
// move constructor removes the implicit copy, so a Buffer can only be moved or held by pointer.
struct Buffer {
  static int alive;
  std::vector<int> items;
  Buffer() { ++alive; }
  // The source still counts until its own destructor runs, so a move raises the count to 2 for a
  // moment and then returns it to 1.
  Buffer(Buffer&& o) noexcept : items(std::move(o.items)) { ++alive; }
  ~Buffer() { --alive; }
  void Push(int v) { items.push_back(v); }
  int Count() const { return static_cast<int>(items.size()); }
  // Hands back a raw pointer to itself, to test whether the layer finds the userdata that already
  // exists for the object.
  Buffer* Self() { return this; }
};
int Buffer::alive = 0;

struct Service {
  static Service* instance;
  std::string last;
  lua::Function<void(std::string)> callback;
  int debugLevel = 0;

  void Listen(lua::Function<void(std::string)> f) { callback = std::move(f); }
  // Failure reaches the script as a second result, not as an error: Parse('') gives nothing useful
  // first and then "empty text", while Parse('abc') gives 3.
  lua::Expected<int> Parse(std::string_view text) {
    if (text.empty()) return lua::Failure{"empty text"};
    return static_cast<int>(text.size());
  }
  // Unlike the Failure in Parse, a thrown Error stops the calling script.
  void Fail() { throw lua::Error("the service is closed"); }
  std::vector<int> List() const { return {1, 2, 3}; }
  int Sum(const std::vector<int>& v) const {
    int s = 0;
    for (int i : v) s += i;
    return s;
  }
  // A Lua nil arrives as an empty optional and leads to nil again. Any string returns found,
  // whatever its text.
  Widget* Find(std::optional<std::string> name) { return name ? found : nullptr; }
  Widget* found = nullptr;
};
Service* Service::instance = nullptr;

}  // namespace

// A specialization has to be declared in a namespace that encloses the template, so the unnamed
// namespace is closed around it. It must also come before the first use of Widget with the binding
// layer, which would otherwise instantiate the general template.
template <>
struct platform::lua::Lifetime<Widget> {
  static constexpr bool tracked = true;
  using Guard = std::uint64_t;
  // Reads the widget, so it may be called only while the object is alive.
  static Guard guard(Widget* w) { return w->token(); }
  // Works from the token alone and never touches the widget, whose memory may be gone. The shift
  // recovers the slot and the cast keeps the low 32 bits. After destruction the slot holds 2 while
  // the token still says 1, so the answer is false.
  static bool alive(const Guard& token) {
    return slots().generation[token >> 32] == static_cast<std::uint32_t>(token);
  }
};

namespace {

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    L = runtime.state();
    lua::Class<Vec2>(L, "Vec2")
        .constructor<float, float>()
        .field("x", &Vec2::x)
        .field("y", &Vec2::y)
        .method("Dot", &Vec2::Dot)
        .function("Zero", &Vec2::Zero)
        .metamethod("__add", [](const Vec2& a, const Vec2& b) { return Vec2(a.x + b.x, a.y + b.y); })
        .metamethod("__eq", [](const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; });
    lua::Class<Widget>(L, "UI.Widget")
        .property("name", &Widget::name, &Widget::setName)
        .method("Add", &Widget::Add);
    // Naming Widget as the base lets a Button answer name and Add, which are bound only on
    // UI.Widget.
    lua::Class<Button>(L, "UI.Button").base<Widget>().readonlyField("clicks", &Button::clicks).method(
        "Click", &Button::Click);
    lua::Class<Buffer>(L, "DNet.Buffer")
        .constructor<>()
        .method("Push", &Buffer::Push)
        .method("Count", &Buffer::Count)
        .method("Self", &Buffer::Self);
    lua::Class<Service>(L, "Service")
        .staticProperty("Instance", [] { return Service::instance; })
        .staticProperty("debugLevel", [] { return Service::instance->debugLevel; },
                        [](int v) { Service::instance->debugLevel = v; })
        .constant("Version", "1.0.5")
        .method("Listen", &Service::Listen)
        .method("Parse", &Service::Parse)
        .method("Fail", &Service::Fail)
        .method("List", &Service::List)
        .method("Sum", &Service::Sum)
        .method("Find", &Service::Find);
    // The static accessors read this pointer each time a script asks, so setting it after the
    // bindings is early enough, as long as no script has run.
    Service::instance = &service;
  }

  // Runs a chunk that must succeed; returns the first result as text via tostring.
  std::string eval(const std::string& code) { return testsupport::RunForText(runtime, code); }

  // The push adds one value and setting the global removes it, so the stack stays level. The
  // parameter keeps the pointer's static type, by which push is chosen.
  void setGlobal(const char* name, auto* object) {
    lua::push(L, object);
    lua_setglobal(L, name);
  }

  lua::Runtime runtime;
  lua_State* L = nullptr;
  // Declared after runtime and therefore destroyed before it, so a stored script callback goes
  // away while the runtime still exists.
  Service service;
  // Collects what failing scripts log, which is where the tests read the error messages.
  platform::log::Capture log;
};

TEST_F(Binding, ScriptsUseClassesByTheirNames) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // The expected texts also pin the number type: a C++ float becomes a Lua float and prints as
  // 7.0, while an int prints as 15. rawequal bypasses any __eq metamethod, so it proves that both
  // values are one userdata.
  const Case cases[] = {
      {"local v = Vec2(3, 4) return v.x + v.y", "7.0"},
      {"local v = Vec2.New(1, 2) v.x = 10 return v.x", "10.0"},
      {"return Vec2(1, 2):Dot(Vec2(3, 4))", "11.0"},
      {"local v = Vec2(1, 2) + Vec2(3, 4) return v.y", "6.0"},
      {"return Vec2(1, 2) == Vec2(1, 2)", "true"},
      {"return Vec2.Zero().x", "0.0"},
      {"return Service.Version", "1.0.5"},
      {"return Service.Instance:Sum({4, 5, 6})", "15"},
      {"return #Service.Instance:List()", "3"},
      {"Service.debugLevel = 3 return Service.debugLevel", "3"},
      {"local b = DNet.Buffer() b:Push(1) b:Push(2) return b:Count()", "2"},
      {"local b = DNet.Buffer() return rawequal(b, b:Self())", "true"},
      {"return select(2, Service.Instance:Parse(''))", "empty text"},
      {"return Service.Instance:Parse('abc')", "3"},
      {"return Service.Instance:Find(nil)", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
  EXPECT_EQ(service.debugLevel, 3);
  // Nothing may be left on the stack after all those evaluations.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Binding, OneUserdataPerNativeObjectAndDerivedClassesAnswerBaseMembers) {
  Button button("ok");
  service.found = &button;  // returned as Widget*, seen as the Button it is
  setGlobal("button", &button);
  EXPECT_EQ(eval("return rawequal(button, Service.Instance:Find('x'))"), "true");
  // Table keys compare by identity, so the lookup works only if both routes give the same
  // userdata.
  EXPECT_EQ(eval("local t = {[button] = 1} return t[Service.Instance:Find('x')]"), "1");
  EXPECT_EQ(eval("button:Click() button:Click() return button.clicks"), "2");
  EXPECT_EQ(eval("button.name = 'go' return button.name .. button:Add(2, 3)"), "go5");
  EXPECT_EQ(button.name(), "go");
  EXPECT_EQ(eval("return tostring(button):match('^UI.Button') ~= nil"), "true");
}

TEST_F(Binding, ADestroyedObjectIsAScriptErrorNeverACrash) {
  auto widget = std::make_unique<Widget>("w");
  setGlobal("w", widget.get());
  // The second global keeps the userdata reachable, so what is tested below is a live userdata
  // whose native object is gone.
  ASSERT_TRUE(runtime.run("held = w", "keep"));
  widget.reset();
  // Another object at a new incarnation must not be mistaken for the old one.
  auto other = std::make_unique<Widget>("other");
  EXPECT_EQ(eval("local ok, e = pcall(function() return held.name end) return e"),
            "test:1: attempt to use a destroyed UI.Widget");
  // held.Add is evaluated before pcall starts and so outside its protection: looking up a method
  // on a destroyed object must succeed, and only the call may fail. Reading the property above
  // fails at once.
  EXPECT_EQ(eval("local ok, e = pcall(held.Add, held, 1, 2) return e"),
            "test:1: attempt to use a destroyed UI.Widget");
  setGlobal("o", other.get());
  EXPECT_EQ(eval("return o.name"), "other");
}

TEST_F(Binding, NativeFailuresBecomeScriptErrorsWithWhereTheScriptWas) {
  Widget widget("w");
  setGlobal("w", &widget);
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"w:Add('x', 1)", "check:1: bad argument #1 to 'Add' (integer expected, got string)"},
      {"w.Add(Vec2(1, 2), 1, 2)", "check:1: bad argument #1 to 'Add' (UI.Widget expected, got Vec2)"},
      {"\n\nService.Instance:Fail()", "check:3: the service is closed"},
      {"w.nosuch = 1", "check:1: cannot set 'nosuch' of UI.Widget"},
      {"Service.Version2 = 1 Service.Instance = nil", "check:1: cannot set read-only 'Instance' of Service"},
      {"Vec2.Dot(Vec2(1, 1), 5)", "check:1: bad argument #2 to 'Dot' (Vec2 expected, got number)"},
  };
  for (const Case& c : cases) {
    // Drops the previous case's output, so that the first line checked below belongs to this one.
    log.clear();
    EXPECT_FALSE(runtime.run(c.code, "check")) << c.code;
    ASSERT_FALSE(log.lines().empty()) << c.code;
    // Compares only the first line of the logged text; anything after a newline is ignored.
    EXPECT_EQ(log.lines()[0].text.substr(0, log.lines()[0].text.find('\n')), c.message);
    EXPECT_EQ(log.lines()[0].level, platform::log::Level::Error);
  }
  EXPECT_EQ(eval("return Service.Version2"), "1");  // unknown names extend the class table
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Binding, ObjectsMadeByScriptsAreDestroyedWithTheirUserdata) {
  // The counter is static and shared by the tests, so each one that uses it starts from zero.
  Buffer::alive = 0;
  ASSERT_TRUE(runtime.run("local b = DNet.Buffer() b:Push(1) kept = DNet.Buffer()", "make"));
  // The local is already unreachable, but it still counts until the collection below finalizes it.
  EXPECT_EQ(Buffer::alive, 2);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Buffer::alive, 1);
  ASSERT_TRUE(runtime.run("kept = nil", "drop"));
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Buffer::alive, 0);
}

TEST_F(Binding, SharedObjectsStayAliveWhileAScriptHoldsThem) {
  Buffer::alive = 0;
  std::shared_ptr<Buffer> held;
  lua::pushFunction(L, [] {
    auto b = std::make_shared<Buffer>();
    b->Push(7);
    return b;
  });
  lua_setglobal(L, "make");
  // Writes to a local of this test by reference, so scripts may call give only while the test body
  // runs.
  lua::pushFunction(L, [&held](std::shared_ptr<Buffer> b) { held = std::move(b); });
  lua_setglobal(L, "give");
  // Self returns a plain pointer, which must lead back to the userdata made from the shared
  // pointer.
  ASSERT_TRUE(runtime.run("kept = make() same = rawequal(kept, kept:Self()) give(kept)", "share"));
  EXPECT_EQ(eval("return tostring(same) .. kept:Count()"), "true1");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Count(), 1);
  // Gives up the native share, leaving the script's as the only one.
  held.reset();
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Buffer::alive, 1);  // the script still holds it
  ASSERT_TRUE(runtime.run("kept = nil", "drop"));
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Buffer::alive, 0);
  EXPECT_FALSE(runtime.run("give(DNet.Buffer())", "notshared"));  // a script's own object is not shared
  EXPECT_TRUE(log.containsPart("bad argument #1 to 'give' (shared object expected"));
}

TEST_F(Binding, ScriptFunctionsAreAcceptedAsCallbacks) {
  ASSERT_TRUE(runtime.run("Service.Instance:Listen(function(s) seen = s .. '!' end)", "listen"));
  ASSERT_TRUE(service.callback);
  // The callback itself returns nothing; the value tested here tells whether the call succeeded.
  EXPECT_TRUE(service.callback("hi"));
  EXPECT_EQ(eval("return seen"), "hi!");
  EXPECT_FALSE(runtime.run("Service.Instance:Listen(42)", "listen"));
  EXPECT_TRUE(log.containsPart("bad argument #1 to 'Listen' (function expected, got number)"));
}

}  // namespace

namespace {

// A raw function bound through the layer and one pushed by hand with a check of its own: both
// are stopped when they push other than what they return (debug builds; the sanitizer tree).
TEST(StackCheck, RawFunctionsThatLeaveTheStackUnbalancedAreStopped) {
#if LIFESHELL_LUA_STACK_CHECK
  struct Raw {};
  // Builds a new runtime for each script, so no run inherits another's stack or globals.
  auto run = [](lua_CFunction pushByHand, const char* script) {
    lua::Runtime runtime;
    lua_State* L = runtime.state();
    lua::Class<Raw>(L, "Raw")
        .function("Balanced", [](lua_State* S) -> int {
          lua_pushinteger(S, 1);
          return 1;
        })
        .function("PushesTwoReturnsOne", [](lua_State* S) -> int {
          lua_pushinteger(S, 1);
          lua_pushinteger(S, 2);
          return 1;
        });
    lua_pushcfunction(L, pushByHand);
    lua_setglobal(L, "byHand");
    return runtime.run(script, "stack");
  };
  lua_CFunction byHand = [](lua_State* S) -> int {
    // Has to be created before the pushes, since it compares the stack with its state at this
    // point. Two values are pushed and one is announced, which is the mismatch to catch.
    lua::StackCheck check(S);
    lua_pushinteger(S, 1);
    lua_pushinteger(S, 2);
    return check.results(1);
  };
  EXPECT_TRUE(run(byHand, "assert(Raw.Balanced() == 1)"));
  // A death test runs its statement in a child process, so the stop does not end this one, and
  // matches the text against the child's error output.
  EXPECT_DEATH(run(byHand, "Raw.PushesTwoReturnsOne()"), "unbalanced");
  EXPECT_DEATH(run(byHand, "byHand()"), "unbalanced");
#else
  GTEST_SKIP() << "the stack check is compiled into debug builds only";
#endif
}

}  // namespace
