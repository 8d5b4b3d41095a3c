/*
 * Makes GOUtil available to Lua scripts, mostly by direct binding. Small wrappers adapt what
 * differs between the two sides: Lua callbacks, shared textures and an optional flag.
 */
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/engine/renderers.h"
#include "platform/lua/binding.h"
#include "platform/ui/graphic.h"
#include "update/asset.h"
#include "util/go_util.h"

namespace lifeshell {

namespace lua = platform::lua;

void bindGOUtil(lua_State* L) {
  using Callback = lua::Function<void(platform::SceneObject*)>;
  // A missing Lua callback has to become an empty function, because LoadPrefabList tests for that
  // before calling; a wrapper around nothing would pass the test.
  const auto native = [](Callback fn) -> GOUtil::ItemCallback {
    if (!fn) return {};
    return [fn](platform::SceneObject* item) { fn(item); };
  };
  lua::Class<GOUtil>(L, "GOUtil")
      .base<platform::Component>()
      .method("DownloadImage", &GOUtil::DownloadImage)
      .function("LoadPrefabList",
                [native](platform::SceneObject* perfab, platform::SceneObject* parent, int count, Callback refreshCb,
                         Callback createCb) {
                  GOUtil::LoadPrefabList(perfab, parent, count, native(std::move(refreshCb)), native(std::move(createCb)));
                })
      .function("CloneGo", &GOUtil::CloneGo)
      .function("SetMainTexture",
                [](platform::SceneObject* obj, std::shared_ptr<Texture2D> texobj) {
                  // The shared pointer keeps the texture alive for the call, which takes only its
                  // name.
                  GOUtil::SetMainTexture(obj, texobj.get());
                })
      .method("Kill", [](GOUtil& util, platform::Object* target, std::optional<bool> complete) {
        // Left out, `complete` counts as false: the tweens stop where they are.
        return util.Kill(target, complete.value_or(false));
      })
      .method("DOFade", &GOUtil::DOFade);
}

}  // namespace lifeshell
