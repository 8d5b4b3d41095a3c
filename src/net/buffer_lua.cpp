/*
 * Binds the two binary buffer classes to scripts, with byte arrays passed as Lua strings. The
 * members both classes share are bound once by a template, and stateOf finds the ByteBuffer that
 * holds the error state for either class. Wrapped calls run the native operation first and then
 * turn a recorded failure into a script error, so a script does not receive the placeholder value
 * of a failed read. Stream-mode members of DNet.Buffer are bound without that check.
 */
#include "net/buffer_lua.h"

#include "core/lua_bindings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "net/byte_buffer.h"
#include "net/dnet_buffer.h"
#include "platform/lua/binding.h"

namespace lifeshell {
namespace lua = platform::lua;

namespace {

// A view, not a copy: it is valid only as long as the text behind it, so it must be used up within
// the call.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string textOf(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The overload pair lets the shared templates reach the error state without knowing the class: a
// ByteBuffer is its own state, a DNet::Buffer keeps it in its array.
ByteBuffer& stateOf(ByteBuffer& b) { return b; }
ByteBuffer& stateOf(DNet::Buffer& b) { return b.array(); }

// A member call that raises the buffer's failure as a script error.
template <class B, class R, class... A>
auto checked(R (B::*fn)(A...)) {
  // The wrapper takes the member's own parameter types, so the binding layer checks script
  // arguments just as for a direct call. It fits only members that are not overloaded, since the
  // template must deduce a single signature; overloaded ones such as ReadUTF get their own
  // lambdas.
  return [fn](B& b, A... args) -> R {
    if constexpr (std::is_void_v<R>) {
      (b.*fn)(args...);
      RaiseIfFailed(stateOf(b));
    } else {
      // The result is held back until the check has passed, as a failed read yields a zero or
      // empty value that looks like real data.
      R result = (b.*fn)(args...);
      RaiseIfFailed(stateOf(b));
      return result;
    }
  };
}

// WriteBytes(bytes), WriteBytes(bytes, length), WriteBytes(bytes, startIndex, endIndex).
template <class B>
void writeBytes(B& b, std::string_view bytes, std::optional<int> second, std::optional<int> third) {
  // For a ByteBuffer, WriteBytes("abcd", 2) writes "ab" and WriteBytes("abcd", 1, 3) writes "bc",
  // the end being exclusive and both indexes counted from 0. The number of arguments picks the
  // form, so the second one is a length alone but a start index when a third follows.
  bool ok = false;
  if (third) {
    ok = b.WriteBytes(bytesOf(bytes), second.value_or(0), *third);
  } else if (second) {
    ok = b.WriteBytes(bytesOf(bytes), *second);
  } else {
    ok = b.WriteBytes(bytesOf(bytes));
  }
  // Checked before ok, so that a failure recorded by the buffer reports its own message and the
  // range error below is left for ranges refused without one.
  RaiseIfFailed(stateOf(b));
  if (!ok) throw lua::Error("WriteBytes: the range is outside the given bytes");
}

// WriteUTF(text), WriteUTF(nil) (no text) and WriteUTF(id) for a 64-bit id given as an integer.
void writeUTF(lua_State* L, ByteBuffer& b, int index) {
  // Switches on the exact type because lua_isstring would accept numbers too, and an id must reach
  // the integer overload below.
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
      b.WriteUTF(std::optional<std::string_view>());
      break;
    case LUA_TSTRING: {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      b.WriteUTF(std::optional<std::string_view>(std::string_view(s, n)));
      break;
    }
    default:
      // Only numbers of Lua's integer subtype pass: 5 is written as the text "5", while 5.0 is
      // refused.
      if (!lua_isinteger(L, index)) throw lua::Error("WriteUTF: a text, nil or an integer id expected");
      b.WriteUTF(static_cast<std::int64_t>(lua_tointeger(L, index)));
  }
  RaiseIfFailed(b);
}

// The constructors of both classes: a capacity, or the bytes of a string (nothing written yet).
std::optional<std::string_view> bytesArg(lua_State* L, const lua::Ref& arg, int& capacity) {
  // Sorts one constructor argument into two results: a string comes back as bytes, an integer goes
  // to capacity, and nil gives no bytes and capacity 0. The returned view points into the Lua
  // string, so the caller must use it while its Ref is alive.
  arg.push(L);
  std::optional<std::string_view> bytes;
  capacity = 0;
  // lua_type keeps numbers out of this branch; with lua_isstring a capacity of 16 would be taken
  // for the two bytes "16".
  if (lua_type(L, -1) == LUA_TSTRING) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    bytes = std::string_view(s, n);  // the Ref keeps the string alive
  } else if (lua_isinteger(L, -1)) {
    capacity = static_cast<int>(lua_tointeger(L, -1));
  } else if (!lua_isnil(L, -1)) {
    // Popped before the throw so that the pushed value does not stay on the stack.
    lua_pop(L, 1);
    throw lua::Error("a capacity or a string of bytes expected");
  }
  lua_pop(L, 1);
  if (capacity < 0) throw lua::Error("a capacity cannot be negative");
  return bytes;
}

