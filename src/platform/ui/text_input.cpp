/*
 * Edits a UTF-8 value at a caret that counts code points, so edits decode the value, change it and
 * encode it again. While the field is selected, update() turns key presses into text for type(),
 * which filters it and inserts what passes. Edits that change the value end in changed(), which
 * redraws the label before running onChange. Selection is shared state, one field per engine:
 * selecting a field deselects the one before it.
 */
#include "platform/ui/text_input.h"

#include <algorithm>
#include <unordered_map>

#include "platform/text/utf8.h"

namespace platform::ui {

namespace {

// Weak references let a destroyed field read as null here, so a stale entry counts as no
// selection.
std::unordered_map<const Engine*, Weak<TextInput>>& selection() {
  static std::unordered_map<const Engine*, Weak<TextInput>> all;
  return all;
}

std::u32string decode(std::string_view s) {
  const auto v = text::decodeUtf8(s);
  return {v.begin(), v.end()};
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Key names that type a character, and what they type without and with shift.
struct KeyChar {
  const char* key;
  char plain, shifted;
};
constexpr KeyChar kKeys[] = {
    {"0", '0', ')'}, {"1", '1', '!'}, {"2", '2', '@'}, {"3", '3', '#'}, {"4", '4', '$'}, {"5", '5', '%'},
    {"6", '6', '^'}, {"7", '7', '&'}, {"8", '8', '*'}, {"9", '9', '('}, {"space", ' ', ' '}, {"-", '-', '_'},
    {"=", '=', '+'}, {".", '.', '>'}, {",", ',', '<'}, {"/", '/', '?'}, {";", ';', ':'}, {"'", '\'', '"'},
};

}  // namespace

TextInput* TextInput::selected(const Engine& engine) {
  const auto& all = selection();
  const auto it = all.find(&engine);
  return it == all.end() ? nullptr : it->second.get();
}

void TextInput::setSelected(bool on) {
  if (on == selected_) return;
  auto& all = selection();
  if (on) {
    // The other field gives up its entry and redraws its label before this one takes the entry
    // over.
    if (TextInput* other = selected(engine()); other && other != this) other->setSelected(false);
    all[&engine()] = Weak<TextInput>(this);
    caret_ = static_cast<int>(text::countUtf8(value_));
  } else if (selected(engine()) == this) {
    // Only the field that holds the entry erases it, so deselecting cannot drop another field's
    // selection.
    all.erase(&engine());
  }
  selected_ = on;
  refreshLabel();
}

void TextInput::setCaret(int position) {
  caret_ = std::clamp(position, 0, static_cast<int>(text::countUtf8(value_)));
}

// `before` is the text left of the caret, not the whole value: a minus sign passes only when the
// caret is at the start.
bool TextInput::accepts(char32_t c, const std::u32string& before) const {
  if (c < 0x20 || c == 0x7F) return false;  // control characters, line breaks included
  switch (validation) {
    case InputValidation::None: return true;
    case InputValidation::Integer: return isDigit(c) || (c == '-' && before.empty());
    case InputValidation::Float:
      return isDigit(c) || (c == '-' && before.empty()) || (c == '.' && before.find(U'.') == std::u32string::npos);
    case InputValidation::Alphanumeric: return isDigit(c) || isLetter(c);
    case InputValidation::Username: return isDigit(c) || isLetter(c) || c == '_';
    // Code points from 0x80 up all pass, which lets accented and non-Latin letters into names.
    case InputValidation::Name: return isLetter(c) || c == ' ' || c == '\'' || c >= 0x80;
  }
  return true;
}

// Relies on caret_ lying within the value, since substr() and insert() throw beyond the end.
// Refused characters are skipped, but reaching the limit ends the loop. With Integer and a limit
// of 3, typing "1a234" into an empty field gives "123": "a" is skipped and "4" finds the field
// full. However many characters go in, changed() runs once.
void TextInput::type(std::string_view utf8) {
  std::u32string v = decode(value_);
  const auto typed = decode(utf8);
  bool any = false;
  for (char32_t c : typed) {
    if (characterLimit > 0 && static_cast<int>(v.size()) >= characterLimit) break;
    if (validation == InputValidation::Username && c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    const std::u32string before = v.substr(0, static_cast<std::size_t>(caret_));
    if (!accepts(c, before)) continue;
    // A name starts every word with a capital.
    if (validation == InputValidation::Name && c >= 'a' && c <= 'z' && (before.empty() || before.back() == ' '))
      c = c - 'a' + 'A';
    v.insert(static_cast<std::size_t>(caret_), 1, c);
    ++caret_;
    any = true;
  }
  if (!any) return;
  value_ = text::encodeUtf8(v);
  changed();
}

void TextInput::setValue(const std::string& v) {
  // Filtered and cut like typed text; type() tells of the change when anything was accepted.
  const bool wasEmpty = value_.empty();
  value_.clear();
  caret_ = 0;
  type(v);
  // type() stays silent when it accepts nothing, so clearing a filled field is reported here;
  // empty before and after only redraws the label.
  if (value_.empty() && !wasEmpty) changed();
  else if (value_.empty()) refreshLabel();
}

void TextInput::backspace() {
  if (caret_ <= 0) return;
  std::u32string v = decode(value_);
  v.erase(static_cast<std::size_t>(caret_ - 1), 1);
  --caret_;
  value_ = text::encodeUtf8(v);
  changed();
}

// Glyph positions count from the label's top left corner, with y negative downwards, hence xMin
// and yMax below. With no glyph to stand beside, the box is one font size high in that corner.
Rect TextInput::caretRect() {
  Label* l = label.get();
  if (!l) return {};
  std::vector<Vector3> verts;
  std::vector<int> indices;
  l->printExactCharacterPositions(l->text, verts, indices);
  const Rect area = l->localRect();
  float x = 0, bottom = -static_cast<float>(l->fontSize), top = 0;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    // The left edge of the character at the caret is preferred and ends the search. The right edge
    // of the one before it is kept as a fallback: with the caret at 3 in "abc" there is no index
    // 3, so the right edge of "c" is used.
    if (indices[k] == caret_ || indices[k] == caret_ - 1) {
      x = indices[k] == caret_ ? verts[2 * k].x : verts[2 * k + 1].x;
      bottom = verts[2 * k].y;
      top = verts[2 * k + 1].y;
      if (indices[k] == caret_) break;
    }
  }
  return {area.xMin + x, area.yMax + bottom, area.xMin + x + 2, area.yMax + top};
}

void TextInput::submit() {
  // A submit handler may destroy this field, so the weak reference is checked before the field is
  // touched again.
  Weak<TextInput> alive(this);
  onSubmit.run();
  if (TextInput* still = alive.get()) still->setSelected(false);
}

void TextInput::changed() {
  refreshLabel();
  onChange.run();
}

void TextInput::refreshLabel() {
  Label* l = label.get();
  if (!l) return;
  if (value_.empty() && !selected_) {
    l->text = defaultText;
  } else if (inputType == InputType::Password) {
    // One star per code point, not per byte, keeps the label's characters in step with caret_.
    l->text = std::string(text::countUtf8(value_), '*');
  } else {
    l->text = value_;
  }
}

void TextInput::update() {
  if (!selected_) return;
  const Input& in = engine().input();
  const bool shift = in.getKey("shift") || in.getKey("left shift") || in.getKey("right shift");
  std::string typed;
  // Keys pressed in the same frame are typed in a fixed order, letters first and then the table,
  // not in the order they were pressed.
  for (char c = 'a'; c <= 'z'; ++c)
    if (in.getKeyDown(std::string_view(&c, 1))) typed += shift ? static_cast<char>(c - 'a' + 'A') : c;
  for (const KeyChar& k : kKeys)
    if (in.getKeyDown(k.key)) typed += shift ? k.shifted : k.plain;
  if (!typed.empty()) type(typed);
  if (in.getKeyDown("backspace")) backspace();
  if (in.getKeyDown("delete")) {
    const int at = caret_;
    if (at < static_cast<int>(text::countUtf8(value_))) {
      // Delete steps over the next character and removes it backwards: in "abc" with the caret at
      // 1, it moves to 2, "b" goes and the caret is at 1 again.
      setCaret(at + 1);
      backspace();
    }
  }
  if (in.getKeyDown("left")) setCaret(caret_ - 1);
  if (in.getKeyDown("right")) setCaret(caret_ + 1);
  if (in.getKeyDown("home")) setCaret(0);
  if (in.getKeyDown("end")) setCaret(static_cast<int>(text::countUtf8(value_)));
  // Last, so that onSubmit sees the edits made in the same frame.
  if (in.getKeyDown("return") || in.getKeyDown("enter")) submit();
}

void registerTextInput(ComponentRegistry& registry) {
  auto b = registry.add<TextInput>("TextInput");
  b.field("label", &TextInput::label)
      .field("defaultText", &TextInput::defaultText)
      .field("characterLimit", &TextInput::characterLimit)
      .field("value", [](Component& c, const Value& v) {
        auto s = v.asText();
        if (!s) return false;
        // Filtered by the limit and validation in force at this moment; changing either later does
        // not filter the value again.
        static_cast<TextInput&>(c).setValue(*s);
        return true;
      }, [](const Component& c) { return Value::text(static_cast<const TextInput&>(c).value()); });
  enumField<TextInput, InputType>(b, "inputType", &TextInput::inputType, static_cast<int>(InputType::Password));
  enumField<TextInput, InputValidation>(b, "validation", &TextInput::validation,
                                        static_cast<int>(InputValidation::Name));
}

}  // namespace platform::ui
