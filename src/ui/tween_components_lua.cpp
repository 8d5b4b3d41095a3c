/*
 * Gives Lua scripts access to the tween, popup, event node and face components by registering each
 * class with its fields and methods in one pass over the Lua state. TweenComponentBase is
 * registered ahead of the four DO components that name it as their base, so order matters when a
 * class is added. Script functions are turned into std::function objects on the way in, and a
 * missing one becomes an empty std::function instead of a wrapper around nothing. Enum values
 * cross the border as plain integers and are range checked when a script writes them.
 */
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"
#include "ui/face_widgets.h"
#include "ui/tween_components.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {
// Enums arrive as raw integers, so the range is checked before the cast: 0, 1 and 2 pass, while -1
// or 3 throws and leaves the caller's LoopType unchanged, because the assignment comes after this
// call.
platform::tween::LoopType loopTypeArg(int v) {
  if (v < 0 || v > 2) throw lua::Error("unknown loop type " + std::to_string(v));
  return static_cast<platform::tween::LoopType>(v);
}

// Adapts an optional script callback. An absent function yields an empty std::function, so the
// receiver can test it; wrapping it regardless would produce a callback that looks set.
std::function<void()> action(lua::Function<void()> fn) {
  if (!fn) return {};
  return [fn = std::move(fn)] { fn(); };
}

}  // namespace

