// The dialog widgets as scripts see them: the message box, the keypad, the buttons with double
// click, swipe and sound, the toggle switch and the small helpers.
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/binding.h"
#include "ui/dialog_widgets.h"
#include "ui/ingredients_ui.h"

namespace lifeshell {

namespace lua = platform::lua;
using platform::SceneObject;

namespace {

// A null script function becomes an empty std::function, so C++ code can still test whether a
// callback was given; wrapping it regardless would yield a callable that looks set. The lambda
// captures its own copy of fn, so the callback does not depend on the caller's argument staying
// alive.
std::function<void()> action(const lua::Function<void()>& fn) {
  if (!fn) return {};
  return [fn] { fn(); };
}

// Same null rule as action, for callbacks that take a number: the keypad's ShowPanel binding wraps
// both of its script functions with this.
std::function<void(int)> intAction(const lua::Function<void(int)>& fn) {
  if (!fn) return {};
  return [fn](int v) { fn(v); };
}

// Returns the id that the list gives the new handler, widened to lua_Integer. A null function adds
// nothing and yields 0, so a script can pass nil without leaving an empty entry in the list.
lua_Integer addHandler(platform::ui::HandlerList& list, const lua::Function<void()>& fn) {
  return fn ? static_cast<lua_Integer>(list.add(action(fn))) : 0;
}

}  // namespace

// SorelButton, UIDragMove and onEnablCall are declared beside these widgets but get no script
// class here.
void bindDialogWidgets(lua_State* L) {
  lua::Class<TipsBoxUI>(L, "TipsBoxUI")
      .base<platform::Component>()
      .method("ShowTips",
              [](TipsBoxUI& box, const std::string& title, const std::string& content, lua::Function<void()> left,
                 lua::Function<void()> right, std::optional<int> leftName, std::optional<int> rightName) {
                // The two name indexes are optional for scripts, and an omitted one becomes 0.
                // Passing only a left index of 2 therefore calls ShowTips with 2 and 0.
                box.ShowTips(title, content, action(left), action(right), leftName.value_or(0), rightName.value_or(0));
              })
      .method("OnClickLeftBtn", &TipsBoxUI::OnClickLeftBtn)
      .method("OnClickRightBtn", &TipsBoxUI::OnClickRightBtn)
      .method("CloseSelf", &TipsBoxUI::CloseSelf);
  // Scripts can read value and count but not assign them; they change the keypad through its
  // methods.
  lua::Class<InputNumberUI>(L, "InputNumberUI")
      .base<platform::Component>()
      .readonlyField("value", &InputNumberUI::value)
      .readonlyField("count", &InputNumberUI::count)
      .method("ShowPanel",
              [](InputNumberUI& pad, const std::string& title, const std::string& tips, lua::Function<void(int)> once,
                 lua::Function<void(int)> finish, int count, bool enableContentGo, bool showChongShuBtn) {
                pad.ShowPanel(title, tips, intAction(once), intAction(finish), count, enableContentGo,
                              showChongShuBtn);
              })
      .method("OnClickKeyBtn", &InputNumberUI::OnClickKeyBtn)
      .method("OnClickSureBtn", &InputNumberUI::OnClickSureBtn)
      .method("OnClickCloseBtn", &InputNumberUI::OnClickCloseBtn)
      .method("ShowErrTipsText", &InputNumberUI::ShowErrTipsText);
  // The handler lists themselves are not exposed. Scripts add to them through the three Add
  // methods, each of which returns the id from addHandler.
  lua::Class<PUIButton>(L, "PUIButton")
      .base<platform::Component>()
      .field("doubeClickDelay", &PUIButton::doubeClickDelay)
      .readonlyField("beginVector", &PUIButton::beginVector)
      .method("AddClick", [](PUIButton& b, lua::Function<void()> fn) { return addHandler(b.onClick, fn); })
      .method("AddDoubleClick", [](PUIButton& b, lua::Function<void()> fn) { return addHandler(b.onDoubleClick, fn); })
      .method("AddStrike", [](PUIButton& b, lua::Function<void()> fn) { return addHandler(b.onStrike, fn); })
      .method("OnClick", &PUIButton::OnClick)
      .method("MoveEnd", &PUIButton::MoveEnd);
  lua::Class<ButtonMessage>(L, "ButtonMessage")
      .base<platform::Component>()
      .field("mAudioClip", &ButtonMessage::mAudioClip)
      .readonlyField("mFunction", &ButtonMessage::mFunction);
  // An empty local type that only gives the script table something to be bound to. ZtButtonTool
  // has just a static function, so the binding uses function, not method, and scripts call it
  // without an object.
  struct ZtButtonToolTable {};
  lua::Class<ZtButtonToolTable>(L, "ZtButtonTool")
      .function("BindButtonEvent", [](SceneObject* btn, lua::Function<void(SceneObject*)> fn,
                                      std::optional<std::string> soundName) {
        ZtButtonTool::BtnCallBack callback;
        // With a null fn the callback stays empty instead of wrapping a function that cannot be
        // called.
        if (fn) callback = [fn](SceneObject* go) { fn(go); };
        // The receiver and function name keep their defaults, null and empty, because a script
        // callback belongs to no component. An omitted sound name is passed as an empty string.
        ZtButtonTool::BindButtonEvent(btn, std::move(callback), soundName.value_or(""));
      });
  // The enum crosses to scripts as an int. On writing, 1 selects duang and any other number falls
  // back to no, so a script value of 7 is stored as 0 and the field never holds an undeclared
  // enumerator.
  lua::Class<ButtonAnim>(L, "ButtonAnim")
      .base<platform::Component>()
      .property("buttonAnimType", [](const ButtonAnim& a) { return static_cast<int>(a.buttonAnimType); },
                [](ButtonAnim& a, int v) { a.buttonAnimType = static_cast<ButtonAnim::ButtonAnimType>(v == 1 ? 1 : 0); });
  lua::Class<ZtUISwitcher>(L, "ZtUISwitcher")
      .base<platform::Component>()
      .field("IsSelect", &ZtUISwitcher::IsSelect)
      .field("FixWidth", &ZtUISwitcher::FixWidth)
      .field("transVal", &ZtUISwitcher::transVal)
      .readonlyField("isFinished", &ZtUISwitcher::isFinished)
      .method("OnClick", &ZtUISwitcher::OnClick);
  lua::Class<IngredientsUI>(L, "IngredientsUI")
      .base<platform::Component>()
      .function("OpenWindow", [] { return IngredientsUI::OpenWindow(); });
  lua::Class<DestroySelf>(L, "DestroySelf")
      .base<platform::Component>()
      .method("DestroySelfGo", &DestroySelf::DestroySelfGo)
      .method("CloseSelf", &DestroySelf::CloseSelf);
}

}  // namespace lifeshell
