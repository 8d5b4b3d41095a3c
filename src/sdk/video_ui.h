#pragma once
// The sample-video window: before its first frame it plays the configured clip, looping, into
// the texture property "_MainTex" of its own object's renderer.
#include <string>

#include "platform/engine/object.h"
#include "ui/windows_manager.h"

namespace platform {
class ComponentRegistry;
namespace video {
class VideoPlayer;
}
}  // namespace platform

namespace lifeshell {

class PlayVideoUI final : public WindowBase {
 public:
  static constexpr const char* kTypeName = "PlayVideoUI";
  // The clip's address ("video.sampleUrl", a path inside the packaged data folder when relative).
  static std::string sampleUrl;
  platform::Weak<platform::video::VideoPlayer> videoPlayer;

  static PlayVideoUI* OpenWindow();

 protected:
  void start() override;
};

void RegisterVideoWindow(platform::ComponentRegistry& registry);

}  // namespace lifeshell
