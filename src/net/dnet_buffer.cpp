/*
 * Implements a message buffer on a growable byte stream, plus a shared pool that lets stream-mode
 * buffers be reused. Writing fills the stream from position 0; EndWrite or BeginReading records
 * the size and rewinds for reading. Failed reads and refused field writes leave an error in
 * array_, and later stream reads return zero while it stands. For a received frame, SetMessageName
 * runs before dataBuffer, because it finds the name that decides whether the body goes through
 * CDecompress. Peeks, ReadBytes by offset and dataBuffer count only bytes before the stream
 * position, so they need it at the end of the data, not rewound.
 */
#include "net/dnet_buffer.h"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

#include "net/byte_order.h"
#include "net/decompress.h"
#include "platform/log/log.h"

using lifeshell::byte_order::LoadBig;
using lifeshell::byte_order::LoadLittle;
using lifeshell::byte_order::StoreBig;

namespace DNet {

// --- MemoryStream -------------------------------------------------------------------------

bool MemoryStream::SetPosition(std::int64_t position) {
  // A position past the length is accepted: reads there fail, and the next non-empty write fills
  // the gap with zeros.
  if (position < 0 || position > net_detail::kMaxBufferBytes) return false;
  position_ = position;
  return true;
}

// Storage is never given back here, so shrinking and growing again allocates nothing. That is why
// a longer length must zero the bytes it uncovers: they may still hold earlier content. The
// position is pulled back if it lies past the new end.
bool MemoryStream::SetLength(std::int64_t length) {
  if (length < 0 || length > net_detail::kMaxBufferBytes) return false;
  if (length > static_cast<std::int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(length));
  if (length > length_) std::memset(data_.data() + length_, 0, static_cast<std::size_t>(length - length_));
  length_ = length;
  position_ = std::min(position_, length_);
  return true;
}

bool MemoryStream::Write(const void* data, std::size_t n) {
  if (n == 0) return true;
  const std::int64_t end = position_ + static_cast<std::int64_t>(n);
  // n is also tested by itself, since a huge size_t can turn negative in the cast and make end
  // look small.
  if (n > static_cast<std::size_t>(net_detail::kMaxBufferBytes) || end > net_detail::kMaxBufferBytes) return false;
  if (end > static_cast<std::int64_t>(data_.size())) {
    // Doubling keeps many small writes from resizing each time. With 256 bytes of storage, a write
    // ending at 300 grows it to 512; the first small write gets 256. The cap is applied last, and
    // end is already known to fit under it.
    const auto grown = std::max<std::int64_t>({end, 2 * static_cast<std::int64_t>(data_.size()), 256});
    data_.resize(static_cast<std::size_t>(std::min(grown, net_detail::kMaxBufferBytes)));
  }
  // Position 10 with length 4 zeroes bytes 4 to 9. This must follow the resize, which makes the
  // storage reach that far.
  if (position_ > length_) std::memset(data_.data() + length_, 0, static_cast<std::size_t>(position_ - length_));
  std::memcpy(data_.data() + position_, data, n);
  position_ = end;
  length_ = std::max(length_, end);
  return true;
}

// All or nothing: if n bytes are not there, nothing is copied and the position stays.
bool MemoryStream::Read(void* out, std::size_t n) {
  const std::uint8_t* p = At(position_, static_cast<std::int64_t>(n));
  if (!p) return false;
  if (n) std::memcpy(out, p, n);
  position_ += static_cast<std::int64_t>(n);
  return true;
}

// Returns null unless all n bytes lie inside the length. The test subtracts instead of adding
// offset and n, so large values cannot overflow. The pointer is good only until the storage is
// resized or disposed of.
const std::uint8_t* MemoryStream::At(std::int64_t offset, std::int64_t n) const {
  if (offset < 0 || n < 0 || offset > length_ || length_ - offset < n) return nullptr;
  return data_.data() + offset;
}

// Empties the storage as well, where SetLength(0) leaves it at its size; the next write has to
// grow it again.
void MemoryStream::Dispose() {
  data_ = {};
  length_ = position_ = 0;
}

// A negative count or a short stream sets failed_ and gives an empty vector, so a caller must look
// at the flag to tell this from a read of no bytes.
std::vector<std::uint8_t> BinaryReader::ReadBytes(int n) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(n, 0)));
  if (n < 0 || !stream_->Read(out.data(), out.size())) {
    failed_ = true;
    out.clear();
  }
  return out;
}

