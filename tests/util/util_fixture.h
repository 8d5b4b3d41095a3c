#pragma once
// The windows fixture (script host, packages, asset manager, Main) with a collision world, the
// scene's tweens, the session, and the scripts' tool utilities bound.
#include "support/ui_fixture.h"

#include "platform/physics/physics.h"
#include "platform/tween/tween_manager.h"
#include "platform/web/web_client.h"

namespace lifeshell::testing {

class UtilFixture : public WindowsFixture {
 protected:
  UtilFixture();
  ~UtilFixture() override;

  // A profile for the session player.
  void setPlayer(std::int64_t roleId, int gender);

  platform::web::WebClient web{[this] { return engine->time(); }};
  std::unique_ptr<platform::physics::World> world;
  std::unique_ptr<platform::tween::TweenManager> tweens;
};

}  // namespace lifeshell::testing
