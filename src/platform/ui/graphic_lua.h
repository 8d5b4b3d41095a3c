#pragma once
struct lua_State;

namespace platform::ui {
// The engine's UI graphics for scripts: UI.Graphic, UI.Image, UI.Text (colour, alpha, sprite,
// text); the toolkit's sprite-frame animator UI.SpriteAnimation. Needs the engine's classes
// bound first.
void bindGraphics(lua_State* L);
}  // namespace platform::ui
