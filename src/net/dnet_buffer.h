#pragma once
// DNet::Buffer: the WebSocket client's frame buffer. It has two modes:
//  - array mode (constructed with a capacity or bytes): the ByteBuffer interface, big-endian;
//  - stream mode (Create): a growable memory stream with a little-endian writer and reader,
//    position-keeping peeks, the frame header writers of the four protocol types, frame data
//    with decompression and replay decoding. Stream-mode buffers are shared through a pool.
// Failures follow ByteBuffer: reads report through failed()/error(); peeks log and return
// their error values; frame data and replays report corrupt input as a value.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/byte_buffer.h"
#include "net/dnet_list.h"

class CDecompress;

namespace DNet {

class VideoFrameData {
 public:
  explicit VideoFrameData(std::vector<std::uint8_t> buffer) : m_buffer(std::move(buffer)) {}
  const std::vector<std::uint8_t>& buffer() const { return m_buffer; }

  std::vector<std::uint8_t> m_buffer;  // the decompressed bytes of one frame
};

class VideoData {
 public:
  const std::vector<std::uint8_t>& headData() const { return mHeadData; }
  void set_headData(std::vector<std::uint8_t> value) { mHeadData = std::move(value); }

  std::vector<VideoFrameData> frames;
  std::vector<std::uint8_t> mHeadData;
  std::string rule;
};

// A growable in-memory stream: bytes [0, Length()), a position that may be set anywhere up to
// the limit (writing past the end fills the gap with zeros).
class MemoryStream {
 public:
  std::int64_t Length() const { return length_; }
  std::int64_t Position() const { return position_; }
  bool SetPosition(std::int64_t position);
  bool SetLength(std::int64_t length);
  bool Write(const void* data, std::size_t n);
  // Reads n bytes at the position; false (nothing moved) when they are not there.
  bool Read(void* out, std::size_t n);
  // Bytes [offset, offset + n) when they lie inside [0, Length()), else nullptr.
  const std::uint8_t* At(std::int64_t offset, std::int64_t n) const;
  std::span<const std::uint8_t> Content() const { return {data_.data(), static_cast<std::size_t>(length_)}; }
  void Dispose();

 private:
  std::vector<std::uint8_t> data_;  // its size is the allocated capacity
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
};

// Little-endian writer over a stream. Each write returns false when the stream refused it.
class BinaryWriter {
 public:
  explicit BinaryWriter(MemoryStream& stream) : stream_(&stream) {}
  bool Write(std::uint8_t v) { return stream_->Write(&v, 1); }
  bool WriteInt16(std::int16_t v) { return WriteLe(static_cast<std::uint16_t>(v)); }
  bool WriteUInt16(std::uint16_t v) { return WriteLe(v); }
  bool WriteInt32(std::int32_t v) { return WriteLe(static_cast<std::uint32_t>(v)); }
  bool WriteUInt32(std::uint32_t v) { return WriteLe(v); }
  bool WriteInt64(std::int64_t v) { return WriteLe(static_cast<std::uint64_t>(v)); }
  bool Write(std::span<const std::uint8_t> bytes) { return stream_->Write(bytes.data(), bytes.size()); }

 private:
  template <class U>
  bool WriteLe(U v) {
    std::uint8_t b[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return stream_->Write(b, sizeof(U));
  }
  MemoryStream* stream_;
};

// Little-endian reader over a stream; a read past the end returns 0 and sets failed().
class BinaryReader {
 public:
  explicit BinaryReader(MemoryStream& stream) : stream_(&stream) {}
  std::uint8_t ReadByte() { return ReadLe<std::uint8_t>(); }
  std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadLe<std::uint16_t>()); }
  std::uint16_t ReadUInt16() { return ReadLe<std::uint16_t>(); }
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadLe<std::uint32_t>()); }
  std::uint32_t ReadUInt32() { return ReadLe<std::uint32_t>(); }
  std::int64_t ReadInt64() { return static_cast<std::int64_t>(ReadLe<std::uint64_t>()); }
  std::vector<std::uint8_t> ReadBytes(int n);
  bool failed() const { return failed_; }
  void ClearError() { failed_ = false; }

 private:
  template <class U>
  U ReadLe() {
    std::uint8_t b[sizeof(U)] = {};
    if (!stream_->Read(b, sizeof(U))) {
      failed_ = true;
      return 0;
    }
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | (U{b[i]} << (8 * i)));
    return v;
  }
  MemoryStream* stream_;
  bool failed_ = false;
};

