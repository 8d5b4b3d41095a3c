// The scripts' JSON module, driven from Lua as scripts use it.
#include <gtest/gtest.h>

#include <string>

#include "platform/log/log.h"
#include "platform/lua/binding.h"
#include "platform/lua/rapidjson.h"
#include "support/script_eval.h"

namespace lua = platform::lua;

namespace {

class Rapidjson : public ::testing::Test {
 protected:
  // The module has to be added before require can find it. json is a global because each eval is a
  // chunk of its own.
  void SetUp() override {
    lua::addRapidjson(runtime);
    ASSERT_TRUE(runtime.run("json = require 'rapidjson'", "setup"));
  }

  // Runs `code` (a function body) and gives its result through tostring.
  std::string eval(const std::string& code) { return testsupport::RunForText(runtime, code); }

  lua::Runtime runtime;
  platform::log::Capture log;
};

TEST_F(Rapidjson, NestedDataRoundTripsExactly) {
  // The variables are global so that the separate chunks below can read them. The first id, 2^53 +
  // 1, is lost if it passes through a double. json.null holds the middle place of gap, where a nil
  // would leave a hole. sort_keys fixes the member order, which Lua tables do not promise, so that
  // two encoded texts can be compared.
  ASSERT_TRUE(runtime.run(R"(
    doc = {
      resultcode = 1, message = "成功", ok = true,
      result = {
        ids = {9007199254740993, math.maxinteger, math.mininteger, 0, -1},
        floats = {0.1, 1e300, -2.5e-308, 2.0, 123456.789},
        text = "quote\" slash\\ nl\n tab\t \1 ctl",
        empty_obj = json.object(), empty_arr = json.array(),
        nested = {{a = {b = {c = {"deep"}}}}},
        gap = {1, json.null, 3},
      },
    }
    text = json.encode(doc)
    back = json.decode(text)
    sorted = {sort_keys = true}
    again = json.encode(back, sorted)
  )", "roundtrip"));
  struct Case {
    const char* code;
    const char* expected;
  };
  // The and in the first case gives the number's type only if the value matched, so one result
  // checks both. 2.0 must come back as a float, so it cannot be written as a plain 2. Empty
  // containers remember whether they were an object or an array. 18446744073709551615 is 2^64 - 1,
  // beyond the integer range, and becomes a float.
  const Case cases[] = {
      {"return back.result.ids[1] == 9007199254740993 and math.type(back.result.ids[1])", "integer"},
      {"return back.result.ids[2] == math.maxinteger and back.result.ids[3] == math.mininteger", "true"},
      {"for i, v in ipairs(doc.result.floats) do if back.result.floats[i] ~= v then return i end end "
       "return 'same'", "same"},
      {"return math.type(back.result.floats[4])", "float"},
      {"return back.result.text == doc.result.text", "true"},
      {"return back.message", "成功"},
      {"return back.result.nested[1].a.b.c[1]", "deep"},
      {"return back.result.gap[2] == json.null and #back.result.gap", "3"},
      {"return json.encode(back.result.empty_obj) .. json.encode(back.result.empty_arr)", "{}[]"},
      {"return again == json.encode(json.decode(again), sorted) and again == json.encode(doc, sorted)", "true"},
      {"return json.encode(json.decode('[]')) .. json.encode(json.decode('{}'))", "[]{}"},
      {"return json.decode('  \"x\"  ')", "x"},
      {"return json.decode('18446744073709551615') == 18446744073709551615.0", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

// Containers are filled in batches; long ones, wide ones nested deep and repeated keys keep every
// value where the text put it.
TEST_F(Rapidjson, LongAndWideContainersDecodeWhole) {
  // row ends in a comma, so the nested array is element 1201 of its level, and the innermost level
  // ends in a 0 instead. 1,200 times 900 is 1,080,000 values, above Lua's usual limit of 1,000,000
  // stack slots. The 900 levels stay below the nesting depth that decode refuses.
  ASSERT_TRUE(runtime.run(R"(
    local parts = {}
    for i = 1, 5000 do parts[i] = tostring(i) end
    longText = '[' .. table.concat(parts, ',') .. ']'
    long = json.decode(longText)
    local members = {}
    for i = 1, 3000 do members[i] = '"k' .. i .. '":' .. i end
    wide = json.decode('{' .. table.concat(members, ',') .. '}')
    -- 1,200 values at each of 900 levels: more than the stack would hold if none were taken in.
    local row = string.rep('0,', 1200)
    deep = json.decode(string.rep('[' .. row, 900) .. '0' .. string.rep(']', 900))
  )", "long"));
  struct Case {
    const char* code;
    const char* expected;
  };
  // The deep case steps into element 1201 level by level and stops at the innermost 0 with d at
  // 900; a level of the wrong length returns its depth early. For a repeated key the last value
  // wins: a is 3, and with b at 2 the sum is 5.
  const Case cases[] = {
      {"for i = 1, 5000 do if long[i] ~= i then return i end end return #long", "5000"},
      {"return json.encode(long) == longText", "true"},
      {"local n = 0 for k, v in pairs(wide) do if k ~= 'k' .. v then return k end n = n + 1 end return n", "3000"},
      {"local t, d = deep, 0 while type(t) == 'table' do d = d + 1 if #t ~= 1201 then return d end "
       "t = t[1201] end return d", "900"},
      {"local t = json.decode('{\"a\":1,\"b\":2,\"a\":3}') return t.a + t.b", "5"},
      {"return json.encode(json.decode('[[],{},[{}],{\"x\":[]}]'))", R"([[],{},[{}],{"x":[]}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
  EXPECT_EQ(lua_gettop(runtime.state()), 0);
}

TEST_F(Rapidjson, EncodeOptionsShapeTheText) {
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {"return json.encode({b = 1, a = {2, 3}, c = {}}, {sort_keys = true})", R"({"a":[2,3],"b":1,"c":{}})"},
      {"return json.encode({c = {}}, {empty_table_as_array = true})", R"({"c":[]})"},
      {"return json.encode({z = json.null, a = {x = true}}, {pretty = true, sort_keys = true})",
       "{\n  \"a\": {\n    \"x\": true\n  },\n  \"z\": null\n}"},
      {"return json.encode({[1] = 'a', [3] = 'c'}, {sort_keys = true})", R"({"1":"a","3":"c"})"},
      {"return json.encode(json.array({[1] = 'a', [3] = 'c'}))", R"(["a",null,"c"])"},
      {"return json.encode(json.object({'a'}))", R"({"1":"a"})"},
      {"return json.encode('\\u{7f}<\\0>')", "\"\x7f<\\u0000>\""},
      {"return json.encode(-0.0) .. json.encode(1e21) .. json.encode(5)", "-0.01e+215"},
      // Texts are scanned several bytes at a time: an escape at any place in them is found.
      {"for _, c in ipairs({'\"', '\\\\', '\\n', '\\31', '\\0'}) do for i = 1, 17 do "
       "local s = ('a'):rep(i - 1) .. c .. ('é'):rep(9) "
       "local text = json.encode(s) "
       "if json.decode(text) ~= s or text:find('[\\0-\\31]') then return i end end end return 'ok'",
       "ok"},
  };
  // In the scan case i puts the special character at byte 1 to 17, with text of two-byte
  // characters after it. '\31' is decimal in Lua, 0x1F, the last control byte JSON requires to be
  // escaped; the find makes sure that no control byte is left raw.
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(Rapidjson, BadInputGivesNilAndAMessage) {
  // Besides broken syntax the list has text after a complete value, single quotes, and 1e400,
  // which is valid JSON but too large for a double.
  const char* malformed[] = {"", "{", "[1,]", "{\"a\" 1}", "nul", "[1] 2", "\"open", "{'a':1}", "[1e400]"};
  for (const char* text : malformed) {
    lua_State* L = runtime.state();
    lua_getglobal(L, "json");
    lua_getfield(L, -1, "decode");
    lua_pushstring(L, text);
    // Asks for both results, the nil and the message. LUA_OK matters as well: bad text is reported
    // through return values and does not raise an error.
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), LUA_OK);
    EXPECT_TRUE(lua_isnil(L, -2)) << text;
    EXPECT_TRUE(lua_isstring(L, -1)) << text;
    lua_settop(L, 0);
  }
  struct Case {
    const char* code;
    const char* expected;
  };
  // The loop wraps an empty table 1001 times, which passes the depth limit without any cycle; a
  // table that directly holds itself gets a message of its own. json.object is different in that
  // it raises, here for a table that already has a metatable, and the extra parentheses cut
  // pcall's results down to the false.
  const Case cases[] = {
      {"return select(2, json.decode(nil))", "expected a JSON text, got nil"},
      {"return select(2, json.encode({f = print}))", "cannot encode a function value"},
      {"local t = {} t.self = t return select(2, json.encode(t))", "cannot encode a table that contains itself"},
      {"return select(2, json.encode({0/0}))", "cannot encode NaN or infinity"},
      {"return select(2, json.encode({[true] = 1}))", "cannot encode a table key of type boolean"},
      {"local t = {} for i = 1, 1001 do t = {t} end return select(2, json.encode(t))",
       "cannot encode a table nested too deep (or a cycle)"},
      {"return select(2, json.decode(string.rep('[', 1001) .. string.rep(']', 1001))) ~= nil", "true"},
      {"return (pcall(json.object, setmetatable({}, {})))", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
  // A shared table that is not a cycle is fine.
  EXPECT_EQ(eval("local s = {1} return json.encode({s, s})"), "[[1],[1]]");
  EXPECT_EQ(lua_gettop(runtime.state()), 0);
}

}  // namespace
