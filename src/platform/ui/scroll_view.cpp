/*
 * Scrolls content by moving a panel's object one way and its clip offset the other, so the clip
 * window stays put while the content passes under it. A press records a start, drags add to an
 * unclamped raw position, and the release turns the latest samples into a velocity that update()
 * integrates in fixed steps. What is shown is the raw position held or squashed at the content's
 * edges; written_ remembers it, so that moves made elsewhere are noticed and carried along.
 * Springs and centring move the same panel, and scroll bars are both written by the view and
 * followed by it.
 */
#include "platform/ui/scroll_view.h"

#include "platform/log/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::ui {

namespace {

// Fixed integration step: 1/720 s divides the frame times of 30, 60, 72, 90, 120 and 144 frames
// per second, so all of them sample one path.
constexpr double kStep = 1.0 / 720;
// Below this speed (units per second) momentum ends.
constexpr double kStopSpeed = 5;
// Within this distance of the edge the spring-back lands on it.
constexpr double kRestDistance = 0.01;
// The release velocity is the movement over this last span of the drag.
constexpr double kVelocityWindow = 0.1;
// A walk over the content's edges serves momentum for at most this many frames.
constexpr std::int64_t kRangeReuseFrames = 4;

// Returns a reference so that the per-axis loops can assign through it. Axis 0 is x and anything
// else is y.
float& axisOf(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float axisOf(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// The shown part of an overshoot x: grows like x at first and never reaches `limit`.
double squash(double x, double limit) {
  // Without an allowance nothing past the edge is shown. This also keeps x = 0 with limit = 0 from
  // dividing zero by zero.
  if (limit <= 0) return 0;
  // With limit 100, an overshoot of 50 shows as 50 * 100 / 150 = 33.3 and one of 300 as 75. The
  // sign of x is kept, so both edges work alike.
  return x * limit / (std::fabs(x) + limit);
}

// The search starts at the object itself, so a panel on the same object wins over one further up.
Panel* panelAbove(const SceneObject& from) {
  for (const SceneObject* at = &from; at; at = at->parent())
    if (auto* p = at->getComponent<Panel>()) return p;
  return nullptr;
}

// Moves a panel's object and its clip offset the other way.
void shiftPanel(Panel& panel, Vector3 offset) {
  // Position and clip offset must change together, or the window would travel with the content. An
  // offset of y = 30 takes the position from 0 to 30 and the clip offset from 0 to -30. The clip
  // offset has no z, so z moves the object alone.
  SceneObject& o = panel.sceneObject();
  o.setLocalPosition(o.localPosition() + offset);
  panel.clipOffset = panel.clipOffset - Vector2{offset.x, offset.y};
}

}  // namespace

// Looks at the object itself first, then at its parents; the nearest view wins and null means
// there is none.
ScrollView* findScrollView(SceneObject& from) {
  for (SceneObject* at = &from; at; at = at->parent())
    if (auto* sv = at->getComponent<ScrollView>()) return sv;
  return nullptr;
}

// --- ScrollBar ---

void ScrollBar::setValue(float v) {
  // The finite test has to come first, because std::clamp hands NaN back unchanged, and NaN would
  // then differ from value_ on every call. Infinity also becomes 0, not 1.
  v = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
  if (v == value_) return;
  // Stored before the handlers run, since followBar() reads the new value from the bar.
  value_ = v;
  onChange.run();
}

// A size that is not finite counts as 1, a bar that fills its track.
void ScrollBar::setBarSize(float size) { barSize_ = std::clamp(std::isfinite(size) ? size : 1.0f, 0.0f, 1.0f); }

// Sets the bar without running onChange. A view reports its position this way; through setValue()
// the report would come back as a request to scroll.
void ScrollBar::show(float value, float size) {
  value_ = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
  setBarSize(size);
}

// --- SpringPanel ---

SpringPanel* SpringPanel::begin(SceneObject& panelObject, Vector3 target, float strength,
                                std::function<void()> onFinished) {
  // Momentum would otherwise go on moving the same panel in stepMotion() against the spring.
  for (ScrollView* sv : panelObject.getComponents<ScrollView>()) sv->stopMomentum();
  auto* sp = panelObject.getComponent<SpringPanel>();
  // One SpringPanel per object is reused, so a new target takes over from a running spring and the
  // earlier onFinished is dropped without being called.
  if (!sp) sp = panelObject.addComponent<SpringPanel>();
  sp->target = target;
  sp->strength = strength;
  sp->onFinished = std::move(onFinished);
  // update() disables the component on arrival, so a reused one has to be switched on again.
  sp->setEnabled(true);
  return sp;
}

void SpringPanel::update() {
  SceneObject& o = sceneObject();
  const Vector3 from = o.localPosition();
  // With a strength of 0 or less this stays as it is: the panel jumps to the target in one update
  // and finishes.
  Vector3 next = target;
  bool done = true;
  if (strength > 0) {
    // The share of the distance left after this frame. Being exponential, it gives two half frames
    // the same result as one whole frame. With strength 8 at 60 frames per second it is about
    // 0.875, so 100 units become 87.5.
    const float keep = static_cast<float>(std::exp(-double(strength) * engine().deltaTime()));
    next = target + (from - target) * keep;
    // Far from the origin a float step can round to nothing: then it is there too.
    done = Vector3::distance(next, target) < kRestDistance || next == from;
    if (done) next = target;
  }
  // An object with a panel needs its clip offset shifted too; one without a panel is simply moved.
  if (Panel* p = o.getComponent<Panel>()) {
    shiftPanel(*p, next - from);
  } else {
    o.setLocalPosition(next);
  }
  if (ScrollView* sv = o.getComponent<ScrollView>()) sv->updateScrollbars(false);
  if (!done) return;
  // Disabled before the callback, so that a callback which calls begin() on this object leaves the
  // new spring running.
  setEnabled(false);
  // The copy keeps the function alive while it runs, even if begin() replaces onFinished during
  // the call.
  if (auto finished = onFinished) finished();
}

// --- CenterOnChild ---

ScrollView* CenterOnChild::scrollView() const {
  // The search starts above this object. A view on the object itself is found when the climb
  // passes no other, but only if the object has no parent.
  SceneObject* parent = sceneObject().parent();
  return parent ? findScrollView(*parent) : findScrollView(sceneObject());
}

void CenterOnChild::onEnable() {
  if (ScrollView* sv = scrollView()) sv->centerOnChild = Weak<CenterOnChild>(this);
}

// Picks the active direct child nearest to the middle of the view and centres it. If no child is
// active the panel stays where it is.
void CenterOnChild::recenter() {
  ScrollView* sv = scrollView();
  Panel* p = sv ? sv->panel() : nullptr;
  if (!p) return;
  const Rect view = sv->viewRect();
  const Vector3 middle{(view.xMin + view.xMax) / 2, (view.yMin + view.yMax) / 2, 0};
  const SceneObject& space = p->sceneObject();
  // An axis the view cannot move on must not count, or a child far off to the side would lose
  // although no scrolling could bring it nearer. Custom and Unrestricted use both axes.
  const bool useX = sv->movement != Movement::Vertical;
  const bool useY = sv->movement != Movement::Horizontal;
  SceneObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (SceneObject* child : sceneObject().children()) {
    if (!child->activeInHierarchy()) continue;
    // viewRect() is in the panel's local space, so the child's world position is brought there
    // before comparing.
    const Vector3 at = space.inverseTransformPoint(child->position());
    const float dx = useX ? at.x - middle.x : 0, dy = useY ? at.y - middle.y : 0;
    // Squared distances order the same way as real ones. Children at x = -30, 10 and 40 around a
    // middle of 0 give 900, 100 and 1600, so the second is chosen. On a tie the earlier child
    // wins.
    const float d = dx * dx + dy * dy;
    if (d < bestDistance) {
      bestDistance = d;
      best = child;
    }
  }
  if (best) centerOn(*best);
}

// Springs the panel so that the child lies in the middle of the view. With the middle at y = 0 and
// the child at y = -120, d.y is 120 and the panel goes up by that much. The target is not held to
// the content's range, so a first or last child can be centred past the edge.
void CenterOnChild::centerOn(SceneObject& child) {
  ScrollView* sv = scrollView();
  Panel* p = sv ? sv->panel() : nullptr;
  if (!p) return;
  const Rect view = sv->viewRect();
  SceneObject& panelObject = p->sceneObject();
  const Vector3 at = panelObject.inverseTransformPoint(child.position());
  // Moving the panel by d moves the view by -d in the panel's space.
  Vector3 d{(view.xMin + view.xMax) / 2 - at.x, (view.yMin + view.yMax) / 2 - at.y, 0};
  if (sv->movement == Movement::Vertical) d.x = 0;
  if (sv->movement == Movement::Horizontal) d.y = 0;
  // Set when the spring starts, so centeredObject() names the goal before the panel has arrived.
  centered_ = Weak<SceneObject>(&child);
  SpringPanel::begin(panelObject, panelObject.localPosition() + d, springStrength, onFinished);
}

// --- ScrollView ---

Panel* ScrollView::panel() const {
  // Asked many times a frame; the lookup is remembered for the frame (a panel found stays valid
  // while it lives, none found is looked for again).
  if (panelFrame_ == engine().frameCount())
    if (Panel* p = panelCache_.get()) return p;
  // Within a frame the cached panel is kept even if the view is placed under another one; the
  // change is picked up in the next frame.
  Panel* p = panelAbove(sceneObject());
  panelCache_ = Weak<Panel>(p);
  panelFrame_ = engine().frameCount();
  return p;
}

bool ScrollView::isMoving() const {
  // A press counts as moving even before a drag, and so does a spring started from outside,
  // checked below. WhenDragging scroll bars rely on this to stay visible.
  if (pressed_ || moving_) return true;
  const Panel* p = panel();
  const auto* sp = p ? p->sceneObject().getComponent<SpringPanel>() : nullptr;
  return sp && sp->enabled();
}

// The content's widgets are walked every frame the view moves, so the walk avoids world
// transforms (positions and scales are carried down from the scroll view's object; the toolkit's
// lists are not rotated) and remembers which component of each object is its widget, looking
// again only when the object changed or that component left it.
void ScrollView::collectBounds(const SceneObject& object, Vector3 offset, Vector3 scale, std::size_t& index,
                               Rect& out, bool& any) {
  for (const SceneObject* child : object.children()) {
    // Skips the whole subtree, not just this object.
    if (!child->activeInHierarchy()) continue;
    // With offset x = 10, scale 2 and a local x of 5 the child stands at 20. The product of scales
    // goes down to its own children in the same way.
    const Vector3 at = offset + Vector3::scale(scale, child->localPosition());
    const Vector3 size = Vector3::scale(scale, child->localScale());
    // Entries are matched by the order of the walk, so an unchanged tree finds each object at the
    // same index as last time.
    if (index == boundsCache_.size()) boundsCache_.push_back({});
    // This reference is valid only until the recursive call below, which can grow boundsCache_ and
    // move its storage.
    BoundsEntry& entry = boundsCache_[index++];
    const Widget* w = nullptr;
    const auto& components = child->components();
    // The remembered pointer is only compared by address here. It must not be read until it has
    // been found among the object's present components, because the widget may have been
    // destroyed.
    if (entry.object == child->handle() &&
        (entry.widget == nullptr || std::find(components.begin(), components.end(), entry.widget) != components.end())) {
      // Still among the object's components, so still alive.
      w = static_cast<const Widget*>(entry.widget);
      if (w && w->destroying()) w = nullptr;
    } else {
      // The entry is kept even when no widget turns up, so objects without one are not put through
      // the dynamic casts again on each walk.
      entry = {child->handle(), nullptr};
      for (const Component* c : components)
        if (const auto* found = dynamic_cast<const Widget*>(c); found && !found->destroying()) {
          w = found;
          entry.widget = found;
          break;
        }
    }
    // A disabled widget adds nothing itself, but its children are still walked below.
    if (w && w->enabled()) {
      const Rect r = w->localRect();
      const float x0 = at.x + size.x * r.xMin, x1 = at.x + size.x * r.xMax;
      const float y0 = at.y + size.y * r.yMin, y1 = at.y + size.y * r.yMax;
      // A negative scale swaps the edges: a rect from 0 to 40 at scale -1 gives x0 = 0 and x1 =
      // -40, and sorting them yields -40 to 0.
      const Rect local{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
      // The first widget replaces the default rect instead of being joined to it, so the starting
      // value does not stretch the bounds.
      if (!any) {
        out = local;
        any = true;
      } else {
        out = {std::min(out.xMin, local.xMin), std::min(out.yMin, local.yMin), std::max(out.xMax, local.xMax),
               std::max(out.yMax, local.yMax)};
      }
    }
    collectBounds(*child, at, size, index, out, any);
  }
}

// The joined rect of the enabled widgets below this object, in the panel's space. A widget on the
// scroll view's own object is not included, and content without widgets gives the default Rect.
Rect ScrollView::bounds() {
  Rect out;
  bool any = false;
  const Panel* p = panel();
  // This object's place in the panel object's space (the same object, usually).
  Vector3 offset, scale = Vector3::one();
  if (p && &p->sceneObject() != &sceneObject()) {
    const SceneObject& space = p->sceneObject();
    offset = space.inverseTransformPoint(sceneObject().position());
    // Dividing the world scales gives this object's scale relative to the panel, the starting
    // value for the walk.
    scale = Vector3::divide(sceneObject().lossyScale(), space.lossyScale());
  }
  std::size_t index = 0;
  collectBounds(sceneObject(), offset, scale, index, out, any);
  // Drops entries left from a longer walk, so the cache holds just the objects visited now.
  boundsCache_.resize(index);
  return out;
}

Rect ScrollView::viewRect() const {
  const Panel* p = panel();
  if (!p) return {};
  const float cx = p->clipX + p->clipOffset.x, cy = p->clipY + p->clipOffset.y;
  // Stops at 0, so a border wider than half the clip area gives an empty view instead of an
  // inverted one.
  const float hw = std::max(0.0f, p->clipWidth / 2 - p->clipSoftness.x);
  const float hh = std::max(0.0f, p->clipHeight / 2 - p->clipSoftness.y);
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

// Tells whether scrolling may change this axis. For Custom, an axis with a weight of 0 is fixed.
bool ScrollView::axisMoves(int axis) const {
  switch (movement) {
    case Movement::Horizontal: return axis == 0;
    case Movement::Vertical: return axis == 1;
    case Movement::Unrestricted: return true;
    case Movement::Custom: return axisOf(customMovement, axis) != 0;
  }
  return false;
}

ScrollView::Range ScrollView::range(int axis) { return range(axis, bounds()); }

// The panel positions at which the view stays over the content. At position 0, with the view from
// -100 to 100 and content from -300 to 100, lo is 0 + 100 - 100 = 0 and hi is 0 - 100 + 300 = 200.
ScrollView::Range ScrollView::range(int axis, const Rect& b) const {
  const Rect v = viewRect();
  const float pos = axisOf(position(), axis);
  const float cMin = axis == 0 ? b.xMin : b.yMin, cMax = axis == 0 ? b.xMax : b.yMax;
  const float wMin = axis == 0 ? v.xMin : v.yMin, wMax = axis == 0 ? v.xMax : v.yMax;
  // Moving the panel by d moves the view by -d over the content.
  Range r{pos + wMax - cMax, pos + wMin - cMin, wMax - wMin};
  // Folding the two ends into one keeps lo <= hi, which std::clamp requires. With the same view
  // and content from -50 to 100, lo is 0 and hi is -50; vertically both become 0, which lines up
  // the tops.
  if (r.lo > r.hi) {
    // Content smaller than the view sits at its top (vertical) or left (horizontal) edge.
    if (axis == 1) r.hi = r.lo;
    else r.lo = r.hi;
  }
  return r;
}

bool ScrollView::shouldMoveHorizontally() {
  const Rect b = bounds();
  const Rect v = viewRect();
  // The small allowance keeps rounding from making content of exactly the view's size count as too
  // large.
  return b.width() > v.width() + 0.001f;
}

bool ScrollView::shouldMoveVertically() {
  const Rect b = bounds();
  const Rect v = viewRect();
  return b.height() > v.height() + 0.001f;
}

Vector2 ScrollView::position() const {
  const Panel* p = panel();
  if (!p) return {};
  const Vector3 at = p->sceneObject().localPosition();
  return {at.x, at.y};
}

// Walks the content once for both axes. Entries for fixed axes, or for a view without restriction,
// are left untouched, so callers check axisMoves() and restrictWithinPanel before they use one.
void ScrollView::ranges(Range (&out)[2]) {
  if (!restrictWithinPanel) return;
  const Rect b = bounds();
  for (int axis = 0; axis < 2; ++axis)
    if (axisMoves(axis)) out[axis] = range(axis, b);
}

Vector2 ScrollView::shown(Vector2 raw, const Range (&ranges)[2]) {
  // Starting from the present position leaves fixed axes where they are.
  Vector2 out = position();
  const bool spring = dragEffect == DragEffect::MomentumAndSpring;
  for (int axis = 0; axis < 2; ++axis) {
    if (!axisMoves(axis)) continue;
    const float r = axisOf(raw, axis);
    if (!restrictWithinPanel) {
      axisOf(out, axis) = r;
      continue;
    }
    const Range& range = ranges[axis];
    const float c = std::clamp(r, range.lo, range.hi);
    // With hi = 200, a raw position of 250 and an allowance of 100, the spring effect shows 200 +
    // 33.3 = 233.3. Other effects show 200.
    axisOf(out, axis) = spring ? c + static_cast<float>(squash(r - c, overshootLimit * range.view)) : c;
  }
  return out;
}

void ScrollView::showAt(Vector2 raw) {
  Range r[2];
  ranges(r);
  showAt(raw, r);
}

void ScrollView::showAt(Vector2 raw, const Range (&ranges)[2]) {
  Panel* p = panel();
  if (!p) return;
  const Vector2 target = shown(raw, ranges);
  const Vector2 now = position();
  if (!(target == now)) shiftPanel(*p, {target.x - now.x, target.y - now.y, 0});
  // Read back rather than copied from target, so that rounding while the panel is moved is not
  // taken for a move by someone else.
  written_ = position();
}

void ScrollView::rebase() {
  // Someone else moved the panel since this view last did: carry that along.
  const Vector2 now = position();
  // If this view last left the panel at 100 and it now stands at 130, raw_ grows by 30. The drag
  // then goes on from the new place instead of pulling the panel back.
  raw_ = raw_ + (now - written_);
  written_ = now;
}

// Applies the offset without holding it to the content's edges. raw_ and written_ stay as they
// are, so a running drag or motion picks the shift up as an outside move.
void ScrollView::moveRelative(Vector3 offset) {
  if (Panel* p = panel()) shiftPanel(*p, offset);
  updateScrollbars(false);
}

void ScrollView::moveAbsolute(Vector3 localPosition) {
  Panel* p = panel();
  if (!p) return;
  // The position is turned into an offset so that the clip offset follows by the same amount.
  shiftPanel(*p, localPosition - p->sceneObject().localPosition());
  updateScrollbars(false);
}

void ScrollView::press(bool down) {
  Panel* p = panel();
  if (!p) {
    if (!warnedNoPanel_) log::Warningf("scroll view {} has no panel", sceneObject().path());
    // The flag is not cleared here, so each view warns once however often it is pressed.
    warnedNoPanel_ = true;
    pressed_ = false;
    return;
  }
  if (down) {
    // Touching a moving list catches it: both momentum and a running spring end.
    stop();
    pressed_ = true;
    dragged_ = false;
    samples_.clear();
    // Starts from what is shown, so pressing during a spring-back does not make the panel jump.
    raw_ = written_ = position();
    addSample(engine().time());
    updateScrollbars(false);
    return;
  }
  // Ignores a release without a press, including one that follows onDisable(), which clears
  // pressed_.
  if (!pressed_) return;
  pressed_ = false;
  rebase();
  const double now = engine().time();
  // The sample at release matters for a finger that rested first: it adds time without movement,
  // so a rest of a whole window gives a velocity of zero.
  addSample(now);
  const bool wasDragged = dragged_;
  const Vector2 v = wasDragged && dragEffect != DragEffect::None ? releaseVelocity(now) : Vector2{};
  // The motion starts from what is shown: a squashed pull past the edge springs back from there.
  raw_ = written_ = position();
  // Also called with zero velocity, because a panel past the edge still has to return. It runs
  // before onDragFinished, so the handler can stop or replace the motion.
  startMotion(v);
  // The handler may destroy this view, so members are touched after it only if the weak reference
  // still holds.
  Weak<ScrollView> alive(this);
  if (wasDragged && onDragFinished) {
    auto finished = onDragFinished;  // the handler may replace itself
    finished();
  }
  if (!alive) return;
  // Comes last, so that when the view sits on the panel's object the centring spring ends the
  // momentum started above.
  if (CenterOnChild* c = centerOnChild.get(); wasDragged && c && c->isActiveAndEnabled()) c->recenter();
  if (alive) updateScrollbars(false);
}

void ScrollView::drag(Vector2 delta) {
  if (!pressed_ || !panel()) return;
  Vector2 d;
  switch (movement) {
    case Movement::Horizontal: d = {delta.x, 0}; break;
    case Movement::Vertical: d = {0, delta.y}; break;
    case Movement::Unrestricted: d = delta; break;
    // The weights scale each axis: customMovement (1, 0.5) turns a delta of (10, 10) into (10, 5).
    case Movement::Custom: d = {delta.x * customMovement.x, delta.y * customMovement.y}; break;
  }
  if (disableDragIfFits) {
    // The axis is tested first because the size check walks the content.
    if (d.x != 0 && !shouldMoveHorizontally()) d.x = 0;
    if (d.y != 0 && !shouldMoveVertically()) d.y = 0;
  }
  // A delta with nothing left for the allowed axes does not begin a drag, so neither onDragStarted
  // nor onDragFinished runs because of it.
  if (d.x == 0 && d.y == 0) return;
  rebase();
  if (!dragged_) {
    // Set before the handler, so a drag() call made from inside it does not announce the start a
    // second time.
    dragged_ = true;
    Weak<ScrollView> alive(this);
    if (auto started = onDragStarted) started();
    // The handler may have destroyed the view or released the press; in both cases this delta is
    // dropped.
    if (!alive || !pressed_) return;
  }
  // raw_ follows the finger without limit, and squashing happens only when it is shown. A finger
  // that returns along its path therefore brings the panel back along the same path.
  raw_ = raw_ + d;
  addSample(engine().time());
  showAt(raw_);
  updateScrollbars(false);
}

// Samples at the same time are merged, so no two neighbours share a time. With samples at 0, 0.05,
// 0.12 and a new one at 0.16, the limit is 0.06: the sample at 0 goes, while 0.05 stays as the one
// older than the window.
void ScrollView::addSample(double time) {
  if (!samples_.empty() && samples_.back().time == time) {
    samples_.back().raw = raw_;
  } else {
    samples_.push_back({time, raw_});
  }
  // Keep one sample at least a window old, and nothing much older.
  while (samples_.size() > 2 && samples_[1].time <= time - kVelocityWindow) samples_.erase(samples_.begin());
}

// Average speed over the window before release. For raw values 0, 40 and 60 at 0, 0.1 and 0.15 s,
// released at 0.15, the window begins at 0.05. The position there is 20, so the speed is (60 - 20)
// / 0.1 = 400. A single sample, as in a press and release within one frame, gives zero.
Vector2 ScrollView::releaseVelocity(double now) const {
  if (samples_.size() < 2) return {};
  const double from = now - kVelocityWindow;
  Sample start = samples_.front();
  if (start.time < from) {
    // The drag's position at exactly one window before the release, between two samples.
    for (std::size_t i = 1; i < samples_.size(); ++i) {
      const Sample& a = samples_[i - 1];
      const Sample& b = samples_[i];
      if (b.time < from) continue;
      const double t = b.time > a.time ? (from - a.time) / (b.time - a.time) : 1;
      start = {from, a.raw + (b.raw - a.raw) * static_cast<float>(t)};
      break;
    }
  }
  const Sample& end = samples_.back();
  const double span = end.time - start.time;
  if (span <= 0) return {};
  Vector2 v{static_cast<float>((end.raw.x - start.raw.x) / span), static_cast<float>((end.raw.y - start.raw.y) / span)};
  // The limit holds for each axis by itself, so a fast diagonal flick can change direction.
  v.x = std::clamp(v.x, -maxSpeed, maxSpeed);
  v.y = std::clamp(v.y, -maxSpeed, maxSpeed);
  return v;
}

// Sets up a motion from raw_; stepMotion() advances it from the next update on. raw_ and written_
// must already match the panel, or the first step would take the difference for an outside move.
void ScrollView::startMotion(Vector2 v) {
  for (int axis = 0; axis < 2; ++axis)
    if (!axisMoves(axis)) axisOf(v, axis) = 0;
  velocity_ = v;
  motionStart_ = engine().time();
  motionSteps_ = 0;
  motion_[0] = raw_.x;
  motion_[1] = raw_.y;
  // The content may have changed since the last motion, so its edges are walked afresh on the
  // first step.
  rangesValid_ = false;
  speed_[0] = v.x;
  speed_[1] = v.y;
  moving_ = true;
  // A view that does not move and stands within its bounds ends at once.
  if (v.x == 0 && v.y == 0) {
    bool outside = false;
    if (restrictWithinPanel)
      for (int axis = 0; axis < 2; ++axis) {
        if (!axisMoves(axis)) continue;
        const Range r = range(axis);
        const float at = axisOf(raw_, axis);
        outside |= at < r.lo || at > r.hi;
      }
    // Ends without endMotion(), so onStoppedMoving does not run for a release that set nothing in
    // motion.
    if (!outside) moving_ = false;
  }
}

void ScrollView::stepMotion() {
  if (!moving_ || pressed_) return;
  if (!panel()) {
    moving_ = false;
    return;
  }
  // Someone else moved the panel: the motion carries on from there.
  const Vector2 now = position();
  // Both the motion and written_ take the shift. The cached edges are dropped as well, since the
  // check on them assumed the old place.
  if (!(now == written_)) {
    motion_[0] += now.x - written_.x;
    motion_[1] += now.y - written_.y;
    written_ = now;
    rangesValid_ = false;
  }
  // The content's edges: walked afresh unless a walk of the last few frames left this frame's
  // whole travel well inside them (a list that changes under a flick is seen a few frames late).
  Range ranges[2];
  bool reuse = rangesValid_ && engine().frameCount() - rangesFrame_ < kRangeReuseFrames;
  for (int axis = 0; axis < 2 && reuse; ++axis) {
    if (!axisMoves(axis) || !restrictWithinPanel) continue;
    // This frame's travel plus one unit: at speed 600 and 60 frames per second the margin is 11.
    // Being closer than that to either edge forces a new walk, so the cached range is not used
    // where the edge could matter.
    const double margin = std::fabs(speed_[axis]) * engine().deltaTime() + 1;
    const double at = motion_[axis];
    reuse = at - cachedRanges_[axis].lo > margin && cachedRanges_[axis].hi - at > margin;
  }
  if (reuse) {
    ranges[0] = cachedRanges_[0];
    ranges[1] = cachedRanges_[1];
  } else {
    this->ranges(ranges);
    cachedRanges_[0] = ranges[0];
    cachedRanges_[1] = ranges[1];
    rangesValid_ = true;
    rangesFrame_ = engine().frameCount();
  }
  // The exponentials depend only on these two rates, so they are worked out again only when one
  // changes.
  if (stepRates_[0] != momentumDecay || stepRates_[1] != springStrength) {
    stepRates_[0] = momentumDecay;
    stepRates_[1] = springStrength;
    stepFactors_[0] = std::exp(-double(momentumDecay) * kStep);
    // The exact distance covered per unit of speed while the speed decays over one step. Without
    // decay that is the step itself, which also avoids dividing by zero.
    stepFactors_[1] = momentumDecay > 0 ? (1 - stepFactors_[0]) / momentumDecay : kStep;
    stepFactors_[2] = std::exp(-double(springStrength) * kStep);
  }
  const double decay = stepFactors_[0], travel = stepFactors_[1], spring = stepFactors_[2];
  const bool springs = dragEffect == DragEffect::MomentumAndSpring && restrictWithinPanel;
  // Counts steps from the start of the motion rather than from the last frame, so no remainder is
  // lost. A frame of 1/60 s brings 12 steps; the small addition keeps rounding just below a whole
  // number from losing one.
  const auto due = static_cast<long long>(std::floor((engine().time() - motionStart_) / kStep + 1e-6));
  bool settled = false;
  // If no step is due, settled stays false and the motion waits for a later frame. Otherwise the
  // loop ends early once both axes are at rest.
  for (; motionSteps_ < due && !settled; ++motionSteps_) {
    settled = true;
    for (int axis = 0; axis < 2; ++axis) {
      if (!axisMoves(axis)) continue;
      double& x = motion_[axis];
      double& v = speed_[axis];
      const double lo = ranges[axis].lo, hi = ranges[axis].hi;
      const double edge = restrictWithinPanel ? std::clamp(x, lo, hi) : x;
      // Inside the range the point moves freely, and one step may carry it past the edge. The
      // spring branch then takes over in the next step with the speed it has.
      if (x == edge) {
        x += v * travel;
        v *= decay;
        if (restrictWithinPanel && !springs && (x < lo || x > hi)) {
          x = std::clamp(x, lo, hi);  // no elastic edge: the momentum stops there
          v = 0;
        }
        if (std::fabs(v) < kStopSpeed) v = 0;
        // A point that has just crossed the edge is not at rest even if its speed was cut to 0,
        // because it still has to come back.
        if (v != 0 || (springs && (x < lo || x > hi))) settled = false;
        continue;
      }
      // Without an elastic edge, a point already outside goes straight to the edge.
      if (!springs) {
        x = edge;
        v = 0;
        continue;
      }
      // Past the edge: x' = v - k x and v' = -k v, solved exactly over the step.
      double over = x - edge;
      // Uses v from before its own decay on the next line, so the order matters. Out here v is the
      // helper of the equation above; the point's real rate also includes the pull towards the
      // edge.
      over = (over + v * kStep) * spring;
      v *= spring;
      x = edge + over;
      // Both must be small: a fast flick is also close to the edge just after crossing it, and
      // must not stop there.
      if (std::fabs(over) < kRestDistance && std::fabs(v) < kStopSpeed) {
        x = edge;
        v = 0;
      } else {
        settled = false;
      }
    }
  }
  // The motion is kept in doubles across frames; the float copies are for display and for
  // velocity().
  raw_ = {static_cast<float>(motion_[0]), static_cast<float>(motion_[1])};
  velocity_ = {static_cast<float>(speed_[0]), static_cast<float>(speed_[1])};
  // Passes on the ranges from above, which saves another walk of the content.
  showAt(raw_, ranges);
  Weak<ScrollView> alive(this);
  if (auto moved = onMomentumMove) moved();
  if (!alive) return;
  updateScrollbars(false);
  if (settled) endMotion();
}

// State is cleared before the handler, so isMoving() no longer reports this motion inside it, and
// a motion the handler starts is not wiped afterwards.
void ScrollView::endMotion() {
  moving_ = false;
  velocity_ = {};
  speed_[0] = speed_[1] = 0;
  if (auto stopped = onStoppedMoving) stopped();
}

// Ends the motion silently; onStoppedMoving runs only through endMotion().
void ScrollView::stopMomentum() {
  moving_ = false;
  velocity_ = {};
  speed_[0] = speed_[1] = 0;
}

void ScrollView::stop() {
  stopMomentum();
  Panel* p = panel();
  if (auto* sp = p ? p->sceneObject().getComponent<SpringPanel>() : nullptr) sp->setEnabled(false);
}

// Returns true if the panel was outside and is being brought back, and false if there was nothing
// to correct.
bool ScrollView::restrictWithinBounds(bool instant) {
  if (!restrictWithinPanel || !panel()) return false;
  const Vector2 now = position();
  Vector2 target = now;
  for (int axis = 0; axis < 2; ++axis) {
    if (!axisMoves(axis)) continue;
    const Range r = range(axis);
    axisOf(target, axis) = std::clamp(axisOf(now, axis), r.lo, r.hi);
  }
  if (target == now) return false;
  if (instant) {
    stopMomentum();
    raw_ = target;
    showAt(raw_);
    updateScrollbars(false);
  } else {
    // Without `instant` a motion of zero speed does the work: it springs back under
    // MomentumAndSpring, and goes to the edge in its first step under the other effects.
    raw_ = written_ = now;
    startMotion({});
  }
  return true;
}

// Amounts run from 0 at the left and top to 1 at the right and bottom. With content from -300 to
// 100 and a view 200 high ending at 100, y = 0.5 wants the view's top at 100 - 200 * 0.5 = 0, so
// the panel moves up by 100.
void ScrollView::setDragAmount(float x, float y) {
  Panel* p = panel();
  if (!p) return;
  const Rect b = bounds();
  const Rect v = viewRect();
  Vector3 d;
  if (axisMoves(0)) {
    const float spare = b.width() - v.width();
    // Content that fits ignores the amount and lines up at the left; the vertical case lines up at
    // the top.
    const float wantMin = b.xMin + (spare > 0 ? spare * std::clamp(x, 0.0f, 1.0f) : 0);
    d.x = v.xMin - wantMin;
  }
  if (axisMoves(1)) {
    const float spare = b.height() - v.height();
    const float wantMax = b.yMax - (spare > 0 ? spare * std::clamp(y, 0.0f, 1.0f) : 0);
    d.y = v.yMax - wantMax;
  }
  stopMomentum();
  shiftPanel(*p, d);
  // Takes the new place as this view's own, so that it is not counted again as an outside move.
  raw_ = written_ = position();
  updateScrollbars(false);
}

void ScrollView::resetPosition() { setDragAmount(0, 0); }

void ScrollView::updateScrollbars(bool) {
  ScrollBar* bars[2] = {horizontalScrollBar.get(), verticalScrollBar.get()};
  if (!bars[0] && !bars[1]) return;
  if (!panel()) return;
  const Rect b = bounds();
  const Rect v = viewRect();
  // followBar() returns at once while this is set, so writing the bars cannot scroll the view.
  updatingBars_ = true;
  for (int axis = 0; axis < 2; ++axis) {
    ScrollBar* bar = bars[axis];
    if (!bar) continue;
    const float content = axis == 0 ? b.width() : b.height();
    const float view = axis == 0 ? v.width() : v.height();
    const float spare = content - view;
    float value = 0;
    // The reverse of setDragAmount(): with content up to 100, the view's top at 0 and 200 to
    // spare, the value is 0.5. A pull past the edge gives less than 0 or more than 1, which show()
    // clamps.
    if (spare > 0) value = axis == 0 ? (v.xMin - b.xMin) / spare : (b.yMax - v.yMax) / spare;
    // The bar's size is the visible share of the content. Content smaller than the view gives more
    // than 1, which is clamped, and empty content gives 1.
    bar->show(value, content > 0 ? view / content : 1);
    const bool needed = spare > 0;
    switch (showScrollBars) {
      case ShowScrollBars::Always: bar->alpha = 1; break;
      case ShowScrollBars::OnlyIfNeeded: bar->alpha = needed ? 1 : 0; break;
      case ShowScrollBars::WhenDragging: bar->alpha = needed && isMoving() ? 1 : 0; break;
    }
  }
  updatingBars_ = false;
}

void ScrollView::followBar() {
  if (updatingBars_) return;
  const ScrollBar* h = horizontalScrollBar.get();
  const ScrollBar* v = verticalScrollBar.get();
  // A missing bar counts as 0, but setDragAmount() leaves fixed axes alone, so a vertical view
  // with just a vertical bar is not moved sideways.
  setDragAmount(h ? h->value() : 0, v ? v->value() : 0);
}

// Called on each update as well as on waking, so a bar that is swapped at run time loses its old
// handler and the new bar gets one.
void ScrollView::hookBars() {
  auto hook = [this](Weak<ScrollBar>& wanted, Weak<ScrollBar>& hooked, HandlerList::Id& id) {
    if (wanted == hooked) return;
    if (ScrollBar* old = hooked.get()) old->onChange.remove(id);
    hooked = wanted;
    id = 0;
    Weak<ScrollView> self(this);
    // The handler holds the view weakly because the bar may outlive it; after that a change to the
    // bar does nothing.
    if (ScrollBar* bar = wanted.get()) id = bar->onChange.add([self] {
      if (ScrollView* sv = self.get()) sv->followBar();
    });
  };
  hook(horizontalScrollBar, hookedH_, hBar_);
  hook(verticalScrollBar, hookedV_, vBar_);
}

void ScrollView::awake() { hookBars(); }

void ScrollView::onEnable() { updateScrollbars(true); }

// Drops the press and the momentum without calling onDragFinished or onStoppedMoving.
void ScrollView::onDisable() {
  pressed_ = false;
  stopMomentum();
}

void ScrollView::update() {
  hookBars();
  stepMotion();
}

// --- DragScrollView ---

void DragScrollView::awake() {
  if (!scrollView) scrollView = Weak<ScrollView>(findScrollView(sceneObject()));
}

// A weak reference whose view has been destroyed tests false as well, so the object then attaches
// itself to the nearest view above it.
ScrollView* DragScrollView::target() {
  // Items made from a template wake before they are placed under their list: look again.
  if (!scrollView) scrollView = Weak<ScrollView>(findScrollView(sceneObject()));
  return scrollView.get();
}

void DragScrollView::onPointerPress(bool pressed) {
  // A disabled or inactive view gets neither press nor release; onDisable() has already cleared
  // its press.
  if (ScrollView* sv = target(); sv && sv->isActiveAndEnabled()) sv->press(pressed);
}

void DragScrollView::onPointerDrag(Vector2 delta) {
  if (ScrollView* sv = target(); sv && sv->isActiveAndEnabled()) sv->drag(delta);
}

// --- registration ---

namespace {

// Reads and writes an enum member as an integer. `last` must be the highest enumerator, as the
// check accepts everything from 0 to it.
template <class T, class E, class B>
void enumField(B& builder, const char* name, E T::*member, E last) {
  builder.field(name, [member, last](Component& c, const Value& v) {
    auto n = v.asInt();
    // Anything that is not an integer, or is out of range, returns false and leaves the member
    // unchanged.
    if (!n || *n < 0 || *n > static_cast<int>(last)) return false;
    static_cast<T&>(c).*member = static_cast<E>(*n);
    return true;
  }, [member](const Component& c) { return Value::integer(static_cast<int>(static_cast<const T&>(c).*member)); });
}

}  // namespace

// Makes the components and their plain settings known by name. Callbacks are not among the fields,
// so they have to be set from code or scripts, and a bar registers only its alpha because the view
// supplies its value and size.
void registerScrolling(ComponentRegistry& registry) {
  {
    auto b = registry.add<ScrollView>("ScrollView");
    b.field("restrictWithinPanel", &ScrollView::restrictWithinPanel)
        .field("disableDragIfFits", &ScrollView::disableDragIfFits)
        .field("customMovement", &ScrollView::customMovement)
        .field("momentumDecay", &ScrollView::momentumDecay)
        .field("springStrength", &ScrollView::springStrength)
        .field("overshootLimit", &ScrollView::overshootLimit)
        .field("maxSpeed", &ScrollView::maxSpeed)
        .field("horizontalScrollBar", &ScrollView::horizontalScrollBar)
        .field("verticalScrollBar", &ScrollView::verticalScrollBar)
        .field("centerOnChild", &ScrollView::centerOnChild);
    enumField(b, "movement", &ScrollView::movement, Movement::Custom);
    enumField(b, "dragEffect", &ScrollView::dragEffect, DragEffect::MomentumAndSpring);
    enumField(b, "showScrollBars", &ScrollView::showScrollBars, ShowScrollBars::WhenDragging);
  }
  registry.add<ScrollBar>("ScrollBar").field("alpha", &ScrollBar::alpha);
  registry.add<SpringPanel>("SpringPanel").field("target", &SpringPanel::target).field("strength", &SpringPanel::strength);
  registry.add<CenterOnChild>("CenterOnChild").field("springStrength", &CenterOnChild::springStrength);
  registry.add<DragScrollView>("DragScrollView").field("scrollView", &DragScrollView::scrollView);
}

}  // namespace platform::ui
