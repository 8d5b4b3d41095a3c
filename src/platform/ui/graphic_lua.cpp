/*
 * Gives Lua scripts typed access to the UI graphics and the sprite animator, with colour, raycast
 * flag and alpha bound once on Graphic and reached by Image and Text through their base.
 */
#include "platform/ui/graphic_lua.h"

#include "platform/engine/object_lua.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite_animation.h"

namespace platform::ui {

void bindGraphics(lua_State* L) {
  namespace lua = platform::lua;
  // Bound before Image and Text, which name it as their base.
  lua::Class<Graphic>(L, "UI.Graphic")
      .base<Component>()
      .field("color", &Graphic::color)
      .field("raycastTarget", &Graphic::raycastTarget)
      .property("alpha", &Graphic::alpha, &Graphic::setAlpha);
  lua::Class<Image>(L, "UI.Image").base<Graphic>().field("sprite", &Image::sprite);
  lua::Class<Text>(L, "UI.Text").base<Graphic>().field("text", &Text::text).field("fontSize", &Text::fontSize);
  // The playback state has getters only, so scripts steer it through Play, Pause and
  // ResetToBeginning.
  lua::Class<SpriteAnimation>(L, "UI.SpriteAnimation")
      .base<Component>()
      .field("namePrefix", &SpriteAnimation::namePrefix)
      .field("framesPerSecond", &SpriteAnimation::framesPerSecond)
      .field("loop", &SpriteAnimation::loop)
      .property("isPlaying", &SpriteAnimation::isPlaying)
      .property("frameIndex", &SpriteAnimation::frameIndex)
      .property("frameCount", &SpriteAnimation::frameCount)
      .method("Play", &SpriteAnimation::play)
      .method("Pause", &SpriteAnimation::pause)
      .method("ResetToBeginning", &SpriteAnimation::resetToBeginning);
}

}  // namespace platform::ui
