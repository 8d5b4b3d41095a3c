/*
 * A growable byte buffer with separate read and write positions that stores numbers in big-endian
 * order. Writes make room through Reserve and then advance the write index; reads go through Take,
 * which checks the bounds and advances the read index. Failures do not throw: the first message is
 * kept in error_, and reads then yield zero or empty values until it is cleared. The compound
 * reads put the read index back where they began when a part does not fit. A buffer usually owns
 * its array, but one made by Shared keeps its bytes in the same allocation as the object.
 */
#include "net/byte_buffer.h"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "net/byte_order.h"

using lifeshell::byte_order::LoadBig;
using lifeshell::byte_order::StoreBig;

namespace net_detail {

// Retries until the flag was found clear, giving up the processor between tries so that a waiting
// thread does not burn its whole time slice. The acquire order keeps the guarded accesses from
// moving ahead of taking the lock.
void SpinLock::LockContended() noexcept {
  while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

namespace {
// 2 for m <= 2, otherwise the smallest power of two that is at least m and at least 8.
std::int64_t Fix(std::int64_t m) {
  if (m <= 2) return 2;
  std::int64_t p = 8;
  while (p < m) p <<= 1;
  return p;
}
}  // namespace

// Doubles the rounded current size and falls back to the rounded need when that is too small. From
// 10, a need of 20 gives 2 * 16 = 32; a need of 100 gives 2 * 128 = 256. The result is at least
// the need, and the 64-bit type keeps the doubling from overflowing.
std::int64_t GrownLength(std::int64_t current, std::int64_t need) {
  std::int64_t grown = 2 * Fix(current);
  if (grown < need) grown = 2 * Fix(need);
  return grown;
}

}  // namespace net_detail

namespace {

using Array = std::unique_ptr<std::uint8_t[], net_detail::ArrayDelete>;

// The array is zero-filled, and size 0 gives null, so code that copies must test the capacity
// before it touches the pointer.
Array NewArray(std::size_t n) { return n ? Array(new std::uint8_t[n]()) : nullptr; }

// Hands allocate_shared one allocation with `tail` more bytes after the shared block, and
// tells where they start.
template <class T>
struct TailAllocator {
  using value_type = T;
  std::size_t tail;
  // Points at the caller's variable, because allocate_shared works on converted copies of the
  // allocator and the address has to find its way back from them.
  std::uint8_t** tailAt;

  TailAllocator(std::size_t tail, std::uint8_t** tailAt) : tail(tail), tailAt(tailAt) {}
  template <class U>
  TailAllocator(const TailAllocator<U>& other) noexcept : tail(other.tail), tailAt(other.tailAt) {}

