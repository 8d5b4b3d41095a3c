#pragma once
// Scrolling for the toolkit: a scroll view that drags a clipping panel over its content, with
// momentum, elastic edges and scroll bars; the spring that moves a panel to a position; the
// component that forwards drags on other objects to a scroll view; centring on a child.
//
// How a scroll view moves: the panel's object moves and its clip offset moves the other way by
// the same amount, so the clip region stays where it is on screen while the content (the panel
// object's children) slides under it. Positions are the panel object's local position.
//
// Motion rules, all on engine time:
//   - a drag moves the panel by the pointer's movement, projected on the movement kind;
//   - on release the velocity of the last 0.1 s of the drag carries on and decays exponentially
//     (rate `momentumDecay` per second);
//   - past the content's edge the panel is pulled back by a spring (rate `springStrength`) while
//     its velocity dies at the same rate, and what is shown of the overshoot is squashed so that
//     it never reaches `overshootLimit` times the view;
//   - the motion is integrated in fixed steps of 1/720 s counted from the release, so frames at
//     30, 60 or 144 per second see the same path at the times they share.
#include "platform/ui/controls.h"

#include <functional>
#include <vector>

namespace platform::ui {

enum class Movement { Horizontal, Vertical, Unrestricted, Custom };
enum class DragEffect { None, Momentum, MomentumAndSpring };
enum class ShowScrollBars { Always, OnlyIfNeeded, WhenDragging };

class ScrollView;

// Shows where a scroll view stands: `value` 0..1 along the content (0: left or top) and
// `barSize` the visible share. Setting the value from outside (a script, a drag on the bar) runs
// onChange, which the scroll view follows.
class ScrollBar : public Component {
 public:
  float alpha = 1;
  HandlerList onChange;

  float value() const { return value_; }
  void setValue(float v);
  float barSize() const { return barSize_; }
  void setBarSize(float size);

 private:
  friend class ScrollView;
  void show(float value, float size);  // from the scroll view: no onChange
  float value_ = 0;
  float barSize_ = 1;
};

// Moves a panel's object towards a local position: every frame the remaining distance shrinks by
// the factor exp(-strength * dt), and the clip offset follows so the clip region stays put. Within
// 0.01 of the target it lands exactly, disables itself and calls onFinished once.
class SpringPanel : public Component {
 public:
  Vector3 target;
  float strength = 10;
  std::function<void()> onFinished;

  // Starts (or retargets) the spring of `panelObject`, stopping the momentum of a scroll view on
  // it. Returns the spring component.
  static SpringPanel* begin(SceneObject& panelObject, Vector3 target, float strength,
                            std::function<void()> onFinished = nullptr);

 protected:
  void update() override;
};

// Centres the child of this object that is nearest to the middle of the scroll view, by
// springing the panel; the scroll view calls it instead of its momentum when a drag ends.
class CenterOnChild : public Component {
 public:
  float springStrength = 8;
  std::function<void()> onFinished;

  SceneObject* centeredObject() const { return centered_.get(); }
  void recenter();
  void centerOn(SceneObject& child);

 protected:
  void onEnable() override;

 private:
  ScrollView* scrollView() const;
  Weak<SceneObject> centered_;
};

class ScrollView : public Component, public PointerHandler {
 public:
  Movement movement = Movement::Horizontal;
  DragEffect dragEffect = DragEffect::MomentumAndSpring;
  bool restrictWithinPanel = true;
  // No dragging along an axis whose content fits inside the view.
  bool disableDragIfFits = false;
  // Custom movement: the pointer's movement is scaled by this per axis.
  Vector2 customMovement{1, 0};
  float momentumDecay = 3;     // per second
  float springStrength = 20;   // per second, the pull back from past an edge
  float overshootLimit = 0.2f; // of the view on that axis; what is shown stays below it
  float maxSpeed = 6000;       // units per second a flick can start with, per axis
  Weak<ScrollBar> horizontalScrollBar;
  Weak<ScrollBar> verticalScrollBar;
  ShowScrollBars showScrollBars = ShowScrollBars::OnlyIfNeeded;
  Weak<CenterOnChild> centerOnChild;

  // Notifications; assigning one replaces the previous handler of that kind.
  std::function<void()> onDragStarted;
  std::function<void()> onDragFinished;
  std::function<void()> onMomentumMove;
  std::function<void()> onStoppedMoving;