void bindTweenComponents(lua_State* L) {
  using Base = TweenComponentBase;
  lua::Class<Base>(L, "TweenComponentBase")
      .base<platform::Component>()
      .field("EnabledLoop", &Base::EnabledLoop)
      .field("Loops", &Base::Loops)
      .property("LoopType", [](const Base& t) { return static_cast<int>(t.LoopType); },
                [](Base& t, int v) { t.LoopType = loopTypeArg(v); })
      .field("PlayOnStart", &Base::PlayOnStart)
      .field("PlayOnEnabled", &Base::PlayOnEnabled)
      .method("Play", [](Base& t) { t.Play(); })
      .method("Kill", [](Base& t) { t.Kill(); });
  // Scripts can construct these themselves, to fill EndDatas or to pass a list to PlaySteps.
  // LoopType has the same 0 to 2 check as on the components.
  lua::Class<EndData>(L, "EndData")
      .constructor<>()
      .field("EndV", &EndData::EndV)
      .field("Duration", &EndData::Duration)
      .field("EnabledLoop", &EndData::EnabledLoop)
      .field("Loops", &EndData::Loops)
      .property("LoopType", [](const EndData& d) { return static_cast<int>(d.LoopType); },
                [](EndData& d, int v) { d.LoopType = loopTypeArg(v); });
  {
    lua::Class<DOMoveComponent> c(L, "DOMoveComponent");
    c.base<Base>()
        .field("EndDatas", &DOMoveComponent::EndDatas)
        .field("IsLocal", &DOMoveComponent::IsLocal)
        .field("IsEnabledResetPos", &DOMoveComponent::IsEnabledResetPos)
        .field("StartV", &DOMoveComponent::StartV)
        .method("ResetPos", &DOMoveComponent::ResetPos)
        .method("RegisterCallback",
                [](DOMoveComponent& m, lua::Function<void(int)> once, lua::Function<void()> all) {
                  // Stays empty when the script passes no per-index function, as action does for
                  // the callback without arguments.
                  std::function<void(int)> o;
                  if (once) o = [once](int i) { once(i); };
                  m.RegisterCallback(std::move(o), action(std::move(all)));
                })
        .method("MoveToPos", [](DOMoveComponent& m, int index, float duration, lua::Function<void()> cb) {
          m.MoveToPos(index, duration, action(std::move(cb)));
        });
  }
  {
    // Two C++ Play overloads take lists that differ only in element type, so scripts get a
    // separate name, PlaySteps, for the EndData list.
    lua::Class<DOScaleComponent> c(L, "DOScaleComponent");
    c.base<Base>()
        .field("EndDatas", &DOScaleComponent::EndDatas)
        .field("StartV", &DOScaleComponent::StartV)
        // Play(), Play({indices}) or PlaySteps({EndData, ...}).
        .method("Play", [](DOScaleComponent& s, std::optional<std::vector<int>> indexs) {
          // A list that is present but empty still takes the index overload; only an absent
          // argument plays without indices.
          if (indexs) s.Play(*indexs);
          else s.Play();
        })
        .method("PlaySteps", [](DOScaleComponent& s, std::vector<EndData> steps) { s.Play(steps); })
        .method("Scale", &DOScaleComponent::Scale);
  }
  {
    lua::Class<DOFadeComponent> c(L, "DOFadeComponent");
    c.base<Base>()
        .field("StartA", &DOFadeComponent::StartA)
        .field("EndA", &DOFadeComponent::EndA)
        .field("Duration", &DOFadeComponent::Duration);
  }
  {
    // The strings are the keys scripts use, so they have to stay as they are even if a C++ member
    // is renamed.
    lua::Class<DORotateComponent> c(L, "DORotateComponent");
    c.base<Base>()
        .field("StartV", &DORotateComponent::StartV)
        .field("EndV", &DORotateComponent::EndV)
        .field("Duration", &DORotateComponent::Duration)
        .field("IsLoacl", &DORotateComponent::IsLoacl);
  }
  lua::Class<PopAnim>(L, "PopAnim")
      .base<platform::Component>()
      .field("isKai", &PopAnim::isKai)
      .method("ClickJZ", &PopAnim::ClickJZ)
      .method("OpenJZ", &PopAnim::OpenJZ)
      .method("CloseJZ", &PopAnim::CloseJZ)
      .method("OpenDlgTime", &PopAnim::OpenDlgTime)
      .method("PlayButtonAnima", &PopAnim::PlayButtonAnima)
      .method("PlayPos", &PopAnim::PlayPos)
      .method("ClickSign", &PopAnim::ClickSign)
      .method("ClickTask", &PopAnim::ClickTask)
      .method("ClickAchieve", &PopAnim::ClickAchieve);
  lua::Class<OnEventNode>(L, "OnEventNode")
      .base<platform::Component>()
      .function("AddOnEventNode", &OnEventNode::AddOnEventNode)
      .method("StartAction", [](OnEventNode& n, std::string key, lua::Function<void()> fn, float delay) {
        n.StartAction(key, action(std::move(fn)), delay);
      })
      .method("StartRepeatAction",
              [](OnEventNode& n, std::string key, float interval, int time, lua::Function<void(int)> fn, float delay) {
                // The index callback has its own type, so it is wrapped here and not through
                // action, with the same rule that no function means an empty callback.
                OnEventNode::RepeatAction a;
                if (fn) a = [fn](int v) { fn(v); };
                n.StartRepeatAction(key, interval, time, std::move(a), delay);
              })
      .method("StopAction", &OnEventNode::StopAction)
      .method("StopAllAction", &OnEventNode::StopAllAction)
      .method("OnClose", &OnEventNode::OnClose);
  lua::Class<FaceBase>(L, "FaceBase")
      .base<platform::Component>()
      .field("isPlay", &FaceBase::isPlay)
      .method("Init", &FaceBase::Init)
      .method("Play", &FaceBase::Play)
      .method("Stop", &FaceBase::Stop);
  lua::Class<PuTong>(L, "PuTong").base<platform::Component>();
  // Writing isInvisible sets the member only; SetIsInvisible is the way to run the component's own
  // code.
  lua::Class<ShowWithNodeIn>(L, "ShowWithNodeIn")
      .base<platform::Component>()
      .field("isInvisible", &ShowWithNodeIn::isInvisible)
      .method("SetIsInvisible", &ShowWithNodeIn::SetIsInvisible);
}

}  // namespace lifeshell