  // Rounds the block size up so that the tail starts at the strictest standard alignment: where
  // that is 16, a block of 100 bytes puts the tail at 112.
  static std::size_t head(std::size_t n) { return (n * sizeof(T) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }
  T* allocate(std::size_t n) {
    auto* block = static_cast<std::uint8_t*>(::operator new(head(n) + tail));
    *tailAt = block + head(n);
    return reinterpret_cast<T*>(block);
  }
  // Frees block and tail together and uses neither member, so it does not matter that tailAt's
  // target has gone out of scope by then.
  void deallocate(T* block, std::size_t) noexcept { ::operator delete(block); }
  template <class U>
  bool operator==(const TailAllocator<U>& other) const noexcept {
    return tail == other.tail;
  }
};

int ClampCapacity(int capacity) { return std::clamp<std::int64_t>(capacity, 0, net_detail::kMaxBufferBytes); }

}  // namespace

ByteBuffer::ByteBuffer(int capacity) { Allocate(capacity); }

ByteBuffer::ByteBuffer(std::span<const std::uint8_t> bytes) { Allocate(bytes); }

ByteBuffer ByteBuffer::FromBytes(std::span<const std::uint8_t> bytes) {
  ByteBuffer b(bytes);
  b.writeIndex_ = b.capacity_;
  return b;
}

// Places the object, its reference counts and the bytes in one allocation. The buffer comes back
// full and ready to read, like one from FromBytes.
std::shared_ptr<ByteBuffer> ByteBuffer::Shared(std::span<const std::uint8_t> bytes) {
  // The size is limited as size_t before the cast, since a larger one would not fit an int.
  const auto n = static_cast<std::size_t>(ClampCapacity(static_cast<int>(std::min<std::size_t>(bytes.size(), net_detail::kMaxBufferBytes))));
  if (n == 0) return std::make_shared<ByteBuffer>();
  std::uint8_t* tail = nullptr;
  auto shared = std::allocate_shared<ByteBuffer>(TailAllocator<ByteBuffer>(n, &tail));
  std::memcpy(tail, bytes.data(), n);
  // Marked as not owned because these bytes are freed with the shared block; deleting them
  // separately would free memory that new[] never returned.
  shared->buf_ = Array(tail, net_detail::ArrayDelete{.owned = false});
  shared->capacity_ = static_cast<int>(n);
  shared->writeIndex_ = static_cast<int>(n);
  return shared;
}

Array ByteBuffer::TakeArray(ByteBuffer& other) {
  if (!other.buf_ || other.buf_.get_deleter().owned) return std::move(other.buf_);
  Array copy = NewArray(static_cast<std::size_t>(other.capacity_));
  std::memcpy(copy.get(), other.buf_.get(), static_cast<std::size_t>(other.capacity_));
  other.buf_.reset();
  return copy;
}

// Copies the whole capacity, including bytes past the write index, and the failed state too. The
// copy owns its array even when the source is a Shared one.
ByteBuffer::ByteBuffer(const ByteBuffer& other)
    : buf_(NewArray(static_cast<std::size_t>(other.capacity_))),
      capacity_(other.capacity_),
      readIndex_(other.readIndex_),
      writeIndex_(other.writeIndex_),
      markReadIndex_(other.markReadIndex_),
      markWirteIndex_(other.markWirteIndex_),
      error_(other.error_) {
  if (capacity_) std::memcpy(buf_.get(), other.buf_.get(), static_cast<std::size_t>(capacity_));
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : buf_(TakeArray(other)),
      capacity_(std::exchange(other.capacity_, 0)),
      readIndex_(std::exchange(other.readIndex_, 0)),
      writeIndex_(std::exchange(other.writeIndex_, 0)),
      markReadIndex_(std::exchange(other.markReadIndex_, 0)),
      markWirteIndex_(std::exchange(other.markWirteIndex_, 0)),
      error_(std::move(other.error_)) {}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  // The copy is completed in a temporary before the target changes, so a failed allocation leaves
  // the target as it was.
  if (this != &other) *this = ByteBuffer(other);
  return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this == &other) return *this;
  buf_ = TakeArray(other);
  capacity_ = std::exchange(other.capacity_, 0);
  readIndex_ = std::exchange(other.readIndex_, 0);
  writeIndex_ = std::exchange(other.writeIndex_, 0);
  markReadIndex_ = std::exchange(other.markReadIndex_, 0);
  markWirteIndex_ = std::exchange(other.markWirteIndex_, 0);
  error_ = std::move(other.error_);
  // A moved-from string may hold anything, and a non-empty error_ means failed.
  other.error_.clear();
  return *this;
}

// Drops the old content and all positions, while a recorded error stays.
void ByteBuffer::Allocate(int capacity) {
  capacity_ = ClampCapacity(capacity);
  buf_ = NewArray(static_cast<std::size_t>(capacity_));
  readIndex_ = writeIndex_ = markReadIndex_ = markWirteIndex_ = 0;
}

// The bytes fill the array but the write index stays 0, so they are not readable until it is
// moved, as FromBytes does. Input past the size limit is cut off.
void ByteBuffer::Allocate(std::span<const std::uint8_t> bytes) {
  Allocate(static_cast<int>(std::min<std::size_t>(bytes.size(), net_detail::kMaxBufferBytes)));
  if (capacity_) std::memcpy(buf_.get(), bytes.data(), static_cast<std::size_t>(capacity_));
}

void ByteBuffer::Fail(std::string message) {
  // The first message wins, since later failures usually follow from it. An empty message would
  // not register as a failure, because an empty error_ is the sign for none.
  if (error_.empty()) error_ = std::move(message);
}

bool ByteBuffer::Reserve(std::int64_t n) {
  // Added in 64 bits, as an index plus a large n could overflow an int.
  const std::int64_t need = std::int64_t{writeIndex_} + n;
  if (need <= capacity_) return true;
  if (need > net_detail::kMaxBufferBytes) {
    Fail(fmt::format("write of {} bytes would pass the buffer limit of {} bytes", n, net_detail::kMaxBufferBytes));
    return false;
  }
  // Capped at the limit, which still covers the need because a larger one was refused above. With
  // capacity 4 full and one more byte, the need is 5 and the array grows to 16.
  const auto grown = static_cast<int>(std::min(net_detail::GrownLength(capacity_, need), net_detail::kMaxBufferBytes));
  auto fresh = NewArray(static_cast<std::size_t>(grown));
  // Copies the full capacity rather than the written part, because Allocate can leave bytes beyond
  // the write index.
  if (capacity_) std::memcpy(fresh.get(), buf_.get(), static_cast<std::size_t>(capacity_));
  buf_ = std::move(fresh);
  capacity_ = grown;
  return true;
}

void ByteBuffer::Append(const void* data, std::size_t n) {
  // The data must not lie inside this buffer's own array, which Reserve may free before the copy;
  // Write treats that case apart.
  if (n == 0 || !Reserve(static_cast<std::int64_t>(n))) return;
  std::memcpy(buf_.get() + writeIndex_, data, n);
  writeIndex_ += static_cast<int>(n);
}

template <class T>
void ByteBuffer::WriteBig(T value) {
  if (!Reserve(sizeof(T))) return;
  StoreBig(buf_.get() + writeIndex_, value);
  writeIndex_ += static_cast<int>(sizeof(T));
}

// The single gate for reads: it returns a pointer to n bytes and steps over them, or records a
// failure and moves nothing. With write index 10 and read index 8, a request for 4 fails with 2
// readable. A read index set past the written bytes makes left negative, so even n = 0 fails. The
// pointer is good only until the array is replaced.
const std::uint8_t* ByteBuffer::Take(std::int64_t n, const char* what) {
  if (!error_.empty()) return nullptr;
  const std::int64_t left = std::int64_t{writeIndex_} - readIndex_;
  if (n < 0 || left < n) {
    Fail(fmt::format("{}: needs {} bytes at {}, {} readable", what, n, readIndex_, std::max<std::int64_t>(left, 0)));
    return nullptr;
  }
  const std::uint8_t* p = buf_.get() + readIndex_;
  readIndex_ += static_cast<int>(n);
  return p;
}

// A failed read gives zero, which a stored zero gives as well, so callers must ask failed() to
// tell them apart.
template <class T>
T ByteBuffer::ReadBig(const char* what) {
  const std::uint8_t* p = Take(sizeof(T), what);
  return p ? LoadBig<T>(p) : T{};
}

// --- writes -------------------------------------------------------------------------------

bool ByteBuffer::WriteBytes(std::span<const std::uint8_t> bytes, int startIndex, int endIndex) {
  // An empty or reversed range counts as success before the bounds are looked at, so
  // WriteBytes(bytes, 0) does nothing and returns true.
  if (endIndex <= startIndex) return true;
  if (startIndex < 0 || static_cast<std::size_t>(endIndex) > bytes.size()) return false;
  std::lock_guard guard(lock_);
  Append(bytes.data() + startIndex, static_cast<std::size_t>(endIndex - startIndex));
  // False stands for a bad range only. Hitting the size limit still returns true here and shows in
  // the failed state.
  return true;
}

bool ByteBuffer::WriteBytes(std::span<const std::uint8_t> bytes, int length) { return WriteBytes(bytes, 0, length); }

bool ByteBuffer::WriteBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    Fail("write of more bytes than a buffer can hold");
    return false;
  }
  return WriteBytes(bytes, 0, static_cast<int>(bytes.size()));
}

