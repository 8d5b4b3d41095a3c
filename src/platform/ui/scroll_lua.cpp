// Scroll views, scroll bars, springs, centring, drag forwarding and the grid as scripts see them.
#include "platform/engine/object_lua.h"
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_lua.h"

namespace platform::ui {

namespace lua = platform::lua;

namespace {

// An empty script function becomes a null std::function, because the callers here test the
// callback before they run it. Wrapping it anyway would make that test pass and then call an empty
// function.
std::function<void()> handler(lua::Function<void()> fn) {
  if (!fn) return nullptr;
  return [fn] { fn(); };
}

// Scripts see these enums as plain integers. The member pointer is bound here, so one template
// serves movement, dragEffect and showScrollBars.
template <class E>
auto enumGetter(E ScrollView::*member) {
  return [member](const ScrollView& s) { return static_cast<int>(s.*member); };
}

// `last` is inclusive and must be the enumerator with the highest value. The check accepts every
// integer from 0 to it, so the enum has to count up from 0 without gaps.
template <class E>
auto enumSetter(E ScrollView::*member, E last) {
  return [member, last](ScrollView& s, int v) {
    // Thrown before the write, so a rejected value leaves the field as it was.
    if (v < 0 || v > static_cast<int>(last)) throw lua::Error("value out of range");
    s.*member = static_cast<E>(v);
  };
}

// The z given to scripts is 0, and the setters that take a Vector3 back use x and y alone.
Vector3 asVector3(Vector2 v) { return {v.x, v.y, 0}; }

}  // namespace

// Callback properties such as onDragStarted can be assigned but not read back: their getters give
// nil, since what is stored is the wrapper made by handler(), not the script's function.
void bindScrolling(lua_State* L) {
  lua::Class<ScrollBar>(L, "UI.ScrollBar")
      .base<Component>()
      .field("alpha", &ScrollBar::alpha)
      .property("value", &ScrollBar::value, &ScrollBar::setValue)
      .property("barSize", &ScrollBar::barSize, &ScrollBar::setBarSize)
      .method("AddChange", [](ScrollBar& b, lua::Function<void()> fn) {
        // The returned number is the id that the handler list gave this entry. These handlers run
        // when setValue() changes the value, not when a scroll view writes the bar through show().
        return static_cast<lua_Integer>(b.onChange.add([fn] { fn(); }));
      });
  lua::Class<SpringPanel>(L, "UI.SpringPanel")
      .base<Component>()
      .field("target", &SpringPanel::target)
      .field("strength", &SpringPanel::strength)
      .function("Begin", [](SceneObject& panelObject, Vector3 target, float strength, lua::Function<void()> done) {
        // Starting again on the same object reuses its SpringPanel, so this `done` replaces the
        // one of a spring still under way, which then never runs.
        return SpringPanel::begin(panelObject, target, strength, handler(done));
      });
  // centerOn() copies onFinished into the spring as it starts. A handler assigned after CenterOn
  // or Recenter therefore counts from the next centring on.
  lua::Class<CenterOnChild>(L, "UI.CenterOnChild")
      .base<Component>()
      .field("springStrength", &CenterOnChild::springStrength)
      .property("centeredObject", &CenterOnChild::centeredObject)
      .property("onFinished", [](const CenterOnChild&) { return lua::Nil{}; },
                [](CenterOnChild& c, lua::Function<void()> fn) { c.onFinished = handler(fn); })
      .method("Recenter", &CenterOnChild::recenter)
      .method("CenterOn", [](CenterOnChild& c, SceneObject& child) { c.centerOn(child); });
  // Assigning a scroll bar here only stores a weak reference. The view moves its change handler to
  // the new bar in its next update(), so a bar value set by a script before then does not scroll
  // the view.
  lua::Class<ScrollView>(L, "UI.ScrollView")
      .base<Component>()
      .property("movement", enumGetter(&ScrollView::movement), enumSetter(&ScrollView::movement, Movement::Custom))
      .property("dragEffect", enumGetter(&ScrollView::dragEffect),
                enumSetter(&ScrollView::dragEffect, DragEffect::MomentumAndSpring))
      .property("showScrollBars", enumGetter(&ScrollView::showScrollBars),
                enumSetter(&ScrollView::showScrollBars, ShowScrollBars::WhenDragging))
      .field("restrictWithinPanel", &ScrollView::restrictWithinPanel)
      .field("disableDragIfFits", &ScrollView::disableDragIfFits)
      .field("momentumDecay", &ScrollView::momentumDecay)
      .field("springStrength", &ScrollView::springStrength)
      .property("customMovement", [](const ScrollView& s) { return asVector3(s.customMovement); },
                [](ScrollView& s, Vector3 v) { s.customMovement = {v.x, v.y}; })
      .property("horizontalScrollBar", [](const ScrollView& s) { return s.horizontalScrollBar.get(); },
                [](ScrollView& s, ScrollBar* b) { s.horizontalScrollBar = Weak<ScrollBar>(b); })
      .property("verticalScrollBar", [](const ScrollView& s) { return s.verticalScrollBar.get(); },
                [](ScrollView& s, ScrollBar* b) { s.verticalScrollBar = Weak<ScrollBar>(b); })
      .property("panel", &ScrollView::panel)
      .property("isDragging", &ScrollView::isDragging)
      .property("isMoving", &ScrollView::isMoving)
      .property("velocity", [](const ScrollView& s) { return asVector3(s.velocity()); })
      .property("onDragStarted", [](const ScrollView&) { return lua::Nil{}; },
                [](ScrollView& s, lua::Function<void()> fn) { s.onDragStarted = handler(fn); })
      .property("onDragFinished", [](const ScrollView&) { return lua::Nil{}; },
                [](ScrollView& s, lua::Function<void()> fn) { s.onDragFinished = handler(fn); })
      .property("onMomentumMove", [](const ScrollView&) { return lua::Nil{}; },
                [](ScrollView& s, lua::Function<void()> fn) { s.onMomentumMove = handler(fn); })
      .property("onStoppedMoving", [](const ScrollView&) { return lua::Nil{}; },
                [](ScrollView& s, lua::Function<void()> fn) { s.onStoppedMoving = handler(fn); })
      .method("Press", &ScrollView::press)
      .method("Drag", [](ScrollView& s, Vector3 d) { s.drag({d.x, d.y}); })
      .method("MoveRelative", &ScrollView::moveRelative)
      .method("MoveAbsolute", &ScrollView::moveAbsolute)
      .method("ResetPosition", &ScrollView::resetPosition)
      .method("RestrictWithinBounds", &ScrollView::restrictWithinBounds)
      .method("SetDragAmount", &ScrollView::setDragAmount)
      .method("UpdateScrollbars", [](ScrollView& s) { s.updateScrollbars(true); })
      .method("Stop", &ScrollView::stop);
  // Clearing scrollView does not detach the object for good: the next press or drag looks for a
  // view upwards from the object and stores what it finds.
  lua::Class<DragScrollView>(L, "UI.DragScrollView")
      .base<Component>()
      .property("scrollView", [](const DragScrollView& d) { return d.scrollView.get(); },
                [](DragScrollView& d, ScrollView* s) { d.scrollView = Weak<ScrollView>(s); });
  // The two enum properties check against literal bounds rather than a last enumerator, so those
  // bounds must follow any change to Grid::Arrangement or Grid::Sorting.
  lua::Class<Grid>(L, "UI.Grid")
      .base<Component>()
      .field("cellWidth", &Grid::cellWidth)
      .field("cellHeight", &Grid::cellHeight)
      .field("maxPerLine", &Grid::maxPerLine)
      .field("hideInactive", &Grid::hideInactive)
      .field("repositionNow", &Grid::repositionNow)
      .property("arrangement", [](const Grid& g) { return static_cast<int>(g.arrangement); },
                [](Grid& g, int v) {
                  // Accepts 0 and 1. The throw comes before the cast, so arrangement never takes a
                  // number outside the pair from a script.
                  if (v < 0 || v > 1) throw lua::Error("arrangement out of range");
                  g.arrangement = static_cast<Grid::Arrangement>(v);
                })
      .property("sorting", [](const Grid& g) { return static_cast<int>(g.sorting); },
                [](Grid& g, int v) {
                  // Accepts 0 to 4; 5 or -1 throws and the old sorting stays.
                  if (v < 0 || v > 4) throw lua::Error("sorting out of range");
                  g.sorting = static_cast<Grid::Sorting>(v);
                })
      .method("Reposition", &Grid::reposition)
      .method("GetChildList", &Grid::childList);
}

}  // namespace platform::ui
