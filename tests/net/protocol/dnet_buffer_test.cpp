/*
 * Checks a network buffer that works in two modes: built directly it reads from its own array,
 * while one from Create works on a stream and can go back to a static pool. A received frame is
 * imitated by writing its bytes and leaving the stream position at the end, since that position
 * marks how much counts as written. SetMessageName then fills messageName and dataBuffer,
 * decompressing where the code calls for it. Compressed frames depend on the history of earlier
 * ones, so compressor and decompressor must see them in the same order. The pool outlives a test,
 * so tests that count its entries empty it first.
 */
#include "net/dnet_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "compressor/block_compressor.h"
#include "net/decompress.h"
#include "platform/log/log.h"
#include "test_bytes.h"

using compressor::BlockCompressor;
using DNet::Buffer;
using protocol_test::Ascii;
using protocol_test::Bytes;
using protocol_test::Cat;
using protocol_test::Hex;
namespace lg = platform::log;

namespace {

// A stream-mode buffer holding `bytes` as a received frame: written, position at the end.
std::shared_ptr<Buffer> Received(const Bytes& bytes, int type = 1) {
  auto b = Buffer::Create(type);
  // Writing leaves the position at the end, and peeks and frame parsing take it as the written
  // length. A caller that wants to read from the start sets the position to 0 first.
  b->BeginWriting(false).Write(bytes);
  return b;
}

Bytes Frame(const Buffer& b) {
  const auto all = b.buffer();
  // Cut at mSize() so that the comparison covers the current frame alone, even if buffer() spans
  // more.
  return Bytes(all.begin(), all.begin() + b.mSize());
}

// Little-endian 16-bit length, then the bytes: one replay frame.
Bytes Le16Prefixed(const Bytes& bytes) {
  // The low byte goes first, so a size of 3 gives 03 00. Sizes above 65535 would lose their upper
  // bits, so test blocks must stay below that.
  return Cat({{static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(bytes.size() >> 8)}, bytes});
}

}  // namespace

// All reads share one read index, so they have to follow the order of the writes. The count 2 and
// the values 10 and 11 are written as three plain ints and come back through a single ReadArray.
TEST(DNetBuffer, ArrayModeReadsEveryNumberBigEndianFromItsArray) {
  // An array-mode buffer has no stream, so the short and int reads come from the array too.
  Buffer b(4);
  b.WriteShort(1001);
  b.WriteInt(-7);
  b.WriteInt(2);  // array count
  b.WriteInt(10);
  b.WriteInt(11);
  b.WriteUshort(0xFFFE);
  b.WriteUint(0x80000000u);
  b.WriteUlong(5);
  b.WriteFloat(0.25f);
  b.WriteDouble(8.5);
  b.WriteByte(3);
  b.WriteUTF("ab");
  EXPECT_EQ(b.ReadShort(), 1001);
  EXPECT_EQ(b.ReadInt(), -7);
  EXPECT_EQ(b.ReadArray(), (std::vector<std::int32_t>{10, 11}));
  EXPECT_EQ(b.ReadUshort(), 0xFFFE);
  EXPECT_EQ(b.ReadUint(), 0x80000000u);
  EXPECT_EQ(b.ReadUlong(), 5u);
  EXPECT_EQ(b.ReadFloat(), 0.25f);
  EXPECT_EQ(b.ReadDouble(), 8.5);
  // The byte written was 3; any non-zero value reads as true.
  EXPECT_TRUE(b.ReadBool());
  std::uint8_t text[8] = {};
  // Takes the text in its raw form, 1 + 4 + 2 = 7 bytes, and places it from text[1] on. This also
  // uses up the content, so the next read has nothing left.
  EXPECT_TRUE(b.ReadBytes(text, 1, 7));
  EXPECT_EQ(Bytes(text + 1, text + 8), Hex("01 00 00 00 02 61 62"));
  EXPECT_FALSE(b.failed()) << b.error();

  EXPECT_EQ(b.ReadInt(), 0);  // past the end
  EXPECT_TRUE(b.failed());
}

