/*
 * Prepares a test environment on top of the windows fixture: the constructor builds a physics
 * world and a tween manager over the inherited engine, registers components and adds the Lua
 * bindings, and the destructor takes it down in a fixed order. Between the two, setPlayer replaces
 * the session player's profile.
 */
#include "util_fixture.h"

#include "core/lua_bindings.h"
#include "minigames/movie_clip.h"
#include "session/main_player.h"
#include "ui/dialog_widgets.h"
#include "ui/tween_components.h"
#include "util/game_tool_util.h"
#include "util/go_util.h"

namespace lifeshell::testing {

UtilFixture::UtilFixture() {
  world = std::make_unique<platform::physics::World>(*engine);
  world->registerComponents(engine->registry());
  tweens = std::make_unique<platform::tween::TweenManager>(*engine);
  SetTweens(tweens.get());
  RegisterDialogWidgets(engine->registry());
  GOUtil::Register(engine->registry(), &web);
  engine->addFrameHook([this] { web.poll(); });
  MainPlayer::Create();
  scripts->addBindings([this](lua_State* L) {
    platform::ui::bindToolkit(L);
    platform::ui::bindGraphics(L);
    platform::animation::bindAnimation(L);
    platform::physics::bindPhysics(L, *world);
    bindMovieClips(L);
    bindWindows(L);
    bindDatasManager(L);
    bindUpdate(L, *engine, {});
    bindToolUtils(L, *engine);
    bindToolkitUtils(L, *engine, world.get());
    bindDateUtil(L);
    bindGOUtil(L);
  });
}

UtilFixture::~UtilFixture() {
  engine.reset();  // routines holding requests go before the web client
  // The shared tween pointer is cleared here because the manager it points to is destroyed with
  // the members, right after this body.
  SetTweens(nullptr);
  GameToolUtil::Reset();
}

void UtilFixture::setPlayer(std::int64_t roleId, int gender) {
  UserProfileResult::UserProfile profile;
  profile.roleId = roleId;
  profile.gender = gender;
  MainPlayer::it->userProfile = profile;
}

}  // namespace lifeshell::testing
