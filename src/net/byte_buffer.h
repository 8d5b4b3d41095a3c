#pragma once
// ByteBuffer: the growable read/write buffer that carries a game message body. Numbers are
// big-endian; a text is a presence byte, a 4-byte length and the UTF-8 bytes.
//
// Reads never leave the written bytes [readIndex, writeIndex). A read that does not fit (or an
// id text that is not a number) returns a zero value, leaves readIndex where it was and puts the
// buffer into a failed state with a message; later reads fail the same way until ClearError().
// Callers that read several items check failed() once at the end; a script binding checks it
// after each call and turns error() into a script error.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace DNet {
class Buffer;
}

namespace net_detail {
// Guards the raw-byte writes, which may come from another thread than the one that owns the
// buffer. Uncontended it costs one atomic exchange, which keeps per-item writes cheap.
class SpinLock {
 public:
  void lock() noexcept {
    if (flag_.test_and_set(std::memory_order_acquire)) LockContended();
  }
  void unlock() noexcept { flag_.clear(std::memory_order_release); }

 private:
  void LockContended() noexcept;  // waits, yielding the thread
  std::atomic_flag flag_;
};

// The most bytes one buffer or stream may hold; a write beyond it is refused (failed state).
inline constexpr std::int64_t kMaxBufferBytes = std::int64_t{1} << 30;

// The array length after growth for a write that needs `need` bytes (see ByteBuffer).
std::int64_t GrownLength(std::int64_t current, std::int64_t need);

// A buffer's array is its own, or lies in the allocation that holds the buffer (Shared).
struct ArrayDelete {
  bool owned = true;
  void operator()(std::uint8_t* array) const noexcept {
    if (owned) delete[] array;
  }
};
}  // namespace net_detail

class ByteBuffer {
 public:
  explicit ByteBuffer(int capacity = 0);
  // A buffer over a copy of the given bytes, with nothing written yet (writeIndex 0).
  explicit ByteBuffer(std::span<const std::uint8_t> bytes);
  // A buffer whose readable bytes are exactly the given ones (writeIndex at their end), as a
  // received body is read.
  static ByteBuffer FromBytes(std::span<const std::uint8_t> bytes);
  // The same as a shared buffer, made in one allocation together with its bytes (a received
  // body). A write that grows it moves the bytes into an array of their own.
  static std::shared_ptr<ByteBuffer> Shared(std::span<const std::uint8_t> bytes);

  ByteBuffer(const ByteBuffer& other);
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(const ByteBuffer& other);
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer() = default;

  void Allocate(int capacity);
  void Allocate(std::span<const std::uint8_t> bytes);

  // --- writes -------------------------------------------------------------------------------
  // Appends bytes[startIndex .. endIndex) (the third argument is an end position). Nothing when
  // endIndex is not past startIndex; false (and nothing written) when the range is outside the
  // given bytes.
  bool WriteBytes(std::span<const std::uint8_t> bytes, int startIndex, int endIndex);
  bool WriteBytes(std::span<const std::uint8_t> bytes, int length);
  bool WriteBytes(std::span<const std::uint8_t> bytes);
  // Appends the other buffer's written bytes from its start, when it has readable bytes.
  void Write(const ByteBuffer& other);
  void WriteByte(std::uint8_t value);
  void WriteBool(bool value);
  void WriteShort(std::int16_t value);
  void WriteUshort(std::uint16_t value);
  void WriteInt(std::int32_t value);
  void WriteUint(std::uint32_t value);
  void WriteLong(std::int64_t value);
  void WriteUlong(std::uint64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  // A text item; std::nullopt writes the single byte 0 (no text).
  void WriteUTF(std::optional<std::string_view> text);
  void WriteUTF(const char* text) { WriteUTF(text ? std::optional<std::string_view>(text) : std::nullopt); }
  void WriteUTF(const std::string& text) { WriteUTF(std::optional<std::string_view>(text)); }
  // A 64-bit id as the text item of its decimal digits.
  void WriteUTF(std::int64_t id);

  // --- reads --------------------------------------------------------------------------------
  std::uint8_t ReadByte();
  bool ReadBool();  // any non-zero byte is true
  std::int16_t ReadShort();
  std::uint16_t ReadUshort();
  std::int32_t ReadInt();
  std::uint32_t ReadUint();
  std::int64_t ReadLong();
  std::uint64_t ReadUlong();
  float ReadFloat();
  double ReadDouble();
  // A text item: std::nullopt for presence byte 0 (any other presence byte means a text follows).
  std::optional<std::string> ReadUTF();
  // The same into existing storage, reusing its capacity; false on failure (value unchanged).
  bool ReadUTF(std::optional<std::string>& out);
  // A text item holding a decimal 64-bit integer; a missing or non-numeric text fails the read.
  std::int64_t ReadUTFLong();
  std::vector<std::int32_t> ReadArray();  // int count, then the ints
  std::vector<std::int32_t> ReadList();
  std::vector<std::optional<std::string>> ReadListStr();  // int count, then text items
  std::vector<std::uint8_t> ReadBytes(int len);
  // Reads len bytes into dest[destStart .. destStart + len).
  bool ReadBytes(std::span<std::uint8_t> dest, int destStart, int len);

  // --- positions ----------------------------------------------------------------------------
  int ReadableBytes() const;  // writeIndex - readIndex, never negative
  std::vector<std::uint8_t> ToArray() const;  // bytes [0, writeIndex)
  void SetReaderIndex(int index);  // ignored when negative
  void MarkReaderIndex() { markReadIndex_ = readIndex_; }
  void MarkWriterIndex() { markWirteIndex_ = writeIndex_; }
  void ResetReaderIndex() { readIndex_ = markReadIndex_; }
  void ResetWriterIndex() { writeIndex_ = markWirteIndex_; }
  void Clear();  // zeroed array of the same length, all positions 0 (the error state stays)
  void DiscardReadBytes();
  int GetCapacity() const { return capacity_; }
  int capacity() const { return capacity_; }
  int length() const { return writeIndex_; }
  int readIndex() const { return readIndex_; }
  int writeIndex() const { return writeIndex_; }
  int markReadIndex() const { return markReadIndex_; }
  int markWirteIndex() const { return markWirteIndex_; }
  // The whole array (capacity bytes); only [0, writeIndex) is written content.
  std::span<const std::uint8_t> buf() const { return {buf_.get(), static_cast<std::size_t>(capacity_)}; }
  // The readable bytes [readIndex, writeIndex), valid until the next write.
  std::span<const std::uint8_t> readable() const;

  // --- failure state ------------------------------------------------------------------------
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  void ClearError() { error_.clear(); }

 private:
  friend class DNet::Buffer;

  // Makes room for n more bytes; false (failed state) when the buffer would pass its limit.
  bool Reserve(std::int64_t n);
  void Append(const void* data, std::size_t n);
  // The readable pointer for n bytes, or nullptr (failed state set) when they are not there.
  const std::uint8_t* Take(std::int64_t n, const char* what);
  void Fail(std::string message);
  template <class T>
  void WriteBig(T value);
  template <class T>
  T ReadBig(const char* what);

  // Takes the other buffer's array, or a copy of it when the array is not the other's to give.
  static std::unique_ptr<std::uint8_t[], net_detail::ArrayDelete> TakeArray(ByteBuffer& other);

  std::unique_ptr<std::uint8_t[], net_detail::ArrayDelete> buf_;
  int capacity_ = 0;
  int readIndex_ = 0;
  int writeIndex_ = 0;
  int markReadIndex_ = 0;
  int markWirteIndex_ = 0;
  std::string error_;
  net_detail::SpinLock lock_;
};
