/*
 * Implements the behaviour behind message boxes, a number keypad, several kinds of button, a
 * sliding switch and a few one-step helpers. The two dialogs receive their callbacks when they are
 * shown, keep them as members and run them from their button handlers. The buttons turn clicks,
 * touches or mouse movement into stored callbacks, sounds or script calls, and some of them need
 * update to run on each frame to finish a gesture or a movement. Scene objects are held through
 * weak references that are tested before use, so a template may leave parts out. The registration
 * function at the end ties the types to their template names and fields.
 */
#include "ui/dialog_widgets.h"
#include "ui/ingredients_ui.h"

#include <algorithm>
#include <charconv>

#include "core/lua_behaviour.h"
#include "core/template_fields.h"
#include "core/script_call.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/physics/physics.h"
#include "platform/log/log.h"
#include "platform/ui/widgets.h"
#include "sound/sound_process.h"
#include "update/asset_manager.h"

namespace lifeshell {

using platform::SceneObject;
namespace ui = platform::ui;

// --- TipsBoxUI ---

void TipsBoxUI::awake() {
  // The box owns its buttons' clicks.
  platform::Weak<TipsBoxUI> self(this);
  // Clearing first keeps a click from running twice if handlers were already attached. The lambda
  // holds the box weakly, so a button that outlives it does nothing.
  if (ui::Button* left = leftBtn.get()) {
    left->onClick.clear();
    left->onClick.add([self] { if (TipsBoxUI* s = self.get()) s->OnClickLeftBtn(); });
  }
  if (ui::Button* right = rightBtn.get()) {
    right->onClick.clear();
    right->onClick.add([self] { if (TipsBoxUI* s = self.get()) s->OnClickRightBtn(); });
  }
}

namespace {
// Shows the object at index and hides the others. If any is false or the index matches no entry,
// the whole list is hidden.
void showOnly(const std::vector<platform::Weak<SceneObject>>& names, int index, bool any) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SceneObject* g = names[i].get()) g->setActive(any && static_cast<int>(i) == index);
}
// Switches the button's parent rather than the button, so whatever else sits under that parent
// appears and disappears with it.
void showParent(const platform::Weak<ui::Button>& button, bool show) {
  if (ui::Button* b = button.get())
    if (SceneObject* parent = b->sceneObject().parent()) parent->setActive(show);
}
}  // namespace

void TipsBoxUI::ShowTips(const std::string& title, const std::string& content, std::function<void()> left,
                         std::function<void()> right, int leftBtnName, int rightBtnName) {
  sceneObject().setActive(true);
  if (ui::Label* t = titleText.get()) t->text = title;
  if (ui::Label* c = contentText.get()) c->text = content;
  // A missing callback hides its button, which is how a box with a single choice is made. These
  // four calls must come before the moves below, because a moved-from std::function can no longer
  // be relied on to tell whether an action was given.
  showParent(leftBtn, static_cast<bool>(left));
  showParent(rightBtn, static_cast<bool>(right));
  showOnly(leftBtnNames, leftBtnName, static_cast<bool>(left));
  showOnly(rightBtnNames, rightBtnName, static_cast<bool>(right));
  leftAction = std::move(left);
  rightAction = std::move(right);
  sceneObject().setAsLastSibling();
}

void TipsBoxUI::OnClickLeftBtn() {
  // The action is taken out of the member before it runs. It therefore runs at most once per
  // ShowTips, and it may assign a new leftAction without destroying the function that is
  // executing.
  auto action = std::move(leftAction);
  leftAction = nullptr;
  if (action) action();
  CloseSelf();
}

void TipsBoxUI::OnClickRightBtn() {
  auto action = std::move(rightAction);
  rightAction = nullptr;
  if (action) action();
  CloseSelf();
}

void TipsBoxUI::CloseSelf() { sceneObject().setActive(false); }

// --- InputNumberUI ---

void InputNumberUI::ShowPanel(const std::string& title, const std::string& contentTips,
                              std::function<void(int)> clickOnce, std::function<void(int)> finish, int needed,
                              bool enableContentGo, bool showChongShuBtn) {
  if (ui::Label* t = TitleText.get()) t->text = title;
  if (ui::Label* c = ContentTipsText.get()) c->text = contentTips;
  callbackClickOnce = std::move(clickOnce);
  callbackFinish = std::move(finish);
  // A positive count asks for a fixed number of characters: the confirm button is hidden and
  // OnClickKeyBtn submits as soon as that length is reached. With 0 or less the length is open and
  // the user confirms by hand.
  count = needed;
  if (SceneObject* sure = SureBtnGo.get()) sure->setActive(count <= 0);
  if (SceneObject* content = ContentGo.get()) content->setActive(enableContentGo);
  if (SceneObject* again = ChongShuBtnGo.get()) again->setActive(showChongShuBtn);
  // The minus key and the ChongShuBtnGo object are alternatives; one flag shows one of them and
  // hides the other.
  if (SceneObject* minus = JianBtnGo.get()) minus->setActive(!showChongShuBtn);
  if (ui::Label* e = ErrTipsText.get()) e->text.clear();
  value.clear();
  Redraw();
}

