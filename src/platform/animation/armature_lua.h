#pragma once
struct lua_State;

namespace platform::animation {
// Armature and Animator for scripts; needs the engine's classes bound first.
void bindAnimation(lua_State* L);
}  // namespace platform::animation
