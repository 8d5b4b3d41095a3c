/*
 * Plays one looping clip on the window's own scene object. After OpenWindow() makes the window,
 * start() finds or adds a video player and a renderer, links the two and starts playback.
 * sampleUrl is static and read once in start(), so a later change does not reach a running player.
 */
#include "sdk/video_ui.h"

#include "platform/engine/registry.h"
#include "platform/engine/renderers.h"
#include "platform/video/video.h"

namespace lifeshell {

std::string PlayVideoUI::sampleUrl;

PlayVideoUI* PlayVideoUI::OpenWindow() {
  return WindowBase::OpenWindowAs<PlayVideoUI>("PlayVideoUI", WindowType::MainType);
}

void PlayVideoUI::start() {
  platform::video::VideoPlayer* player = videoPlayer.get();
  if (!player) player = sceneObject().getComponent<platform::video::VideoPlayer>();
  if (!player) {
    player = sceneObject().addComponent<platform::video::VideoPlayer>();
  }
  videoPlayer = platform::Weak<platform::video::VideoPlayer>(player);
  auto* renderer = sceneObject().getComponent<platform::Renderer>();
  // A renderer of another kind is kept; a mesh renderer is added only when there is none.
  if (!renderer) renderer = sceneObject().addComponent<platform::MeshRenderer>();
  player->url = sampleUrl;
  player->isLooping = true;
  player->targetMaterialRenderer = platform::Weak<platform::Renderer>(renderer);
  player->targetMaterialProperty = "_MainTex";
  player->Play();
}

void RegisterVideoWindow(platform::ComponentRegistry& registry) {
  platform::video::registerVideo(registry);
  registry.add<PlayVideoUI>(PlayVideoUI::kTypeName).field("videoPlayer", &PlayVideoUI::videoPlayer);
}

}  // namespace lifeshell
