/*
 * Drives TextInput, and the sprite swapping of Button, through a bare Engine. The fixture builds a
 * field with its linked label; tests feed it directly through type() and setValue(), or with key
 * events that take effect when the engine runs a frame. Results are read back from the field's
 * value and caret and from the label's text. A field has to be selected before keys reach it,
 * while type() works without selection.
 */
#include "platform/ui/text_input.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;

namespace {

struct InputFixture : ::testing::Test {
  Engine engine;
  Label* label = nullptr;
  // Builds a new object on each call and points `label` at the newest field's label, so after two
  // calls the first label is no longer reachable through the fixture.
  TextInput* make() {
    SceneObject* g = engine.createObject("Input");
    label = engine.createObject("Label", g)->addComponent<Label>();
    auto* in = g->addComponent<TextInput>();
    in->label = Weak<Label>(label);
    in->defaultText = "type here";
    return in;
  }
  // The keys go down in list order and share one frame, which makes {"shift", "i"} a chord. The
  // release gets a frame of its own, so consecutive taps never overlap.
  void tap(std::initializer_list<const char*> keys) {
    for (const char* k : keys) engine.input().keyDown(k);
    engine.runFrame();
    for (const char* k : keys) engine.input().keyUp(k);
    engine.runFrame();
  }
};

}  // namespace

TEST_F(InputFixture, KindsAndLimitsFilterTypedText) {
  struct Case {
    InputValidation validation;
    int limit;
    const char* typed;
    const char* value;
  };
  // A limit of 0 means no limit. A refused character is dropped and the rest still goes in:
  // "-12-3x" loses its second minus and the x but keeps the 3. Username and Name also change case
  // instead of refusing.
  const Case cases[] = {
      {InputValidation::None, 0, "ab 中文", "ab 中文"},
      {InputValidation::None, 3, "abcdef", "abc"},
      {InputValidation::None, 2, "中文字", "中文"},  // the limit counts characters, not bytes
      {InputValidation::None, 0, "a\nb\x01", "ab"},
      {InputValidation::Integer, 0, "-12-3x", "-123"},
      {InputValidation::Float, 0, "1.2.5", "1.25"},
      {InputValidation::Alphanumeric, 0, "a_b-9", "ab9"},
      {InputValidation::Username, 0, "Bob_99!", "bob_99"},
      {InputValidation::Name, 0, "anna maria2", "Anna Maria"},
  };
  for (const Case& c : cases) {
    TextInput* in = make();
    in->validation = c.validation;
    in->characterLimit = c.limit;
    in->type(c.typed);
    EXPECT_EQ(in->value(), c.value) << c.typed;
  }
}

TEST_F(InputFixture, KeysTypeAtTheCaretOnlyWhileSelectedAndReturnSubmits) {
  TextInput* in = make();
  int changes = 0, submits = 0;
  in->onChange.add([&] { ++changes; });
  in->onSubmit.add([&] { ++submits; });
  tap({"a"});
  EXPECT_EQ(in->value(), "");  // not selected
  EXPECT_EQ(label->text, "type here");
  in->onPointerClick();
  EXPECT_TRUE(in->isSelected());
  EXPECT_EQ(label->text, "");
  // The caret decides the result: "h", then "hI", left moves between the two, and space gives "h
  // I" with the caret at 2. Backspace then removes the space, so "ey" lands before the I.
  tap({"h"});
  tap({"shift", "i"});
  tap({"left"});
  tap({"space"});
  EXPECT_EQ(in->value(), "h I");
  EXPECT_EQ(in->caret(), 2);
  tap({"backspace"});
  in->type("ey");
  EXPECT_EQ(in->value(), "heyI");
  EXPECT_EQ(label->text, "heyI");
  // Three typed keys, one backspace and one type("ey") make five; moving the caret is no change,
  // and a string typed in one call counts once.
  EXPECT_EQ(changes, 5);
  tap({"return"});
  EXPECT_EQ(submits, 1);
  EXPECT_FALSE(in->isSelected());
  in->inputType = InputType::Password;
  in->setValue("秘密");
  // One star a character, not one a byte.
  EXPECT_EQ(label->text, "**");
}

TEST_F(InputFixture, TheCaretStandsBesideItsCharacter) {
  TextInput* in = make();
  label->pivot = Pivot::TopLeft;
  label->overflow = Overflow::ResizeFreely;
  label->fontSize = 20;  // no font: the estimate, 10 units a Latin character
  in->setSelected(true);
  EXPECT_FLOAT_EQ(in->caretRect().xMin, 0);
  in->type("abc");
  EXPECT_FLOAT_EQ(in->caretRect().xMin, 30);  // after the last one
  in->setCaret(1);
  const Rect r = in->caretRect();
  EXPECT_FLOAT_EQ(r.xMin, 10);  // before "b"
  EXPECT_FLOAT_EQ(r.width(), 2);
  EXPECT_GT(r.height(), 0);
}

TEST_F(InputFixture, OneFieldIsSelectedAtATime) {
  TextInput* a = make();
  TextInput* b = make();
  a->setSelected(true);
  b->setSelected(true);
  EXPECT_FALSE(a->isSelected());
  EXPECT_EQ(TextInput::selected(engine), b);
  // Deactivating the object also gives up the selection, so selected() can't return a field that
  // is switched off.
  b->sceneObject().setActive(false);
  EXPECT_EQ(TextInput::selected(engine), nullptr);
}

TEST(ButtonSprites, EachStateShowsItsSpriteName) {
  Engine engine;
  SceneObject* g = engine.createObject("Button");
  // The object stays inactive until the sprite names are set, so activation finds "btn_normal" in
  // place, the name a release must bring back.
  g->setActive(false);
  auto* sprite = g->addComponent<Sprite>();
  sprite->spriteName = "btn_normal";
  auto* button = g->addComponent<Button>();
  button->pressedSprite = "btn_down";
  button->disabledSprite = "btn_off";
  g->setActive(true);
  button->onPointerPress(true);
  EXPECT_EQ(sprite->spriteName, "btn_down");
  button->onPointerPress(false);
  EXPECT_EQ(sprite->spriteName, "btn_normal");
  button->setIsEnabled(false);
  EXPECT_EQ(sprite->spriteName, "btn_off");
  EXPECT_EQ(sprite->color, button->disabledColor);
}
