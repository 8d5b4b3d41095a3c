#pragma once
// The toolkit's sprite-frame animator: shows the sprites of the atlas of the sprite on the same
// object whose names start with `namePrefix`, one after the other in name order, at
// `framesPerSecond` frames per second of engine time.
#include "platform/ui/widgets.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

class SpriteAnimation : public Component {
 public:
  std::string namePrefix;
  int framesPerSecond = 30;
  bool loop = true;
  // Runs when a clip that does not loop has shown its last frame.
  std::function<void()> onFinished;

  bool isPlaying() const { return playing_; }
  int frameIndex() const { return index_; }
  int frameCount() const;
  // Goes on from the current frame.
  void play() { playing_ = true; }
  void pause() { playing_ = false; }
  // Back to the first frame, shown at once; playing or paused as before.
  void resetToBeginning();

 protected:
  void update() override;

 private:
  Sprite* sprite() const;
  void refreshFrames() const;
  void show();

  mutable std::vector<std::string> frames_;
  mutable std::string framesFor_;
  mutable const Atlas* framesAtlas_ = nullptr;
  double elapsed_ = 0;
  int index_ = 0;
  bool playing_ = true;
};

void registerSpriteAnimation(ComponentRegistry& registry);

}  // namespace platform::ui
