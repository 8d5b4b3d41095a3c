#pragma once
struct lua_State;

namespace platform::tween {
class TweenManager;
// The tween library for scripts: the enumerations Ease, LoopType and RotateMode; the classes
// Tween, Tweener and Sequence; the table Tweens (Sequence, To, Fade, Color, Kill, KillAll, ...);
// and tweens started from scene objects (go:MoveTo, go:LocalMoveTo, go:ScaleTo, go:RotateTo,
// go:LocalRotateTo). Needs the engine's classes and the UI graphics bound first. `tweens` must
// outlive the runtime.
void bindTweens(lua_State* L, TweenManager& tweens);
}  // namespace platform::tween
