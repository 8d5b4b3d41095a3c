// The fruit harvest and the street slide as scripts see them.
#include "core/lua_bindings.h"
#include "minigames/joyfulfruit.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"

namespace lifeshell {

namespace lua = platform::lua;

// Scripts get the harvest map only as the yes-or-no question IsHarvested, asked by object name;
// contains() never adds an entry, so asking cannot mark a fruit as harvested. leftX and rightX are
// static in the class, so setting them changes them for each Joyfulfruit at once. Move takes
// optional arguments and does nothing, so a script may leave them out.
void bindMiniGames(lua_State* L) {
  lua::Class<Joyfulfruit>(L, "Joyfulfruit")
      .base<platform::Component>()
      .field("enableCountdown", &Joyfulfruit::enableCountdown)
      .field("beginX", &Joyfulfruit::beginX)
      .field("beginVector", &Joyfulfruit::beginVector)
      .staticProperty("leftX", [] { return Joyfulfruit::leftX; }, [](int v) { Joyfulfruit::leftX = v; })
      .staticProperty("rightX", [] { return Joyfulfruit::rightX; }, [](int v) { Joyfulfruit::rightX = v; })
      .method("isShouGuo", &Joyfulfruit::isShouGuo)
      .method("TweenFruit", &Joyfulfruit::TweenFruit)
      .method("ComputeGuoFinish", &Joyfulfruit::ComputeGuoFinish)
      .method("ResetTime", &Joyfulfruit::ResetTime)
      .method("IsHarvested", [](const Joyfulfruit& j, const std::string& name) { return j.dictFruitDic.contains(name); })
      .method("Move", [](Joyfulfruit&, std::optional<float>, std::optional<platform::Vector3>) {})
      .function("HarvestGuo", [](const std::string& orderCode) { Joyfulfruit::HarvestGuo(orderCode); });
  // The drag settings and its running state are plain fields here, so a script can switch dragging
  // off or change Speed between two updates. The ignore list, the mouse positions and Covered stay
  // on the native side.
  lua::Class<HuaDongTest>(L, "HuaDongTest")
      .base<platform::Component>()
      .field("enabledDrag", &HuaDongTest::enabledDrag)
      .field("isDown", &HuaDongTest::isDown)
      .field("Speed", &HuaDongTest::Speed)
      .field("SpeedRate", &HuaDongTest::SpeedRate)
      .field("decelerationRate", &HuaDongTest::decelerationRate)
      .field("xLeftBoundary", &HuaDongTest::xLeftBoundary)
      .field("yRightBoundary", &HuaDongTest::yRightBoundary)
      .method("HandleMouseInput", &HuaDongTest::HandleMouseInput);
}

}  // namespace lifeshell
