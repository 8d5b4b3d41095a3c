#pragma once
// An engine on the manual clock with its tween manager; `at(t)` runs frames up to engine time t
// (the first frame is at 0).
#include "platform/tween/tween_manager.h"

#include <memory>

struct World {
  explicit World(double fps = 60)
      : engine(std::make_unique<platform::ManualClock>(1.0 / fps)), tweens(engine) {}
  void at(double t) {
    while (engine.frameCount() < 0 || engine.time() + 1e-9 < t) engine.runFrame();
  }
  platform::Engine engine;
  platform::tween::TweenManager tweens;
};
