/*
 * Packs and unpacks game frames and the fields inside their bodies, with big-endian integers
 * throughout. FrameReader collects incoming bytes and cuts complete frames out of them; BodyReader
 * then walks one frame's body, and BodyWriter with encodeFrame does the reverse for answers. Both
 * readers remember failure: a bad length stops the whole stream, a bad field stops only that body.
 * Reads must follow the order in which the fields were written, as only text carries a length and
 * nothing carries a type.
 */
#include "frames.h"

#include <charconv>

namespace devserver {
namespace {

void putU32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 24) & 0xFF));
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

std::uint32_t getU32(const char* p) {
  // Going through unsigned char matters where char is signed: byte 0xFF would otherwise widen to
  // 0xFFFFFFFF and overwrite the higher bytes in the OR.
  auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

}  // namespace

std::string encodeFrame(int code, std::string_view body) {
  std::string out;
  out.reserve(6 + body.size());
  // The length counts the two code bytes but not itself: a 3-byte body gives length 5 and a frame
  // of 9 bytes.
  putU32(out, static_cast<std::uint32_t>(body.size() + 2));
  out.push_back(static_cast<char>((code >> 8) & 0xFF));
  out.push_back(static_cast<char>(code & 0xFF));
  out.append(body);
  return out;
}

// Bytes already handed out stay at the front of the buffer, behind offset_, until the buffer is
// fully consumed. Call next() repeatedly after each feed, because one call returns at most one
// frame.
void FrameReader::feed(std::string_view data) {
  if (offset_ > 0 && offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  buffer_.append(data);
}

std::optional<Frame> FrameReader::next() {
  if (broken_ || pending() < 4) return std::nullopt;
  std::uint32_t length = getU32(buffer_.data() + offset_);
  // The field is signed on the wire; a negative value shows up here as a huge one.
  if (length < 2 || length > kMaxLength) {
    broken_ = true;
    return std::nullopt;
  }
  if (pending() < 4 + static_cast<std::size_t>(length)) return std::nullopt;
  const char* p = buffer_.data() + offset_;
  Frame frame;
  // The code is a signed 16-bit value: bytes FF FE give -2, not 65534.
  std::int16_t code = static_cast<std::int16_t>((static_cast<unsigned char>(p[4]) << 8) |
                                                static_cast<unsigned char>(p[5]));
  frame.code = code;
  frame.body.assign(p + 6, length - 2);
  offset_ += 4 + length;
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  return frame;
}

BodyWriter& BodyWriter::writeInt(std::int32_t value) {
  putU32(out_, static_cast<std::uint32_t>(value));
  return *this;
}

// Absent and empty text differ on the wire: absent is the single byte 00, empty is 01 followed by
// four zero bytes.
BodyWriter& BodyWriter::writeText(std::optional<std::string_view> value) {
  if (!value) {
    out_.push_back('\0');
    return *this;
  }
  out_.push_back('\1');
  putU32(out_, static_cast<std::uint32_t>(value->size()));
  out_.append(*value);
  return *this;
}

// The id 42 goes out as 01, then 00 00 00 02, then the characters "42".
BodyWriter& BodyWriter::writeId(std::int64_t value) { return writeText(std::to_string(value)); }

BodyWriter& BodyWriter::writeBool(bool value) {
  out_.push_back(value ? '\1' : '\0');
  return *this;
}

bool BodyReader::take(std::size_t n, std::string_view* out) {
  // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could overflow
  // with a huge length from the wire.
  if (!ok_ || data_.size() - pos_ < n) {
    ok_ = false;
    return false;
  }
  *out = data_.substr(pos_, n);
  pos_ += n;
  return true;
}

std::int32_t BodyReader::readInt() {
  std::string_view bytes;
  if (!take(4, &bytes)) return 0;
  return static_cast<std::int32_t>(getU32(bytes.data()));
}

std::optional<std::string> BodyReader::readText() {
  std::string_view flag;
  if (!take(1, &flag)) return std::nullopt;
  // Absent text is a valid value and leaves ok_ true. A caller needs ok() to tell it from a failed
  // read, which also returns nothing.
  if (flag[0] == 0) return std::nullopt;
  std::string_view size;
  if (!take(4, &size)) return std::nullopt;
  std::uint32_t n = getU32(size.data());
  std::string_view text;
  if (!take(n, &text)) return std::nullopt;
  return std::string(text);
}

std::int64_t BodyReader::readId() {
  auto text = readText();
  if (!ok_) return 0;
  std::int64_t value = 0;
  if (!text || text->empty()) {
    ok_ = false;
    return 0;
  }
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  // The digits must fill the whole text and fit 64 bits; "12a" stops at the 'a' and marks the body
  // as failed.
  if (ec != std::errc() || ptr != end) {
    ok_ = false;
    return 0;
  }
  return value;
}

bool BodyReader::readBool() {
  std::string_view byte;
  if (!take(1, &byte)) return false;
  return byte[0] != 0;
}

std::string toHex(std::string_view bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
  std::string clean;
  for (char c : hex) {
    // Blanks may separate bytes anywhere, so "0A ff" gives two bytes. Other separators fail as
    // non-digits, and an odd number of digits gives nothing.
    if (c != ' ') clean.push_back(c);
  }
  if (clean.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < clean.size(); i += 2) {
    int hi = value(clean[i]);
    int lo = value(clean[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace devserver