// An empty entry and a lone minus count as 0. from_chars understands a leading minus, so "-12"
// gives -12, and it leaves out at 0 if the number does not fit an int.
int InputNumberUI::IntValue() const {
  if (value.empty() || value == "-") return 0;
  int out = 0;
  const char* first = value.data();
  const char* last = value.data() + value.size();
  std::from_chars(first, last, out);  // at most as many digits as there are images
  return out;
}

// Keys 0 to 9 add their digit and 10 adds another 0; 11 deletes the last character, 12 clears the
// entry and 13 toggles the leading minus. Digits are ignored once there is a character for each
// image.
void InputNumberUI::OnClickKeyBtn(int index) {
  if (index >= 0 && index <= 10) {
    if (value.size() < ValueImage.size()) value += static_cast<char>('0' + (index == 10 ? 0 : index));
  } else if (index == 11) {
    if (!value.empty()) value.pop_back();
  } else if (index == 12) {
    value.clear();
  } else if (index == 13) {
    value = value.starts_with('-') ? value.substr(1) : "-" + value;
  }
  // The length includes a minus sign, so "-12" counts as 3. The old error text is cleared just
  // when nothing is submitted; otherwise a message that the finish callback sets through
  // ShowErrTipsText would vanish at once.
  if (count > 0 && static_cast<int>(value.size()) == count) {
    OnClickSureBtn();
  } else if (ui::Label* e = ErrTipsText.get()) {
    e->text.clear();
  }
  Redraw();
  // Runs after a possible submit and reads the entry anew, so it reports whatever the finish
  // callback left in value.
  if (callbackClickOnce) callbackClickOnce(IntValue());
}

// An empty entry is not submitted. The panel stays open afterwards; closing it is a separate step.
void InputNumberUI::OnClickSureBtn() {
  if (callbackFinish && !value.empty()) callbackFinish(IntValue());
}

void InputNumberUI::OnClickCloseBtn() { sceneObject().setActive(false); }

void InputNumberUI::ShowErrTipsText(const std::string& err) {
  if (ui::Label* e = ErrTipsText.get()) e->text = err;
}

// Maps one character to a sprite name. Digits of a negative number use a variant with an
// underscore: "-12" gives "jian", "1_" and "2_". A position past the end gives an empty name, on
// which Redraw hides the image.
std::string InputNumberUI::DigitSprite(std::size_t k) const {
  if (k >= value.size()) return {};
  const char c = value[k];
  if (c == '-') return "jian";
  if (c == '+') return "jia";
  std::string name(1, c);
  if (value.starts_with('-')) name += '_';
  return name;
}

void InputNumberUI::Redraw() {
  for (std::size_t k = 0; k < ValueImage.size(); ++k) {
    ui::TextureWidget* image = ValueImage[k].get();
    if (!image) continue;
    const std::string sprite = DigitSprite(k);
    image->setEnabled(!sprite.empty());
    if (sprite.empty()) continue;
    // The texture is identified by name, and the loaded sprite merely supplies its width and
    // height. Without an asset manager or a matching sprite, the name is still set and the size
    // keeps its default.
    auto texture = std::make_shared<ui::Texture>();
    texture->name = sprite;
    if (AssetManager::Instance)
      if (auto loaded = AssetManager::Instance->LoadSprite("Sprites/Score", sprite); loaded && loaded->texture()) {
        texture->width = loaded->texture()->width();
        texture->height = loaded->texture()->height();
      }
    image->mainTexture = std::move(texture);
  }
}

// --- PUIButton ---

void PUIButton::OnClick() {
  // The first click just opens a waiting period, because it is not yet known whether a second will
  // follow. With a delay of 0.3, clicks at 1.0 and 1.2 run onDoubleClick at 1.2, while a lone
  // click at 1.0 runs onClick from the first update after 1.3. Further clicks in the same period
  // are ignored.
  const float now = static_cast<float>(engine().time());
  if (!firstClick) {
    firstClick = true;
    firstClickTime = now;
    return;
  }
  if (!secondClick && now - firstClickTime <= doubeClickDelay) {
    secondClick = true;
    secondClickTime = now;
    onDoubleClick.run();
  }
}

