#pragma once
// A text input field: a value shown in a label, a caret, a character limit, kinds of input that
// filter what may be typed, and change and submit handlers. Clicking the field selects it; while
// selected it takes typed keys from the engine's input ("a", "shift", "space", "backspace",
// "delete", "left", "right", "home", "end", "return") and text given to type() (any UTF-8, as an
// input method would deliver it).
#include "platform/ui/controls.h"

namespace platform::ui {

enum class InputType { Standard, AutoCorrect, Password };
enum class InputValidation { None, Integer, Float, Alphanumeric, Username, Name };

class TextInput : public Component, public PointerHandler {
 public:
  Weak<Label> label;
  std::string defaultText;  // shown while the value is empty and the field not selected
  int characterLimit = 0;   // in characters; 0: none
  InputType inputType = InputType::Standard;
  InputValidation validation = InputValidation::None;
  HandlerList onChange;
  HandlerList onSubmit;

  const std::string& value() const { return value_; }
  // Replaces the value (filtered and cut to the limit like typed text); runs onChange when it changed.
  void setValue(const std::string& v);
  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  // The caret, in characters from the start of the value.
  int caret() const { return caret_; }
  void setCaret(int position);
  // The caret as a box two units wide in the label's local space, beside the character it
  // stands before (or after the last one); empty when there is no label.
  Rect caretRect();
  // Types text at the caret as if entered; characters the kind refuses or past the limit are dropped.
  void type(std::string_view utf8);
  void backspace();
  void submit();
  // The selected field of an engine; null when none.
  static TextInput* selected(const Engine& engine);

  void onPointerClick() override { setSelected(true); }

 protected:
  void awake() override { refreshLabel(); }
  void start() override { refreshLabel(); }
  void update() override;
  void onDisable() override { setSelected(false); }

 private:
  bool accepts(char32_t c, const std::u32string& before) const;
  void changed();
  void refreshLabel();
  std::string value_;
  int caret_ = 0;
  bool selected_ = false;
};

void registerTextInput(ComponentRegistry& registry);

}  // namespace platform::ui
