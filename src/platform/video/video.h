#pragma once
// Video files decoded frame by frame into RGBA pictures (VideoDecoder), and the engine's video
// player (VideoPlayer): it plays a file on engine time, looping if asked, into a texture that it
// sets on a renderer's texture property. The decoding library stays inside video.cpp.
#include <memory>
#include <string>

#include "platform/engine/object.h"
#include "platform/ui/widgets.h"

namespace platform {
class ComponentRegistry;
class Renderer;
}  // namespace platform

namespace platform::video {

class VideoDecoder {
 public:
  // Null, with `error` set, when the file is missing or holds no video stream it can decode.
  static std::unique_ptr<VideoDecoder> open(const std::string& path, std::string* error = nullptr);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int width() const;
  int height() const;
  // The next frame in presentation order, as 4-channel pixels, and its time in seconds from
  // the stream's start. False at the end of the stream or on a damaged one (error() then says
  // why; it stays empty at a clean end).
  bool next(ui::Texture& frame, double& seconds);
  // Back to the first frame; false when the file cannot seek.
  bool rewind();
  const std::string& error() const;

 private:
  struct Impl;
  explicit VideoDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class VideoPlayer : public Component {
 public:
  static constexpr const char* kTypeName = "VideoPlayer";
  std::string url;  // a file path or a file:// address
  bool isLooping = false;
  bool playOnAwake = false;
  Weak<Renderer> targetMaterialRenderer;
  std::string targetMaterialProperty = "_MainTex";

  ~VideoPlayer() override;
  // Opens `url` and shows its first frame; a missing or broken file is logged and leaves the
  // texture empty.
  void Play();
  void Stop();
  bool isPlaying() const { return decoder_ != nullptr; }
  // The frame showing now; null before the first one.
  std::shared_ptr<const ui::Texture> texture() const { return texture_; }
  // Seconds into the clip of the frame showing.
  double frameTime() const { return frameTime_; }

 protected:
  void start() override;
  void update() override;

 private:
  void show(ui::Texture frame, double seconds);
  bool advanceTo(double clipTime);

  std::unique_ptr<VideoDecoder> decoder_;
  std::shared_ptr<const ui::Texture> texture_;
  double startedAt_ = 0;   // engine time of the clip's start (moves on at each loop)
  double frameTime_ = 0;
  double lastFrame_ = 0;   // time of the last frame decoded
  double frameStep_ = 0;   // time between the last two frames
  bool pending_ = false;   // a decoded frame waits for its time
  ui::Texture next_;
  double nextTime_ = 0;
};

void registerVideo(ComponentRegistry& registry);

}  // namespace platform::video
