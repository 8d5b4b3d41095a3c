// One second of 44.1 kHz stereo output with 20 looping voices: the mixer (commands, resampling
// step, volume glide, loop checks) beside a bare loop summing the same samples with a gain.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/audio/mixer.h"

using namespace platform::audio;

namespace {

// Times two ways of producing the same stereo blocks from one shared set of sine clips, which is
// built on first use and kept for the whole process. Both loops apply the same gain and keep their
// play positions between iterations, so looping is part of the measured work.
constexpr int kRate = 44100, kVoices = 20, kBlock = 1024;

std::shared_ptr<const Pcm> tone(int seed) {
  auto p = std::make_shared<Pcm>();
  p->rate = kRate;
  p->channels = 2;
  p->samples.resize(std::size_t(kRate) * 2 * 3);  // three seconds
  // The 1 added to the seed keeps seed 0 from giving a silent clip.
  for (std::size_t i = 0; i < p->samples.size(); ++i) p->samples[i] = std::sin(0.001f * float(i) * float(seed + 1));
  return p;
}

const std::vector<std::shared_ptr<const Pcm>>& clips() {
  static const auto all = [] {
    std::vector<std::shared_ptr<const Pcm>> v;
    for (int i = 0; i < kVoices; ++i) v.push_back(tone(i));
    return v;
  }();
  return all;
}

void BM_Mixer20Voices(benchmark::State& state) {
  Mixer mixer(kRate);
  for (int i = 0; i < kVoices; ++i) mixer.play(i + 1, clips()[i], 0.05f, true);
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    // Rounds up to whole blocks: 44 blocks of 1024 make 45056 frames, slightly over one second.
    for (int done = 0; done < kRate; done += kBlock) mixer.mix(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Mixer20Voices)->Unit(benchmark::kMicrosecond);

void BM_BareSum20Voices(benchmark::State& state) {
  std::vector<float> out(2 * kBlock);
  std::vector<std::size_t> at(kVoices, 0);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kBlock) {
      std::fill(out.begin(), out.end(), 0.0f);
      for (int v = 0; v < kVoices; ++v) {
        const std::vector<float>& s = clips()[v]->samples;
        for (int i = 0; i < 2 * kBlock; ++i) {
          out[i] += s[at[v]] * 0.05f;
          // Positions count interleaved floats, so a clip wraps after 264600 of them, an even
          // number that keeps left and right aligned.
          if (++at[v] == s.size()) at[v] = 0;
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareSum20Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
