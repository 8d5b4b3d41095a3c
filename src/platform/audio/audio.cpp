/*
 * Works out a clip's format and length from its encoded bytes, then treats playback as pure
 * timekeeping. AudioClip::decode picks a reader by the leading bytes, and that reader either fills
 * the clip or reports an error. AudioSource::update moves the play position and the one-shots on
 * by the engine's frame time, while the control methods just set the state it works from. Loudness
 * is computed on request from a source and the first active listener in the hierarchy.
 */
#include "platform/audio/audio.h"
#include "platform/audio/wave.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {

// Returns false so that a reader can set the message and leave in one statement; a null error
// pointer is allowed.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The data chunk's size gives the length.
bool decodeWave(std::span<const std::uint8_t> b, AudioClip& clip, std::string* error) {
  const auto layout = wave::read(b, error);
  if (!layout) return false;
  // Rules out a zero divisor below: at least one channel and whole bytes per sample, so 12-bit
  // data is refused.
  if (layout->channels <= 0 || layout->rate == 0 || layout->bits <= 0 || layout->bits % 8 != 0)
    return fail(error, "wave data before a valid format chunk");
  clip.channels = layout->channels;
  clip.frequency = static_cast<int>(layout->rate);
  // Integer division drops an incomplete last frame. For 16-bit stereo a frame is 4 bytes, so
  // 176400 bytes at 44100 Hz give 44100 samples and a length of 1 second.
  clip.samples = static_cast<std::int64_t>(layout->data.size() / (static_cast<std::size_t>(layout->channels) * (layout->bits / 8)));
  clip.length = static_cast<double>(clip.samples) / layout->rate;
  return true;
}

bool decodeVorbis(std::span<const std::uint8_t> b, AudioClip& clip, std::string* error) {
  // stb_vorbis takes the size as an int, so a larger span has to be refused before the cast.
  if (b.size() > static_cast<std::size_t>(INT32_MAX)) return fail(error, "ogg file too large");
  int code = 0;
  stb_vorbis* v = stb_vorbis_open_memory(b.data(), static_cast<int>(b.size()), &code, nullptr);
  if (!v) return fail(error, "not a readable ogg vorbis stream (" + std::to_string(code) + ")");
  const stb_vorbis_info info = stb_vorbis_get_info(v);
  clip.channels = info.channels;
  clip.frequency = static_cast<int>(info.sample_rate);
  // The count is per channel, matching AudioClip::samples. Both length queries need the open
  // stream, so they come before the close.
  clip.samples = stb_vorbis_stream_length_in_samples(v);
  clip.length = stb_vorbis_stream_length_in_seconds(v);
  stb_vorbis_close(v);
  return true;
}


// What an encoder's info frame (the first frame, "Xing" or "Info" where the audio's side
// information would be) says: that frame holds no audio, and the extension after it gives
// the samples the encoder put before and after the audio (its delay and padding), which a
// gapless decoder drops. Nullopt when the frame is an ordinary audio frame.
struct InfoFrame {
  std::int64_t trimmed = 0;
};
std::optional<InfoFrame> infoFrame(std::span<const std::uint8_t> frame, bool mpeg1, bool mono) {
  // Skips the 4-byte frame header and the side information, whose size depends on version and
  // channel count: MPEG-1 stereo gives 4 + 32 = 36, MPEG-2 mono gives 4 + 9 = 13.
  const std::size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  if (frame.size() < at + 8) return std::nullopt;
  if (std::memcmp(&frame[at], "Xing", 4) != 0 && std::memcmp(&frame[at], "Info", 4) != 0) return std::nullopt;
  const std::uint8_t flags = frame[at + 7];
  // Each flag bit announces an optional field, and the fields present push the extension further
  // back. With all four set it starts 4 + 4 + 100 + 4 = 112 bytes after the 8 bytes of marker and
  // flags.
  std::size_t lame = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
  InfoFrame info;
  // The extension's 9 bytes of encoder name vary ("LAME3.100", "Lavf lame"); the decoder reads
  // the delay and padding whatever they say.
  if (lame + 24 <= frame.size()) {
    const std::uint8_t* d = &frame[lame + 21];
    // Two 12-bit numbers share three bytes. For 24 05 00 in hex the delay is 0x240 = 576 and the
    // padding 0x500 = 1280, so 1856 samples are trimmed.
    const int delay = (d[0] << 4) | (d[1] >> 4);
    const int padding = ((d[1] & 0x0f) << 8) | d[2];
    info.trimmed = delay + padding;
  }
  // A frame too short for the extension still counts as an info frame, with nothing to trim.
  return info;
}

