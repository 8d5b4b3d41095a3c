#pragma once
// Game frames on the WebSocket: a 4-byte big-endian length L (2 + body bytes), a 2-byte
// big-endian message code, then the body. Bodies use the client's buffer encodings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

struct Frame {
  int code = 0;
  std::string body;
};

std::string encodeFrame(int code, std::string_view body);

// Reassembles frames from WebSocket messages: a frame may be split over messages and one
// message may carry several frames.
class FrameReader {
 public:
  static constexpr std::uint32_t kMaxLength = 16 * 1024 * 1024;

  void feed(std::string_view data);
  // The next complete frame, or nothing until more bytes arrive.
  std::optional<Frame> next();
  // A length field below 2 or above kMaxLength: the stream cannot be resynchronised.
  bool broken() const { return broken_; }
  std::size_t pending() const { return buffer_.size() - offset_; }

 private:
  std::string buffer_;
  std::size_t offset_ = 0;
  bool broken_ = false;
};

// Body fields: int = 4 bytes big-endian; text = presence byte, 4-byte length, UTF-8 bytes;
// id = a 64-bit number written as a text of its decimal digits; bool = one byte.
class BodyWriter {
 public:
  BodyWriter& writeInt(std::int32_t value);
  BodyWriter& writeText(std::optional<std::string_view> value);
  BodyWriter& writeId(std::int64_t value);
  BodyWriter& writeBool(bool value);
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
};

// Reads fields in order; the first failure (past the end, a malformed id) sticks and every
// later read returns a default.
class BodyReader {
 public:
  explicit BodyReader(std::string_view data) : data_(data) {}
  std::int32_t readInt();
  std::optional<std::string> readText();
  std::int64_t readId();
  bool readBool();
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == data_.size(); }

 private:
  bool take(std::size_t n, std::string_view* out);
  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);

}  // namespace devserver
