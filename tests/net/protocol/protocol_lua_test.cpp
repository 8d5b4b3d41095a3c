// Scripts building, writing and reading message bodies and buffers through the binding layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lua_bindings.h"
#include "net/buffer_lua.h"
#include "net/byte_buffer.h"
#include "net/messages/bodies.h"
#include "platform/log/log.h"
#include "platform/lua/runtime.h"
#include "test_bytes.h"

using protocol_test::Hex;

namespace {

// Every test gets its own Lua runtime, so globals set by one script cannot reach another test. The
// constructor body runs after the member lua is built, which is why the bindings can be registered
// there and are in place before the first script.
class ProtocolLua : public ::testing::Test {
 protected:
  ProtocolLua() {
    lifeshell::bindBuffers(lua.state());
    lifeshell::bindMessageBodies(lua.state());
  }

  // Runs a chunk; its errors become the test's failure message.
  void run(const std::string& script) {
    // The capture has to exist before the script runs, because error text is taken from the log
    // lines; run() itself yields only a bool. The lines are joined and shown only when the
    // expectation fails.
    platform::log::Capture errors;
    const bool ok = lua.run(script, "test.lua");
    std::string text;
    for (const auto& line : errors.texts()) text += line + "\n";
    EXPECT_TRUE(ok) << text;
  }
  // The chunk's result as a string ("" when it gave none).
  std::string value(const std::string& script, const std::string& chunk = "test.lua") {
    // The result is pushed on the Lua stack, copied, then popped, which leaves the stack as it
    // was. The copy comes before the pop because the characters belong to the Lua string, and it
    // uses the returned length because wire bytes contain zeros. A nil result makes lua_tolstring
    // return null and so gives "".
    platform::lua::Ref r = lua.evaluate(script, chunk);
    lua_State* L = lua.state();
    r.push(L);
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out = s ? std::string(s, n) : std::string();
    lua_pop(L, 1);
    return out;
  }

  platform::lua::Runtime lua;
};

// The value a field gets in the round trip below, as Lua source; the native side sets the same.
std::string luaValue(FieldKind kind, int i) {
  // The index i makes neighbouring fields differ, so two fields swapped on the wire would be
  // noticed. For i = 0 an Id is 2^53 + 1, which a detour through a double would turn into
  // 9007199254740992, and an Int is -1000, which exercises the sign.
  switch (kind) {
    case FieldKind::Id: return std::to_string(9007199254740993LL + i);  // beyond a double's integers
    case FieldKind::Int: return std::to_string(-1000 * (i + 1));
    case FieldKind::Text: return "'t" + std::to_string(i) + "王'";
    case FieldKind::Bool: return "true";
    // A Product has no single literal; the round trip assigns and checks its three fields one by
    // one and does not call this function for it.
    case FieldKind::Product: return "";
  }
  return "";
}

// Gives a native body the values luaValue() writes into the script. The counter i must step
// exactly as the loop index over fields() does, so VisitFields has to visit in that same order and
// every override advances i, even those that ignore its value.
class SetLikeTheScript final : public FieldVisitor {
 public:
  void Id(const char*, std::int64_t& v) override { v = 9007199254740993LL + i++; }
  // The increment yields the old value: the field at index 2 gets -1000 * (2 + 1) = -3000, the
  // same as luaValue(Int, 2).
  void Int(const char*, std::int32_t& v) override { v = -1000 * (i++ + 1); }
  void Text(const char*, std::optional<std::string>& v) override {
    // The field at index 3 becomes "t3王"; the non-ASCII character makes the byte length differ
    // from the character count.
    std::string text = std::to_string(i++);
    text.insert(0, 1, 't');
    v = text + "王";
  }
  void Bool(const char*, bool& v) override {
    v = true;
    ++i;
  }
  void Record(const char*, std::optional<Product>& v) override {
    // The optional may be empty here, so the Product is created before its members are written
    // through the arrow operator.
    v.emplace();
    v->tuid = 7;
    v->productCode = "p";
    v->roleId = 9007199254740999LL;
    ++i;
  }
  int i = 0;
};

}  // namespace

