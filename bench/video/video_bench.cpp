// Video decoding per frame: the demo's clip (160 x 120) and a 720p one decoded into RGBA
// pictures one frame after another (rewound at the end, which counts in), and the video
// player's share of an engine frame at 60 frames a second (it decodes a new picture only when
// the clip's time reaches one) beside an engine frame without it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/renderers.h"
#include "platform/log/log.h"
#include "platform/video/video.h"

namespace {

const std::string kSample = std::string(LIFESHELL_BINARY_DIR) + "/packaged/video/sample.mp4";
const std::string k720p = BENCH_CLIP_720P;

void decode(benchmark::State& state, const std::string& path) {
  std::string error;
  auto decoder = platform::video::VideoDecoder::open(path, &error);
  if (!decoder) {
    state.SkipWithError(("cannot open " + path + ": " + error).c_str());
    return;
  }
  platform::ui::Texture frame;
  double seconds = 0;
  for (auto _ : state) {
    if (!decoder->next(frame, seconds)) {
      decoder->rewind();
      decoder->next(frame, seconds);
    }
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["pixels"] = static_cast<double>(decoder->width()) * decoder->height();
}

void BM_DecodeFrame160x120(benchmark::State& state) { decode(state, kSample); }
void BM_DecodeFrame1280x720(benchmark::State& state) { decode(state, k720p); }

void engineFrames(benchmark::State& state, const std::string& path) {
  platform::log::configure({.console = false});
  {
    platform::Engine engine(std::make_unique<platform::ManualClock>());
    if (!path.empty()) {
      platform::SceneObject* object = engine.createObject("video");
      auto* renderer = object->addComponent<platform::MeshRenderer>();
      auto* player = object->addComponent<platform::video::VideoPlayer>();
      player->url = path;
      player->isLooping = true;
      player->targetMaterialRenderer = platform::Weak<platform::Renderer>(renderer);
      player->Play();
    }
    engine.runFrame();
    for (auto _ : state) engine.runFrame();
    state.SetItemsProcessed(state.iterations());
  }
  platform::log::configure({});
}

void BM_EngineFrameBare(benchmark::State& state) { engineFrames(state, ""); }
void BM_EngineFramePlaying160x120(benchmark::State& state) { engineFrames(state, kSample); }
void BM_EngineFramePlaying1280x720(benchmark::State& state) { engineFrames(state, k720p); }

}  // namespace

BENCHMARK(BM_DecodeFrame160x120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFrame1280x720)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFrameBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFramePlaying160x120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFramePlaying1280x720)->Unit(benchmark::kMicrosecond);
