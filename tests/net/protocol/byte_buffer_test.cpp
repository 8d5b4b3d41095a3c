/*
 * Checks a byte buffer that keeps separate read and write positions over a growable array: its
 * wire layout, growth, error state, copying and position marks. The table-driven tests pair
 * lambdas with expected bytes or results and give each row a fresh buffer, so rows do not depend
 * on their order. Numbers are written big-endian at the write index, reads advance the read index,
 * and ToArray returns what was written whether or not it has been read. A failed read records an
 * error that blocks later reads until ClearError, so those tests look at failed() and readIndex()
 * as well as the returned value.
 */
#include "net/byte_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "test_bytes.h"

using protocol_test::Ascii;
using protocol_test::Bytes;
using protocol_test::Cat;
using protocol_test::Hex;

namespace {

// write and readBack run on the same buffer, and expected is its whole content in between. A row
// may therefore make several calls, as the bool and array rows do.
struct EncodingCase {
  const char* name;
  std::function<void(ByteBuffer&)> write;
  Bytes expected;
  // Reads the item back and checks it equals what was written.
  std::function<void(ByteBuffer&)> readBack;
};

}  // namespace

// Numbers put their high byte first: 1001 is 3 * 256 + 233, hence 03 E9. Text is a presence byte,
// a 4-byte length and the UTF-8 bytes; the length counts bytes, not characters, so the
// two-character text has length 6. Ids travel as decimal text, and the smallest 64-bit value takes
// 20 characters, hence length 00 00 00 14.
TEST(ByteBuffer, ItemsEncodeBigEndianAndReadBack) {
  const std::vector<EncodingCase> cases = {
      {"int 1", [](ByteBuffer& b) { b.WriteInt(1); }, Hex("00 00 00 01"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadInt(), 1); }},
      {"short 1001", [](ByteBuffer& b) { b.WriteShort(1001); }, Hex("03 E9"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadShort(), 1001); }},
      {"negative short", [](ByteBuffer& b) { b.WriteShort(-2); }, Hex("FF FE"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadShort(), -2); }},
      {"ushort", [](ByteBuffer& b) { b.WriteUshort(0xBEEF); }, Hex("BE EF"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUshort(), 0xBEEF); }},
      {"uint", [](ByteBuffer& b) { b.WriteUint(0xFFFFFFFEu); }, Hex("FF FF FF FE"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUint(), 0xFFFFFFFEu); }},
      {"long", [](ByteBuffer& b) { b.WriteLong(-2); }, Hex("FF FF FF FF FF FF FF FE"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadLong(), -2); }},
      {"ulong", [](ByteBuffer& b) { b.WriteUlong(0x0102030405060708ull); }, Hex("01 02 03 04 05 06 07 08"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUlong(), 0x0102030405060708ull); }},
      {"float", [](ByteBuffer& b) { b.WriteFloat(1.5f); }, Hex("3F C0 00 00"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadFloat(), 1.5f); }},
      {"double", [](ByteBuffer& b) { b.WriteDouble(-2.0); }, Hex("C0 00 00 00 00 00 00 00"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadDouble(), -2.0); }},
      {"bool", [](ByteBuffer& b) { b.WriteBool(true); b.WriteBool(false); }, Hex("01 00"),
       [](ByteBuffer& b) { EXPECT_TRUE(b.ReadBool()); EXPECT_FALSE(b.ReadBool()); }},
      {"no text", [](ByteBuffer& b) { b.WriteUTF(std::nullopt); }, Hex("00"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTF(), std::nullopt); }},
      {"text ab", [](ByteBuffer& b) { b.WriteUTF("ab"); }, Hex("01 00 00 00 02 61 62"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTF(), "ab"); }},
      {"empty text", [](ByteBuffer& b) { b.WriteUTF(""); }, Hex("01 00 00 00 00"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTF(), ""); }},
      {"utf-8 text", [](ByteBuffer& b) { b.WriteUTF("解析"); }, Cat({Hex("01 00 00 00 06"), Ascii("解析")}),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTF(), "解析"); }},
      {"id 1000000", [](ByteBuffer& b) { b.WriteUTF(std::int64_t{1000000}); },
       Cat({Hex("01 00 00 00 07"), Ascii("1000000")}), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTFLong(), 1000000); }},
      {"negative id", [](ByteBuffer& b) { b.WriteUTF(std::numeric_limits<std::int64_t>::min()); },
       Cat({Hex("01 00 00 00 14"), Ascii("-9223372036854775808")}),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTFLong(), std::numeric_limits<std::int64_t>::min()); }},
      {"raw bytes", [](ByteBuffer& b) { b.WriteBytes(Hex("09 08 07")); }, Hex("09 08 07"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadBytes(3), Hex("09 08 07")); }},
      {"int array", [](ByteBuffer& b) { b.WriteInt(2); b.WriteInt(-1); b.WriteInt(7); },
       Hex("00 00 00 02 FF FF FF FF 00 00 00 07"),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadArray(), (std::vector<std::int32_t>{-1, 7})); }},
      {"text list", [](ByteBuffer& b) { b.WriteInt(2); b.WriteUTF(std::nullopt); b.WriteUTF("x"); },
       Hex("00 00 00 02 00 01 00 00 00 01 78"), [](ByteBuffer& b) {
         // The missing text occupies just its 00 byte, so the item x starts directly after it. It
         // must come back as nullopt, which differs from an empty text.
         EXPECT_EQ(b.ReadListStr(), (std::vector<std::optional<std::string>>{std::nullopt, "x"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer b;
    c.write(b);
    EXPECT_EQ(b.ToArray(), c.expected);
    c.readBack(b);
    EXPECT_FALSE(b.failed()) << b.error();
    // Zero bytes left shows that the reader consumed exactly what the writer produced. A reader
    // that stopped early could return the right value and still misplace the next item.
    EXPECT_EQ(b.ReadableBytes(), 0);
  }
}

TEST(ByteBuffer, AnyNonZeroByteReadsAsTrue) {
  auto b = ByteBuffer::FromBytes(Hex("02 FF 00"));
  EXPECT_TRUE(b.ReadBool());
  EXPECT_TRUE(b.ReadBool());
  EXPECT_FALSE(b.ReadBool());
}

// The new capacity can go beyond the next power of two above the need: 16 + 40 = 56 bytes give
// 128, not 64, and 5 bytes written into an empty 3-byte buffer give 16, not 8.
TEST(ByteBuffer, GrowsByTheDoublingRule) {
  struct Case {
    int capacity, prefill, write, grown;
  } cases[] = {{0, 0, 1, 4}, {16, 16, 1, 32}, {16, 16, 40, 128}, {2, 2, 1, 4}, {3, 0, 5, 16}, {4, 4, 1000, 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << "+" << c.prefill << "+" << c.write);
    ByteBuffer b(c.capacity);
    b.WriteBytes(Bytes(static_cast<std::size_t>(c.prefill), 0xAA));
    // No row's prefill exceeds its capacity, so this is the starting capacity and the growth
    // measured below comes from the second write alone.
    EXPECT_EQ(b.GetCapacity(), std::max(c.capacity, c.prefill));
    b.WriteBytes(Bytes(static_cast<std::size_t>(c.write), 0xBB));
    EXPECT_EQ(b.GetCapacity(), c.grown);
    EXPECT_EQ(b.length(), c.prefill + c.write);
    // The old content survives the move to the new array.
    const auto all = b.ToArray();
    EXPECT_EQ(std::count(all.begin(), all.end(), 0xAA), c.prefill);
  }
}

// The expected read index is 0 even where a read fails late. For the text cut in its bytes, the
// presence byte and the length 5 are valid and the shortage shows up at the two remaining bytes,
// yet all of it has to be given back. The same holds for ids: 9223372036854775808 is one above the
// 64-bit maximum, so it reads as text and then fails as a number.
TEST(ByteBuffer, ShortReadsFailWithoutMovingAndStayFailedUntilCleared) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(ByteBuffer&)> read;
  } cases[] = {
      {"int of 3 bytes", Hex("00 00 01"), [](ByteBuffer& b) { EXPECT_EQ(b.ReadInt(), 0); }},
      {"byte of none", {}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadByte(), 0); }},
      {"double of 7", Hex("01 02 03 04 05 06 07"), [](ByteBuffer& b) { EXPECT_EQ(b.ReadDouble(), 0.0); }},
      {"text cut in its length", Hex("01 00 00"), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTF(), std::nullopt); }},
      {"text cut in its bytes", Hex("01 00 00 00 05 61 62"), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTF(), std::nullopt); }},
      {"text of negative length", Hex("01 FF FF FF FF 61"), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTF(), std::nullopt); }},
      {"array of huge count", Hex("7F FF FF FF 00 00 00 01"), [](ByteBuffer& b) { EXPECT_TRUE(b.ReadArray().empty()); }},
      {"array of negative count", Hex("FF FF FF FF"), [](ByteBuffer& b) { EXPECT_TRUE(b.ReadList().empty()); }},
      {"text list of huge count", Hex("7F FF FF FF 00"), [](ByteBuffer& b) { EXPECT_TRUE(b.ReadListStr().empty()); }},
      {"text list with a cut item", Hex("00 00 00 02 00 01 00"), [](ByteBuffer& b) { EXPECT_TRUE(b.ReadListStr().empty()); }},
      {"bytes past the end", Hex("01 02"), [](ByteBuffer& b) { EXPECT_TRUE(b.ReadBytes(3).empty()); }},
      {"negative byte count", Hex("01 02"), [](ByteBuffer& b) { EXPECT_TRUE(b.ReadBytes(-1).empty()); }},
      {"into a too small destination", Hex("01 02"), [](ByteBuffer& b) {
         // Offset 1 plus 2 bytes needs three places and dest has two, so the call fails although
         // the source holds enough.
         std::uint8_t dest[2] = {};
         EXPECT_FALSE(b.ReadBytes(dest, 1, 2));
       }},
      {"id without text", Hex("00"), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTFLong(), 0); }},
      {"id of empty text", Hex("01 00 00 00 00"), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTFLong(), 0); }},
      {"id with letters", Cat({Hex("01 00 00 00 03"), Ascii("12a")}), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTFLong(), 0); }},
      {"id with a plus", Cat({Hex("01 00 00 00 02"), Ascii("+1")}), [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTFLong(), 0); }},
      {"id past 64 bits", Cat({Hex("01 00 00 00 13"), Ascii("9223372036854775808")}),
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadUTFLong(), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = ByteBuffer::FromBytes(c.bytes);
    c.read(b);
    // The returned 0, nullopt or empty container could also be a genuine value, so failed() is
    // what tells the two apart.
    EXPECT_TRUE(b.failed());
    EXPECT_FALSE(b.error().empty());
    EXPECT_EQ(b.readIndex(), 0);
    // Sticky: a read that would fit fails too while the error stands.
    const auto first = b.error();
    // Zero bytes would fit in any row, including the one with no input, so a failure here can come
    // only from the standing error. The first message must survive it, as it names the original
    // cause.
    b.ReadBytes(0);
    EXPECT_EQ(b.error(), first);
    b.ClearError();
    EXPECT_FALSE(b.failed());
    // Reading the full input back after the error is cleared confirms that the failed read
    // consumed nothing.
    EXPECT_EQ(b.ReadBytes(static_cast<int>(c.bytes.size())), c.bytes);
  }
}