  // The nearest panel on this object or above it; null when there is none (then nothing moves).
  Panel* panel() const;
  bool isDragging() const { return pressed_; }
  // Dragged, carried by momentum, springing back or moved by a spring.
  bool isMoving() const;
  Vector2 velocity() const { return velocity_; }

  // Bounds of the active widgets below this object, in the panel object's local space.
  Rect bounds();
  // The inner clip region (without softness) in the panel object's local space.
  Rect viewRect() const;
  bool shouldMoveHorizontally();
  bool shouldMoveVertically();

  // Pointer input (also reached through DragScrollView on other objects).
  void press(bool pressed);
  void drag(Vector2 delta);
  void onPointerPress(bool pressed) override { press(pressed); }
  void onPointerDrag(Vector2 delta) override { drag(delta); }

  // Moves the panel (and its clip offset the other way).
  void moveRelative(Vector3 offset);
  void moveAbsolute(Vector3 localPosition);
  // Back to the top left of the content.
  void resetPosition();
  // Brings content that lies outside the view back in: at once, or by the edge spring. True when
  // it was outside.
  bool restrictWithinBounds(bool instant);
  // Sets the position by the share of the content scrolled past (0..1 each; y 0 is the top).
  void setDragAmount(float x, float y);
  void updateScrollbars(bool recalculateBounds = true);
  // Ends momentum and any spring on the panel.
  void stop();
  // Ends momentum and spring-back only (a spring starting on the panel does this).
  void stopMomentum();

 protected:
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  struct Range {
    float lo = 0, hi = 0;
    float view = 0;
  };
  struct Sample {
    double time;
    Vector2 raw;
  };
  Range range(int axis);
  Range range(int axis, const Rect& bounds) const;
  void ranges(Range (&out)[2]);  // both axes from one walk over the content
  bool axisMoves(int axis) const;
  // The position shown for a raw one (clamped, edge squashed).
  Vector2 shown(Vector2 raw, const Range (&ranges)[2]);
  void showAt(Vector2 raw);
  void showAt(Vector2 raw, const Range (&ranges)[2]);
  Vector2 position() const;
  void rebase();
  void addSample(double time);
  Vector2 releaseVelocity(double now) const;
  void startMotion(Vector2 v);
  void stepMotion();
  void endMotion();
  void hookBars();
  void followBar();

  bool pressed_ = false;
  bool dragged_ = false;
  bool moving_ = false;  // momentum or spring-back running
  Vector2 raw_;          // where the pointer has taken the panel, before the edges act
  Vector2 written_;      // the position this view last gave the panel
  Vector2 velocity_;
  double motionStart_ = 0;
  long long motionSteps_ = 0;
  std::vector<Sample> samples_;
  struct BoundsEntry {
    Handle object;
    const Component* widget = nullptr;  // its widget, checked against its components before use
  };
  void collectBounds(const SceneObject& object, Vector3 offset, Vector3 scale, std::size_t& index, Rect& out,
                     bool& any);
  std::vector<BoundsEntry> boundsCache_;
  Range cachedRanges_[2];
  bool rangesValid_ = false;
  std::int64_t rangesFrame_ = 0;
  mutable Weak<Panel> panelCache_;
  mutable std::int64_t panelFrame_ = -2;
  float stepRates_[2] = {-1, -1};   // the rates the step factors were made for
  double stepFactors_[3] = {0, 0, 0};  // decay, travel and spring over one step
  double motion_[2] = {0, 0};  // the motion's raw position and speed, in double precision
  double speed_[2] = {0, 0};
  bool updatingBars_ = false;
  bool warnedNoPanel_ = false;
  HandlerList::Id hBar_ = 0, vBar_ = 0;
  Weak<ScrollBar> hookedH_, hookedV_;
};

// Forwards presses and drags on its object to a scroll view (the nearest one above it when none
// is set), so that items and margins drag the list they sit in.
class DragScrollView : public Component, public PointerHandler {
 public:
  Weak<ScrollView> scrollView;

  void onPointerPress(bool pressed) override;
  void onPointerDrag(Vector2 delta) override;

 protected:
  void awake() override;

 private:
  ScrollView* target();
};

// The nearest scroll view on this object or above it.
ScrollView* findScrollView(SceneObject& from);

void registerScrolling(ComponentRegistry& registry);

}  // namespace platform::ui
