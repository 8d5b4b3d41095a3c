/*
 * Turns elapsed engine time into a frame index and writes that frame's name into the sprite on the
 * same object. The names come from the sprite's atlas and are cached; the cache is refreshed
 * before a frame is picked, so a new atlas or prefix counts from the next update while playing.
 */
#include "platform/ui/sprite_animation.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Sprite* SpriteAnimation::sprite() const { return sceneObject().getComponent<Sprite>(); }

void SpriteAnimation::refreshFrames() const {
  Sprite* s = sprite();
  const Atlas* atlas = s ? s->atlas.get() : nullptr;
  // An empty list is gathered again on each call while there is an atlas; a filled one stays until
  // the atlas or prefix differs.
  if (atlas == framesAtlas_ && framesFor_ == namePrefix && !(atlas && frames_.empty())) return;
  framesAtlas_ = atlas;
  framesFor_ = namePrefix;
  frames_.clear();
  if (!atlas) return;
  for (const auto& info : atlas->sprites)
    if (info.name.starts_with(namePrefix)) frames_.push_back(info.name);
  // Plain string order puts "walk10" before "walk2", so numbers need leading zeros.
  std::sort(frames_.begin(), frames_.end());
}

int SpriteAnimation::frameCount() const {
  refreshFrames();
  return static_cast<int>(frames_.size());
}

void SpriteAnimation::show() {
  if (index_ < 0 || index_ >= static_cast<int>(frames_.size())) return;
  if (Sprite* s = sprite()) s->spriteName = frames_[static_cast<std::size_t>(index_)];
}

void SpriteAnimation::resetToBeginning() {
  elapsed_ = 0;
  index_ = 0;
  refreshFrames();
  show();
}

void SpriteAnimation::update() {
  if (!playing_ || framesPerSecond <= 0) return;
  refreshFrames();
  const int count = static_cast<int>(frames_.size());
  if (count == 0) return;
  elapsed_ += engine().deltaTime();
  // A tiny tolerance keeps a frame from coming one tick late through rounding of the frame time.
  auto frame = static_cast<long long>(std::floor(elapsed_ * framesPerSecond + 1e-6));
  if (frame >= count) {
    if (loop) {
      // Four frames at 10 per second: 0.45 s gives frame 4, shown as 0, and elapsed_ goes on from
      // 0.05 s.
      frame %= count;
      elapsed_ = std::fmod(elapsed_, static_cast<double>(count) / framesPerSecond);
    } else {
      index_ = count - 1;
      // elapsed_ stays past the end, so play() alone finishes again at the next update;
      // resetToBeginning() must come first to replay.
      playing_ = false;
      show();
      if (onFinished) {
        auto finished = onFinished;  // the callback may replace onFinished
        finished();
      }
      return;
    }
  }
  index_ = static_cast<int>(frame);
  show();
}

void registerSpriteAnimation(ComponentRegistry& registry) {
  registry.add<SpriteAnimation>("SpriteAnimation")
      .field("namePrefix", &SpriteAnimation::namePrefix)
      .field("framesPerSecond", &SpriteAnimation::framesPerSecond)
      .field("loop", &SpriteAnimation::loop);
}

}  // namespace platform::ui