void ByteBuffer::Write(const ByteBuffer& other) {
  if (other.ReadableBytes() <= 0) return;
  // The count runs from index 0, so bytes of the other buffer that were already read are copied
  // too; the read index only decides above whether anything is copied.
  const auto n = static_cast<std::size_t>(other.writeIndex_);
  if (&other == this) {
    // Growth replaces the array, so copy by index once there is room.
    if (!Reserve(static_cast<std::int64_t>(n))) return;
    // The regions cannot overlap: the source is the first n bytes and the target starts at n, the
    // old write index.
    std::memcpy(buf_.get() + writeIndex_, buf_.get(), n);
    writeIndex_ += static_cast<int>(n);
    return;
  }
  Append(other.buf_.get(), n);
}

void ByteBuffer::WriteByte(std::uint8_t value) {
  std::lock_guard guard(lock_);
  Append(&value, 1);
}

void ByteBuffer::WriteBool(bool value) { WriteByte(value ? 1 : 0); }
void ByteBuffer::WriteShort(std::int16_t value) { WriteBig(value); }
void ByteBuffer::WriteUshort(std::uint16_t value) { WriteBig(value); }
void ByteBuffer::WriteInt(std::int32_t value) { WriteBig(value); }
void ByteBuffer::WriteUint(std::uint32_t value) { WriteBig(value); }
void ByteBuffer::WriteLong(std::int64_t value) { WriteBig(value); }
void ByteBuffer::WriteUlong(std::uint64_t value) { WriteBig(value); }
// The bits are moved unchanged into an integer of the same width so that the byte order applies to
// floating-point values as well.
void ByteBuffer::WriteFloat(float value) { WriteBig(std::bit_cast<std::uint32_t>(value)); }
void ByteBuffer::WriteDouble(double value) { WriteBig(std::bit_cast<std::uint64_t>(value)); }