// MPEG audio (MP3): the length is the sum of the frames' samples, walking the frame headers
// after an ID3v2 tag, less an encoder's info frame and the delay and padding it names (the
// length a gapless decoder gives). Up to 64 KiB of other bytes are skipped looking for the
// first frame.
bool decodeMpeg(std::span<const std::uint8_t> b, AudioClip& clip, std::string* error) {
  static constexpr int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  std::size_t pos = 0;
  if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) {
    // The tag size uses seven bits of each byte: 00 00 02 01 means 2 * 128 + 1 = 257, so the
    // search for audio begins at byte 267, or 277 when the flag for a 10-byte footer is set.
    const std::size_t tag = (std::size_t(b[6] & 0x7f) << 21) | (std::size_t(b[7] & 0x7f) << 14) |
                            (std::size_t(b[8] & 0x7f) << 7) | std::size_t(b[9] & 0x7f);
    pos = 10 + tag + ((b[5] & 0x10) ? 10 : 0);
  }
  std::int64_t samples = 0;
  int rate = 0, channels = 0;
  std::size_t frames = 0, skipped = 0;
  std::optional<InfoFrame> info;
  while (pos + 4 <= b.size()) {
    const std::uint8_t h1 = b[pos + 1], h2 = b[pos + 2], h3 = b[pos + 3];
    const int version = (h1 >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (h1 >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrateIndex = h2 >> 4, rateIndex = (h2 >> 2) & 3;
    // Reserved version, layer and rate values are rejected, and so are bitrate indexes 0 and 15,
    // which give no usable bitrate. This also keeps every table lookup below in range.
    const bool header = b[pos] == 0xff && (h1 & 0xe0) == 0xe0 && version != 1 && layer != 0 && bitrateIndex != 0 &&
                        bitrateIndex != 15 && rateIndex != 3;
    std::size_t length = 0;
    int frameSamples = 0, frameRate = 0;
    if (header) {
      const int v = version == 3 ? 0 : 1;
      const int bitrate = kBitrates[v][3 - layer][bitrateIndex] * 1000;
      // The table holds MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100
      // becomes 22050 or 11025.
      frameRate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
      const int padding = (h2 >> 1) & 1;
      frameSamples = layer == 3 ? 384 : (layer == 1 && v == 1) ? 576 : 1152;
      length = layer == 3 ? std::size_t((12 * bitrate / frameRate + padding) * 4)
                          : std::size_t(frameSamples / 8 * bitrate / frameRate + padding);
    }
    // A length of 0 means no header was recognised. Before the first frame the search moves on one
    // byte at a time; after it, the same condition ends the walk.
    if (length < 4 || pos + length > b.size()) {
      if (frames > 0) break;  // a cut last frame or trailing bytes (a tag) end the audio
      if (++skipped > 65536) break;
      ++pos;
      continue;
    }
    // The first frame settles rate and channel count for the whole clip, and it is the one place
    // where an info frame is looked for.
    if (frames == 0) {
      rate = frameRate;
      channels = (h3 >> 6) == 3 ? 1 : 2;
      if (layer == 1) info = infoFrame(b.subspan(pos, length), version == 3, channels == 1);
    }
    // An info frame is counted as a frame but adds no samples, so a file holding nothing else
    // gives length 0 instead of an error.
    if (frames > 0 || !info) samples += frameSamples;
    ++frames;
    pos += length;
  }
  if (frames == 0 || rate == 0) return fail(error, "no MPEG audio frame");
  if (info) samples = std::max<std::int64_t>(0, samples - info->trimmed);
  clip.frequency = rate;
  clip.channels = channels;
  clip.samples = samples;
  clip.length = double(samples) / rate;
  return true;
}

}  // namespace