void PUIButton::update() {
  const platform::Input& input = engine().input();
  // The mouse is looked at while there are no touches, so one gesture is not measured through both
  // inputs in the same frame.
  if (input.touchCount() > 0) {
    const platform::Touch* touch = input.getTouch(0);
    const platform::Vector3 at{touch->position.x, touch->position.y, 0};
    if (touch->phase == platform::TouchPhase::Began) beginVector = at;
    else if (touch->phase == platform::TouchPhase::Ended) MoveEnd(at);
  } else if (input.getMouseButtonDown(0)) {
    beginVector = input.mousePosition();
  } else if (input.getMouseButtonUp(0)) {
    MoveEnd(input.mousePosition());
  }
  if (!firstClick) return;
  if (static_cast<float>(engine().time()) - firstClickTime <= doubeClickDelay) return;
  const bool single = !secondClick;
  // Both flags are reset before the callback, so a click raised inside onClick starts a new
  // waiting period.
  firstClick = secondClick = false;
  if (single) onClick.run();
}

// Decides whether a drag counts as a strike. The pointer must be released over this object's
// collider and must have moved far enough since beginVector was set; where the drag began does not
// matter. Without a collider, world or main camera nothing happens.
void PUIButton::MoveEnd(platform::Vector3 origin) {
  auto* own = sceneObject().getComponent<platform::physics::Collider>();
  platform::Camera* camera = platform::Camera::main(engine());
  platform::physics::World* world = own ? own->world() : nullptr;
  if (!camera || !world) return;
  const auto hit = world->raycast(camera->screenPointToRay(origin),
                                  {.maxDistance = 100, .mask = platform::LayerMask::everything()});
  // Another collider reported by the ray means the release was not on this button.
  if (!hit || hit->collider.get() != own) return;
  const platform::Vector3 d = origin - beginVector;
  // Compares squared lengths, which saves a square root: a move of 30 by 40 gives 2500, and the
  // limit must be given as a square too. The distance is in screen coordinates.
  if (d.x * d.x + d.y * d.y + d.z * d.z > kStrikeDistanceSquared) onStrike.run();
}

// --- ButtonMessage / ZtButtonTool ---

void ButtonMessage::onPointerClick() {
  // The sound is started before the callback, so it is requested even if the callback hides or
  // destroys the button. An empty clip name means a silent button.
  if (!mAudioClip.empty()) SoundProcess::PlaySound(mAudioClip, 1, "", false);
  if (onclickCallBack) onclickCallBack(&sceneObject());
}

// Reuses the ButtonMessage already on the object, so binding again replaces the earlier callback
// and sound instead of adding a second reaction. An empty callback is logged and leaves an
// existing binding as it was.
void ZtButtonTool::BindButtonEvent(SceneObject* btn, BtnCallBack callback, const std::string& soundName,
                                   platform::Component* receiver, const std::string& function) {
  if (!btn) return;
  if (!callback) {
    platform::log::Warning("Callback function is null");
    return;
  }
  auto* message = btn->getComponent<ButtonMessage>();
  if (!message) message = btn->addComponent<ButtonMessage>();
  message->mReceiveObj = receiver;
  message->mFunction = function;
  message->mAudioClip = soundName;
  message->onclickCallBack = std::move(callback);
}

// --- SorelButton ---

void SorelButton::awake() {
  Button::awake();
  SceneObject* target = LuaOnClickScript.get();
  auto* script = target ? target->getComponent<LuaBehaviour>() : nullptr;
  // The script is looked up once, here, so its environment must be ready when the button awakes.
  // Otherwise, or if it has no OnClick function, no script handler is attached.
  if (!script || !script->scriptEnv.valid()) return;
  platform::lua::Ref env = script->scriptEnv;
  if (!env.field("OnClick").isFunction()) return;
  // The handler keeps the button weakly and the label as a copy, so it does not prolong the
  // button's life and passes the object on just while it exists.
  platform::Weak<SceneObject> button(&sceneObject());
  const std::string where = "button " + sceneObject().name();
  onClick.add([env, button, where] {
    if (SceneObject* b = button.get()) CallScript(env, where, "OnClick", {b});
  });
}

// --- ZtUISwitcher ---

void ZtUISwitcher::start() { jugeFlag = IsSelect; }

