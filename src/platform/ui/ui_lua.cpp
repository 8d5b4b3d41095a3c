/*
 * Builds the script classes for the toolkit's widgets, controls and tweens on top of the C++
 * types. bindToolkit runs the groups in turn: widgets, controls, tweens, then scrolling. Enums
 * that scripts may set travel as integers and are range-checked before the cast, the 2D vectors
 * converted here become Vector3 with z 0, and script functions are captured in C++ handlers. A
 * base is bound ahead of the classes derived from it, so UI.Widget precedes UI.Label, and
 * Component must exist before any of this runs.
 */
#include "platform/ui/ui_lua.h"

#include "platform/engine/object_lua.h"
#include "platform/ui/text_input.h"
#include "platform/ui/tweens.h"

namespace platform::ui {

namespace lua = platform::lua;

namespace {

// A script function as a handler of a list; the returned id removes it again.
HandlerList::Id addHandler(HandlerList& list, lua::Function<void()> fn) {
  // The closure holds `fn` by value because the list keeps the handler after this call has
  // returned; a reference to the parameter would dangle.
  return list.add([fn] { fn(); });
}

// Widget goes first because Label, Sprite and TextureWidget name it as their base. A property
// given a getter alone, such as finalAlpha or isVisible, has no setter for scripts.
void bindWidgets(lua_State* L) {
  lua::Class<Widget>(L, "UI.Widget")
      .base<Component>()
      .field("width", &Widget::width)
      .field("height", &Widget::height)
      .field("depth", &Widget::depth)
      .field("autoResizeBoxCollider", &Widget::autoResizeBoxCollider)
      .property("alpha", &Widget::alpha, &Widget::setAlpha)
      .property("finalAlpha", &Widget::finalAlpha)
      .field("color", &Widget::color)
      .property("pivot", [](const Widget& w) { return static_cast<int>(w.pivot); },
                [](Widget& w, int p) {
                  // Scripts pass the position in the enum, 0 (TopLeft) to 8 (BottomRight). A 9
                  // throws before the cast, so the widget keeps its old pivot.
                  if (p < 0 || p > static_cast<int>(Pivot::BottomRight)) throw lua::Error("pivot out of range");
                  w.pivot = static_cast<Pivot>(p);
                })
      .property("isVisible", &Widget::isVisible);
  lua::Class<Label>(L, "UI.Label")
      .base<Widget>()
      .field("text", &Label::text)
      .field("fontSize", &Label::fontSize)
      .field("font", &Label::font)
      .field("maxLineCount", &Label::maxLineCount)
      .field("spacingX", &Label::spacingX)
      .field("spacingY", &Label::spacingY)
      .property("overflow", [](const Label& l) { return static_cast<int>(l.overflow); },
                [](Label& l, int v) {
                  // Accepts 0 (ShrinkContent) to 3 (ResizeHeight). A value added to the enum after
                  // ResizeHeight stays refused until this test names it.
                  if (v < 0 || v > static_cast<int>(Overflow::ResizeHeight)) throw lua::Error("overflow out of range");
                  l.overflow = static_cast<Overflow>(v);
                })
      .property("alignment", [](const Label& l) { return static_cast<int>(l.alignment); },
                [](Label& l, int v) {
                  // 0 is Automatic, which follows the pivot; 1 to 3 are Left, Center and Right.
                  if (v < 0 || v > static_cast<int>(TextAlignment::Right)) throw lua::Error("alignment out of range");
                  l.alignment = static_cast<TextAlignment>(v);
                })
      .property("printedSize", [](Label& l) {
        // The getter takes a mutable Label because printedSize is not a const method.
        const Vector2 s = l.printedSize();
        return Vector3(s.x, s.y, 0);
      })
      .property("finalFontSize", [](Label& l) { return l.finalFontSize(); })
      .method("UpdateLayout", [](Label& l) { l.updateLayout(); });
  lua::Class<Atlas>(L, "UI.Atlas")
      .base<Component>()
      .field("atlasName", &Atlas::atlasName)
      .method("HasSprite", [](const Atlas& a, std::string_view name) { return a.find(name) != nullptr; })
      .property("spriteNames", &Atlas::spriteNames);
  // spriteName is a plain field and takes a name the atlas does not hold; isValid then reads
  // false. A script can ask the atlas's HasSprite beforehand.
  lua::Class<Sprite>(L, "UI.Sprite")
      .base<Widget>()
      .field("spriteName", &Sprite::spriteName)
      .field("fillAmount", &Sprite::fillAmount)
      .property("atlas", [](const Sprite& s) { return s.atlas.get(); },
                [](Sprite& s, Atlas* a) { s.atlas = Weak<Atlas>(a); })
      .property("isValid", &Sprite::isValid)
      .method("MakePixelPerfect", &Sprite::makePixelPerfect);
  // Scripts see the texture only through its presence and name. Without a texture textureName is
  // an empty string, not an error.
  lua::Class<TextureWidget>(L, "UI.TextureWidget")
      .base<Widget>()
      .property("hasTexture", [](const TextureWidget& t) { return t.mainTexture != nullptr; })
      .property("textureName", [](const TextureWidget& t) { return t.mainTexture ? t.mainTexture->name : std::string(); })
      .method("MakePixelPerfect", &TextureWidget::makePixelPerfect);
  // The setters of clipOffset and clipSoftness drop z, so assigning (5, 10, 3) reads back as (5,
  // 10, 0).
  lua::Class<Panel>(L, "UI.Panel")
      .base<Component>()
      .field("alpha", &Panel::alpha)
      .field("depth", &Panel::depth)
      .property("finalAlpha", &Panel::finalAlpha)
      .property("clipOffset", [](const Panel& p) { return Vector3(p.clipOffset.x, p.clipOffset.y, 0); },
                [](Panel& p, const Vector3& v) { p.clipOffset = {v.x, v.y}; })
      .property("clipSoftness", [](const Panel& p) { return Vector3(p.clipSoftness.x, p.clipSoftness.y, 0); },
                [](Panel& p, const Vector3& v) { p.clipSoftness = {v.x, v.y}; });
}

void bindControls(lua_State* L) {
  lua::Class<BoxCollider>(L, "UI.BoxCollider")
      .base<Component>()
      .field("center", &BoxCollider::center)
      .field("size", &BoxCollider::size);
  // Each of the four event properties holds one function: assigning replaces the previous handler,
  // where Button's AddClick adds to a list. Their getters return nil, so a script cannot read back
  // what it has set.
  lua::Class<ClickListener>(L, "UI.ClickListener")
      .base<Component>()
      .function("Get", [](SceneObject& g) { return &ClickListener::get(g); })
      .property("onClick", [](const ClickListener&) { return lua::Nil{}; },
                [](ClickListener& l, lua::Function<void(SceneObject*)> fn) {
                  // An empty `fn` must become an empty std::function; wrapped in the lambda it
                  // would look like a set handler with nothing behind it to call. The object is
                  // passed as a pointer to match the SceneObject* in the script function's
                  // signature.
                  l.onClick = fn ? std::function<void(SceneObject&)>([fn](SceneObject& g) { fn(&g); }) : nullptr;
                })
      .property("onDoubleClick", [](const ClickListener&) { return lua::Nil{}; },
                [](ClickListener& l, lua::Function<void(SceneObject*)> fn) {
                  l.onDoubleClick = fn ? std::function<void(SceneObject&)>([fn](SceneObject& g) { fn(&g); }) : nullptr;
                })
      .property("onPress", [](const ClickListener&) { return lua::Nil{}; },
                [](ClickListener& l, lua::Function<void(SceneObject*, bool)> fn) {
                  l.onPress = fn ? std::function<void(SceneObject&, bool)>([fn](SceneObject& g, bool d) { fn(&g, d); }) : nullptr;
                })
      .property("onDrag", [](const ClickListener&) { return lua::Nil{}; },
                [](ClickListener& l, lua::Function<void(SceneObject*, Vector3)> fn) {
                  // A drag of (3, -4) reaches the script as (3, -4, 0).
                  l.onDrag = fn ? std::function<void(SceneObject&, Vector2)>(
                                      [fn](SceneObject& g, Vector2 d) { fn(&g, Vector3(d.x, d.y, 0)); })
                                : nullptr;
                });
  // RemoveClick needs the id that AddClick returned, so a script that wants to remove a single
  // handler has to keep it. ClearClicks empties the whole list, including handlers that C++ code
  // has added.
  lua::Class<Button>(L, "UI.Button")
      .base<Component>()
      .property("isEnabled", &Button::isEnabled, &Button::setIsEnabled)
      .property("state", [](const Button& b) { return static_cast<int>(b.state()); })
      .method("AddClick", [](Button& b, lua::Function<void()> fn) { return static_cast<lua_Integer>(addHandler(b.onClick, fn)); })
      .method("RemoveClick", [](Button& b, lua_Integer id) { b.onClick.remove(static_cast<HandlerList::Id>(id)); })
      .method("ClearClicks", [](Button& b) { b.onClick.clear(); });
  // value, isSelected and caret go through the input's setters, while defaultText and
  // characterLimit are written straight into the members.
  lua::Class<TextInput>(L, "UI.TextInput")
      .base<Component>()
      .property("value", [](const TextInput& t) { return t.value(); }, [](TextInput& t, const std::string& v) { t.setValue(v); })
      .field("defaultText", &TextInput::defaultText)
      .field("characterLimit", &TextInput::characterLimit)
      .property("isSelected", &TextInput::isSelected, &TextInput::setSelected)
      .property("caret", &TextInput::caret, &TextInput::setCaret)
      .property("inputType", [](const TextInput& t) { return static_cast<int>(t.inputType); },
                [](TextInput& t, int v) {
                  // The test comes before the cast, so a refused number leaves inputType as it
                  // was; validation below follows the same pattern with its own last value.
                  if (v < 0 || v > static_cast<int>(InputType::Password)) throw lua::Error("inputType out of range");
                  t.inputType = static_cast<InputType>(v);
                })
      .property("validation", [](const TextInput& t) { return static_cast<int>(t.validation); },
                [](TextInput& t, int v) {
                  if (v < 0 || v > static_cast<int>(InputValidation::Name)) throw lua::Error("validation out of range");
                  t.validation = static_cast<InputValidation>(v);
                })
      .method("Type", [](TextInput& t, std::string_view text) { t.type(text); })
      .method("Submit", &TextInput::submit)
      .method("AddChange", [](TextInput& t, lua::Function<void()> fn) { return static_cast<lua_Integer>(addHandler(t.onChange, fn)); })
      .method("AddSubmit", [](TextInput& t, lua::Function<void()> fn) { return static_cast<lua_Integer>(addHandler(t.onSubmit, fn)); });
  lua::Class<Toggle>(L, "UI.Toggle")
      .base<Component>()
      .property("value", &Toggle::value, &Toggle::setValue)
      .field("group", &Toggle::group)
      .method("AddChange", [](Toggle& t, lua::Function<void()> fn) { return static_cast<lua_Integer>(addHandler(t.onChange, fn)); });
  lua::Class<ProgressBar>(L, "UI.ProgressBar")
      .base<Component>()
      .property("value", &ProgressBar::value, &ProgressBar::setValue)
      .method("AddChange", [](ProgressBar& p, lua::Function<void()> fn) { return static_cast<lua_Integer>(addHandler(p.onChange, fn)); });
  lua::Class<PointerInput>(L, "UI.PointerInput")
      .base<Component>()
      .method("Click", &PointerInput::click)
      .method("HitTest", &PointerInput::hitTest);
}

// Adds what the tween classes share, once for each concrete type, because their script base is
// Component and Tweener gets no class of its own here. T must derive from Tweener. The builder
// comes by non-const reference, so callers keep it in a named variable.
template <class T>
void tweenMembers(lua::Class<T>& c) {
  // `&T::duration` has the type `float Tweener::*`, since the base declares the member; naming
  // float lets it convert to a pointer to a member of T. The lambdas below take a T& and so work
  // on the concrete type as well.
  c.template field<float>("duration", &T::duration)
      .template field<float>("delay", &T::delay)
      .property("tweenFactor", [](const T& t) { return t.tweenFactor(); })
      .property("style", [](const T& t) { return static_cast<int>(t.style); },
                [](T& t, int s) {
                  // 0 is Once, 1 Loop and 2 PingPong. The bound is a bare number and has to follow
                  // TweenStyle when a style is added.
                  if (s < 0 || s > 2) throw lua::Error("style out of range");
                  t.style = static_cast<TweenStyle>(s);
                })
      .method("ResetToBeginning", [](T& t) { t.resetToBeginning(); })
      .method("PlayForward", [](T& t) { t.playForward(); })
      .method("PlayReverse", [](T& t) { t.playReverse(); })
      .method("AddOnFinished", [](T& t, lua::Function<void()> fn) { return static_cast<lua_Integer>(addHandler(t.onFinished, fn)); })
      .method("ClearOnFinished", [](T& t) { t.onFinished.clear(); });
}

// `from` and `to` are bound per class because their type differs: float for alpha, Vector3 for
// position and scale. The rest comes from tweenMembers.
void bindTweens(lua_State* L) {
  {
    lua::Class<AlphaTween> c(L, "UI.AlphaTween");
    c.base<Component>().field("from", &AlphaTween::from).field("to", &AlphaTween::to)
        .property("value", &AlphaTween::value, &AlphaTween::setValue);
    tweenMembers(c);
  }
  {
    lua::Class<PositionTween> c(L, "UI.PositionTween");
    c.base<Component>().field("from", &PositionTween::from).field("to", &PositionTween::to)
        .field("worldSpace", &PositionTween::worldSpace);
    tweenMembers(c);
  }
  {
    lua::Class<ScaleTween> c(L, "UI.ScaleTween");
    c.base<Component>().field("from", &ScaleTween::from).field("to", &ScaleTween::to);
    tweenMembers(c);
  }
}

}  // namespace

void bindToolkit(lua_State* L) {
  bindWidgets(L);
  bindControls(L);
  bindTweens(L);
  bindScrolling(L);
}

}  // namespace platform::ui