// Two cursors run over the same bytes here. ReadShort and ReadInt move position, while ReadUshort
// and ReadUint move readIndex, so the first six bytes are read twice: as 1001 and 42 through one
// cursor, then again through the other.
TEST(DNetBuffer, StreamModeReadsShortAndIntAtTheStreamPositionAndTheRestAtReadIndex) {
  auto b = Received(Hex("03 E9 00 00 00 2A FF FE"));
  b->set_position(0);
  EXPECT_EQ(b->ReadShort(), 1001);
  EXPECT_EQ(b->ReadInt(), 42);
  EXPECT_EQ(b->position(), 6);
  EXPECT_EQ(b->ReadUshort(), 1001);  // readIndex 0 of the stream's content
  EXPECT_EQ(b->ReadUint(), 42u);
  EXPECT_EQ(b->readIndex(), 6);
  // The reads through readIndex left position at 6, so this takes FF FE and ends at 8, the
  // stream's end.
  EXPECT_EQ(b->ReadShort(), -2);
  EXPECT_EQ(b->ReadShort(), 0);  // past the stream's end
  EXPECT_TRUE(b->failed());
  b->Recycle();
}

TEST(DNetBuffer, PeeksReadAtAnOffsetAndKeepThePosition) {
  auto b = Received(Hex("01 02 03 04 05"));
  struct Case {
    const char* name;
    std::function<std::int64_t()> peek;
    std::int64_t value;
  } cases[] = {
      {"byte", [&] { return b->PeekByte(4); }, 5},
      {"int16 little", [&] { return b->PeekInt16(0, false); }, 0x0201},
      {"int16 big", [&] { return b->PeekInt16(0, true); }, 0x0102},
      {"uint16 little", [&] { return b->PeekUInt16(3, false); }, 0x0504},
      {"uint32 little", [&] { return b->PeekUInt32(1, false); }, 0x05040302},
      {"uint32 big", [&] { return b->PeekUInt32(1, true); }, 0x02030405},
      {"int ignores its flag", [&] { return b->PeekInt(0, false); }, 0x01020304},
      {"short is big-endian", [&] { return b->PeekShort(3); }, 0x0405},
  };
  // Position stays at 5 throughout. If a peek moved it, the later rows would be measured against a
  // different written length.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.peek(), c.value);
    EXPECT_EQ(b->position(), 5);
  }
  // The arguments are offset and count, so (1, 3) takes the second to fourth bytes.
  EXPECT_EQ(b->ReadBytes(1, 3), Hex("02 03 04"));
  b->Recycle();
}

TEST(DNetBuffer, PeeksPastTheWrittenBytesLogAndReturnTheirErrorValues) {
  auto b = Received(Hex("01 02 03 04 05 06"));
  // Six bytes are in the stream, but the limit is the position. PeekByte(3) needs 3 + 1 = 4 and
  // PeekUInt16(2) needs 2 + 2 = 4; both pass 3 and fail although the bytes exist.
  b->set_position(3);  // only three bytes count as written
  struct Case {
    const char* name;
    std::function<std::int64_t()> peek;
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"byte", [&] { return b->PeekByte(3); }, "PeekByte offset + 1 > pos", -1},
      {"int16", [&] { return b->PeekInt16(2, true); }, "PeekInt16 erro offset + 2 > pos", -1},
      {"uint16", [&] { return b->PeekUInt16(2, false); }, "PeekUInt16 erro offset + 2 > pos", 0},
      {"uint32", [&] { return b->PeekUInt32(0, false); }, "PeekUInt32 erro offset + 4 > pos", 0},
      {"int", [&] { return b->PeekInt(0, true); }, "PeekInt erro offset + 4 > pos", -1},
      {"short", [&] { return b->PeekShort(2); }, "PeekInt erro offset + 4 > pos", -1},
      {"negative offset", [&] { return b->PeekUInt16(-1, false); }, "PeekUInt16 erro offset + 2 > pos", 0},
      {"bytes", [&] { return static_cast<std::int64_t>(b->ReadBytes(1, 3).size()); }, "ReadBytes erro offset + 4 > pos", 0},
  };
  // The signed peeks return -1 and the unsigned ones 0, both of which can be real data, so the log
  // line is what identifies the failure. A new capture per row keeps an earlier row's line from
  // satisfying the check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lg::Capture capture;
    EXPECT_EQ(c.peek(), c.value);
    EXPECT_TRUE(capture.contains(lg::Level::Error, c.text));
    EXPECT_EQ(b->position(), 3);
  }
  b->Recycle();
}