// Limit and speed change sign together, so the thumb heads for the opposite side: a FixWidth of 50
// with a transVal of 200 becomes -50 with -200. update notices the changed IsSelect and starts the
// movement.
void ZtUISwitcher::OnClick() {
  IsSelect = !IsSelect;
  FixWidth = -FixWidth;
  transVal = -transVal;
}

void ZtUISwitcher::update() {
  // Compares with the state last seen, so a change starts the movement once and not again on each
  // frame.
  if (IsSelect != jugeFlag) {
    isFinished = false;
    jugeFlag = IsSelect;
  }
  SceneObject* t = thumb.get();
  if (isFinished || !t) return;
  platform::Vector3 p = t->localPosition();
  p.x += static_cast<float>(transVal * engine().deltaTime());
  t->setLocalPosition(p);
  // The sign of FixWidth tells which side is the goal. The thumb is not pulled back to the limit
  // and may rest slightly beyond it: from 40 with a speed of 200 and a frame of 0.1 it stops at 60
  // for a limit of 50.
  if ((FixWidth > 0 && p.x > FixWidth) || (FixWidth < 0 && p.x < FixWidth)) isFinished = true;
}

// --- small helpers ---

void UIDragMove::onPointerPress(bool pressed) {
  if (!pressed) return;
  // Records the pointer's x and the object's position together at the press, so that later
  // movement can be measured from the same moment. A release leaves both untouched.
  beginX = engine().input().mousePosition().x;
  beginVector = sceneObject().localPosition();
}

// Removes the object for good, whereas CloseSelf below hides it so that it can be activated again.
void DestroySelf::DestroySelfGo() { sceneObject().destroy(); }
void DestroySelf::CloseSelf() { sceneObject().setActive(false); }

void onEnablCall::onEnable() {
  // Runs at each activation, so a progress object left visible earlier is hidden again whenever
  // this one is enabled.
  if (SceneObject* g = goProgress.get()) g->setActive(false);
}

// --- registration ---


void RegisterDialogWidgets(platform::ComponentRegistry& registry) {
  // The strings are the names under which templates fill the members. Lists of objects go through
  // ObjectListField, while single references are bound by member pointer.
  registry.add<TipsBoxUI>(TipsBoxUI::kTypeName)
      .field("titleText", &TipsBoxUI::titleText)
      .field("contentText", &TipsBoxUI::contentText)
      .field("leftBtn", &TipsBoxUI::leftBtn)
      .field("rightBtn", &TipsBoxUI::rightBtn)
      .field("leftBtnNames", ObjectListField(&TipsBoxUI::leftBtnNames))
      .field("rightBtnNames", ObjectListField(&TipsBoxUI::rightBtnNames));
  registry.add<InputNumberUI>(InputNumberUI::kTypeName)
      .field("TitleText", &InputNumberUI::TitleText)
      .field("ContentTipsText", &InputNumberUI::ContentTipsText)
      .field("ErrTipsText", &InputNumberUI::ErrTipsText)
      .field("SureBtnGo", &InputNumberUI::SureBtnGo)
      .field("ContentGo", &InputNumberUI::ContentGo)
      .field("JianBtnGo", &InputNumberUI::JianBtnGo)
      .field("ChongShuBtnGo", &InputNumberUI::ChongShuBtnGo)
      .field("ValueImage", ObjectListField(&InputNumberUI::ValueImage));
  registry.add<PUIButton>(PUIButton::kTypeName).field("doubeClickDelay", &PUIButton::doubeClickDelay);
  registry.add<ButtonMessage>(ButtonMessage::kTypeName).field("mAudioClip", &ButtonMessage::mAudioClip);
  registry.add<ButtonAnim>(ButtonAnim::kTypeName);
  registry.add<SorelButton>(SorelButton::kTypeName).field("LuaOnClickScript", &SorelButton::LuaOnClickScript);
  registry.add<ZtUISwitcher>(ZtUISwitcher::kTypeName)
      .field("thumb", &ZtUISwitcher::thumb)
      .field("IsSelect", &ZtUISwitcher::IsSelect)
      .field("FixWidth", &ZtUISwitcher::FixWidth)
      .field("transVal", &ZtUISwitcher::transVal);
  registry.add<UIDragMove>(UIDragMove::kTypeName);
  registry.add<DestroySelf>(DestroySelf::kTypeName);
  // This type registers itself from its own class, so its fields are maintained there.
  IngredientsUI::Register(registry);
  registry.add<onEnablCall>(onEnablCall::kTypeName).field("goProgress", &onEnablCall::goProgress);
}

}  // namespace lifeshell
