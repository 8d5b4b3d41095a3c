/*
 * Closing needs a live dialog loader: without one the request is logged as an error and dropped.
 * Quitting goes straight to the engine's application.
 */
#include "core/app_quit_tips.h"

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "ui/scene_load.h"

namespace lifeshell {

void AppQuitTips::AppQuit() { engine().application().quit(); }

void AppQuitTips::CloseSelf() {
  if (!SceneLoad::instance) {
    platform::log::Errorf("the quit dialog {} cannot close itself: there is no dialog loader", sceneObject().name());
    return;
  }
  SceneLoad::instance->CloseUIElas(sceneObject().name());
}

}  // namespace lifeshell