// The constructor takes the array as room to write in: capacity 3, length 0. FromBytes takes the
// same array as content, so received data has to go through FromBytes to be readable.
TEST(ByteBuffer, ArrayConstructorWritesNothingAndFromBytesIsReadable) {
  ByteBuffer over(Hex("01 02 03"));
  EXPECT_EQ(over.GetCapacity(), 3);
  EXPECT_EQ(over.length(), 0);
  EXPECT_EQ(over.ReadableBytes(), 0);
  // The write starts at index 0, over the 01, and ToArray then ends at the write index, which
  // leaves 09 alone.
  over.WriteByte(9);
  EXPECT_EQ(over.ToArray(), Hex("09"));

  auto received = ByteBuffer::FromBytes(Hex("01 02 03"));
  EXPECT_EQ(received.ReadableBytes(), 3);
}

TEST(ByteBuffer, SharedBodyKeepsItsBytesWhenMovedOutGrownOrCopied) {
  auto body = ByteBuffer::Shared(Hex("01 02 03"));
  EXPECT_EQ(body->ReadableBytes(), 3);
  EXPECT_EQ(body->ReadByte(), 1);
  // Taken after one byte was read. ToArray still shows three bytes because it starts at the first
  // written byte, not at the read index.
  const ByteBuffer copy = *body;
  // Moved out and the shared block gone: the bytes must be the moved-to buffer's own.
  ByteBuffer moved = std::move(*body);
  body.reset();
  EXPECT_EQ(moved.ToArray(), Hex("01 02 03"));
  // The read index moves along with the content: 01 was consumed before the move, so 02 is next.
  EXPECT_EQ(moved.ReadByte(), 2);
  EXPECT_EQ(copy.ToArray(), Hex("01 02 03"));

  auto grown = ByteBuffer::Shared(Hex("0a 0b"));
  // The four bytes go after the two shared ones, so the content has to move to a larger array with
  // 0a 0b kept in front.
  grown->WriteInt(0x01020304);
  EXPECT_EQ(grown->ToArray(), Hex("0a 0b 01 02 03 04"));
  ByteBuffer assigned;
  assigned = std::move(*grown);
  grown.reset();
  EXPECT_EQ(assigned.ToArray(), Hex("0a 0b 01 02 03 04"));

  EXPECT_EQ(ByteBuffer::Shared({})->ReadableBytes(), 0);
}