// The leading bytes decide the format, not the name. An MP3 may open with an ID3 tag or directly
// with a frame sync, eleven set bits such as ff fb. A failed reader's half-filled clip is
// discarded, and on success encoded is still null.
std::optional<AudioClip> AudioClip::decode(std::string name, std::span<const std::uint8_t> bytes,
                                           std::string* error) {
  AudioClip clip;
  clip.name = std::move(name);
  bool ok = false;
  if (wave::isWave(bytes))
    ok = decodeWave(bytes, clip, error);
  else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
    ok = decodeVorbis(bytes, clip, error);
  else if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "ID3", 3) == 0 || (bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0)))
    ok = decodeMpeg(bytes, clip, error);
  else
    ok = fail(error, "unknown audio format");
  if (!ok) return std::nullopt;
  return clip;
}

// Negative lengths become 0. Frequency, channels and samples stay 0, as nothing was decoded.
AudioClip AudioClip::ofLength(std::string name, double seconds) {
  AudioClip clip;
  clip.name = std::move(name);
  clip.length = std::max(0.0, seconds);
  return clip;
}

// The clip must be assigned before this runs, or playOnAwake has no effect.
void AudioSource::awake() {
  if (playOnAwake && clip) play();
}

// The count goes up even without a clip, so a change in playCount() does not prove that something
// is playing.
void AudioSource::play() {
  ++plays_;
  playing_ = clip != nullptr;
  paused_ = false;
  time_ = 0;
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
  shots_.clear();
}

void AudioSource::pause() {
  if (playing_) paused_ = true;
}

void AudioSource::unPause() { paused_ = false; }

// Without a clip the range shrinks to 0, so the position cannot be set ahead of assigning one.
void AudioSource::setTime(double seconds) {
  const double length = clip ? clip->length : 0;
  time_ = std::clamp(seconds, 0.0, length);
}

void AudioSource::playOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale) {
  static std::uint64_t nextShot = 0;
  if (shot && shot->length > 0) {
    // The length is read before shot is moved into the list, since the moved-from pointer would be
    // null. The counter is shared by all sources, so ids differ between players too; the first is
    // 1.
    const double length = shot->length;
    shots_.push_back(Shot{std::move(shot), volumeScale, length, ++nextShot});
  }
}

void AudioSource::update() {
  const double dt = engine().deltaTime();
  // One-shots run down before the checks on the main clip, so they go on and end while the source
  // is paused or has no clip.
  for (Shot& shot : shots_) shot.left -= dt;
  std::erase_if(shots_, [](const Shot& shot) { return shot.left <= 1e-9; });
  if (!playing_ || paused_ || !clip) return;
  time_ += dt;
  // The small tolerance lets rounding in the summed frame times still end a clip on the expected
  // frame.
  if (time_ + 1e-9 < clip->length) return;
  // Whole lengths are subtracted to keep the overshoot: in a 1.5 second clip, 1.6 becomes 0.1. A
  // zero-length clip must take the other branch, as subtracting 0 would never finish.
  if (loop && clip->length > 0) {
    while (time_ >= clip->length) time_ -= clip->length;
  } else {
    playing_ = false;
    time_ = 0;
  }
}

void AudioSource::onDisable() {
  // A disabled player falls silent, as on the device.
  playing_ = false;
  // The position is left where it was, unlike in stop(); the next play() resets it.
  paused_ = false;
  shots_.clear();
}

AudioListener* AudioListener::active(const Engine& engine) {
  // Roots and children are pushed in reverse so that the first sibling is popped first, giving a
  // depth-first walk in hierarchy order.
  std::vector<SceneObject*> stack(engine.roots().rbegin(), engine.roots().rend());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    for (AudioListener* l : o->getComponents<AudioListener>())
      if (l->isActiveAndEnabled()) return l;
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

// Playing one-shots count as sound even when the main clip is stopped. Both volumes are clamped to
// 0-1 here, since the fields accept other values.
float AudioListener::audibleVolume(const AudioSource& source) {
  const AudioListener* l = active(source.engine());
  if (!l || l->paused || source.mute || !(source.isPlaying() || source.oneShotsPlaying() > 0)) return 0;
  return std::clamp(source.volume, 0.0f, 1.0f) * std::clamp(l->volume, 0.0f, 1.0f);
}

void registerAudio(ComponentRegistry& registry) {
  registry.add<AudioSource>("AudioSource")
      .field("volume", &AudioSource::volume)
      .field("loop", &AudioSource::loop)
      .field("mute", &AudioSource::mute)
      .field("playOnAwake", &AudioSource::playOnAwake);
  registry.add<AudioListener>("AudioListener").field("volume", &AudioListener::volume).field("paused", &AudioListener::paused);
}

}  // namespace platform::audio
