#pragma once
// An engine on the manual clock (60 fps) with the scene's tween manager installed, and the
// shell's motion components registered.
#include "minigames/movie_clip.h"
#include "platform/engine/engine.h"
#include "platform/tween/tween_manager.h"
#include "ui/face_widgets.h"
#include "ui/tween_components.h"

#include <gtest/gtest.h>

struct MotionFixture : testing::Test {
  MotionFixture() : tweens(engine) {
    lifeshell::SetTweens(&tweens);
    lifeshell::RegisterTweenComponents(engine.registry());
    lifeshell::RegisterFaceWidgets(engine.registry());
    lifeshell::RegisterMovieClips(engine.registry());
  }
  ~MotionFixture() override { lifeshell::SetTweens(nullptr); }
  // Runs frames until engine time `t` (the first frame is at 0).
  void at(double t) {
    while (engine.frameCount() < 0 || engine.time() + 1e-9 < t) engine.runFrame();
  }
  platform::Engine engine;
  platform::tween::TweenManager tweens;
};
