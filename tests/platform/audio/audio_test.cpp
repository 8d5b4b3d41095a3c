#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace platform;
using namespace platform::audio;

namespace {

// A PCM wave file: 16-bit samples, `seconds` long, optionally with an extra chunk before "data".
std::vector<std::uint8_t> wave(int rate, int channels, double seconds, bool listChunk = false) {
  std::vector<std::uint8_t> b;
  auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
  auto put16 = [&](std::uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
  auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i])); };
  const auto dataBytes = static_cast<std::uint32_t>(rate * seconds) * channels * 2;
  tag("RIFF"); put32(0); tag("WAVE");
  tag("fmt "); put32(16); put16(1); put16(static_cast<std::uint16_t>(channels)); put32(rate);
  put32(rate * channels * 2); put16(static_cast<std::uint16_t>(channels * 2)); put16(16);
  if (listChunk) { tag("LIST"); put32(3); b.insert(b.end(), {'a', 'b', 'c', 0}); }  // odd size: padded
  tag("data"); put32(dataBytes);
  b.resize(b.size() + dataBytes);
  return b;
}

// `frames` MPEG frames of one header (their bodies zero), after an ID3v2 tag when asked.
std::vector<std::uint8_t> mpeg(std::array<std::uint8_t, 4> header, std::size_t frameBytes, int frames, bool id3) {
  std::vector<std::uint8_t> b;
  if (id3) b = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5};
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), header.begin(), header.end());
    b.resize(b.size() + frameBytes - 4);
  }
  return b;
}

}  // namespace

// MP3 lengths come from the frames: 1152 samples a frame in MPEG-1, 576 in MPEG-2 layer III.
TEST(AudioClip, LengthFromTheMpegFrames) {
  struct Case {
    std::array<std::uint8_t, 4> header;
    std::size_t frameBytes;
    int rate, channels, samplesPerFrame;
    bool id3;
  };
  for (const Case& c : {Case{{0xFF, 0xFB, 0x90, 0x00}, 417, 44100, 2, 1152, false},   // MPEG-1 III 128k stereo
                        Case{{0xFF, 0xFB, 0x90, 0xC0}, 417, 44100, 1, 1152, true},    // mono, after a tag
                        Case{{0xFF, 0xF3, 0x40, 0xC0}, 104, 22050, 1, 576, false}}) {  // MPEG-2 III 32k
    SCOPED_TRACE(c.rate);
    std::string error;
    auto clip = AudioClip::decode("shouguo", mpeg(c.header, c.frameBytes, 10, c.id3), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->frequency, c.rate);
    EXPECT_EQ(clip->channels, c.channels);
    EXPECT_DOUBLE_EQ(clip->length, 10.0 * c.samplesPerFrame / c.rate);
  }
  // A header whose frame runs past the end, or bytes that only look like a sync, are no audio.
  for (const auto& bytes : {mpeg({0xFF, 0xFB, 0x90, 0x00}, 417, 1, false), std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}}) {
    auto cut = bytes;
    if (cut.size() > 100) cut.resize(100);
    std::string error;
    EXPECT_FALSE(AudioClip::decode("x", cut, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(AudioClip, LengthFromTheWaveHeader) {
  for (auto [rate, channels, seconds, list] : std::vector<std::tuple<int, int, double, bool>>{
           {44100, 2, 1.5, false}, {22050, 1, 0.2, true}, {8000, 1, 3, false}}) {
    std::string error;
    auto clip = AudioClip::decode("click", wave(rate, channels, seconds, list), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_DOUBLE_EQ(clip->length, seconds);
    EXPECT_EQ(clip->frequency, rate);
    EXPECT_EQ(clip->channels, channels);
  }
}

TEST(AudioClip, BadFilesFailWithAMessage) {
  auto truncated = wave(8000, 1, 1);
  truncated.resize(30);  // inside the format chunk
  std::vector<std::uint8_t> noFormat = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                        'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  std::vector<std::uint8_t> hugeChunk = wave(8000, 1, 0.1);
  hugeChunk[16] = 0xFF; hugeChunk[17] = 0xFF; hugeChunk[18] = 0xFF; hugeChunk[19] = 0xFF;
  const std::vector<std::uint8_t> fakeOgg = {'O', 'g', 'g', 'S', 0, 1, 2, 3, 4, 5};
  for (const auto& bytes : {truncated, noFormat, hugeChunk, fakeOgg, std::vector<std::uint8_t>{1, 2, 3}}) {
    std::string error;
    EXPECT_FALSE(AudioClip::decode("x", bytes, &error));
    EXPECT_FALSE(error.empty());
    // The samples for sound output are read the same way: the same files fail there too.
    std::string pcmError;
    EXPECT_FALSE(decodePcm(bytes, &pcmError));
    EXPECT_FALSE(pcmError.empty());
  }
}

TEST(AudioSource, PlayingEndsWhenTheClipsLengthHasPassedOnTheEngineClock) {
  Engine engine;
  auto* source = engine.createObject("Music")->addComponent<AudioSource>();
  source->clip = std::make_shared<AudioClip>(AudioClip::ofLength("bgm", 1.0));
  source->play();
  engine.runFrames(59);
  EXPECT_TRUE(source->isPlaying());
  engine.runFrame();
  EXPECT_FALSE(source->isPlaying());

  source->loop = true;
  source->play();
  engine.runFrames(90);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.5, 1e-6);

  source->pause();
  engine.runFrames(30);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.5, 1e-6);
  source->unPause();
  EXPECT_TRUE(source->isPlaying());

  auto shot = std::make_shared<AudioClip>(AudioClip::ofLength("click", 0.1));
  source->playOneShot(shot);
  source->playOneShot(shot);
  EXPECT_EQ(source->oneShotsPlaying(), 2);
  engine.runFrames(6);
  EXPECT_EQ(source->oneShotsPlaying(), 0);

  source->setEnabled(false);
  EXPECT_FALSE(source->isPlaying());
}
