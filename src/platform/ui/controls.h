#pragma once
// Pointer input for the toolkit: colliders that make an object hittable, the handler interface
// that receives presses, clicks and drags, and the controls built on it.
#include "platform/ui/widgets.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

// A rectangle (size x, y around center) that makes its object a pointer target. When the widget
// on the same object has autoResizeBoxCollider set, the collider follows that widget's rectangle
// whatever its stored center and size say.
class BoxCollider : public Component {
 public:
  Vector3 center;
  Vector3 size{100, 100, 0};
  bool contains(Vector3 world) const;
  // Takes the rectangle of the widget on this object (nothing without one).
  void fitToWidget();
  // The rectangle in use: the followed widget's, or center and size.
  Vector3 effectiveCenter() const;
  Vector3 effectiveSize() const;
};

// Components that want pointer events implement this; every such component on the hit object
// is told, in component order.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerPress(bool pressed) {}
  virtual void onPointerClick() {}
  virtual void onPointerDoubleClick() {}
  virtual void onPointerDrag(Vector2 delta) {}
};

// Handler lists set from code or scripts, added on demand with ClickListener::get(object).
class ClickListener : public Component, public PointerHandler {
 public:
  std::function<void(SceneObject&)> onClick;
  std::function<void(SceneObject&)> onDoubleClick;
  std::function<void(SceneObject&, bool)> onPress;
  std::function<void(SceneObject&, Vector2)> onDrag;

  static ClickListener& get(SceneObject& object);

  void onPointerPress(bool pressed) override;
  void onPointerClick() override;
  void onPointerDoubleClick() override;
  void onPointerDrag(Vector2 delta) override;
};

// A list of handlers run in order; handlers may add or remove handlers while it runs.
class HandlerList {
 public:
  using Id = std::uint64_t;
  Id add(std::function<void()> fn);
  void remove(Id id);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  void run() const;

 private:
  struct Entry {
    Id id;
    std::shared_ptr<std::function<void()>> fn;
  };
  std::vector<Entry> entries_;
  Id next_ = 1;
};

enum class ButtonState { Normal, Hover, Pressed, Disabled };

// A clickable control: click handlers, and per state the colour of a target widget and, when
// the target is a sprite and a name is set for the state, its sprite name.
class Button : public Component, public PointerHandler {
 public:
  HandlerList onClick;
  Weak<SceneObject> tweenTarget;  // the widget that shows the state; this object when unset
  Color defaultColor;
  Color hover{225 / 255.f, 200 / 255.f, 150 / 255.f, 1};
  Color pressed{183 / 255.f, 163 / 255.f, 123 / 255.f, 1};
  Color disabledColor{0.5f, 0.5f, 0.5f, 1};
  std::string normalSprite;  // the target sprite's own name when left empty
  std::string hoverSprite;
  std::string pressedSprite;
  std::string disabledSprite;

  bool isEnabled() const { return isEnabled_; }
  void setIsEnabled(bool enabled);
  ButtonState state() const { return state_; }

  void onPointerPress(bool down) override;
  void onPointerClick() override;

 protected:
  void awake() override;
  void onEnable() override;

 private:
  void setState(ButtonState s);
  Widget* target() const;
  bool isEnabled_ = true;
  ButtonState state_ = ButtonState::Normal;
};

// On/off control; toggles sharing a non-zero group behave as radio buttons.
class Toggle : public Component, public PointerHandler {
 public:
  int group = 0;
  bool startsActive = false;
  bool optionCanBeNone = false;
  Weak<SceneObject> activeSprite;  // shown while on
  HandlerList onChange;

  bool value() const { return value_; }
  void setValue(bool on);
  void onPointerClick() override;

 protected:
  void awake() override;

 private:
  bool value_ = false;
  bool applying_ = false;
};

// A bar whose value runs from 0 to 1; the foreground widget's width follows it.
class ProgressBar : public Component {
 public:
  Weak<Widget> foreground;
  int fullWidth = 0;  // width of the foreground at 1; taken from it on awake when 0
  int numberOfSteps = 0;
  HandlerList onChange;

  float value() const { return value_; }
  void setValue(float v);

 protected:
  void awake() override;

 private:
  float value_ = 1;
};

// Routes the engine's pointer input to the toolkit, as a component of the object that stands
// for the UI camera: hit tests colliders on pointer down, tells handlers of presses, drags and
// clicks (a release on the object that was pressed), and of a double click for two clicks on
// one object within `doubleClickSeconds` of engine time. With a Camera on its object, pointer
// positions are screen pixels taken into the world through it; without one they are world
// points already. A touch works it as a press does (the engine's first finger is the mouse).
class PointerInput : public Component {
 public:
  double doubleClickSeconds = 0.25;
  float dragThreshold = 5;

  // The topmost active collider's object under a world point; null when none.
  SceneObject* hitTest(Vector3 world) const;
  // A whole click on an object as a player would make it (press, release, click), whatever
  // lies above it. False when the object cannot be clicked (inactive, no collider enabled).
  bool click(SceneObject& object);
  // The world point under a pointer position (see above).
  Vector3 toWorld(Vector3 pointer) const;

 protected:
  // Runs in the update phase, after the frame's input has been applied.
  void update() override;

 private:
  void press(SceneObject* object, bool down);
  void clickOn(SceneObject& object);
  Weak<SceneObject> pressed_;
  Vector3 pressPoint_;
  Vector3 lastPoint_;
  bool dragging_ = false;
  Weak<SceneObject> lastClicked_;
  double lastClickTime_ = -1;
};

void registerControls(ComponentRegistry& registry);

}  // namespace platform::ui