// Every body class, every field set from a script: the script's bytes are the native bytes, and
// the script reads them back field by field.
TEST_F(ProtocolLua, EveryBodyFromAScriptWritesTheNativeBytesAndReadsThemBack) {
  // The list of classes comes from the library, so a class added to it is covered without touching
  // this test.
  for (const char* name : BodyClassNames()) {
    SCOPED_TRACE(name);
    auto native = CreateBody(name);
    std::string set, check;
    int i = 0;
    for (const FieldInfo& f : native->fields()) {
      const std::string field = std::string("b.") + f.name;
      const std::string back = std::string("back.") + f.name;
      // The script writes into the nested record without creating it first, relying on a body
      // handing out a record on plain access.
      if (f.kind == FieldKind::Product) {
        set += field + ".tuid = 7 " + field + ".productCode = 'p' " + field + ".roleId = 9007199254740999\n";
        check += "assert(" + back + ".tuid == 7 and " + back + ".productCode == 'p' and " + back +
                 ".roleId == 9007199254740999)\n";
      } else {
        set += field + " = " + luaValue(f.kind, i) + "\n";
        // The field name is the assert message, so a failing read-back tells which field was
        // wrong.
        check += "assert(" + back + " == " + luaValue(f.kind, i) + ", '" + f.name + "')\n";
      }
      ++i;
    }
    // The body is created by calling the class and the copy through New(), so both ways of
    // construction are used. The asserts run before the return, so bytes come out only when each
    // field survived the trip.
    const std::string bytes = value(std::string("local b = ") + name + "()\n" + set +
                                    "local buffer = ByteBuffer()\n"
                                    "b:WriteTo(buffer)\n"
                                    "local back = " + name + ".New():ReadFrom(ByteBuffer.FromBytes(buffer:ToArray()))\n" +
                                    check + "return buffer:ToArray()");
    SetLikeTheScript setter;
    // The values must be set before WriteTo, which serialises what the body holds at that moment.
    native->VisitFields(setter);
    ByteBuffer expected;
    native->WriteTo(expected);
    const auto wire = expected.ToArray();
    EXPECT_EQ(bytes, std::string(wire.begin(), wire.end()));
  }
}

