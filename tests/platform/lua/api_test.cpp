// The binding layer's records of what it binds, and the reference and annotation files written
// from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/lua/api.h"
#include "platform/lua/binding.h"
#include "support/temp_dir.h"

namespace lua = platform::lua;

namespace {

struct Shape2 {
  virtual ~Shape2() = default;
  int sides = 0;
};
struct Square : Shape2 {
  double side = 1;
  double Area() const { return side * side; }
};
// Never bound to a Lua class, so a pointer to it has no class name to report and must be recorded
// as any.
struct Unbound {};
enum class Colour { Red = 1, Blue = 2 };

// Binds a function whose only parameter is exactly T. The body is empty because only the recorded
// signature matters. T cannot be deduced from the arguments, so the caller spells it out:
// taker<int>(cls, "int") records a function named int that takes one integer.
template <class T>
void taker(lua::Class<Square>& cls, const char* name) {
  cls.function(name, [](T) {});
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test its own bare Lua state, closed afterwards, so records looked up through L do not
// mix between tests. luaL_newstate opens no standard libraries, so chunks run here can use only
// the language itself and what the test binds.
class ApiRecords : public ::testing::Test {
 protected:
  ApiRecords() : L(luaL_newstate()) {}
  ~ApiRecords() override { lua_close(L); }
  // Looks up the records of one bound table. ASSERT macros cannot be used in a function that
  // returns a value, so a missing table is reported with EXPECT and an empty one is returned
  // instead of dereferencing null.
  const lua::ApiTable& table(const char* path) {
    const lua::ApiTable* found = lua::apiRecords(L).find(path);
    EXPECT_NE(found, nullptr) << path;
    static const lua::ApiTable none;
    return found ? *found : none;
  }
  lua_State* L;
};

// Every C++ parameter type the layer converts, as the Lua type the records give it.
TEST_F(ApiRecords, ParameterTypesAreTheLuaTypesOfTheirConversions) {
  lua::Class<Shape2>(L, "Geo.Shape");
  lua::Class<Square> cls(L, "Geo.Square");
  // Each key is the name of a function bound by a taker call below, so a new case needs both. A
  // reference is recorded as Geo.Square but a pointer as Geo.Square?, since only the pointer can
  // be nil. The optional callback is wrapped in parentheses so that the question mark applies to
  // the whole function and not to its result.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"int", "integer"},
      {"unsigned", "integer"},
      {"enum", "integer"},
      {"float", "number"},
      {"double", "number"},
      {"bool", "boolean"},
      {"string", "string"},
      {"stringRef", "string"},
      {"stringView", "string"},
      {"chars", "string"},
      {"optionalInt", "integer?"},
      {"strings", "string[]"},
      {"optionalInts", "(integer?)[]"},
      {"object", "Geo.Square"},
      {"pointer", "Geo.Square?"},
      {"shared", "Geo.Shape?"},
      {"unbound", "any"},
      {"ref", "any"},
      {"handle", "fun(arg1: integer, arg2: string): boolean"},
      {"stdFunction", "fun()"},
      {"optionalHandle", "(fun(arg1: number))?"},
  };
  taker<int>(cls, "int");
  taker<unsigned>(cls, "unsigned");
  taker<Colour>(cls, "enum");
  taker<float>(cls, "float");
  taker<double>(cls, "double");
  taker<bool>(cls, "bool");
  taker<std::string>(cls, "string");
  taker<const std::string&>(cls, "stringRef");
  taker<std::string_view>(cls, "stringView");
  taker<const char*>(cls, "chars");
  taker<std::optional<int>>(cls, "optionalInt");
  taker<std::vector<std::string>>(cls, "strings");
  taker<std::vector<std::optional<int>>>(cls, "optionalInts");
  taker<const Square&>(cls, "object");
  taker<Square*>(cls, "pointer");
  taker<std::shared_ptr<Shape2>>(cls, "shared");
  taker<Unbound*>(cls, "unbound");
  taker<lua::Ref>(cls, "ref");
  taker<lua::Function<bool(int, std::string)>>(cls, "handle");
  taker<std::function<void()>>(cls, "stdFunction");
  taker<std::optional<lua::Function<void(double)>>>(cls, "optionalHandle");
  const lua::ApiTable& square = table("Geo.Square");
  for (const auto& [name, type] : cases) {
    const lua::ApiMember* member = square.find(lua::ApiKind::Function, name);
    ASSERT_NE(member, nullptr) << name;
    const lua::ApiShape shape = member->shape();
    // Fatal, because the next check reads the first parameter.
    ASSERT_EQ(shape.params.size(), 1u) << name;
    EXPECT_EQ(shape.params[0].type, type) << name;
    EXPECT_TRUE(shape.results.empty()) << name;
  }
}

// Results, the object of a method and the Lua state (neither is a parameter), a function written
// against the stack with and without a declaration, and properties.
TEST_F(ApiRecords, ResultsSelfAndStateAndRawFunctions) {
  lua::Class<Shape2>(L, "Geo.Shape").field("sides", &Shape2::sides);
  // declare describes the function bound just before it, so it has to stay directly after
  // Declared. Raw has the same C++ signature and no declaration, which leaves its shape unknown.
  lua::Class<Square>(L, "Geo.Square")
      .base<Shape2>()
      .constructor<>()
      .method("Area", &Square::Area)
      .method("Scale", [](lua_State*, Square& s, double by) { s.side *= by; })
      .function("Parse", [](const std::string&) -> lua::Expected<Square> { return lua::Failure{"no"}; })
      .function("Pair", [] { return std::tuple<int, std::string>{1, "a"}; })
      .function("Check", []() -> lua::Expected<void> { return {}; })
      .function("Raw", [](lua_State*) -> int { return 0; })
      .function("Declared", [](lua_State* S) -> int { return static_cast<int>(lua_gettop(S) * 0); })
      .declare("count: integer, names: string[]", "fun(a: integer, b: string): boolean, string?")
      .readonlyField("side", &Square::side)
      .property("label", [](Square&) { return std::optional<std::string>{}; })
      .property("onDone", [](Square&) { return lua::Nil{}; }, [](Square&, lua::Function<void()>) {})
      .staticProperty("count", [] { return 3; })
      .constant("MAX", 10)
      .metamethod("__add", [](const Square& a, const Square& b) { return a.side + b.side; });

  using Shape = std::pair<std::vector<std::string>, std::vector<std::string>>;
  // Flattens a member into its parameters, written as "name: type", and its results, so one
  // comparison covers the whole signature. A member that is not found or has no known shape yields
  // a marker text, which shows up in the failure message. Scale gives {"arg1: number"} and no
  // results: the state and the Square are left out, and numbering starts at the first real
  // parameter.
  auto shapeOf = [this](lua::ApiKind kind, const char* name) -> Shape {
    const lua::ApiMember* member = table("Geo.Square").find(kind, name);
    if (!member) return {{"missing"}, {}};
    const lua::ApiShape shape = member->shape();
    if (!shape.known) return {{"unknown"}, {}};
    Shape out;
    for (const lua::ApiParam& p : shape.params) out.first.push_back(p.name + ": " + p.type);
    out.second = shape.results;
    return out;
  };
  using K = lua::ApiKind;
  EXPECT_EQ(shapeOf(K::Function, "New"), Shape({}, {"Geo.Square"}));
  EXPECT_EQ(shapeOf(K::Method, "Area"), Shape({}, {"number"}));
  EXPECT_EQ(shapeOf(K::Method, "Scale"), Shape({"arg1: number"}, {}));
  // An Expected result becomes two Lua results, the value and the error text, and either may be
  // nil. Expected<void> has no value to hand over, so Check reports boolean? in its place.
  EXPECT_EQ(shapeOf(K::Function, "Parse"), Shape({"arg1: string"}, {"Geo.Square?", "string?"}));
  EXPECT_EQ(shapeOf(K::Function, "Pair"), Shape({}, {"integer", "string"}));
  EXPECT_EQ(shapeOf(K::Function, "Check"), Shape({}, {"boolean?", "string?"}));
  EXPECT_EQ(shapeOf(K::Function, "Raw"), Shape({"unknown"}, {}));
  // The declared results are split at the comma between them but not at the one inside fun(...),
  // so this is two results and not three.
  EXPECT_EQ(shapeOf(K::Function, "Declared"),
            Shape({"count: integer", "names: string[]"}, {"fun(a: integer, b: string): boolean", "string?"}));
  // The left operand counts as the object, so only the right one is listed.
  EXPECT_EQ(shapeOf(K::Metamethod, "__add"), Shape({"arg1: Geo.Square"}, {"number"}));

  const lua::ApiTable& square = table("Geo.Square");
  EXPECT_EQ(square.base(), "Geo.Shape");
  struct Value {
    K kind;
    const char* name;
    const char* type;
    bool writable;
  };
  // Only onDone has a setter, so it alone is writable. Its getter returns Nil and says nothing
  // about the type; fun() can only come from the setter's parameter.
  for (const Value& v : {Value{K::Property, "side", "number", false}, Value{K::Property, "label", "string?", false},
                         Value{K::Property, "onDone", "fun()", true}, Value{K::StaticProperty, "count", "integer", false},
                         Value{K::Constant, "MAX", "integer", false}}) {
    const lua::ApiMember* member = square.find(v.kind, v.name);
    ASSERT_NE(member, nullptr) << v.name;
    EXPECT_EQ(member->type(), v.type) << v.name;
    EXPECT_EQ(member->writable, v.writable) << v.name;
  }
  // Values are kept as text, here the digits of the integer 10.
  EXPECT_EQ(square.find(K::Constant, "MAX")->value, "10");
  const lua::ApiMember* sides = table("Geo.Shape").find(K::Property, "sides");
  ASSERT_NE(sides, nullptr);
  EXPECT_TRUE(sides->writable);

  // The annotation file of "Geo", as the editor reads it.
  const std::string text = lua::annotationText(lua::apiRecords(L), "Geo");
  // Each entry is searched for as one block, newlines included, so the order of the parameter,
  // return and function lines is fixed too. Adjacent literals without a comma between them form a
  // single entry. Methods are written with a colon and functions with a dot, and Raw, whose shape
  // is unknown, accepts and returns anything.
  for (const char* line : {"Geo = {}\n", "---@class Geo.Square: Geo.Shape\n", "---@field side number # read-only\n",
                           "---@field onDone fun()\n", "---@field count integer # static, read-only\n",
                           "---@field MAX integer # constant = 10\n", "---@operator add(Geo.Square): number\n",
                           "---@overload fun(): Geo.Square\n", "---@return number\nfunction Geo.Square:Area() end\n",
                           "---@param arg1 string\n---@return Geo.Square?\n---@return string?\nfunction Geo.Square.Parse(arg1) end\n",
                           "---@param ... any\n---@return any ...\nfunction Geo.Square.Raw(...) end\n",
                           "---@param count integer\n---@param names string[]\n"
                           "---@return fun(a: integer, b: string): boolean\n---@return string?\n"
                           "function Geo.Square.Declared(count, names) end\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("---@meta\n", 0), 0u);
}

// Tables filled by hand: declared functions and values, an enumeration and a table of constants
// read as they are, and the globals nothing records.
TEST_F(ApiRecords, HandMadeTablesAreRecordedByTheirDeclarations) {
  lua::bindEnum<int>(L, "Mode", {{"Off", 0}, {"On", 1}});
  // These globals are made by plain Lua code and leave no records of their own. Ease, Texts and
  // Wait are recorded afterwards, while Loose and Plain are deliberately left for the check of
  // unrecorded globals.
  luaL_dostring(L, "Ease = { Linear = 1, InQuad = 2 } Texts = { hello = 'hi', n = 2.5, ok = true } "
                   "Wait = function() end Loose = function() end Plain = {}");
  lua::recordEnum(L, "Ease");
  // Declared before the table is read. recordTable meets Format as a bare C function with no
  // signature, and must keep these two parameters instead of replacing them.
  lua::declareFunction(L, "Texts.Format", "text: string, ...: any", "string");
  // Pushes the table, then the function; setfield takes the function off and the pop removes the
  // table, leaving the stack as it was.
  lua_getglobal(L, "Texts");
  lua_pushcfunction(L, [](lua_State*) { return 0; });
  lua_setfield(L, -2, "Format");
  lua_pop(L, 1);
  lua::recordTable(L, "Texts");
  lua::declareFunction(L, "Wait", "seconds: number", "number");
  // Version is never assigned in this state: a declaration alone is enough for a record.
  lua::declareValue(L, "Version", "string");

  const lua::ApiTable& ease = table("Ease");
  EXPECT_TRUE(ease.enumeration);
  ASSERT_EQ(ease.members.size(), 2u);
  // Linear comes first although InQuad sorts before it by name. Lua promises no order when walking
  // such a table, so the expected order follows the values 1 and 2.
  EXPECT_EQ(ease.members[0].name, "Linear");
  EXPECT_EQ(ease.members[1].value, "2");
  const lua::ApiTable& texts = table("Texts");
  // A string constant is recorded with its quotes, which tells it apart from a number's bare
  // digits.
  EXPECT_EQ(texts.find(lua::ApiKind::Constant, "hello")->value, "\"hi\"");
  EXPECT_EQ(texts.find(lua::ApiKind::Constant, "n")->type(), "number");
  EXPECT_EQ(texts.find(lua::ApiKind::Constant, "ok")->type(), "boolean");
  EXPECT_EQ(texts.find(lua::ApiKind::Function, "Format")->shape().params.size(), 2u) << "the declaration stays";

  // The whole list is compared, so a recorded global turning up here, or a change in order, fails
  // as well.
  EXPECT_EQ(lua::unrecordedGlobals(L), (std::vector<std::string>{"Loose", "Plain"}));

  const std::string globals = lua::annotationText(lua::apiRecords(L), "");
  EXPECT_NE(globals.find("---@param seconds number\n---@return number\nfunction Wait(seconds) end\n"), std::string::npos)
      << globals;
  EXPECT_NE(globals.find("---@type string\nVersion = nil\n"), std::string::npos) << globals;
  EXPECT_NE(lua::annotationText(lua::apiRecords(L), "Mode").find("---@enum Mode\nMode = {\n  Off = 0,\n  On = 1,\n}\n"),
            std::string::npos);
}

// The files: one annotation file per global name, the reference, and files of names no longer
// bound removed (only the generated ones).
TEST_F(ApiRecords, WritesTheReferenceAndOneAnnotationFilePerName) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "library");
  // Two files are in place before the run, and neither name is bound. Gone.lua begins with the
  // ---@meta marker of a generated file and must be deleted; mine.lua lacks it and must survive.
  // Each temporary stream closes at the end of its statement, so the contents are on disk before
  // writeApiFiles looks at them.
  std::ofstream(dir.path() / "library" / "Gone.lua") << "---@meta\n";
  std::ofstream(dir.path() / "library" / "mine.lua") << "-- kept\n";
  lua::Class<Square>(L, "Geo.Square").method("Area", &Square::Area);
  lua::declareFunction(L, "Wait", "seconds: number", "number");
  lua::bindEnum<int>(L, "Mode", {{"Off", 0}});
  const auto written = lua::writeApiFiles(lua::apiRecords(L), dir.path());
  // Three annotation files, for Geo, Mode and the globals, plus reference.md. The untouched
  // mine.lua is not counted.
  EXPECT_EQ(written.size(), 4u);
  for (const char* name : {"Geo.lua", "_globals.lua", "Mode.lua", "mine.lua"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "library" / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "library" / "Gone.lua"));
  const std::string reference = readFile(dir.path() / "reference.md");
  for (const char* part : {"## `Geo.Square`\n", "| `:Area` | method | `(): number` |\n", "## `Mode`\n",
                           "## Global functions and values\n", "| `.Wait` | function | `(seconds: number): number` |\n"})
    EXPECT_NE(reference.find(part), std::string::npos) << part << "\nin:\n" << reference;
}

}  // namespace