// A text is a presence byte 1, a four-byte big-endian length and the bytes; no text is a single 0.
// So "hi" takes 7 bytes: 1, then 0 0 0 2, then the two letters. An empty text takes 5 and stays
// distinct from none.
void ByteBuffer::WriteUTF(std::optional<std::string_view> text) {
  if (!text) {
    WriteBig(std::uint8_t{0});
    return;
  }
  // Room for the whole record is reserved at once, so a text that does not fit leaves no
  // half-written header. If Reserve has failed, its own message stays, because Fail keeps the
  // first.
  if (text->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      !Reserve(5 + static_cast<std::int64_t>(text->size()))) {
    Fail("text too long for a buffer");
    return;
  }
  std::uint8_t* p = buf_.get() + writeIndex_;
  p[0] = 1;
  StoreBig(p + 1, static_cast<std::int32_t>(text->size()));
  if (!text->empty()) std::memcpy(p + 5, text->data(), text->size());
  writeIndex_ += 5 + static_cast<int>(text->size());
}

void ByteBuffer::WriteUTF(std::int64_t id) {
  // The longest 64-bit value, with its sign, takes 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  WriteUTF(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// --- reads --------------------------------------------------------------------------------

std::uint8_t ByteBuffer::ReadByte() { return ReadBig<std::uint8_t>("ReadByte"); }
bool ByteBuffer::ReadBool() { return ReadBig<std::uint8_t>("ReadBool") != 0; }
std::int16_t ByteBuffer::ReadShort() { return ReadBig<std::int16_t>("ReadShort"); }
std::uint16_t ByteBuffer::ReadUshort() { return ReadBig<std::uint16_t>("ReadUshort"); }
std::int32_t ByteBuffer::ReadInt() { return ReadBig<std::int32_t>("ReadInt"); }
std::uint32_t ByteBuffer::ReadUint() { return ReadBig<std::uint32_t>("ReadUint"); }
std::int64_t ByteBuffer::ReadLong() { return ReadBig<std::int64_t>("ReadLong"); }
std::uint64_t ByteBuffer::ReadUlong() { return ReadBig<std::uint64_t>("ReadUlong"); }
float ByteBuffer::ReadFloat() { return std::bit_cast<float>(ReadBig<std::uint32_t>("ReadFloat")); }
double ByteBuffer::ReadDouble() { return std::bit_cast<double>(ReadBig<std::uint64_t>("ReadDouble")); }

bool ByteBuffer::ReadUTF(std::optional<std::string>& out) {
  if (!error_.empty()) return false;
  // Remembered so that a record cut short can be undone as a whole: the presence byte and length
  // may already have been taken when the text turns out not to fit. On failure out keeps its old
  // value.
  const int start = readIndex_;
  const std::uint8_t* presence = Take(1, "ReadUTF");
  if (!presence) return false;
  if (*presence == 0) {
    out.reset();
    return true;
  }
  const std::uint8_t* len = Take(4, "ReadUTF length");
  const std::int32_t n = len ? LoadBig<std::int32_t>(len) : 0;
  // A negative length is refused by Take itself, so n is at least 0 once bytes is set.
  const std::uint8_t* bytes = len ? Take(n, "ReadUTF text") : nullptr;
  if (!bytes) {
    readIndex_ = start;
    return false;
  }
  if (out)
    out->assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  else
    out.emplace(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> ByteBuffer::ReadUTF() {
  std::optional<std::string> text;
  ReadUTF(text);
  return text;
}

// Reads the same record as ReadUTF but parses the text in place, without building a string. A
// record with no text is an error here, as there is no number to stand for it.
std::int64_t ByteBuffer::ReadUTFLong() {
  if (!error_.empty()) return 0;
  const int start = readIndex_;
  const std::uint8_t* presence = Take(1, "ReadUTF");
  if (!presence) return 0;
  if (*presence == 0) {
    readIndex_ = start;
    Fail(fmt::format("id at {} has no text", start));
    return 0;
  }
  const std::uint8_t* len = Take(4, "ReadUTF length");
  const std::int32_t n = len ? LoadBig<std::int32_t>(len) : 0;
  const std::uint8_t* bytes = len ? Take(n, "ReadUTF text") : nullptr;
  if (!bytes) {
    readIndex_ = start;
    return 0;
  }
  const char* first = reinterpret_cast<const char*>(bytes);
  const char* last = first + n;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole text must be the number: "-7" passes, while "12a" stops before the end and "+5" is
  // not accepted by from_chars.
  if (n == 0 || ec != std::errc() || ptr != last) {
    readIndex_ = start;
    // The text may be anything; show at most a short, printable prefix.
    std::string shown;
    for (const char* c = first; c < last && shown.size() < 32; ++c)
      shown += (*c >= 0x20 && *c < 0x7F) ? *c : '?';
    Fail(fmt::format("id at {} is not a 64-bit decimal number: \"{}\"", start, shown));
    return 0;
  }
  return value;
}

std::vector<std::int32_t> ByteBuffer::ReadArray() {
  std::vector<std::int32_t> values;
  const int start = readIndex_;
  const std::int32_t count = ReadInt();
  if (failed()) return values;
  // The product is formed in 64 bits because a count of 2^30 would overflow an int. Taking the
  // bytes before resizing also means that a count too large for the data never allocates anything.
  const std::uint8_t* p = Take(std::int64_t{count} * 4, count < 0 ? "ReadArray (negative count)" : "ReadArray");
  if (!p) {
    readIndex_ = start;
    return values;
  }
  values.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = LoadBig<std::int32_t>(p + 4 * i);
  return values;
}

std::vector<std::int32_t> ByteBuffer::ReadList() { return ReadArray(); }

std::vector<std::optional<std::string>> ByteBuffer::ReadListStr() {
  std::vector<std::optional<std::string>> values;
  const int start = readIndex_;
  const std::int32_t count = ReadInt();
  if (failed()) return values;
  // Every text item takes at least its presence byte, so a count above the readable bytes
  // is corrupt; checking first keeps a hostile count from reserving gigabytes.
  if (count < 0 || count > ReadableBytes()) {
    readIndex_ = start;
    Fail(fmt::format("ReadListStr: count {} at {} does not fit the {} readable bytes", count, start, ReadableBytes()));
    return values;
  }
  values.resize(static_cast<std::size_t>(count));
  for (auto& v : values) {
    if (!ReadUTF(v)) {
      readIndex_ = start;
      // One bad item discards the whole list, so a caller never sees part of one.
      values.clear();
      break;
    }
  }
  return values;
}

std::vector<std::uint8_t> ByteBuffer::ReadBytes(int len) {
  const std::uint8_t* p = Take(len, "ReadBytes");
  // A negative length has already failed in Take, so p + len cannot lie before p.
  return p ? std::vector<std::uint8_t>(p, p + len) : std::vector<std::uint8_t>{};
}

bool ByteBuffer::ReadBytes(std::span<std::uint8_t> dest, int destStart, int len) {
  if (!error_.empty()) return false;
  // The destination is checked before any bytes are taken, so a bad one leaves the read index
  // where it was.
  if (destStart < 0 || len < 0 || std::int64_t{destStart} + len > static_cast<std::int64_t>(dest.size())) {
    Fail(fmt::format("ReadBytes: {} bytes at {} do not fit a destination of {}", len, destStart, dest.size()));
    return false;
  }
  const std::uint8_t* p = Take(len, "ReadBytes");
  if (!p) return false;
  if (len) std::memcpy(dest.data() + destStart, p, static_cast<std::size_t>(len));
  return true;
}

// --- positions ----------------------------------------------------------------------------

int ByteBuffer::ReadableBytes() const { return std::max(writeIndex_ - readIndex_, 0); }

// A view into the live array, valid until the buffer grows, is reallocated or goes away; ToArray
// gives a copy instead.
std::span<const std::uint8_t> ByteBuffer::readable() const {
  if (readIndex_ >= writeIndex_) return {};
  return {buf_.get() + readIndex_, static_cast<std::size_t>(writeIndex_ - readIndex_)};
}

std::vector<std::uint8_t> ByteBuffer::ToArray() const {
  // Starts at index 0, not at the read index, so bytes already read are included.
  return std::vector<std::uint8_t>(buf_.get(), buf_.get() + writeIndex_);
}

void ByteBuffer::SetReaderIndex(int index) {
  // A negative index is ignored. One past the written bytes is accepted; ReadableBytes then gives
  // 0 and the next read fails.
  if (index >= 0) readIndex_ = index;
}

void ByteBuffer::Clear() {
  if (capacity_) std::memset(buf_.get(), 0, static_cast<std::size_t>(capacity_));
  readIndex_ = writeIndex_ = markReadIndex_ = markWirteIndex_ = 0;
}

// Moves the unread bytes to the front of a new, smaller array. With capacity 16, read index 4 and
// write index 10, the capacity becomes 12, the write index 6 and the read index 0.
void ByteBuffer::DiscardReadBytes() {
  if (readIndex_ <= 0) return;
  // A read index set past the written bytes discards only what was written.
  const int old = std::min(readIndex_, writeIndex_);
  const int kept = capacity_ - old;
  auto fresh = NewArray(static_cast<std::size_t>(kept));
  // The unused space behind the written bytes is carried over too, so the room left for writing
  // stays the same.
  if (kept) std::memcpy(fresh.get(), buf_.get() + old, static_cast<std::size_t>(kept));
  buf_ = std::move(fresh);
  capacity_ = kept;
  writeIndex_ -= old;
  markReadIndex_ -= old;
  if (markReadIndex_ < 0) markReadIndex_ = old;
  markWirteIndex_ -= old;
  if (markWirteIndex_ < 0 || markWirteIndex_ < old || markWirteIndex_ < markReadIndex_) markWirteIndex_ = writeIndex_;
  readIndex_ = 0;
}