TEST_F(ProtocolLua, WireVectorsFromScripts) {
  // A text is a presence byte, a 4-byte length and the characters, and an id travels as decimal
  // text: 5 is 01 00000001 35. In the second case each unset product is tuid 00000000, a nil
  // productCode 00 and roleId "0"; the last group is one more id of zero. In the third, 00 is the
  // nil showasset and the closing 01 is flag.
  const struct {
    const char* script;
    const char* hex;
  } cases[] = {
      {"local q = QuickenCm(5, 7) q.eventCode = 'a' return q", "01 00000001 35  01 00000001 37  01 00000001 61"},
      // Products never set go out as empty ones; reading one first does not change that.
      {"local f = FeedFoodCm() local _ = f.productOther.tuid return f",
       "00000000 00 01 00000001 30  00000000 00 01 00000001 30  01 00000001 30"},
      {"local d = DepositSm() d.flag = true d.showasset = nil return d",
       "01 00000001 30  00000000  00000000  00  01 00000001 30  01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // The case runs in an inner function so that its own return hands over the body, which the
    // outer chunk then serialises.
    const std::string bytes =
        value(std::string("local body = (function() ") + c.script + " end)() local b = ByteBuffer() body:WriteTo(b) return b:ToArray()");
    const auto want = Hex(c.hex);
    EXPECT_EQ(bytes, std::string(want.begin(), want.end()));
  }
  // Lua escapes are decimal and take up to three digits, so "\0\0\0\42" is the integer 42 and
  // "\0015" is byte 1 followed by the character '5'. The last byte of the DepositSm is 5, and flag
  // still reads as true: a bool does not have to be exactly 1.
  run(R"(
    local sm = GiveBackFoodSm():ReadFrom(ByteBuffer.FromBytes("\0\0\0\1\0\0\0\42"))
    assert(sm.code == 1 and sm.tuid == 42)
    local d = DepositSm():ReadFrom(ByteBuffer.FromBytes("\1\0\0\0\0015\0\0\0\0\0\0\0\0\0\1\0\0\0\0017\5"))
    assert(d.familyId == 5 and d.showasset == nil and d.roleId == 7 and d.flag == true)
    assert(MsgType.Deposit == 4505 and MsgType.QuickenTask == 4514 and MsgType["网关错误消息"] == 4503)
    assert(tostring(d) == "DepositSm")
  )");
}

// Wrong values and failed reads are script errors that name the script and the line.
TEST_F(ProtocolLua, BadValuesAndFailedReadsAreScriptErrorsWithTheLine) {
  // The number cases separate two checks: 1.5 is no integer at all, while 2^31 is a float with a
  // whole value and fails only on the 32-bit range. In the GiveBackFoodSm case the first integer
  // takes 4 of the 7 bytes, hence "at 4, 3 readable".
  const struct {
    const char* statement;
    const char* message;
  } cases[] = {
      {"DepositCm().flag = 1", "DepositCm.flag takes a boolean, got number"},
      {"DepositCm().mymoney = 1.5", "DepositCm.mymoney takes an integer, got number"},
      {"DepositCm().mymoney = 2^31", "DepositCm.mymoney: 2147483648 does not fit 32 bits"},
      {"LoginCm().userId = '5'", "LoginCm.userId takes an integer, got string"},
      {"LoginCm().nickname = 5", "LoginCm.nickname takes a string or nil, got number"},
      {"LoginCm().nope = 1", "LoginCm has no field 'nope'"},
      {"FeedFoodCm().productMy = LoginCm()", "FeedFoodCm.productMy takes a Product or nil, got userdata"},
      {"FeedFoodCm().productOther = ByteBuffer()", "FeedFoodCm.productOther takes a Product or nil, got userdata"},
      {"GiveBackFoodSm():ReadFrom(ByteBuffer.FromBytes('\\0\\0\\0\\1\\0\\0\\0'))",
       "GiveBackFoodSm.ReadFrom: ReadInt: needs 4 bytes at 4, 3 readable"},
      {"LoginCm():ReadFrom(ByteBuffer.FromBytes('\\1\\0\\0\\0\\1x'))", "LoginCm.ReadFrom: id at 0 is not a 64-bit decimal number"},
      {"LoginSm():ReadFrom('x')", "ByteBuffer expected, got string"},
      {"ByteBuffer.FromBytes('\\0'):ReadInt()", "ReadInt: needs 4 bytes at 0, 1 readable"},
      {"ByteBuffer():WriteUTF(1.5)", "WriteUTF: a text, nil or an integer id expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string error =
        value(std::string("local ok, e = pcall(function()\n") + c.statement + "\nend) return tostring(e)", "case.lua");
    EXPECT_EQ(error.rfind("case.lua:2: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(ProtocolLua, BuffersFromScripts) {
  // The length 26 is 4 for the int, 2 for the short, 1 for nil, 1 + 4 + 2 for "ab" and 1 + 4 + 7
  // for the id. The short 1001 is 3 * 256 + 233, hence "\3\233". In "\0071000000" the length byte
  // 7 ends after three digits and the text "1000000" follows. Later, the 5 written as a short
  // comes back as 0x0500 when peeked in the swapped byte order.
  run(R"(
    local b = ByteBuffer()
    b:WriteInt(1) b:WriteShort(1001) b:WriteUTF(nil) b:WriteUTF("ab") b:WriteUTF(1000000)
    assert(b:ToArray() == "\0\0\0\1\3\233" .. "\0" .. "\1\0\0\0\2ab" .. "\1\0\0\0\0071000000")
    assert(b.length == 26)
    local r = ByteBuffer.FromBytes(b:ToArray())
    assert(r:ReadInt() == 1 and r:ReadShort() == 1001 and r:ReadUTF() == nil and r:ReadUTF() == "ab")
    assert(r:ReadUTFLong() == 1000000)
    -- a failed read leaves the position and the buffer goes on working
    assert(not pcall(r.ReadByte, r))
    assert(r.readIndex == 26 and r:ReadableBytes() == 0)
    r:SetReaderIndex(0)
    assert(r:ReadInt() == 1)
    assert(ByteBuffer.FromBytes("\2"):ReadBool() == true)

    -- bodies in a DNet.Buffer's array
    local d = DNet.Buffer(0)
    local q = QuickenCm(5, 7)
    q:WriteTo(d)
    local back = QuickenSm():ReadFrom(d)
    assert(back.familyId == 5 and back.roleId == 7 and back.eventCode == nil)
    assert(d:ReadableBytes() == 0)

    -- stream mode: a peek past the written bytes gives its error value and keeps the position
    local s = DNet.Buffer.Create(true)
    s:WriteUShort(5)
    assert(s:PeekUInt16(8, false) == 0 and s.position == 2)
    assert(s:PeekUInt16(0, true) == 0x0500)
    assert(s:Recycle())
  )");
}

// A record taken from a body lives inside it: same object on every read, copied on assignment,
// emptied in place by nil, and still valid after the script dropped the parent.
TEST_F(ProtocolLua, RecordsLiveInsideTheirBody) {
  // Assigning p copies 42 into productOther, so the later 43 shows only in productMy, which p
  // still refers to. Nil resets that same record, so p reads 0 instead of dangling. The
  // collections run with p as the only reference left, so p has to keep its parent's memory alive.
  run(R"(
    local f = FeedFoodCm()
    local p = f.productMy
    assert(p == f.productMy)
    p.tuid = 42
    f.productOther = p
    p.tuid = 43
    assert(f.productOther.tuid == 42 and f.productMy.tuid == 43)
    f.productMy = nil
    assert(p.tuid == 0 and p.productCode == nil)
    f = nil
    collectgarbage() collectgarbage()
    p.productCode = "x"
    assert(p.productCode == "x" and tostring(p) == "Product")
  )");
}
