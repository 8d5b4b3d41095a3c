#pragma once
// The small components of window templates: a two-button message box, a numeric keypad,
// buttons with double click, sound or a script handler, a toggle switch and a few one-purpose
// helpers.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/controls.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class Label;
class TextureWidget;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

class TipsBoxUI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "TipsBoxUI";
  platform::Weak<platform::ui::Label> titleText;
  platform::Weak<platform::ui::Label> contentText;
  platform::Weak<platform::ui::Button> leftBtn;
  platform::Weak<platform::ui::Button> rightBtn;
  std::vector<platform::Weak<platform::SceneObject>> leftBtnNames;
  std::vector<platform::Weak<platform::SceneObject>> rightBtnNames;
  std::function<void()> leftAction;
  std::function<void()> rightAction;

  void ShowTips(const std::string& title, const std::string& content, std::function<void()> left,
                std::function<void()> right, int leftBtnName, int rightBtnName);
  void OnClickLeftBtn();
  void OnClickRightBtn();
  void CloseSelf();

 protected:
  void awake() override;
};

class InputNumberUI : public platform::Component {
 public:
  static constexpr const char* kTypeName = "InputNumberUI";
  platform::Weak<platform::ui::Label> TitleText;
  platform::Weak<platform::ui::Label> ContentTipsText;
  platform::Weak<platform::ui::Label> ErrTipsText;
  platform::Weak<platform::SceneObject> SureBtnGo;
  platform::Weak<platform::SceneObject> ContentGo;
  platform::Weak<platform::SceneObject> JianBtnGo;
  platform::Weak<platform::SceneObject> ChongShuBtnGo;
  std::vector<platform::Weak<platform::ui::TextureWidget>> ValueImage;
  std::string value;
  int count = -1;
  std::function<void(int)> callbackClickOnce;
  std::function<void(int)> callbackFinish;

  void ShowPanel(const std::string& title, const std::string& contentTips, std::function<void(int)> clickOnce,
                 std::function<void(int)> finish, int count, bool enableContentGo, bool showChongShuBtn);
  void OnClickKeyBtn(int index);
  void OnClickSureBtn();
  void OnClickCloseBtn();
  void ShowErrTipsText(const std::string& err);
  // The value as a number: 0 when empty or only "-".
  int IntValue() const;
  // The sprite name shown for character `k` of the value.
  std::string DigitSprite(std::size_t k) const;

 private:
  void Redraw();
};

// Click and double click: a single click is reported once the double-click window has passed
// without a second one.
class PUIButton : public platform::Component, public platform::ui::PointerHandler {
 public:
  static constexpr const char* kTypeName = "PUIButton";
  platform::ui::HandlerList onClick;
  platform::ui::HandlerList onDoubleClick;
  platform::ui::HandlerList onStrike;
  float doubeClickDelay = 0.3f;
  bool firstClick = false;
  bool secondClick = false;
  float firstClickTime = 0;
  float secondClickTime = 0;
  // The screen point of the last press.
  platform::Vector3 beginVector;
  // How far (squared, in screen pixels) a release must be from its press to strike.
  static constexpr float kStrikeDistanceSquared = 20;

  void OnClick();
  void onPointerClick() override { OnClick(); }
  // A release at `origin`: a swipe that ends over this object's collider runs onStrike.
  void MoveEnd(platform::Vector3 origin);

 protected:
  void update() override;
};

class ButtonMessage : public platform::Component, public platform::ui::PointerHandler {
 public:
  static constexpr const char* kTypeName = "ButtonMessage";
  using BtnCallBack = std::function<void(platform::SceneObject*)>;
  platform::Weak<platform::Component> mReceiveObj;
  std::string mFunction;
  std::string mAudioClip;
  BtnCallBack onclickCallBack;
  void onPointerClick() override;
};

struct ZtButtonTool {
  using BtnCallBack = ButtonMessage::BtnCallBack;
  // `receiver` is the component the callback belongs to, when it belongs to one.
  static void BindButtonEvent(platform::SceneObject* btn, BtnCallBack callback, const std::string& soundName,
                              platform::Component* receiver = nullptr, const std::string& function = {});
};

class ButtonAnim : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ButtonAnim";
  enum class ButtonAnimType : int { no = 0, duang = 1 };
  ButtonAnimType buttonAnimType = ButtonAnimType::no;
};

// A button whose first click handler names an object with a script: that script's "OnClick"
// gets the button's object on every click.
class SorelButton : public platform::ui::Button {
 public:
  static constexpr const char* kTypeName = "SorelButton";
  platform::Weak<platform::SceneObject> LuaOnClickScript;

 protected:
  void awake() override;
};

class ZtUISwitcher : public platform::Component, public platform::ui::PointerHandler {
 public:
  static constexpr const char* kTypeName = "ZtUISwitcher";
  platform::Weak<platform::SceneObject> thumb;
  bool IsSelect = false;
  float FixWidth = 0;
  int transVal = -1;
  bool jugeFlag = false;
  bool isFinished = true;

  void OnClick();
  void onPointerClick() override { OnClick(); }

 protected:
  void start() override;
  void update() override;
};

class UIDragMove : public platform::Component, public platform::ui::PointerHandler {
 public:
  static constexpr const char* kTypeName = "UIDragMove";
  float beginX = 0;
  platform::Vector3 beginVector;
  void onPointerPress(bool pressed) override;
  void Move() {}
};

class DestroySelf : public platform::Component {
 public:
  static constexpr const char* kTypeName = "DestroySelf";
  void DestroySelfGo();
  void CloseSelf();
};

class onEnablCall : public platform::Component {
 public:
  static constexpr const char* kTypeName = "onEnablCall";
  platform::Weak<platform::SceneObject> goProgress;

 protected:
  void onEnable() override;
};

void RegisterDialogWidgets(platform::ComponentRegistry& registry);

}  // namespace lifeshell