// Traces one buffer through use, pooling and reuse. MarkAsUsed adds a user, so the first Recycle
// just gives up that use and the second one puts the buffer in the pool; a third must be refused,
// or two later Create calls could receive the same object.
TEST(DNetBuffer, PoolTakesBackTheLastUserAndNeverTwice) {
  Buffer::ReleasePool();
  auto b = Buffer::Create(true);
  b->mWriteInt(7);
  // A double needs 8 bytes and the stream has 4. The error is set on purpose, to see that it does
  // not follow the buffer to its next user.
  b->ReadDouble();  // fails: 4 bytes in the stream
  ASSERT_TRUE(b->failed());
  b->MarkAsUsed();
  EXPECT_FALSE(b->Recycle());  // one user left
  EXPECT_EQ(Buffer::recycleQueue(), 0);
  EXPECT_TRUE(b->Recycle());
  EXPECT_TRUE(b->mInPool());
  EXPECT_EQ(Buffer::recycleQueue(), 1);
  EXPECT_FALSE(b->Recycle());  // already pooled
  EXPECT_EQ(Buffer::recycleQueue(), 1);

  auto again = Buffer::Create(false);  // the pooled one comes back
  // The pool held one entry, so Create has to return that very object; b and again now point to
  // the same buffer.
  EXPECT_EQ(again, b);
  EXPECT_FALSE(again->failed());  // clean for its new user
  EXPECT_TRUE(again->buffer().empty());
  EXPECT_FALSE(again->mInPool());
  EXPECT_EQ(again->mCounter(), 0);
  EXPECT_EQ(Buffer::recycleQueue(), 0);

  Buffer onStack(8);  // array mode: nothing to pool
  EXPECT_FALSE(onStack.Recycle(false));

  // Containers: every buffer is pooled once, the containers end up empty.
  auto x = Buffer::Create(true), y = Buffer::Create(true);
  std::queue<std::shared_ptr<Buffer>> queue;
  queue.push(x);
  queue.push(y);
  // x is queued twice. Its second turn finds it already pooled, so the count ends at 2, not 3.
  queue.push(x);
  Buffer::Recycle(queue);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(Buffer::recycleQueue(), 2);
  DNet::DNList<std::shared_ptr<Buffer>> list;
  // again has been out of the pool since Create returned it, so it accounts for the step from 2 to
  // 3.
  list.Add(again);
  list.Add(x);  // already pooled: skipped
  Buffer::Recycle(list);
  EXPECT_EQ(list.size, 0);
  EXPECT_EQ(Buffer::recycleQueue(), 3);
  Buffer::ReleasePool();
  EXPECT_EQ(Buffer::recycleQueue(), 0);
}

// Each thread holds one buffer at a time, so at most two are out at once and the pool can end with
// no more than two. If the threads happen to take turns, a single buffer serves all 4000 rounds
// and the count is 1.
TEST(DNetBuffer, PoolIsSharedSafelyBetweenThreads) {
  Buffer::ReleasePool();
  auto worker = [] {
    for (int i = 0; i < 2000; ++i) {
      auto b = Buffer::Create(true);
      b->mWriteInt(i);
      b->Recycle();
    }
  };
  std::thread a(worker), c(worker);
  a.join();
  c.join();
  EXPECT_LE(Buffer::recycleQueue(), 2);
  EXPECT_GE(Buffer::recycleQueue(), 1);
  Buffer::ReleasePool();
}

// The stream writers store numbers little-endian, unlike the big-endian array writes: 7 becomes 07
// 00 00 00. WriteString adds the two characters of hi with no length in front.
TEST(DNetBuffer, WritingReadingAndSize) {
  auto b = Buffer::Create(true);
  auto& w = b->BeginWriting(false);
  w.WriteInt32(7);
  b->WriteUShort(0x0102);
  b->mWriteByte(9);
  b->WriteLong(-1);
  b->WriteString("hi");
  b->mWriteBytes(Hex("AA"));
  // While writing, size() counts the bytes written: 4 + 2 + 1 + 8 + 2 + 1 = 18. While reading it
  // gives what is left, so after the 4- and 2-byte reads below it is 22 - 6 = 16.
  EXPECT_EQ(b->size(), 18);
  b->BeginWriting(true);  // appending keeps what is there
  {
    lg::Capture capture;
    b->WriteUInt(5);
    EXPECT_TRUE(capture.contains("22"));  // the new stream position
  }
  auto& r = b->BeginReading();
  EXPECT_EQ(b->mSize(), 22);
  EXPECT_EQ(r.ReadInt32(), 7);
  EXPECT_EQ(r.ReadUInt16(), 0x0102);
  EXPECT_EQ(b->size(), 16);  // bytes left
  EXPECT_EQ(Bytes(b->buffer().begin(), b->buffer().end()),
            Hex("07 00 00 00 02 01 09 FF FF FF FF FF FF FF FF 68 69 AA 05 00 00 00"));
  // Without the append flag the stream starts over, so the size drops to 0.
  b->BeginWriting(false);
  EXPECT_EQ(b->size(), 0);
  b->Recycle();
}

