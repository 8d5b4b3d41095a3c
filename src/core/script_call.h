#pragma once
// The one way native code calls a function of a script environment (the Lua manager table, a
// window's script, a controller script). Every such call goes through here, so a missing
// function and a failing script are reported the same way wherever they happen: an error line
// naming the function and where it was looked for, and a false result; the caller carries on.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lua/ref.h"

namespace platform {
class Component;
class SceneObject;
}  // namespace platform

namespace lifeshell {

// One argument of a call into a script: nil, a boolean, a number, a text (viewed, not copied:
// it must outlive the call), a scene object, a component or a native callback.
class ScriptArg {
 public:
  enum class Kind { Nil, Bool, Integer, Number, Text, Object, Component, Callback };

  ScriptArg(std::nullptr_t) {}  // NOLINT: implicit by design, so calls read naturally
  ScriptArg(bool b) : kind_(Kind::Bool), integer_(b) {}  // NOLINT
  ScriptArg(int i) : kind_(Kind::Integer), integer_(i) {}  // NOLINT
  ScriptArg(std::int64_t i) : kind_(Kind::Integer), integer_(i) {}  // NOLINT
  ScriptArg(double d) : kind_(Kind::Number), number_(d) {}  // NOLINT
  ScriptArg(std::string_view s) : kind_(Kind::Text), text_(s) {}  // NOLINT
  ScriptArg(const char* s) : kind_(s ? Kind::Text : Kind::Nil), text_(s ? s : "") {}  // NOLINT
  ScriptArg(const std::string& s) : kind_(Kind::Text), text_(s) {}  // NOLINT
  ScriptArg(platform::SceneObject* o) : kind_(o ? Kind::Object : Kind::Nil), object_(o) {}  // NOLINT
  ScriptArg(platform::Component* c) : kind_(c ? Kind::Component : Kind::Nil), component_(c) {}  // NOLINT
  ScriptArg(const std::function<void()>* f) : kind_(f && *f ? Kind::Callback : Kind::Nil), callback_(f) {}  // NOLINT

  Kind kind() const { return kind_; }
  bool boolean() const { return integer_ != 0; }
  std::int64_t integer() const { return integer_; }
  double number() const { return number_; }
  std::string_view text() const { return text_; }
  platform::SceneObject* object() const { return object_; }
  platform::Component* component() const { return component_; }
  const std::function<void()>& callback() const { return *callback_; }

 private:
  Kind kind_ = Kind::Nil;
  std::int64_t integer_ = 0;
  double number_ = 0;
  std::string_view text_;
  platform::SceneObject* object_ = nullptr;
  platform::Component* component_ = nullptr;
  const std::function<void()>* callback_ = nullptr;
};

// Calls env[function](args...). `where` names the environment in the error line ("the Lua
// manager", "window CommonUI"). False when the environment or the function is missing or the
// script raised an error.
bool CallScript(const platform::lua::Ref& env, std::string_view where, std::string_view function,
                std::initializer_list<ScriptArg> args = {});
// As CallScript, for a function that returns a text; nothing on failure or a non-text result.
std::optional<std::string> CallScriptForText(const platform::lua::Ref& env, std::string_view where,
                                             std::string_view function,
                                             std::initializer_list<ScriptArg> args = {});

}  // namespace lifeshell