// --- construction and pool ------------------------------------------------------------------

namespace {

// The lock guards the list, and mInPool_ of a buffer is set under it, so that flag and list agree.
struct Pool {
  std::mutex lock;
  DNList<std::shared_ptr<Buffer>> idle;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

Buffer::Buffer(int capacity) : array_(capacity) {}

Buffer::Buffer(std::span<const std::uint8_t> bytes) : array_(bytes) {}

// Stream mode sends reads to mStream_ instead of array_, and only such buffers may enter the pool.
Buffer::Buffer(StreamMode) : hasStream_(true) {}

Buffer::~Buffer() = default;

// Reuses an idle buffer or makes a new one. Only the pop needs the lock, since the buffer then
// belongs to this caller and can be reset outside it. With markAsUsed the use count starts at 1,
// so a single MarkAsUnused releases it.
std::shared_ptr<Buffer> Buffer::Create(bool markAsUsed) {
  std::shared_ptr<Buffer> b;
  {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    if (auto last = pool.idle.Pop()) {
      b = std::move(*last);
      b->mInPool_.store(false, std::memory_order_release);
    }
  }
  if (!b) b = std::make_shared<Buffer>(StreamMode{});
  // A reused buffer starts clean for its new user: no bytes, read error or read index of the
  // last one (its stream keeps its storage, so nothing is allocated again).
  b->array_.Clear();
  b->array_.ClearError();
  b->mStream_.SetLength(0);
  b->mCounter_.store(markAsUsed ? 1 : 0, std::memory_order_release);
  b->mStream_.SetPosition(0);
  b->mSize_ = 0;
  return b;
}

// The buffer comes with a use count of 1. Type 3 selects frames with a text name in SetMessageName
// and dataBuffer; other values select the numeric header.
std::shared_ptr<Buffer> Buffer::Create(int msgProtolType) {
  auto b = Create(true);
  b->msgProtolType = msgProtolType;
  return b;
}

int Buffer::recycleQueue() {
  Pool& pool = ThePool();
  std::lock_guard guard(pool.lock);
  return pool.idle.size;
}

// The list is swapped out under the lock, and its buffers are released after the lock is dropped,
// when `dropped` goes out of scope. Clearing mInPool_ lets a buffer that someone else still holds
// be recycled later.
void Buffer::ReleasePool() {
  DNList<std::shared_ptr<Buffer>> dropped;
  {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    std::swap(dropped, pool.idle);
  }
  for (auto& b : dropped) b->mInPool_.store(false, std::memory_order_release);
}

// Rewinds without cutting the stream: its length and old bytes stay until they are overwritten or
// SetLength is called.
void Buffer::ResetStream(bool writing) {
  mStream_.SetPosition(0);
  mSize_ = 0;
  mWriting_ = writing;
}

// fetch_sub returns the old count, hence the extra - 1. From 2 the result is 1 and the buffer
// stays in use; from 1 it is 0, so the stream is rewound and the caller was the last user.
bool Buffer::MarkAsUnused() {
  if (mCounter_.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0) return false;
  ResetStream(true);
  return true;
}

// Returns true only if this call put the buffer in the pool. The first test is just a quick way
// out; the exchange under the lock decides between two callers. With checkUsedFlag false the use
// count is ignored and the buffer goes back at once.
bool Buffer::Recycle(bool checkUsedFlag) {
  if (mInPool()) return false;
  // Only a buffer made by Create can go back: an array-mode buffer has no stream to hand out,
  // and one that nobody shares ownership of would be destroyed under the pool.
  std::shared_ptr<Buffer> self = weak_from_this().lock();
  if (!self || !hasStream_) return false;
  if (checkUsedFlag && !MarkAsUnused()) return false;
  Pool& pool = ThePool();
  std::lock_guard guard(pool.lock);
  if (mInPool_.exchange(true, std::memory_order_acq_rel)) return false;  // lost a race to another Recycle
  mCounter_.store(0, std::memory_order_release);
  ResetStream(true);
  pool.idle.Add(std::move(self));
  return true;
}

// Takes the lock once for the whole queue and ignores use counts. The queue ends up empty, and
// skipped entries are dropped from it too.
void Buffer::Recycle(std::queue<std::shared_ptr<Buffer>>& queue) {
  Pool& pool = ThePool();
  std::lock_guard guard(pool.lock);
  for (; !queue.empty(); queue.pop()) {
    auto& b = queue.front();
    // A buffer already in the pool (or not poolable) must not be added twice: it would be
    // handed to two users at once.
    if (!b || !b->hasStream_ || b->mInPool_.exchange(true, std::memory_order_acq_rel)) continue;
    b->mCounter_.store(0, std::memory_order_release);
    b->ResetStream(true);
    pool.idle.Add(std::move(b));
  }
}

// As for the queue, but the pool gets copies of the pointers, and Clear then drops the list's own.
// A buffer listed twice is added once, because its second entry finds mInPool_ already set.
void Buffer::Recycle(DNList<std::shared_ptr<Buffer>>& list) {
  Pool& pool = ThePool();
  std::lock_guard guard(pool.lock);
  for (auto& b : list) {
    if (!b || !b->hasStream_ || b->mInPool_.exchange(true, std::memory_order_acq_rel)) continue;
    b->mCounter_.store(0, std::memory_order_release);
    b->ResetStream(true);
    pool.idle.Add(b);
  }
  list.Clear();
}

// --- stream reading and writing -------------------------------------------------------------

BinaryWriter& Buffer::BeginWriting(bool append) {
  // Appending goes on only while still in write mode. After EndWrite or BeginReading the position
  // is a read position, so writing starts over at 0 even with append set.
  if (!append || !mWriting_) {
    mStream_.SetPosition(0);
    mSize_ = 0;
  }
  mWriting_ = true;
  return mWriter_;
}

BinaryReader& Buffer::BeginReading() {
  // Only the first call after writing records the size and rewinds; further calls go on from where
  // reading stopped.
  if (mWriting_) {
    mSize_ = position();
    mStream_.SetPosition(0);
    mWriting_ = false;
  }
  return mReader_;
}

// Call it once per message: a second call would find the position at 0 and record a size of 0.
void Buffer::EndWrite() {
  mSize_ = position();
  mStream_.SetPosition(0);
  mWriting_ = false;
}

// Bytes written so far while writing, bytes left while reading. After 10 bytes and EndWrite it
// gives 10, and after a ReadInt 6. ReadUint and its kind do not move the position, so they do not
// change it.
int Buffer::size() const { return mWriting_ ? position() : mSize_ - position(); }

// The stream writers report a refusal through array_'s error even in stream mode, since failed()
// and the stream reads look there.
void Buffer::WriteUShort(std::uint16_t v) {
  if (!mWriter_.WriteUInt16(v)) array_.Fail("stream write refused");
}
void Buffer::mWriteInt(std::int32_t v) {
  if (!mWriter_.WriteInt32(v)) array_.Fail("stream write refused");
}
void Buffer::WriteLong(std::int64_t v) {
  if (!mWriter_.WriteInt64(v)) array_.Fail("stream write refused");
}
void Buffer::mWriteByte(std::uint8_t v) {
  if (!mWriter_.Write(v)) array_.Fail("stream write refused");
}
void Buffer::WriteUInt(std::uint32_t v) {
  if (!mWriter_.WriteUInt32(v)) array_.Fail("stream write refused");
  platform::log::Logf("{}", position());
}
// Writes the bare characters with no length or terminator, so the reader has to know where they
// end.
void Buffer::WriteString(std::string_view value) {
  if (!mStream_.Write(value.data(), value.size())) array_.Fail("stream write refused");
}
void Buffer::mWriteBytes(std::span<const std::uint8_t> value) {
  if (!mWriter_.Write(value)) array_.Fail("stream write refused");
}

void Buffer::Dispose() {
  mStream_.Dispose();
  mSize_ = 0;
}

// Reads at the stream position and moves it. Once an error is set, reads return zero without
// moving, so a caller can read several fields and check failed() once at the end.
template <class T>
T Buffer::StreamReadBig(const char* what) {
  if (array_.failed()) return T{};
  const std::int64_t at = mStream_.Position();
  const std::uint8_t* p = mStream_.At(at, sizeof(T));
  if (!p) {
    array_.Fail(fmt::format("{}: needs {} bytes at stream position {}, stream length {}", what, sizeof(T), at,
                            mStream_.Length()));
    return T{};
  }
  mStream_.SetPosition(at + static_cast<std::int64_t>(sizeof(T)));
  return LoadBig<T>(p);
}

// Reads the same stream through a second cursor, array_.readIndex_, counted from the stream's
// start. The two cursors do not affect each other: on a fresh frame, ReadInt followed by ReadUint
// reads bytes 0 to 3 twice.
template <class T>
T Buffer::ContentReadBig(const char* what) {
  if (array_.failed()) return T{};
  const int at = array_.readIndex_;
  const std::uint8_t* p = mStream_.At(at, sizeof(T));
  if (!p) {
    array_.Fail(fmt::format("{}: needs {} bytes at {}, stream length {}", what, sizeof(T), at, mStream_.Length()));
    return T{};
  }
  array_.readIndex_ += static_cast<int>(sizeof(T));
  return LoadBig<T>(p);
}

std::int16_t Buffer::ReadShort() { return hasStream_ ? StreamReadBig<std::int16_t>("ReadShort") : array_.ReadShort(); }

std::int32_t Buffer::ReadInt() { return hasStream_ ? StreamReadBig<std::int32_t>("ReadInt") : array_.ReadInt(); }

std::vector<std::int32_t> Buffer::ReadArray() {
  if (!hasStream_) return array_.ReadArray();
  std::vector<std::int32_t> values;
  const std::int64_t start = mStream_.Position();
  const std::int32_t count = ReadInt();
  if (failed()) return values;
  // The count is checked against the bytes present before anything is allocated: a count of 3
  // needs 12 more bytes. The 64-bit product keeps a large count from wrapping. On refusal the
  // position returns to the count.
  if (count < 0 || !mStream_.At(mStream_.Position(), std::int64_t{count} * 4)) {
    mStream_.SetPosition(start);
    array_.Fail(fmt::format("ReadArray: count {} at stream position {} does not fit the stream", count, start));
    return values;
  }
  values.resize(static_cast<std::size_t>(count));
  for (auto& v : values) v = ReadInt();
  return values;
}

// This and the reads below use the content cursor, unlike ReadShort, ReadInt and ReadArray, which
// use the stream position.
std::uint16_t Buffer::ReadUshort() {
  return hasStream_ ? ContentReadBig<std::uint16_t>("ReadUshort") : array_.ReadUshort();
}
std::uint32_t Buffer::ReadUint() { return hasStream_ ? ContentReadBig<std::uint32_t>("ReadUint") : array_.ReadUint(); }
std::uint64_t Buffer::ReadUlong() {
  return hasStream_ ? ContentReadBig<std::uint64_t>("ReadUlong") : array_.ReadUlong();
}
float Buffer::ReadFloat() {
  return hasStream_ ? std::bit_cast<float>(ContentReadBig<std::uint32_t>("ReadFloat")) : array_.ReadFloat();
}
double Buffer::ReadDouble() {
  return hasStream_ ? std::bit_cast<double>(ContentReadBig<std::uint64_t>("ReadDouble")) : array_.ReadDouble();
}

// --- peeks ----------------------------------------------------------------------------------

template <class T>
T Buffer::PeekLe(int offset, bool bigEndian, const char* errorText, T errorValue) {
  // Only the bytes written so far (up to the position) may be peeked.
  const std::int64_t written = std::min(mStream_.Position(), mStream_.Length());
  // With 6 bytes written, a 4-byte peek at offset 2 passes and at 3 is refused. The sum is 64-bit,
  // so an offset near the int limit cannot wrap. A refusal is logged but does not set the read
  // error.
  if (offset < 0 || written < std::int64_t{offset} + static_cast<std::int64_t>(sizeof(T))) {
    platform::log::Error(errorText);
    return errorValue;
  }
  const std::uint8_t* p = mStream_.At(offset, sizeof(T));
  return bigEndian ? LoadBig<T>(p) : LoadLittle<T>(p);
}

// Returns int so that -1 for a refused offset differs from every byte value, 0 to 255.
int Buffer::PeekByte(int offset) {
  const std::int64_t written = std::min(mStream_.Position(), mStream_.Length());
  if (offset < 0 || written < std::int64_t{offset} + 1) {
    platform::log::Error("PeekByte offset + 1 > pos");
    return -1;
  }
  return *mStream_.At(offset, 1);
}

// The -1 of a refused peek can also be a stored value, and so can the 0 of the unsigned peeks;
// check the offset first where that matters.
std::int16_t Buffer::PeekInt16(int offset, bool hostToNetworkOrder) {
  return PeekLe<std::int16_t>(offset, hostToNetworkOrder, "PeekInt16 erro offset + 2 > pos", -1);
}
std::uint16_t Buffer::PeekUInt16(int offset, bool hostToNetworkOrder) {
  return PeekLe<std::uint16_t>(offset, hostToNetworkOrder, "PeekUInt16 erro offset + 2 > pos", 0);
}
std::uint32_t Buffer::PeekUInt32(int offset, bool hostToNetworkOrder) {
  return PeekLe<std::uint32_t>(offset, hostToNetworkOrder, "PeekUInt32 erro offset + 4 > pos", 0);
}
// Reads big-endian whatever the flag says.
std::int32_t Buffer::PeekInt(int offset, bool /*hostToNetworkOrder*/) {
  return PeekLe<std::int32_t>(offset, true, "PeekInt erro offset + 4 > pos", -1);
}
std::int16_t Buffer::PeekShort(int offset) {
  return PeekLe<std::int16_t>(offset, true, "PeekInt erro offset + 4 > pos", -1);
}

// Copies without moving the position, and gives an empty vector when the range is not fully
// written.
std::vector<std::uint8_t> Buffer::ReadBytes(int offset, int len) {
  const std::int64_t written = std::min(mStream_.Position(), mStream_.Length());
  if (offset < 0 || len < 0 || written < std::int64_t{offset} + len) {
    platform::log::Error("ReadBytes erro offset + 4 > pos");
    return {};
  }
  const std::uint8_t* p = mStream_.At(offset, len);
  return std::vector<std::uint8_t>(p, p + len);
}

// --- frames ---------------------------------------------------------------------------------

void Buffer::StartFrame(int name) {
  BeginWriting(false);
  messageName = std::to_string(name);
}

// Six header bytes: a 16-bit name and a 32-bit body length. The name is cut to its low 16 bits, so
// 70000 goes out as 4464 while messageName keeps "70000".
void Buffer::WriteBufferMsgProtolType(std::span<const std::uint8_t> bytes, int name, int /*tagHeadUserData*/) {
  StartFrame(name);
  mWriter_.WriteUInt16(static_cast<std::uint16_t>(name));
  mWriter_.WriteInt32(static_cast<std::int32_t>(bytes.size()));
  mWriter_.Write(bytes);
  EndWrite();
}

// Eight header bytes, name and body length, which is the size dataBuffer skips for numeric frames.
void Buffer::WriteBufferMsgProtolType1(std::span<const std::uint8_t> bytes, int name, int /*tagHeadUserData*/) {
  StartFrame(name);
  mWriter_.WriteInt32(name);
  mWriter_.WriteInt32(static_cast<std::int32_t>(bytes.size()));
  mWriter_.Write(bytes);
  EndWrite();
}

// Twelve header bytes: name, body length, then the user tag, which the length does not count.
void Buffer::WriteBufferMsgProtolType2(std::span<const std::uint8_t> bytes, int name, int tagHeadUserData) {
  StartFrame(name);
  mWriter_.WriteInt32(name);
  mWriter_.WriteInt32(static_cast<std::int32_t>(bytes.size()));
  mWriter_.WriteInt32(tagHeadUserData);
  mWriter_.Write(bytes);
  EndWrite();
}

bool Buffer::WriteBufferMsgProtolType3(std::optional<std::span<const std::uint8_t>> bytes, std::string_view name) {
  // The name goes out as ASCII: every other character becomes '?', one per character.
  std::string ascii;
  ascii.reserve(name.size());
  for (unsigned char c : name) {
    // A UTF-8 character gives one '?' at its lead byte, and its continuation bytes (10xxxxxx) are
    // skipped: C3 A9 becomes a single '?'.
    if (c < 0x80)
      ascii += static_cast<char>(c);
    else if ((c & 0xC0) != 0x80)
      ascii += '?';
  }
  // An absent body is refused, while an empty span is a valid body of length 0.
  if (!bytes) {
    platform::log::Errorf("frame {} has no body", ascii);
    return false;
  }
  // Counts both inner length fields but not its own two bytes: a 5-byte name and a 10-byte body
  // give 19, in a frame of 21 bytes. Since the total fits 16 bits, so do the two parts. The check
  // comes before BeginWriting, so a refused frame leaves the buffer as it was.
  const std::size_t total = ascii.size() + bytes->size() + 4;
  if (total > 0xFFFF) {
    platform::log::Errorf("frame {} of {} bytes does not fit its 16-bit lengths", ascii, total);
    return false;
  }
  BeginWriting(false);
  messageName = std::string(name);
  auto be16 = [&](std::size_t v) {
    std::uint8_t b[2];
    StoreBig(b, static_cast<std::uint16_t>(v));
    mStream_.Write(b, 2);
  };
  be16(total);
  be16(ascii.size());
  mStream_.Write(ascii.data(), ascii.size());
  be16(bytes->size());
  mWriter_.Write(*bytes);
  EndWrite();
  return true;
}

// For type 3 the name is text, its length at offset 2 and its characters from 4, and both
// arguments are ignored. Otherwise the name is the first four bytes as a little-endian number in
// decimal: 01 02 00 00 gives "513". The decompressor is only pointed to, so it must live until
// dataBuffer has run.
bool Buffer::SetMessageName(CDecompress* decompresser, std::string needDecompressName) {
  if (msgProtolType == 3) {
    const std::uint8_t* len = mStream_.At(2, 2);
    const std::uint16_t n = len ? LoadBig<std::uint16_t>(len) : 0;
    const std::uint8_t* name = len ? mStream_.At(4, n) : nullptr;
    if (!name) {
      messageName.clear();
      return false;
    }
    messageName.assign(reinterpret_cast<const char*>(name), n);
    return true;
  }
  msgDataDecompresser = decompresser;
  needDecompressMsgName = std::move(needDecompressName);
  const std::uint8_t* code = mStream_.At(0, 4);
  if (!code) {
    messageName.clear();
    return false;
  }
  messageName = std::to_string(LoadLittle<std::int32_t>(code));
  return true;
}

std::optional<std::vector<std::uint8_t>> Buffer::Decode(CDecompress& decompresser, std::span<const std::uint8_t> block,
                                                         const char* what) {
  std::uint32_t size = 0, used = 0;
  const int status = decompresser.PreDecompress(block, size, used);
  // Requiring every byte to be used refuses a block with an incomplete last token, which the check
  // pass reports as kOk. The size limit is applied before the output is allocated. A refused block
  // leaves the decompressor's state as it was.
  if (status != CDecompress::kOk || used != block.size() || size > kMaxDecodedFrame) {
    platform::log::Errorf("{} {}: corrupt compressed block (status {}, {} of {} bytes used, {} bytes decoded)", what,
                          messageName, status, used, block.size(), size);
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(size);
  decompresser.Decompress(block, out);
  return out;
}

std::optional<std::vector<std::uint8_t>> Buffer::dataBuffer() {
  // Cuts off whatever a longer earlier message left past the position, so the position must be at
  // the frame's end here.
  mStream_.SetLength(mStream_.Position());
  const auto content = mStream_.Content();
  if (msgProtolType == 3) {
    // With a 5-byte name the body length is at offset 9 and the body at 11. A null from one step
    // carries through to the next, so the single test of body covers a frame cut short anywhere.
    const std::uint8_t* len = mStream_.At(2, 2);
    const std::int64_t nameLen = len ? LoadBig<std::uint16_t>(len) : 0;
    const std::uint8_t* bodyLen = len ? mStream_.At(nameLen + 4, 2) : nullptr;
    const std::int64_t n = bodyLen ? LoadBig<std::uint16_t>(bodyLen) : 0;
    const std::uint8_t* body = bodyLen ? mStream_.At(nameLen + 6, n) : nullptr;
    if (!body) {
      platform::log::Errorf("frame {} of {} bytes is shorter than its header says", messageName, content.size());
      return std::nullopt;
    }
    return std::vector<std::uint8_t>(body, body + n);
  }
  if (content.size() < 8) {
    platform::log::Errorf("frame {} of {} bytes is shorter than its header", messageName, content.size());
    return std::nullopt;
  }
  const auto body = content.subspan(8);
  // Only the message named in SetMessageName is compressed; others are copied as they are.
  // Decoding moves the decompressor's history on, so call this once per compressed frame, in
  // stream order.
  if (messageName != needDecompressMsgName) return std::vector<std::uint8_t>(body.begin(), body.end());
  if (!msgDataDecompresser) {
    platform::log::Errorf("frame {} is compressed but there is no decompressor", messageName);
    return std::nullopt;
  }
  return Decode(*msgDataDecompresser, body, "frame");
}

bool Buffer::GetPlayBackInfo(std::span<const std::uint8_t> replay) {
  videoData = VideoData{};
  const std::size_t total = replay.size();
  const std::uint8_t* p = replay.data();
  std::size_t offset;
  // A leading 32-bit 1 means a length at offset 4 and the rule text from 6; otherwise the length
  // is at 0 and the head data from 2. If the input is too short, offset ends up past total, the
  // loop is skipped and the last check returns false.
  if (total >= 4 && LoadLittle<std::int32_t>(p) == 1) {
    const std::size_t n = total >= 6 ? LoadLittle<std::uint16_t>(p + 4) : 0;
    offset = 6 + n;
    if (offset <= total) videoData.rule.assign(reinterpret_cast<const char*>(p + 6), n);
  } else {
    const std::size_t n = total >= 2 ? LoadLittle<std::uint16_t>(p) : 0;
    offset = 2 + n;
    if (offset <= total) videoData.mHeadData.assign(p + 2, p + 2 + n);
  }
  // One decoder serves all frames, since a frame may copy bytes from earlier ones within the 1 MiB
  // window.
  CDecompress decompresser(1u << 20);
  while (offset < total) {
    // A single leftover byte cannot hold a length, so m is 0 and next lands past the end, which
    // stops the loop.
    const std::size_t m = offset + 2 <= total ? LoadLittle<std::uint16_t>(p + offset) : 0;
    const std::size_t next = offset + 2 + m;
    if (next > total) {
      offset = next;
      break;
    }
    auto frame = Decode(decompresser, replay.subspan(offset + 2, m), "replay frame");
    if (!frame) return false;  // later frames would decode against a wrong history
    videoData.frames.emplace_back(std::move(*frame));
    offset = next;
  }
  // Only chunks that fill the replay exactly leave offset equal to total. On failure, the frames
  // decoded so far stay in videoData.
  if (offset != total) {
    platform::log::Logf("解析出问题了 offSet: {} Buffer_.Length: {}", offset, total);
    return false;
  }
  return true;
}

}  // namespace DNet