// Types 0 to 2 are little-endian: a code, a 4-byte body length, then the body. The code takes two
// bytes in type 0 and four in types 1 and 2, and the third argument appears in type 2 alone, after
// the length. Type 3 is big-endian, and its leading total leaves out its own two bytes: 2 + 2 name
// bytes and 2 + 2 body bytes give 00 08.
TEST(DNetBuffer, FrameHeaderWritersLayOutTheirTypes) {
  auto b = Buffer::Create(true);
  const Bytes body = Hex("AB CD");
  struct Case {
    const char* name;
    std::function<void()> write;
    Bytes frame;
    const char* messageName;
  } cases[] = {
      {"type 0", [&] { b->WriteBufferMsgProtolType(body, 1001, 9); }, Hex("E9 03 02 00 00 00 AB CD"), "1001"},
      {"type 0 without body", [&] { b->WriteBufferMsgProtolType({}, 1002, 9); }, Hex("EA 03 00 00 00 00"), "1002"},
      {"type 1", [&] { b->WriteBufferMsgProtolType1(body, 4501, 9); }, Hex("95 11 00 00 02 00 00 00 AB CD"), "4501"},
      {"type 2", [&] { b->WriteBufferMsgProtolType2(body, 4501, 0x01020304); },
       Hex("95 11 00 00 02 00 00 00 04 03 02 01 AB CD"), "4501"},
      {"type 3", [&] { EXPECT_TRUE(b->WriteBufferMsgProtolType3(body, "ab")); },
       Hex("00 08 00 02 61 62 00 02 AB CD"), "ab"},
      {"type 3 with a non-ASCII name", [&] { EXPECT_TRUE(b->WriteBufferMsgProtolType3(Bytes{}, "a登")); },
       Hex("00 06 00 02 61 3F 00 00"), "a登"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows write into one buffer, so each frame must fully replace the previous one, including
    // a shorter one after a longer.
    c.write();
    EXPECT_EQ(Frame(*b), c.frame);
    EXPECT_EQ(b->size(), static_cast<int>(c.frame.size()));
    EXPECT_EQ(b->position(), 0);
    EXPECT_FALSE(b->mWriting());
    // messageName keeps the name as given, even where the frame holds 3F for a character outside
    // ASCII.
    EXPECT_EQ(b->messageName, c.messageName);
  }
  lg::Capture capture;
  EXPECT_FALSE(b->WriteBufferMsgProtolType3(std::nullopt, "ab"));
  // The body is 65532 bytes; with 2 + 2 for the name and 2 for the body length the total is 65538,
  // above 65535. The refusal has to come before anything is written, as the frame check below
  // shows.
  EXPECT_FALSE(b->WriteBufferMsgProtolType3(Bytes(0xFFFC, 0), "ab"));  // total would pass 16 bits
  EXPECT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(Frame(*b), Hex("00 06 00 02 61 3F 00 00"));  // the last good frame is untouched
  b->Recycle();
}

TEST(DNetBuffer, FrameDataOfEachTypeAndOfCompressedSequences) {
  // Type 3: name and body found through their lengths.
  auto t3 = Received(Hex("00 08 00 02 61 62 00 02 AB CD 99"), 3);
  // The total 8 plus its own two bytes puts the frame's end at 10.
  t3->set_position(10);  // the trailing byte is not part of the frame
  EXPECT_TRUE(t3->SetMessageName(nullptr, ""));
  EXPECT_EQ(t3->messageName, "ab");
  EXPECT_EQ(t3->dataBuffer(), Hex("AB CD"));

  // Types 0-2: the code at offset 0, the body from offset 8; compressed frames share one
  // decompressor, so the second frame may copy from the first.
  CDecompress decompresser(1 << 20);
  // One compressor serves both frames, matching the single decompressor. The second block may
  // refer to positions in the first, so the loop order cannot change.
  BlockCompressor enc(1 << 20);
  const Bytes first = Ascii("family marry family marry family");
  const Bytes second = Ascii("marry family");
  for (const Bytes& original : {first, second}) {
    // Bytes 4 to 7 are zero here and the body still comes out whole: it runs from offset 8 to the
    // written end.
    auto f = Received(Cat({Hex("95 11 00 00 00 00 00 00"), enc.Compress(original)}), 2);
    EXPECT_TRUE(f->SetMessageName(&decompresser, "4501"));
    EXPECT_EQ(f->messageName, "4501");
    EXPECT_EQ(f->dataBuffer(), original);
    f->Recycle();
  }
  EXPECT_EQ(decompresser.m_dangjianlizhi(), first.size() + second.size());

  auto plain = Received(Hex("E9 03 00 00 00 00 00 00 01 02"), 2);
  // E9 03 is 1001, not 4501, so the body is passed on without touching the decompressor.
  plain->SetMessageName(&decompresser, "4501");
  EXPECT_EQ(plain->dataBuffer(), Hex("01 02"));  // another code: as it is

  // How the compressed rows fail: 80 7F copies from position 127 while 44 bytes have been
  // produced, 05 61 announces six literals and has one, and FF FF FF FF 03 00 is a single copy of
  // 536,870,914 bytes. In type 3 the lengths 9 and 64 reach past the one byte that follows them.
  struct Bad {
    const char* name;
    Bytes frame;
    int type;
  } bad[] = {
      {"corrupt compressed block", Hex("95 11 00 00 00 00 00 00 80 7F"), 2},
      {"cut compressed block", Hex("95 11 00 00 00 00 00 00 05 61"), 2},
      {"block claiming gigabytes", Hex("95 11 00 00 00 00 00 00 FF FF FF FF 03 00"), 2},
      {"shorter than the header", Hex("95 11 00 00 00 00"), 1},
      {"type 3 body past the end", Hex("00 08 00 02 61 62 00 09 AB"), 3},
      {"type 3 name past the end", Hex("00 08 00 40 61"), 3},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    lg::Capture capture;
    auto f = Received(c.frame, c.type);
    f->SetMessageName(&decompresser, "4501");
    // A refused frame gives nullopt, which is different from a frame with an empty body.
    EXPECT_EQ(f->dataBuffer(), std::nullopt);
    EXPECT_FALSE(capture.lines().empty());
    f->Recycle();
  }
  EXPECT_EQ(decompresser.m_dangjianlizhi(), first.size() + second.size());  // corrupt blocks change nothing
  t3->Recycle();
  plain->Recycle();
}

TEST(DNetBuffer, ReplaysDecodeEveryFrameAgainstOneHistory) {
  BlockCompressor enc(1 << 20);
  const Bytes a = Ascii("role event role event"), b2 = Ascii("event role"), c = Ascii("x");
  // Braced lists are evaluated left to right, so enc compresses a, b2 and c in the order in which
  // the replay decodes them.
  const Bytes frames = Cat({Le16Prefixed(enc.Compress(a)), Le16Prefixed(enc.Compress(b2)), Le16Prefixed(enc.Compress(c))});
  Buffer buffer(0);

  // Header form: a 2-byte length and the head data.
  ASSERT_TRUE(buffer.GetPlayBackInfo(Cat({Hex("03 00 0A 0B 0C"), frames})));
  EXPECT_EQ(buffer.videoData.headData(), Hex("0A 0B 0C"));
  ASSERT_EQ(buffer.videoData.frames.size(), 3u);
  EXPECT_EQ(buffer.videoData.frames[0].buffer(), a);
  EXPECT_EQ(buffer.videoData.frames[1].buffer(), b2);
  EXPECT_EQ(buffer.videoData.frames[2].buffer(), c);

  // Rule form: the number 1, then a 2-byte rule length and the rule text.
  ASSERT_TRUE(buffer.GetPlayBackInfo(Cat({Hex("01 00 00 00 02 00"), Ascii("r1"), frames})));
  EXPECT_EQ(buffer.videoData.rule, "r1");
  EXPECT_TRUE(buffer.videoData.headData().empty());
  EXPECT_EQ(buffer.videoData.frames.size(), 3u);

  const std::size_t F = frames.size();
  // Builds the expected log line. Its first number is where the failed read would have ended, the
  // second the replay's length. For the cut last frame that is 2 + F + 2 + 5 = F + 9 against 2 + F
  // + 3 = F + 5.
  auto line = [](std::size_t offset, std::size_t length) {
    return "解析出问题了 offSet: " + std::to_string(offset) + " Buffer_.Length: " + std::to_string(length);
  };
  struct Cut {
    const char* name;
    Bytes replay;
    std::size_t framesKept;
    std::string line;
  } cuts[] = {
      {"last frame cut", Cat({Hex("00 00"), frames, Hex("05 00 01")}), 3, line(F + 9, F + 5)},
      {"one byte left", Cat({Hex("00 00"), frames, Hex("05")}), 3, line(F + 4, F + 3)},
      {"head past the end", Hex("09 00 01"), 0, line(11, 3)},
      {"rule past the end", Hex("01 00 00 00 09 00"), 0, line(15, 6)},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    lg::Capture capture;
    EXPECT_FALSE(buffer.GetPlayBackInfo(cut.replay));
    // Frames completed before the cut stay available although the call returns false.
    EXPECT_EQ(buffer.videoData.frames.size(), cut.framesKept);
    EXPECT_TRUE(capture.contains(cut.line)) << (capture.texts().empty() ? "" : capture.texts()[0]);
  }

  // A corrupt frame ends decoding: the frames after it would decode against a wrong history.
  lg::Capture capture;
  // enc already has three blocks in its history, and its copies could refer to them. Decoding
  // starts empty, so the first frame needs a new compressor.
  BlockCompressor fresh(1 << 20);
  EXPECT_FALSE(buffer.GetPlayBackInfo(
      Cat({Hex("00 00"), Le16Prefixed(fresh.Compress(a)), Le16Prefixed(Hex("80 7F")), Le16Prefixed(Hex("00 61"))})));
  // 80 7F refers to position 127 with 21 bytes produced. The last frame, 00 61, is a valid single
  // literal and is still dropped.
  ASSERT_EQ(buffer.videoData.frames.size(), 1u);
  EXPECT_EQ(buffer.videoData.frames[0].buffer(), a);
  EXPECT_FALSE(capture.lines().empty());
}

// buffer.size() is the allocated room and size the number of items. The list goes from 5 3 1 7 to
// 5 1 7 and then 1 7, which the two pops empty from the back.
TEST(DNList, ListOperations) {
  DNet::DNList<int> list;
  list.Add(3);
  EXPECT_EQ(list.buffer.size(), 32u);
  list.Add(1);
  list.Insert(0, 5);
  list.Insert(99, 7);  // past the end: added
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{5, 3, 1, 7}));
  EXPECT_TRUE(list.Contains(1));
  EXPECT_TRUE(list.Remove(3));
  EXPECT_FALSE(list.Remove(42));
  EXPECT_TRUE(list.RemoveAt(0));
  EXPECT_FALSE(list.RemoveAt(5));
  EXPECT_EQ(list.Pop(), 7);
  EXPECT_EQ(list.Pop(), 1);
  EXPECT_EQ(list.Pop(), std::nullopt);
  for (int i = 0; i < 33; ++i) list.Add(i);
  // The 33rd item exceeds the room for 32, which doubles. Clear keeps that room for reuse, while
  // Release gives it up.
  EXPECT_EQ(list.buffer.size(), 64u);
  list.Clear();
  EXPECT_EQ(list.size, 0);
  EXPECT_EQ(list.buffer.size(), 64u);
  list.Add(1);
  EXPECT_EQ(list.ToArray().size(), 1u);
  list.Release();
  EXPECT_TRUE(list.buffer.empty());
}

TEST(DNList, SortIsABubbleSortThatKeepsEqualItemsInOrder) {
  DNet::DNList<std::pair<int, char>> list;
  for (auto item : {std::pair{2, 'a'}, {1, 'b'}, {2, 'c'}, {0, 'd'}, {1, 'e'}}) list.Add(item);
  // The comparator returns a signed difference; items that compare as 0 must not be swapped. The
  // letters record the input order, so b stays before e and a before c.
  list.Sort([](const auto& x, const auto& y) { return x.first - y.first; });
  std::string order;
  for (const auto& item : list) order += item.second;
  EXPECT_EQ(order, "dbeac");
}
