/*
 * Fills two script tables, ToolUtils and GameToolUtil, whose entries forward to static C++
 * functions. Where the arguments have fixed types the function itself is registered and the
 * binding reads them. LoadAnim reads the Lua stack by hand, because its second argument may be a
 * number or a text, and small lambdas fill in arguments that scripts may leave out.
 */
#include "core/lua_bindings.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"
#include "platform/ui/widgets.h"
#include "util/game_tool_util.h"
#include "util/tool_utils.h"
#include "update/template_asset.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

// LoadAnim(figuretype, figure or name, anim, parent, localPos, roleId, order): a number picks
// the character by figure, a text by file name.
platform::SceneObject* loadAnim(lua_State* S) {
  const int figuretype = lua::Stack<int>::get(S, 1);
  const std::string anim(lua::Stack<std::string_view>::get(S, 3));
  platform::SceneObject* parent = lua::Stack<platform::SceneObject*>::get(S, 4);
  const platform::Vector3 localPos = lua_isnoneornil(S, 5) ? platform::Vector3{} : lua::Stack<platform::Vector3>::get(S, 5);
  const std::int64_t roleId = lua::Stack<std::int64_t>::get(S, 6);
  const int order = lua_isnoneornil(S, 7) ? 0 : lua::Stack<int>::get(S, 7);
  // lua_type decides here because lua_isstring also accepts numbers and would send a figure down
  // the file name path. The number 12 is a figure, the text "12" a file name.
  if (lua_type(S, 2) == LUA_TSTRING) {
    const std::string name(lua::Stack<std::string_view>::get(S, 2));
    return ToolUtils::LoadAnim(figuretype, name, anim, parent, localPos, roleId, order);
  }
  return ToolUtils::LoadAnim(figuretype, lua::Stack<int>::get(S, 2), anim, parent, localPos, roleId, order);
}

}  // namespace

void bindToolUtils(lua_State* L, platform::Engine& engine) {
  lua::Class<ToolUtils>(L, "ToolUtils")
      .base<platform::Component>()
      .staticProperty("DEBUG", [] { return ToolUtils::DEBUG; }, [](bool on) { ToolUtils::DEBUG = on; })
      .function("LoadAnim", &loadAnim)
      .function("ChangeAtlas", &ToolUtils::ChangeAtlas)
      .function("LoadLanguageSprite", &ToolUtils::LoadLanguageSprite)
      .function("Format", &ToolUtils::Format)
      .function("CheckStringStartWith", &ToolUtils::CheckStringStartWith)
      .function("ShowDebugByError", &ToolUtils::ShowDebugByError)
      .function("AddComponent", [](platform::SceneObject* go, const std::string& type, std::optional<std::string> dll) {
        return ToolUtils::AddComponent(go, type, dll.value_or(""));
      })
      .function("TrimString", &ToolUtils::TrimString);
  // getTimes captures this pointer, so the engine must outlive the Lua functions. The screen size
  // is read again on each call, so a resize shows in the next result.
  platform::Engine* e = &engine;
  // An empty type that gives the table a binding identity of its own.
  struct GameToolUtilTable {};
  lua::Class<GameToolUtilTable>(L, "GameToolUtil")
      .function("loadPrefabs", &GameToolUtil::loadPrefabs)
      .function("loadGameObject", &GameToolUtil::loadGameObject)
      .function("findPrefabs", &GameToolUtil::findPrefabs)
      .function("getTimes", [e] {
        return GameToolUtil::getTimes(e->application().screenWidth(), e->application().screenHeight());
      });
}

}  // namespace lifeshell