class Buffer : public std::enable_shared_from_this<Buffer> {
  struct StreamMode {};

 public:
  // Array mode, without a stream.
  explicit Buffer(int capacity = 0);
  explicit Buffer(std::span<const std::uint8_t> bytes);
  // Stream mode; use Create, which reuses pooled buffers.
  explicit Buffer(StreamMode);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  // --- array mode: the ByteBuffer encodings ---------------------------------------------------
  void Allocate(int capacity) { array_.Allocate(capacity); }
  void Allocate(std::span<const std::uint8_t> bytes) { array_.Allocate(bytes); }
  bool WriteBytes(std::span<const std::uint8_t> bytes, int startIndex, int endIndex) {
    return array_.WriteBytes(bytes, startIndex, endIndex);
  }
  bool WriteBytes(std::span<const std::uint8_t> bytes, int length) { return array_.WriteBytes(bytes, length); }
  bool WriteBytes(std::span<const std::uint8_t> bytes) { return array_.WriteBytes(bytes); }
  void Write(const Buffer& other) { array_.Write(other.array_); }
  void WriteByte(std::uint8_t v) { array_.WriteByte(v); }
  void WriteShort(std::int16_t v) { array_.WriteShort(v); }
  void WriteUshort(std::uint16_t v) { array_.WriteUshort(v); }
  void WriteInt(std::int32_t v) { array_.WriteInt(v); }
  void WriteUint(std::uint32_t v) { array_.WriteUint(v); }
  void WriteUlong(std::uint64_t v) { array_.WriteUlong(v); }
  void WriteFloat(float v) { array_.WriteFloat(v); }
  void WriteDouble(double v) { array_.WriteDouble(v); }
  void WriteUTF(std::optional<std::string_view> text) { array_.WriteUTF(text); }

  std::uint8_t ReadByte() { return array_.ReadByte(); }
  bool ReadBool() { return array_.ReadBool(); }
  // With a stream these read big-endian at the stream position; an array-mode buffer reads
  // them from its array at readIndex like the other items.
  std::int16_t ReadShort();
  std::int32_t ReadInt();
  std::vector<std::int32_t> ReadArray();
  std::vector<std::int32_t> ReadList() { return ReadArray(); }
  // With a stream these read big-endian from the stream's content at readIndex; an array-mode
  // buffer reads them from its array.
  std::uint16_t ReadUshort();
  std::uint32_t ReadUint();
  std::uint64_t ReadUlong();
  float ReadFloat();
  double ReadDouble();
  bool ReadBytes(std::span<std::uint8_t> dest, int destStart, int len) { return array_.ReadBytes(dest, destStart, len); }

  int ReadableBytes() const { return array_.ReadableBytes(); }
  std::vector<std::uint8_t> ToArray() const { return array_.ToArray(); }
  void SetReaderIndex(int index) { array_.SetReaderIndex(index); }
  void MarkReaderIndex() { array_.MarkReaderIndex(); }
  void MarkWriterIndex() { array_.MarkWriterIndex(); }
  void ResetReaderIndex() { array_.ResetReaderIndex(); }
  void ResetWriterIndex() { array_.ResetWriterIndex(); }
  void Clear() { array_.Clear(); }
  void DiscardReadBytes() { array_.DiscardReadBytes(); }
  int GetCapacity() const { return array_.GetCapacity(); }
  int capacity() const { return array_.capacity(); }
  int length() const { return array_.length(); }
  int readIndex() const { return array_.readIndex(); }
  int writeIndex() const { return array_.writeIndex(); }
  std::span<const std::uint8_t> buf() const { return array_.buf(); }
  bool failed() const { return array_.failed(); }
  const std::string& error() const { return array_.error(); }
  void ClearError() { array_.ClearError(); }
  // The array mode's bytes and positions as a ByteBuffer, for message bodies written into or
  // read from this buffer.
  ByteBuffer& array() { return array_; }

  // --- stream mode and pool -----------------------------------------------------------------
  static std::shared_ptr<Buffer> Create(bool markAsUsed);
  static std::shared_ptr<Buffer> Create(int msgProtolType);
  static int recycleQueue();  // idle buffers in the pool
  static void ReleasePool();  // drops every idle buffer (shutdown)

  void MarkAsUsed() { mCounter_.fetch_add(1, std::memory_order_acq_rel); }
  bool MarkAsUnused();
  bool Recycle() { return Recycle(true); }
  bool Recycle(bool checkUsedFlag);
  // Resets and pools every buffer of the container, which ends up empty.
  static void Recycle(std::queue<std::shared_ptr<Buffer>>& queue);
  static void Recycle(DNList<std::shared_ptr<Buffer>>& list);

