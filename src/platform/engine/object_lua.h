#pragma once
// The engine's objects as every binding must see them: scene objects and components reach scripts
// by reference with a weak engine handle beside each userdata. Once native code destroys the
// object, every use from a script is the error "attempt to use a destroyed SceneObject" (or the
// component's class), never a dangling access.
//
// Include this header (not just binding.h) in every file that binds an engine class, so that the
// lifetime rule below is the one every binding sees.
#include "platform/engine/object.h"
#include "platform/lua/binding.h"

template <>
struct platform::lua::Lifetime<platform::Object> {
  static constexpr bool tracked = true;
  using Guard = platform::Weak<platform::Object>;
  static Guard guard(platform::Object* object) { return Guard(object); }
  static bool alive(const Guard& guard) { return guard.get() != nullptr; }
};