// The array-mode members both classes share.
template <class B>
void bindArrayMode(lua::Class<B>& c) {
  // Members that can put the buffer into its failed state go through checked or a lambda that
  // calls RaiseIfFailed. Those that only query or move positions are bound directly. A new read or
  // write bound directly would leave its failure unseen until a later checked call raised it.
  c.method("Allocate",
           [](lua_State* L, B& b, lua::Ref arg) {
             int capacity = 0;
             const auto bytes = bytesArg(L, arg, capacity);
             if (bytes) {
               b.Allocate(bytesOf(*bytes));
             } else {
               b.Allocate(capacity);
             }
           })
      .method("WriteBytes", &writeBytes<B>)
      .method("Write",
              [](B& b, const B& other) {
                // Only the target is checked, since the source is const and cannot record a
                // failure.
                b.Write(other);
                RaiseIfFailed(stateOf(b));
              })
      .method("WriteByte", checked(&B::WriteByte))
      .method("WriteShort", checked(&B::WriteShort))
      .method("WriteUshort", checked(&B::WriteUshort))
      .method("WriteInt", checked(&B::WriteInt))
      .method("WriteUint", checked(&B::WriteUint))
      .method("WriteUlong", checked(&B::WriteUlong))
      .method("WriteFloat", checked(&B::WriteFloat))
      .method("WriteDouble", checked(&B::WriteDouble))
      .method("ReadByte", checked(&B::ReadByte))
      .method("ReadBool", checked(&B::ReadBool))
      .method("ReadShort", checked(&B::ReadShort))
      .method("ReadUshort", checked(&B::ReadUshort))
      .method("ReadInt", checked(&B::ReadInt))
      .method("ReadUint", checked(&B::ReadUint))
      .method("ReadUlong", checked(&B::ReadUlong))
      .method("ReadFloat", checked(&B::ReadFloat))
      .method("ReadDouble", checked(&B::ReadDouble))
      .method("ReadArray", checked(&B::ReadArray))
      .method("ReadList", checked(&B::ReadList))
      .method("ReadableBytes", &B::ReadableBytes)
      .method("ToArray", [](const B& b) { return textOf(b.ToArray()); })
      .method("SetReaderIndex", &B::SetReaderIndex)
      .method("MarkReaderIndex", &B::MarkReaderIndex)
      .method("MarkWriterIndex", &B::MarkWriterIndex)
      .method("ResetReaderIndex", &B::ResetReaderIndex)
      .method("ResetWriterIndex", &B::ResetWriterIndex)
      .method("Clear", &B::Clear)
      .method("DiscardReadBytes", &B::DiscardReadBytes)
      .method("GetCapacity", &B::GetCapacity)
      .property("buf", [](const B& b) { return textOf(b.buf()); })
      .property("capacity", &B::capacity)
      .property("length", &B::length)
      .property("readIndex", &B::readIndex)
      .property("writeIndex", &B::writeIndex);
}

// The constructor and FromBytes differ in the write index: ByteBuffer("abc") holds three bytes but
// has none readable and writes over them from the start, while FromBytes("abc") can be read at
// once. WriteUTF looks at stack index 2 because index 1 is the buffer itself.
void bindByteBuffer(lua_State* L) {
  using B = ByteBuffer;
  lua::Class<B> c(L, "ByteBuffer");
  c.factory([](lua_State* L, lua::Ref arg) {
     int capacity = 0;
     const auto bytes = bytesArg(L, arg, capacity);
     return bytes ? B(bytesOf(*bytes)) : B(capacity);
   })
      // A buffer whose readable bytes are the string's, as a received body.
      .function("FromBytes", [](std::string_view bytes) { return B::FromBytes(bytesOf(bytes)); });
  bindArrayMode(c);
  c.method("WriteBool", checked(&B::WriteBool))
      .method("WriteLong", checked(&B::WriteLong))
      .method("WriteUTF", [](lua_State* L, B& b) { writeUTF(L, b, 2); })
      .method("ReadLong", checked(&B::ReadLong))
      .method("ReadUTF",
              [](B& b) {
                // The optional keeps an absent text apart from an empty one, and the check follows
                // because a failed read gives no text as well.
                auto text = b.ReadUTF();
                RaiseIfFailed(b);
                return text;
              })
      .method("ReadUTFLong", checked(&B::ReadUTFLong))
      .method("ReadListStr", checked(&B::ReadListStr))
      .method("ReadBytes",
              [](B& b, int len) {
                auto bytes = b.ReadBytes(len);
                RaiseIfFailed(b);
                return textOf(bytes);
              })
      .property("markReadIndex", &B::markReadIndex)
      .property("markWirteIndex", &B::markWirteIndex);
}