// The range arguments are start and exclusive end: (1, 3) takes 11 12. With one number it is a
// count from the start, so 2 takes 10 11. The refused calls return false and add nothing, which
// leaves 11 12 10 11.
TEST(ByteBuffer, WriteBytesTakesAnEndPositionAndWriteCopiesFromTheStart) {
  ByteBuffer b;
  const Bytes src = Hex("10 11 12 13 14");
  EXPECT_TRUE(b.WriteBytes(src, 1, 3));
  EXPECT_TRUE(b.WriteBytes(src, 3, 3));  // empty range: nothing
  EXPECT_TRUE(b.WriteBytes(src, 2));
  EXPECT_FALSE(b.WriteBytes(src, 2, 6));  // past the source
  EXPECT_FALSE(b.WriteBytes(src, -1, 2));
  EXPECT_EQ(b.ToArray(), Hex("11 12 10 11"));

  b.ReadByte();
  ByteBuffer copy;
  copy.Write(b);  // all written bytes, read ones included
  EXPECT_EQ(copy.ToArray(), Hex("11 12 10 11"));
  // Source and destination are the same four bytes, so growth must not lose the source before it
  // is copied.
  b.Write(b);  // onto itself, across a growth
  EXPECT_EQ(b.ToArray(), Hex("11 12 10 11 11 12 10 11"));

  // The readable count decides whether Write copies, not how much: b had three of four bytes
  // unread and gave all four, while this buffer has none unread and gives nothing.
  ByteBuffer drained = ByteBuffer::FromBytes(Hex("01"));
  drained.ReadByte();
  copy.Write(drained);  // nothing readable: nothing appended
  EXPECT_EQ(copy.length(), 4);
}

