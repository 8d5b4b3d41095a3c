/*
 * Implements basic UI controls and the pointer input that drives them. PointerInput::update reads
 * the mouse, finds the topmost object under it through hitTest, and passes presses, drags and
 * clicks through tell to that object's PointerHandler components. ClickListener, Button and Toggle
 * answer in their onPointer methods; Button runs its HandlerList on a click, Toggle and
 * ProgressBar when their value changes. BoxCollider decides what can be hit, from its own fields
 * or from the widget beside it.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
// Null means that the collider's own center and size count: the object has no widget, or the
// widget's autoResizeBoxCollider is off.
const Widget* followedWidget(const BoxCollider& c) {
  const Widget* w = c.sceneObject().getComponent<Widget>();
  return w && w->autoResizeBoxCollider ? w : nullptr;
}
}  // namespace

Vector3 BoxCollider::effectiveCenter() const {
  if (const Widget* w = followedWidget(*this)) {
    const Rect r = w->localRect();
    // The middle of the rectangle needn't be the object's origin: xMin -20 and xMax 80 give 30.
    // The z stays the collider's own.
    return {(r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2, center.z};
  }
  return center;
}

Vector3 BoxCollider::effectiveSize() const {
  if (const Widget* w = followedWidget(*this)) return {static_cast<float>(w->width), static_cast<float>(w->height), size.z};
  return size;
}

void BoxCollider::fitToWidget() {
  const Widget* w = sceneObject().getComponent<Widget>();
  if (!w) return;
  const Rect r = w->localRect();
  center = {(r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2, center.z};
  size = {r.width(), r.height(), size.z};
}

bool BoxCollider::contains(Vector3 world) const {
  const SceneObject& o = sceneObject();
  const Vector3 half = effectiveSize() / 2;
  // The test runs in the object's own space. It ignores z and counts the border as inside: with
  // center 30 and size 100, x from -20 to 80 hits.
  const Vector3 local = o.inverseTransformPoint(world) - effectiveCenter();
  return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y;
}

ClickListener& ClickListener::get(SceneObject& object) {
  if (auto* l = object.getComponent<ClickListener>()) return *l;
  return *object.addComponent<ClickListener>();
}

void ClickListener::onPointerPress(bool pressed) {
  if (onPress) onPress(sceneObject(), pressed);
}
void ClickListener::onPointerClick() {
  if (onClick) onClick(sceneObject());
}
void ClickListener::onPointerDoubleClick() {
  if (onDoubleClick) onDoubleClick(sceneObject());
}
void ClickListener::onPointerDrag(Vector2 delta) {
  if (onDrag) onDrag(sceneObject(), delta);
}

HandlerList::Id HandlerList::add(std::function<void()> fn) {
  entries_.push_back({next_, std::make_shared<std::function<void()>>(std::move(fn))});
  return next_++;
}

void HandlerList::remove(Id id) {
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void HandlerList::run() const {
  // A snapshot, so a handler that changes the list (or destroys the owner) is safe.
  const auto snapshot = entries_;
  // A handler removed by an earlier one still runs in this round, and one added waits for the
  // next.
  for (const auto& e : snapshot)
    if (*e.fn) (*e.fn)();
}

// --- Button ---

Widget* Button::target() const {
  SceneObject* t = tweenTarget.get();
  if (!t) t = &sceneObject();
  return t->getComponent<Widget>();
}

void Button::awake() {
  // The colour found here is the one that Normal restores, so it must be read before setState
  // recolours the widget.
  if (Widget* w = target()) defaultColor = w->color;
  if (auto* s = dynamic_cast<Sprite*>(target()); s && normalSprite.empty()) normalSprite = s->spriteName;
}

void Button::onEnable() { setState(isEnabled_ ? ButtonState::Normal : ButtonState::Disabled); }

void Button::setIsEnabled(bool enabled) {
  isEnabled_ = enabled;
  setState(enabled ? ButtonState::Normal : ButtonState::Disabled);
}

void Button::setState(ButtonState s) {
  state_ = s;
  Widget* w = target();
  if (!w) return;
  switch (s) {
    case ButtonState::Normal: w->color = defaultColor; break;
    case ButtonState::Hover: w->color = hover; break;
    case ButtonState::Pressed: w->color = pressed; break;
    case ButtonState::Disabled: w->color = disabledColor; break;
  }
  if (auto* sprite = dynamic_cast<Sprite*>(w)) {
    const std::string& name = s == ButtonState::Hover      ? hoverSprite
                              : s == ButtonState::Pressed  ? pressedSprite
                              : s == ButtonState::Disabled ? disabledSprite
                                                           : normalSprite;
    // A state without a sprite name keeps whatever sprite is showing.
    if (!name.empty()) sprite->spriteName = name;
  }
}

void Button::onPointerPress(bool down) {
  // Also covers a release after the button was disabled while held, which would otherwise bring
  // back the Normal look.
  if (!isEnabled_) return;
  setState(down ? ButtonState::Pressed : ButtonState::Normal);
}

void Button::onPointerClick() {
  if (isEnabled_ && isActiveAndEnabled()) onClick.run();
}

// --- Toggle ---

void Toggle::awake() {
  value_ = !startsActive;  // so that setValue below applies the start state
  setValue(startsActive);
}

void Toggle::setValue(bool on) {
  // applying_ turns away calls that come back into this toggle while it is still switching its
  // group.
  if (applying_ || on == value_) return;
  if (!on && group != 0 && !optionCanBeNone) {
    // A radio group keeps one option on unless some other toggle of the group is on.
    bool another = false;
    std::vector<SceneObject*> stack(engine().roots().begin(), engine().roots().end());
    while (!stack.empty() && !another) {
      SceneObject* g = stack.back();
      stack.pop_back();
      for (Toggle* t : g->getComponents<Toggle>())
        if (t != this && t->group == group && t->value_) another = true;
      stack.insert(stack.end(), g->children().begin(), g->children().end());
    }
    if (!another) return;
  }
  applying_ = true;
  value_ = on;
  if (SceneObject* s = activeSprite.get()) s->setActive(on);
  if (on && group != 0) {
    std::vector<SceneObject*> stack(engine().roots().begin(), engine().roots().end());
    while (!stack.empty()) {
      SceneObject* g = stack.back();
      stack.pop_back();
      for (Toggle* t : g->getComponents<Toggle>())
        if (t != this && t->group == group && t->value_) {
          // Set directly, because setValue would walk the hierarchy again for each toggle. The
          // others' handlers run before this toggle's own.
          t->value_ = false;
          if (SceneObject* ts = t->activeSprite.get()) ts->setActive(false);
          t->onChange.run();
        }
      stack.insert(stack.end(), g->children().begin(), g->children().end());
    }
  }
  // Cleared before the handlers run, so that they may set this toggle again.
  applying_ = false;
  onChange.run();
}

void Toggle::onPointerClick() {
  if (!isActiveAndEnabled()) return;
  if (group != 0 && value_ && !optionCanBeNone) return;
  setValue(!value_);
}

// --- ProgressBar ---

void ProgressBar::awake() {
  Widget* f = foreground.get();
  if (!f) return;
  // fullWidth is the width at value 1. Left at 0, it is taken from the foreground before that is
  // scaled below.
  if (fullWidth == 0) fullWidth = f->width;
  // The value may have been set from a template before the foreground was linked.
  f->width = static_cast<int>(std::lround(static_cast<float>(fullWidth) * value_));
}

void ProgressBar::setValue(float v) {
  v = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
  // Snaps to numberOfSteps evenly spaced values, both ends included: with 5 steps, 0.6 * 4 = 2.4
  // rounds to 2 and gives 0.5. A single step is left out, as it would divide by zero.
  if (numberOfSteps > 1) v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
  const bool changed = v != value_;
  value_ = v;
  if (Widget* f = foreground.get())
    f->width = static_cast<int>(std::lround(static_cast<float>(fullWidth) * v));
  if (changed) onChange.run();
}

// --- PointerInput ---

namespace {

// Stacking order: panel depth first, then widget depth, then later in the hierarchy on top.
struct Candidate {
  SceneObject* object;
  int panelDepth;
  int widgetDepth;
  int order;
};

// Records at most one candidate per object, parents before children. panelDepth is passed by
// value, so a panel's depth holds for its subtree and not its siblings, while order is one counter
// for the whole walk. An inactive object hides its children too.
void collect(SceneObject* g, Vector3 world, int& order, int panelDepth, std::vector<Candidate>& out) {
  if (!g->activeInHierarchy()) return;
  if (auto* p = g->getComponent<Panel>()) panelDepth = p->depth;
  ++order;
  for (BoxCollider* c : g->getComponents<BoxCollider>()) {
    if (!c->isActiveAndEnabled() || !c->contains(world)) continue;
    const Widget* w = g->getComponent<Widget>();
    out.push_back({g, panelDepth, w ? w->depth : 0, order});
    break;
  }
  for (SceneObject* child : g->children()) collect(child, world, order, panelDepth, out);
}

// Each component is checked just before its turn, so one that an earlier handler disabled is
// passed over.
void tell(SceneObject& object, const std::function<void(PointerHandler&)>& fn) {
  const auto components = object.components();  // handlers may add components
  for (Component* c : components)
    if (auto* h = dynamic_cast<PointerHandler*>(c); h && !c->destroyed() && c->isActiveAndEnabled()) fn(*h);
}

}  // namespace

SceneObject* PointerInput::hitTest(Vector3 world) const {
  std::vector<Candidate> found;
  int order = 0;
  for (SceneObject* root : engine().roots()) collect(root, world, order, 0, found);
  if (found.empty()) return nullptr;
  // order differs between candidates, so there are no ties. A widget of depth 0 in a panel of
  // depth 2 beats one of depth 9 in a panel of depth 1.
  auto top = std::max_element(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.panelDepth != b.panelDepth) return a.panelDepth < b.panelDepth;
    if (a.widgetDepth != b.widgetDepth) return a.widgetDepth < b.widgetDepth;
    return a.order < b.order;
  });
  return top->object;
}

void PointerInput::press(SceneObject* object, bool down) {
  if (object) tell(*object, [down](PointerHandler& h) { h.onPointerPress(down); });
}

void PointerInput::clickOn(SceneObject& object) {
  Weak<SceneObject> alive(&object);
  tell(object, [](PointerHandler& h) { h.onPointerClick(); });
  // With doubleClickSeconds at 0.3, clicks at 1.0 and 1.2 make a pair; one at 1.3 then finds
  // lastClickTime_ at -1 and counts as a first click. The second click has already been delivered
  // as an ordinary one.
  const bool isDouble = lastClicked_ == alive && lastClickTime_ >= 0 &&
                        engine().time() - lastClickTime_ <= doubleClickSeconds;
  if (SceneObject* still = alive.get(); still && isDouble) {
    tell(*still, [](PointerHandler& h) { h.onPointerDoubleClick(); });
    lastClickTime_ = -1;  // a third click starts a new pair
    return;
  }
  lastClicked_ = alive;
  lastClickTime_ = engine().time();
}

// Plays press, release and click without a pointer position, so a covered object can be clicked
// too. The Weak is asked again between steps because a handler may destroy the object; the result
// is true even then.
bool PointerInput::click(SceneObject& object) {
  if (!object.activeInHierarchy()) return false;
  bool hittable = false;
  for (BoxCollider* c : object.getComponents<BoxCollider>()) hittable |= c->isActiveAndEnabled();
  if (!hittable) return false;
  Weak<SceneObject> alive(&object);
  press(&object, true);
  if (SceneObject* o = alive.get()) press(o, false);
  if (SceneObject* o = alive.get()) clickOn(*o);
  return true;
}

Vector3 PointerInput::toWorld(Vector3 pointer) const {
  const Camera* camera = sceneObject().getComponent<Camera>();
  // Without a Camera on this object the pointer is taken to be in world coordinates already.
  if (!camera) return pointer;
  return camera->screenToWorldPoint({pointer.x, pointer.y, 0});
}

void PointerInput::update() {
  Input& in = engine().input();
  const Vector3 at = toWorld(in.mousePosition());
  if (in.getMouseButtonDown(0)) {
    SceneObject* hit = hitTest(at);
    pressed_ = Weak<SceneObject>(hit);
    pressPoint_ = lastPoint_ = at;
    dragging_ = false;
    press(hit, true);
  } else if (in.getMouseButton(0) || in.getMouseButtonUp(0)) {
    // A release that arrives with a last movement delivers that movement first.
    if (SceneObject* p = pressed_.get(); p && !(at == lastPoint_)) {
      // Movement is delivered from the first step; the threshold just decides whether the release
      // may count as a click. With 10, moving from 0 to 4 and then 12 sends 4 and 8, and the
      // second sets dragging_ until the next press.
      if (Vector3::distance(at, pressPoint_) > dragThreshold) dragging_ = true;
      const Vector2 delta{at.x - lastPoint_.x, at.y - lastPoint_.y};
      tell(*p, [delta](PointerHandler& h) { h.onPointerDrag(delta); });
    }
    lastPoint_ = at;
  }
  if (in.getMouseButtonUp(0)) {
    SceneObject* p = pressed_.get();
    press(p, false);
    // The same object must be on top at the release point, so sliding off before letting go gives
    // no click.
    if (p && !dragging_ && hitTest(at) == p) clickOn(*p);
    pressed_ = {};
  }
}

void registerControls(ComponentRegistry& registry) {
  registry.add<BoxCollider>("BoxCollider").field("center", &BoxCollider::center).field("size", &BoxCollider::size);
  registry.add<ClickListener>("ClickListener");
  registry.add<PointerInput>("PointerInput").field("doubleClickSeconds", &PointerInput::doubleClickSeconds);
  registry.add<Button>("Button")
      .field("tweenTarget", &Button::tweenTarget)
      .field("hover", &Button::hover)
      .field("pressed", &Button::pressed)
      .field("disabledColor", &Button::disabledColor)
      .field("normalSprite", &Button::normalSprite)
      .field("hoverSprite", &Button::hoverSprite)
      .field("pressedSprite", &Button::pressedSprite)
      .field("disabledSprite", &Button::disabledSprite);
  registry.add<Toggle>("Toggle")
      .field("group", &Toggle::group)
      .field("startsActive", &Toggle::startsActive)
      .field("optionCanBeNone", &Toggle::optionCanBeNone)
      .field("activeSprite", &Toggle::activeSprite);
  registry.add<ProgressBar>("ProgressBar")
      .field("foreground", &ProgressBar::foreground)
      .field("numberOfSteps", &ProgressBar::numberOfSteps)
      .field("value", [](Component& c, const Value& v) {
        // The value goes through setValue, so it is clamped and stepped like one set from code. A
        // value that isn't a number is turned down with false and changes nothing.
        auto n = v.asNumber();
        if (!n) return false;
        static_cast<ProgressBar&>(c).setValue(static_cast<float>(*n));
        return true;
      }, [](const Component& c) { return Value::number(static_cast<const ProgressBar&>(c).value()); });
}

}  // namespace platform::ui