// The last decoded replay as a table: frames (a list of byte strings), headData, rule.
int pushVideoData(lua_State* L, const DNet::VideoData& video) {
  // Each value is pushed on top of the outer table and then stored by a call that pops it, so the
  // table is on top again after each field. That is what makes the index -2 right throughout.
  lua_createtable(L, 0, 3);
  lua_createtable(L, static_cast<int>(video.frames.size()), 0);
  lua_Integer i = 0;
  for (const auto& frame : video.frames) {
    const std::string bytes = textOf(frame.buffer());
    lua_pushlstring(L, bytes.data(), bytes.size());
    // Incremented before use, so the list starts at 1 as Lua expects.
    lua_rawseti(L, -2, ++i);
  }
  lua_setfield(L, -2, "frames");
  const std::string head = textOf(video.headData());
  lua_pushlstring(L, head.data(), head.size());
  lua_setfield(L, -2, "headData");
  lua_pushlstring(L, video.rule.data(), video.rule.size());
  lua_setfield(L, -2, "rule");
  return 1;
}

// Objects are made as shared pointers here, unlike ByteBuffer, whose factory returns a value.
// Construction gives array mode; Create gives stream mode.
void bindDNetBuffer(lua_State* L) {
  using B = DNet::Buffer;
  using Ptr = std::shared_ptr<B>;
  lua::Class<B> c(L, "DNet.Buffer");
  // Array mode, with a capacity or over the bytes of a string.
  c.factory([](lua_State* L, lua::Ref arg) {
     int capacity = 0;
     const auto bytes = bytesArg(L, arg, capacity);
     return bytes ? std::make_shared<B>(bytesOf(*bytes)) : std::make_shared<B>(capacity);
   })
      // Stream mode from the pool: Create(markAsUsed) or Create(msgProtolType).
      .function("Create",
                [](lua_State* L, lua::Ref arg) -> Ptr {
                  arg.push(L);
                  // The integer test must decide first, because Lua treats each number as true, 0
                  // included, so the boolean alone would turn Create(0) into Create(true). A
                  // missing or nil argument counts as false, and a float such as 3.0 is no integer
                  // and so counts as true.
                  const bool isInteger = lua_isinteger(L, -1) != 0;
                  const auto type = static_cast<int>(lua_tointeger(L, -1));
                  const bool used = lua_toboolean(L, -1) != 0;
                  lua_pop(L, 1);
                  return isInteger ? B::Create(type) : B::Create(used);
                })
      .staticProperty("recycleQueue", [] { return B::recycleQueue(); });
  bindArrayMode(c);
  c.method("WriteUTF",
           [](lua_State* L, B& b) {
             // The shared writeUTF also accepts integer ids, so numbers are refused here before it
             // runs.
             if (lua_type(L, 2) != LUA_TSTRING && !lua_isnoneornil(L, 2)) throw lua::Error("WriteUTF: a text or nil expected");
             writeUTF(L, b.array(), 2);
           })
      // Stream mode and the pool.
      .method("MarkAsUsed", &B::MarkAsUsed)
      .method("MarkAsUnused", &B::MarkAsUnused)
      .method("Recycle", [](B& b, std::optional<bool> checkUsedFlag) { return b.Recycle(checkUsedFlag.value_or(true)); })
      .method("BeginWriting", [](B& b, std::optional<bool> append) { b.BeginWriting(append.value_or(false)); })
      .method("BeginReading", [](B& b) { b.BeginReading(); })
      .method("EndWrite", &B::EndWrite)
      .property("size", &B::size)
      .property("position", &B::position, &B::set_position)
      .property("buffer", [](const B& b) { return textOf(b.buffer()); })
      .property("mCounter", &B::mCounter)
      .property("mSize", &B::mSize)
      .property("mWriting", &B::mWriting)
      .property("mInPool", &B::mInPool)
      .method("WriteUShort", &B::WriteUShort)
      .method("mWriteInt", &B::mWriteInt)
      .method("WriteLong", &B::WriteLong)
      .method("mWriteByte", &B::mWriteByte)
      .method("WriteUInt", &B::WriteUInt)
      .method("WriteString", &B::WriteString)
      .method("mWriteBytes", [](B& b, std::string_view bytes) { b.mWriteBytes(bytesOf(bytes)); })
      .method("Dispose", &B::Dispose)
      // Peeks keep the position; past the written bytes they log and give their error values.
      .method("PeekByte", &B::PeekByte)
      .method("PeekInt16", [](B& b, int offset, std::optional<bool> big) { return b.PeekInt16(offset, big.value_or(false)); })
      .method("PeekUInt16", [](B& b, int offset, std::optional<bool> big) { return b.PeekUInt16(offset, big.value_or(false)); })
      .method("PeekUInt32", [](B& b, int offset, std::optional<bool> big) { return b.PeekUInt32(offset, big.value_or(false)); })
      .method("PeekInt", [](B& b, int offset, std::optional<bool> big) { return b.PeekInt(offset, big.value_or(false)); })
      .method("PeekShort", &B::PeekShort)
      .method("ReadBytes", [](B& b, int offset, int len) { return textOf(b.ReadBytes(offset, len)); })
      // Frames.
      .method("WriteBufferMsgProtolType",
              [](B& b, std::string_view bytes, int name, std::optional<int> tag) {
                // A tag left out is sent as 0, here and in the next two frame kinds.
                b.WriteBufferMsgProtolType(bytesOf(bytes), name, tag.value_or(0));
              })
      .method("WriteBufferMsgProtolType1",
              [](B& b, std::string_view bytes, int name, std::optional<int> tag) {
                b.WriteBufferMsgProtolType1(bytesOf(bytes), name, tag.value_or(0));
              })
      .method("WriteBufferMsgProtolType2",
              [](B& b, std::string_view bytes, int name, std::optional<int> tag) {
                b.WriteBufferMsgProtolType2(bytesOf(bytes), name, tag.value_or(0));
              })
      .method("WriteBufferMsgProtolType3",
              [](B& b, std::optional<std::string_view> bytes, std::string_view name) {
                // Keeps "no body" apart from an empty body: nil leaves the optional unset, while
                // "" becomes a span of length 0.
                std::optional<std::span<const std::uint8_t>> body;
                if (bytes) body = bytesOf(*bytes);
                return b.WriteBufferMsgProtolType3(body, name);
              })
      // Frames from the connection: without a decompressor (scripts have none) nothing is
      // decompressed.
      .method("SetMessageName", [](B& b) { return b.SetMessageName(nullptr, {}); })
      .property("dataBuffer",
                [](B& b) -> std::optional<std::string> {
                  auto data = b.dataBuffer();
                  // Without a data buffer the script gets nil rather than an empty string.
                  if (!data) return std::nullopt;
                  return textOf(*data);
                })
      .method("GetPlayBackInfo", [](B& b, std::string_view replay) { return b.GetPlayBackInfo(bytesOf(replay)); })
      .property("videoData", [](lua_State* L) -> int {
        // A raw property getter that takes the buffer from stack index 1 and builds a new table on
        // each read, so a script should keep the result instead of reading the property in a loop.
        return pushVideoData(L, lua::Stack<B>::get(L, 1).videoData);
      })
      .field("messageName", &B::messageName)
      .field("msgProtolType", &B::msgProtolType)
      .field("msgRetCode", &B::msgRetCode)
      .field("needDecompressMsgName", &B::needDecompressMsgName);
}

}  // namespace

void RaiseIfFailed(ByteBuffer& buffer, std::string_view prefix) {
  if (!buffer.failed()) return;
  std::string message(prefix);
  // With the prefix "Body" a failed ReadInt reads "Body: ReadInt: needs 4 bytes at 8, 2 readable".
  if (!message.empty()) message += ": ";
  message += buffer.error();
  // Cleared only after the message has been copied, and before the throw, as nothing after the
  // throw would run.
  buffer.ClearError();
  throw lua::Error(message);
}

ByteBuffer& BufferArg(lua_State* L, int index) {
  // The box is tested for DNet.Buffer first. Whatever else is at the index goes to the ByteBuffer
  // lookup, which leaves it to the binding layer to raise the type error.
  lua::detail::Box* box = lua::detail::toBox(L, index);
  if (box && lua::detail::castTo(box->type, box->ptr, &lua::typeInfo<DNet::Buffer>())) {
    return lua::Stack<DNet::Buffer>::get(L, index).array();
  }
  return lua::Stack<ByteBuffer>::get(L, index);
}

void bindBuffers(lua_State* L) {
  bindByteBuffer(L);
  bindDNetBuffer(L);
}

}  // namespace lifeshell
