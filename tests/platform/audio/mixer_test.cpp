// Sound output without a device: decoding the packaged formats, the mixer's voices, and what the
// frame hook tells the mixer about the scene's players.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/mixer.h"
#include "platform/audio/output.h"
#include "support/temp_dir.h"

using namespace platform;
using namespace platform::audio;

namespace {

// A 16-bit PCM wave file of `frames` frames, every sample `value`.
std::string wave(int rate, int channels, int frames, std::int16_t value) {
  std::string b;
  auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
  auto put16 = [&](std::uint16_t v) { b.push_back(static_cast<char>(v & 0xFF)); b.push_back(static_cast<char>(v >> 8)); };
  const std::uint32_t data = std::uint32_t(frames) * channels * 2;
  b += "RIFF"; put32(36 + data); b += "WAVE";
  b += "fmt "; put32(16); put16(1); put16(std::uint16_t(channels)); put32(rate); put32(rate * channels * 2);
  put16(std::uint16_t(channels * 2)); put16(16);
  b += "data"; put32(data);
  for (int i = 0; i < frames * channels; ++i) put16(static_cast<std::uint16_t>(value));
  return b;
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::shared_ptr<const Pcm> constant(int frames, float value, int channels = 1, int rate = 1000) {
  auto p = std::make_shared<Pcm>();
  p->rate = rate;
  p->channels = channels;
  p->samples.assign(std::size_t(frames) * channels, value);
  return p;
}

TEST(SoundDecoding, WaveMp3AndBrokenBytes) {
  const auto pcm = decodePcm(bytesOf(wave(8000, 2, 800, 16384)));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->rate, 8000);
  EXPECT_EQ(pcm->channels, 2);
  EXPECT_EQ(pcm->frames(), 800);
  EXPECT_FLOAT_EQ(pcm->samples[0], 0.5f);

  // The demo's MP3s: the length read from the frame headers is the decoder's, the encoder's
  // info frame, delay and padding left out. winter.mp3 is made by lame at build time from a
  // WAVE clip of 0.4 s (8820 frames at 22050 Hz); a player reading the headers alone would
  // make it 0.47 s (18 audio frames of 576 samples after the info frame, with the encoder's
  // 576 samples of delay and 972 of padding).
  struct Mp3 {
    std::string file;
    std::int64_t frames;  // -1: whatever the decoder gives
  };
  for (const Mp3& c : {Mp3{std::string(LIFESHELL_SOURCE_DIR) + "/content/packages/Audios/Sound/shouguo.mp3", -1},
                       Mp3{std::string(LIFESHELL_BINARY_DIR) + "/content/packages/Audios/Sound/winter.mp3", 8820}}) {
    const std::string mp3 = testsupport::readFile(c.file);
    const auto clip = AudioClip::decode("clip", bytesOf(mp3));
    ASSERT_TRUE(clip) << c.file;
    std::string why;
    const auto decoded = decodePcm(bytesOf(mp3), &why);
    ASSERT_TRUE(decoded) << c.file << ": " << why;
    EXPECT_EQ(decoded->rate, clip->frequency) << c.file;
    EXPECT_EQ(decoded->frames(), clip->samples) << c.file;
    if (c.frames >= 0) {
      EXPECT_EQ(decoded->frames(), c.frames) << c.file;
    }
  }

  for (const std::string& broken : {std::string("RIFFxxxxWAVEdata"), std::string("OggS garbage"),
                                    std::string("\xff\xfb nothing"), std::string("plain text")}) {
    std::string error;
    EXPECT_FALSE(decodePcm(bytesOf(broken), &error)) << broken;
    EXPECT_FALSE(error.empty()) << broken;
  }
}

TEST(Mixer, VoicesSumWithTheirVolumeLoopAndEnd) {
  Mixer mixer(1000);
  mixer.play(1, constant(10, 0.5f), 0.5f, false);
  mixer.play(2, constant(4, 0.25f, 2), 1.0f, true);
  std::vector<float> out(2 * 10);
  mixer.mix(out.data(), 10);
  EXPECT_FLOAT_EQ(out[0], 0.25f + 0.25f);  // both voices, the first at half volume
  EXPECT_FLOAT_EQ(out[19], 0.25f + 0.25f);  // the looping one wrapped around
  EXPECT_EQ(mixer.voices(), 1);             // the first has ended
  mixer.setVolume(2, 0);
  mixer.mix(out.data(), 10);
  EXPECT_FLOAT_EQ(out[0], 0.25f);  // the change glides over a block
  mixer.mix(out.data(), 10);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  mixer.stop(2);
  mixer.mix(out.data(), 10);
  EXPECT_EQ(mixer.voices(), 0);
  // A clip at half the output's rate lasts twice as many output frames.
  mixer.play(3, constant(5, 1.0f, 1, 500), 1.0f, false);
  mixer.mix(out.data(), 10);
  EXPECT_FLOAT_EQ(out[18], 1.0f);
}

TEST(SoundOutput, TheFrameTellsTheMixerWhatThePlayersPlay) {
  Engine engine;
  registerAudio(engine.registry());
  SceneObject* ears = engine.createObject("ears");
  auto* listener = ears->addComponent<AudioListener>();
  auto* music = ears->addComponent<AudioSource>();
  auto clip = std::make_shared<AudioClip>(*AudioClip::decode("tone", bytesOf(wave(1000, 1, 1000, 16384))));
  clip->encoded = std::make_shared<const std::string>(wave(1000, 1, 1000, 16384));
  music->clip = clip;
  music->loop = true;
  music->volume = 0.5f;
  Mixer mixer(1000);
  auto state = makeHearingState();
  std::vector<float> out(2 * 4);
  auto frame = [&] {
    engine.runFrame();
    hear(engine, mixer, *state);
    mixer.mix(out.data(), 4);
  };
  music->play();
  frame();  // the clip is decoded on a worker: the frame does not wait for it
  waitForDecoding(*state);
  frame();
  EXPECT_EQ(mixer.voices(), 1);
  EXPECT_NEAR(out[0], 0.25f, 1e-4);
  listener->volume = 0;  // the listener's volume reaches every player
  frame();
  frame();
  EXPECT_NEAR(out[0], 0.0f, 1e-4);
  listener->volume = 1;
  // A one-shot of a clip that does not decode stays silent; the music plays on.
  auto broken = std::make_shared<AudioClip>(AudioClip::ofLength("broken", 1));
  broken->encoded = std::make_shared<const std::string>("not audio");
  music->playOneShot(broken);
  frame();
  waitForDecoding(*state);
  frame();
  EXPECT_EQ(mixer.voices(), 1);
  music->stop();
  frame();
  EXPECT_EQ(mixer.voices(), 0);
  music->play();
  frame();
  engine.destroyImmediate(ears);  // a destroyed player falls silent
  hear(engine, mixer, *state);
  mixer.mix(out.data(), 4);
  EXPECT_EQ(mixer.voices(), 0);
}

}  // namespace
