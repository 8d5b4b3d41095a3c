// The emoji label and EmoMgr as scripts see them.
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"
#include "ui/emoji_label.h"

namespace lifeshell {

namespace lua = platform::lua;

// Registers three classes from one call. PosList and EmoList get no setter here, so scripts can
// read them but not assign them.
void bindEmojiLabel(lua_State* L) {
  lua::Class<UIEmojiLabel>(L, "UIEmojiLabel")
      .base<platform::ui::Label>()
      .field("emojOffset", &UIEmojiLabel::emojOffset)
      .property("curEmojText", [](const UIEmojiLabel& l) { return l.curEmojText; })
      .method("loadEmojAtlas", &UIEmojiLabel::loadEmojAtlas)
      .method("cleanEmojs", &UIEmojiLabel::cleanEmojs);
  lua::Class<EmoMgr>(L, "EmoMgr")
      .staticProperty("AtlasDic", [] { return EmoMgr::AtlasDic; }, [](std::vector<std::string> codes) {
        // Replaces the whole list. The getter returns a copy, so a script must assign a new list,
        // not edit the one it read.
        EmoMgr::AtlasDic = std::move(codes);
      })
      // SetEmo(label, text, space) lays the codes out; SetEmo(text) only parses.
      .function("SetEmo",
                [](lua::Ref first, std::optional<std::string> text, std::optional<std::string> space) {
                  // The first argument decides the form, and its type shows only once it is on the
                  // Lua stack.
                  lua_State* S = first.state();
                  first.push(S);
                  if (lua_type(S, -1) == LUA_TSTRING) {
                    // Copied before the pop, because Lua guarantees the pointer only while the
                    // string is on the stack.
                    std::string only = lua_tostring(S, -1);
                    lua_pop(S, 1);
                    EmoMgr::SetEmo(only);
                    return;
                  }
                  // Anything but a string is read as a label; a missing text or space becomes "".
                  platform::ui::Label* label = lua::Stack<platform::ui::Label*>::get(S, -1);
                  lua_pop(S, 1);
                  EmoMgr::SetEmo(label, text.value_or(""), space.value_or(""));
                })
      .function("UpdateCharacterPosition", &EmoMgr::UpdateCharacterPosition)
      .staticProperty("PosList", [] { return EmoMgr::posList; })
      .staticProperty("EmoList", [] { return EmoMgr::emoList; });
  lua::Class<UIEmojiWrapper>(L, "UIEmojiWrapper").staticProperty("Instance", [] { return &UIEmojiWrapper::Instance(); });
}

}  // namespace lifeshell
