#pragma once
// The toolkit's types as scripts see them (library platform_ui_lua), in the namespace table `UI`
// (UI.Label, UI.Button ...).
struct lua_State;

namespace platform::ui {
// Needs the engine's classes (Component, SceneObject) bound first.
void bindToolkit(lua_State* L);
// Scroll views, scroll bars, springs, centring, drag forwarding and the grid (scroll_lua.cpp);
// part of bindToolkit.
void bindScrolling(lua_State* L);
}  // namespace platform::ui
