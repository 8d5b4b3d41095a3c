#pragma once
// The layout of a RIFF/WAVE file (its format chunk's fields and its data chunk), read the same way
// for a clip's length and for the samples sound output plays.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace platform::audio::wave {

inline std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline bool isWave(std::span<const std::uint8_t> b) {
  return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}

struct Layout {
  int format = 0;  // 1 integer PCM, 3 float (an extensible file's sub-format)
  int channels = 0;
  int bits = 0;
  std::uint32_t rate = 0;
  // What the file holds of its data chunk: a streamed file may announce more than it has.
  std::span<const std::uint8_t> data;
};

// Walks the chunks after the RIFF header up to "data"; nullopt with `error` set when the format
// chunk is cut short, missing before the data, or there is no data chunk.
inline std::optional<Layout> read(std::span<const std::uint8_t> b, std::string* error) {
  const auto fail = [error](const char* text) {
    if (error) *error = text;
    return std::nullopt;
  };
  Layout out;
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = le32(&b[at + 4]);
    const std::uint8_t* body = &b[at + 8];
    const std::size_t available = std::min<std::size_t>(size, b.size() - (at + 8));
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      if (available < 16) return fail("truncated wave format chunk");
      out.format = le16(body);
      out.channels = le16(body + 2);
      out.rate = le32(body + 4);
      out.bits = le16(body + 14);
      if (out.format == 0xfffe && available >= 26) out.format = le16(body + 24);
      haveFormat = true;
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      if (!haveFormat) return fail("wave data before its format chunk");
      out.data = b.subspan(at + 8, available);
      return out;
    }
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return fail("wave file without a data chunk");
}

}  // namespace platform::audio::wave
