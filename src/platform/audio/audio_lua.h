#pragma once
struct lua_State;

namespace platform::audio {
// AudioSource and AudioListener for scripts; needs the engine's classes bound first.
void bindAudio(lua_State* L);
}  // namespace platform::audio
