// Decoding clips into samples for sound output: WAVE by hand, Ogg Vorbis through stb_vorbis,
// MP3 through libmpg123.
#include "platform/audio/audio.h"
#include "platform/audio/wave.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <mpg123.h>

#include <cstring>
#include <limits>

namespace platform::audio {

namespace {

using wave::le16;
using wave::le32;

// The null result has the return type of the decoders, so they can report and leave in one
// statement.
std::shared_ptr<const Pcm> fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return nullptr;
}

// Every sample becomes a float by dividing by the format's full scale, and interleaving is kept as
// stored.
std::shared_ptr<const Pcm> decodeWave(std::span<const std::uint8_t> b, std::string* error) {
  const auto layout = wave::read(b, error);
  if (!layout) return nullptr;
  const int format = layout->format, channels = layout->channels, bits = layout->bits;
  const std::uint32_t rate = layout->rate;
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == 3 && bits == 32;
  // Narrower than the length reader: a WAVE file may have a known length and still be refused
  // here, for example with more than 8 channels.
  if (channels <= 0 || channels > 8 || rate == 0 || rate > 384000 || !(pcm || flt))
    return fail(error, "unsupported wave format");
  auto out = std::make_shared<Pcm>();
  out->rate = static_cast<int>(rate);
  out->channels = channels;
  // Rounds down to whole frames: 10 bytes of 16-bit stereo hold 5 samples, of which 4 are kept.
  const std::size_t bytes = bits / 8, count = layout->data.size() / bytes / channels * channels;
  out->samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = layout->data.data() + i * bytes;
    float v = 0;
    if (flt) {
      // The bits are assembled as an integer and copied, which avoids an unaligned float read.
      std::uint32_t u = le32(p);
      std::memcpy(&v, &u, 4);
    } else if (bits == 8) {
      // 8-bit WAVE samples are unsigned with silence at 128, so 0 maps to -1 and 255 to about
      // 0.992.
      v = (p[0] - 128) / 128.0f;
    } else if (bits == 16) {
      v = static_cast<std::int16_t>(le16(p)) / 32768.0f;
    } else if (bits == 24) {
      // The three bytes go into the top of a 32-bit word and are shifted back down, which extends
      // the sign: ff ff ff becomes -1, not 16777215.
      const std::int32_t s = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<std::uint32_t>(p[2]) << 24)) >> 8;
      v = s / 8388608.0f;
    } else {
      v = static_cast<std::int32_t>(le32(p)) / 2147483648.0f;
    }
    out->samples[i] = v;
  }
  return out;
}

std::shared_ptr<const Pcm> decodeVorbis(std::span<const std::uint8_t> b, std::string* error) {
  if (b.size() > std::size_t(std::numeric_limits<int>::max())) return fail(error, "Ogg file too large");
  int channels = 0, rate = 0;
  short* decoded = nullptr;
  // The result is the number of frames, so the buffer holds that many times channels. The library
  // allocates it and the caller must free it on each path; freeing null is harmless.
  const int frames = stb_vorbis_decode_memory(b.data(), static_cast<int>(b.size()), &channels, &rate, &decoded);
  if (frames < 0 || !decoded || channels <= 0 || rate <= 0) {
    std::free(decoded);
    return fail(error, "Ogg Vorbis data does not decode");
  }
  auto out = std::make_shared<Pcm>();
  out->rate = rate;
  out->channels = channels;
  out->samples.resize(std::size_t(frames) * channels);
  for (std::size_t i = 0; i < out->samples.size(); ++i) out->samples[i] = decoded[i] / 32768.0f;
  std::free(decoded);
  return out;
}

// Feeds the whole file to libmpg123 once, then reads until the decoder wants more input.
std::shared_ptr<const Pcm> decodeMpeg(std::span<const std::uint8_t> b, std::string* error) {
  // A static initializer runs once, even with several threads calling, and later calls reuse its
  // result.
  static const bool ready = mpg123_init() == MPG123_OK;
  if (!ready) return fail(error, "the MP3 decoder did not start");
  int status = 0;
  mpg123_handle* h = mpg123_new(nullptr, &status);
  if (!h) return fail(error, "the MP3 decoder did not start");
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears the accepted output formats, then allows just 32-bit float at the listed rates, so the
  // cast of the chunk to floats below holds.
  mpg123_format_none(h);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  auto out = std::make_shared<Pcm>();
  std::string why;
  if (mpg123_open_feed(h) != MPG123_OK || mpg123_feed(h, b.data(), b.size()) != MPG123_OK) why = "MP3 data not taken";
  std::vector<unsigned char> chunk(1 << 15);
  while (why.empty()) {
    std::size_t done = 0;
    const int r = mpg123_read(h, chunk.data(), chunk.size(), &done);
    // The decoder announces its format through this status, and without it rate and channels would
    // stay 0. Reading then continues.
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(h, &rate, &channels, &encoding);
      out->rate = static_cast<int>(rate);
      out->channels = channels;
    }
    const auto* f = reinterpret_cast<const float*>(chunk.data());
    out->samples.insert(out->samples.end(), f, f + done / sizeof(float));
    // Nothing more will be fed, so a request for more input is the normal end. The check follows
    // the insert so that samples delivered with the final status are kept.
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) why = std::string("MP3 data does not decode: ") + mpg123_plain_strerror(r);
  }
  // Errors are gathered in why instead of returned at once, so that this one call frees the handle
  // for failure and success alike.
  mpg123_delete(h);
  if (why.empty() && (out->rate <= 0 || out->channels <= 0 || out->samples.empty())) why = "no MP3 audio";
  if (!why.empty()) return fail(error, why);
  return out;
}

}  // namespace

// Uses the same leading-byte tests as AudioClip::decode, so both choose the same format for a
// file.
std::shared_ptr<const Pcm> decodePcm(std::span<const std::uint8_t> bytes, std::string* error) {
  if (wave::isWave(bytes))
    return decodeWave(bytes, error);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return decodeVorbis(bytes, error);
  if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "ID3", 3) == 0 || (bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0)))
    return decodeMpeg(bytes, error);
  return fail(error, "unknown audio format");
}

}  // namespace platform::audio