// The read index goes to 2 with the short, where it is marked, then to 4, back to 2 by the reset,
// and to 3 with the last read. The discard below therefore removes three bytes.
TEST(ByteBuffer, MarksResetAndDiscardReadBytes) {
  ByteBuffer b(8);
  b.WriteBytes(Hex("01 02 03 04 05 06"));
  b.ReadShort();
  b.MarkReaderIndex();
  b.ReadByte();
  EXPECT_EQ(b.ReadByte(), 4);
  b.ResetReaderIndex();
  EXPECT_EQ(b.ReadByte(), 3);
  b.MarkWriterIndex();  // at 6

  b.DiscardReadBytes();  // drops 3 bytes
  EXPECT_EQ(b.readIndex(), 0);
  EXPECT_EQ(b.writeIndex(), 3);
  // Discarding shrinks the array too: 8 - 3 = 5. The second discard below removes the three
  // written bytes left, giving 5 - 3 = 2.
  EXPECT_EQ(b.GetCapacity(), 5);
  EXPECT_EQ(b.markReadIndex(), 3);   // 2 - 3 < 0: the old read index
  EXPECT_EQ(b.markWirteIndex(), 3);  // 6 - 3 = 3 is not below the old read index: kept
  EXPECT_EQ(b.ToArray(), Hex("04 05 06"));

  b.SetReaderIndex(-1);  // ignored
  EXPECT_EQ(b.readIndex(), 0);
  b.SetReaderIndex(50);  // allowed, reads fail and nothing is readable
  EXPECT_EQ(b.ReadableBytes(), 0);
  b.DiscardReadBytes();  // discards only the written bytes
  EXPECT_EQ(b.writeIndex(), 0);
  EXPECT_EQ(b.GetCapacity(), 2);

  b.WriteInt(5);  // 2 bytes grow to 2 x fix(2) = 4
  b.Clear();
  EXPECT_EQ(b.length(), 0);
  // Clear resets the length but keeps the grown array.
  EXPECT_EQ(b.GetCapacity(), 4);
  EXPECT_EQ(b.buf()[0], 0);
}

TEST(ByteBuffer, RawWritesFromTwoThreadsAreSerialised) {
  ByteBuffer b;
  const Bytes chunk(7, 0x5A);
  auto writer = [&] {
    for (int i = 0; i < 2000; ++i) {
      // The other thread may get in between these two calls. All bytes are equal, so the order of
      // the pieces does not matter; a lost or overwritten write would show in the total of 32000.
      b.WriteBytes(chunk);
      b.WriteByte(0x5A);
    }
  };
  std::thread a(writer), c(writer);
  a.join();
  c.join();
  const auto all = b.ToArray();
  EXPECT_EQ(all.size(), 2u * 2000u * 8u);
  EXPECT_EQ(std::count(all.begin(), all.end(), 0x5A), static_cast<long>(all.size()));
}
