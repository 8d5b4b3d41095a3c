// The video player on the manual clock: the frame in the renderer's "_MainTex" at an engine
// time is the decoder's frame for that time, also after the clip has looped; a missing or a
// truncated file is logged and leaves the texture empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/renderers.h"
#include "platform/log/log.h"
#include "platform/video/video.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::video::VideoDecoder;
using platform::video::VideoPlayer;

// Two seconds of a test pattern at 10 frames a second, 160 x 120 (tools/bundle makes it).
const fs::path kClip = fs::path(LIFESHELL_BINARY_DIR) / "packaged" / "video" / "sample.mp4";

struct VideoTest : ::testing::Test {
  platform::Engine engine{std::make_unique<platform::ManualClock>(1.0 / 60)};
  platform::MeshRenderer* renderer = nullptr;
  VideoPlayer* player = nullptr;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(kClip)) << kClip;
    platform::SceneObject* screen = engine.createObject("screen");
    renderer = screen->addComponent<platform::MeshRenderer>();
    player = screen->addComponent<VideoPlayer>();
    player->targetMaterialRenderer = platform::Weak<platform::Renderer>(renderer);
  }
  std::shared_ptr<const platform::ui::Texture> shown() const {
    auto it = renderer->textures.find("_MainTex");
    return it == renderer->textures.end() ? nullptr : it->second;
  }
  // Runs frames until the engine time is at least `t`.
  void runTo(double t) {
    while (engine.time() < t - 1e-9) engine.runFrame();
  }
};

// The decoder's frames of the clip, in order, with their times.
std::vector<std::pair<double, std::vector<unsigned char>>> decodeAll(const fs::path& file) {
  std::vector<std::pair<double, std::vector<unsigned char>>> out;
  auto decoder = VideoDecoder::open(file.string());
  if (!decoder) return out;
  platform::ui::Texture frame;
  double t = 0;
  while (decoder->next(frame, t)) out.emplace_back(t, frame.pixels);
  return out;
}

TEST_F(VideoTest, TheTextureHoldsTheDecodersFrameForTheEngineTimeAndLoops) {
  const auto frames = decodeAll(kClip);
  ASSERT_EQ(frames.size(), 20u);
  EXPECT_NEAR(frames[5].first, 0.5, 1e-6);
  EXPECT_NE(frames[5].second, frames[6].second) << "the pattern moves from frame to frame";

  engine.runFrame();
  player->url = kClip.string();
  player->isLooping = true;
  const double started = engine.time();
  player->Play();
  ASSERT_NE(shown(), nullptr);
  EXPECT_EQ(shown()->width, 160);
  EXPECT_EQ(shown()->height, 120);
  EXPECT_EQ(shown()->pixels, frames[0].second);

  struct Case {
    double at;  // seconds after the start
    std::size_t frame;
  };
  for (const Case& c : {Case{0.55, 5}, Case{1.25, 12}, Case{1.95, 19}, Case{2.05, 0}, Case{2.55, 5}, Case{4.35, 3}}) {
    runTo(started + c.at);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->pixels, frames[c.frame].second) << "at " << c.at << " s, frame " << c.frame;
  }
  EXPECT_TRUE(player->isPlaying());
}

TEST_F(VideoTest, WithoutLoopingTheLastFrameStays) {
  player->url = "file://" + kClip.string();
  player->Play();
  runTo(3);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_NEAR(player->frameTime(), 1.9, 1e-6);
}

TEST_F(VideoTest, MissingTruncatedAndRemoteFilesLeaveTheTextureEmpty) {
  testsupport::TempDir dir{"video"};
  const std::string whole = testsupport::readFile(kClip);
  const fs::path cut = dir.write("cut.mp4", whole.substr(0, whole.size() / 2));
  const fs::path junk = dir.write("junk.mp4", "not a video at all");
  for (const std::string& url : {(dir.path() / "missing.mp4").string(), cut.string(), junk.string(),
                                 std::string("https://example.com/sample.mp4")}) {
    platform::log::Capture capture;
    player->url = url;
    player->Play();
    engine.runFrames(3);
    EXPECT_EQ(shown(), nullptr) << url;
    EXPECT_FALSE(player->isPlaying()) << url;
    EXPECT_TRUE(capture.containsPart("VideoPlayer: ")) << url;
  }
}

}  // namespace
