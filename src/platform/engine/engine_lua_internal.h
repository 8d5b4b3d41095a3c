#pragma once
// The parts of bindEngine, one per file of the engine's bindings.
struct lua_State;

namespace platform {
class Engine;
}

namespace platform::lua {
// Vector2, Vector4, Color32, ColorUtility, Ray, Bounds, Rect, Matrix4x4, Mathf, Keyframe,
// AnimationCurve, AnimationClip, the list of ints; more of Vector3, Quaternion and Color
// (math_lua.cpp).
void bindMathTypes(lua_State* L);
// Input, Touch, TouchPhase, Screen, ScreenOrientation, LayerMask, Camera, the drawn parts'
// state (renderers, Light, ParticleSystem) and the built-in resources (input_lua.cpp).
void bindInputAndCameras(lua_State* L, Engine& engine);
}  // namespace platform::lua