  bool hasStream() const { return hasStream_; }
  BinaryWriter& BeginWriting(bool append);
  BinaryReader& BeginReading();
  void EndWrite();
  int size() const;
  int position() const { return static_cast<int>(mStream_.Position()); }
  void set_position(int value) { mStream_.SetPosition(value); }
  std::span<const std::uint8_t> buffer() const { return mStream_.Content(); }

  void WriteUShort(std::uint16_t v);
  void mWriteInt(std::int32_t v);
  void WriteLong(std::int64_t v);
  void mWriteByte(std::uint8_t v);
  void WriteUInt(std::uint32_t v);  // also logs the new stream position
  void WriteString(std::string_view value);  // UTF-8 bytes, no length
  void mWriteBytes(std::span<const std::uint8_t> value);
  void Dispose();

  int mCounter() const { return mCounter_.load(std::memory_order_acquire); }
  int mSize() const { return mSize_; }
  bool mWriting() const { return mWriting_; }
  bool mInPool() const { return mInPool_.load(std::memory_order_acquire); }

  // --- peeks: read at an offset of the stream and keep the position --------------------------
  int PeekByte(int offset);
  std::int16_t PeekInt16(int offset, bool hostToNetworkOrder);
  std::uint16_t PeekUInt16(int offset, bool hostToNetworkOrder);
  std::uint32_t PeekUInt32(int offset, bool hostToNetworkOrder);
  std::int32_t PeekInt(int offset, bool hostToNetworkOrder);  // always big-endian
  std::int16_t PeekShort(int offset);                          // big-endian
  std::vector<std::uint8_t> ReadBytes(int offset, int len);

  // --- frames -------------------------------------------------------------------------------
  // Types 0-2: code and body length little-endian (type 2 adds tagHeadUserData), then the body.
  void WriteBufferMsgProtolType(std::span<const std::uint8_t> bytes, int messageName, int tagHeadUserData);
  void WriteBufferMsgProtolType1(std::span<const std::uint8_t> bytes, int messageName, int tagHeadUserData);
  void WriteBufferMsgProtolType2(std::span<const std::uint8_t> bytes, int messageName, int tagHeadUserData);
  // Type 3: big-endian 16-bit total, name length, ASCII name, body length, body. False (nothing
  // written) without a body or when the frame does not fit its 16-bit lengths.
  bool WriteBufferMsgProtolType3(std::optional<std::span<const std::uint8_t>> bytes, std::string_view messageName);

  // Takes messageName from the frame in the stream; false when the frame is too short for it.
  // The decompressor is not owned; it must outlive the buffer's use of dataBuffer().
  bool SetMessageName(CDecompress* decompresser, std::string needDecompressName);
  // The frame's body (decompressed when its name is the one to decompress); std::nullopt, with a
  // log line, for a frame too short for its header or a corrupt compressed block.
  std::optional<std::vector<std::uint8_t>> dataBuffer();

  // Decodes a recorded replay into videoData. True when it ended exactly at the input's end;
  // false (frames so far kept, a log line) for a cut or corrupt replay.
  bool GetPlayBackInfo(std::span<const std::uint8_t> replay);

  // The largest body a compressed frame may decode to; a block claiming more is corrupt.
  static constexpr std::uint32_t kMaxDecodedFrame = 64u << 20;

  std::string messageName;
  int msgProtolType = 1;
  int msgRetCode = 0;
  CDecompress* msgDataDecompresser = nullptr;
  std::string needDecompressMsgName;
  VideoData videoData;

 private:
  void ResetStream(bool writing);
  void StartFrame(int messageName);
  template <class T>
  T PeekLe(int offset, bool bigEndian, const char* errorText, T errorValue);
  template <class T>
  T StreamReadBig(const char* what);
  template <class T>
  T ContentReadBig(const char* what);
  std::optional<std::vector<std::uint8_t>> Decode(CDecompress& decompresser, std::span<const std::uint8_t> block,
                                                  const char* what);

  ByteBuffer array_;
  bool hasStream_ = false;
  MemoryStream mStream_;
  BinaryWriter mWriter_{mStream_};
  BinaryReader mReader_{mStream_};
  std::atomic<int> mCounter_{0};
  int mSize_ = 0;
  bool mWriting_ = true;
  std::atomic<bool> mInPool_{false};
};

}  // namespace DNet
