/*
 * Positions an object's active children along a line or in wrapped cells by walking a cursor from
 * the aligned edge. A changed property leads to SetPosition, which picks one of three layout
 * passes by grid type. A pass first prepares or hides the padding widgets, then collects the
 * items, places them, places the paddings at the ends and sizes the object's own widget if that is
 * enabled. Padding widgets are children of the same object and are told apart from items by name
 * alone. The enum, pair and padding setters used for registration write the backing fields without
 * running a layout.
 */
#include "ui/custom_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"

namespace lifeshell {

namespace ui = platform::ui;
using platform::SceneObject;
using platform::Vector3;

namespace {

// These names are a contract with two other places: CheckPadding finds existing paddings by them,
// and itemsOf leaves out children whose name contains "____padding". A name without that part
// would be laid out as an ordinary item.
const char* paddingName(CustomGrid::PaddingType side) {
  switch (side) {
    case CustomGrid::PaddingType::Left: return "____paddingLeft";
    case CustomGrid::PaddingType::Right: return "____paddingRight";
    case CustomGrid::PaddingType::Up: return "____paddingUp";
    case CustomGrid::PaddingType::Down: return "____paddingDown";
  }
  return "____padding";
}

// Tells whether a widget's position lies on its left edge. layoutRow uses this to decide how much
// of an item's width comes before its position and how much after.
bool leftPivot(ui::Pivot p) { return p == ui::Pivot::TopLeft || p == ui::Pivot::Left || p == ui::Pivot::BottomLeft; }
// The vertical counterpart, used by layoutColumn to split an item's height around its position.
bool topPivot(ui::Pivot p) { return p == ui::Pivot::TopLeft || p == ui::Pivot::Top || p == ui::Pivot::TopRight; }

// Moves an object keeping nothing but the new x and y (z = 0).
void placeAt(SceneObject* o, float x, float y) {
  // A null object is skipped, so the layouts can pass a hidden padding without testing it first.
  if (o) o->setLocalPosition({x, y, 0});
}

// Passes null through, which pairs with usePadding returning null for a hidden side.
SceneObject* objectOf(ui::Widget* w) { return w ? &w->sceneObject() : nullptr; }

// Rounds up so that a widget is not smaller than the layout it covers: 10.2 becomes 11. Infinity
// and NaN give 0, and large values are clamped first, because casting a double outside the int
// range is undefined behaviour.
int ceilInt(float v) {
  const double c = std::ceil(double(v));
  if (!std::isfinite(c)) return 0;
  return static_cast<int>(std::clamp(c, double(INT_MIN), double(INT_MAX)));
}

}  // namespace

// --- properties ---

#define LIFESHELL_SETTER(Name, field, Type)   \
  void CustomGrid::Name(Type v) {             \
    if (field == v) return;                   \
    field = v;                                \
    SetPosition();                            \
  }
// Assigning an equal value returns early and costs no layout. Code that changes several properties
// in a row gets one full layout per changed value.
LIFESHELL_SETTER(setDepth, _depth, int)
LIFESHELL_SETTER(setSetSelfWidget, _setSelfWidget, bool)
LIFESHELL_SETTER(setGridType, _gridType, GridType)
LIFESHELL_SETTER(setUseItemWidget, _useItemWidget, bool)
LIFESHELL_SETTER(setSpacing, _spacing, platform::Vector2)
LIFESHELL_SETTER(setOffset, _offset, platform::Vector2)
LIFESHELL_SETTER(setPadding, _padding, Padding)
LIFESHELL_SETTER(setStartAxis, _startAxis, StartAxis)
LIFESHELL_SETTER(setAlignmentHorizontal, _alignmentHorizontal, AlignmentHorizontal)
LIFESHELL_SETTER(setAlignmentVertical, _alignmentVertical, AlignmentVertical)
#undef LIFESHELL_SETTER

ui::ScrollView* CustomGrid::scrollView() const { return _scrollView.get(); }

// The grid holds the scroll view weakly and does not keep it alive. The layout run here is what
// hands the new view to the drag components of the paddings in use.
void CustomGrid::setScrollView(ui::ScrollView* v) {
  if (_scrollView.get() == v) return;
  _scrollView = platform::Weak<ui::ScrollView>(v);
  SetPosition();
}

void CustomGrid::setPaddingSize(Int2 v) {
  // Clamping comes before the comparison, so setting {-5, 10} when {0, 10} is stored counts as no
  // change and runs no layout.
  v = {std::max(v.x, 0), std::max(v.y, 0)};
  if (_paddingSize == v) return;
  _paddingSize = v;
  SetPosition();
}

// A zero component is meaningful and not an error: layoutGrid reads it as "do not wrap".
void CustomGrid::setRowsAndColumns(Int2 v) {
  v = {std::max(v.x, 0), std::max(v.y, 0)};
  if (_rowsAndColumns == v) return;
  _rowsAndColumns = v;
  SetPosition();
}

// --- padding widgets ---

platform::Weak<ui::Widget>& CustomGrid::paddingWidget(PaddingType side) {
  // Returns a reference to the stored weak pointer so that CheckPadding can fill it in place. Down
  // leaves the switch and shares the final return, which gives the function a result for any
  // value.
  switch (side) {
    case PaddingType::Left: return padding_left;
    case PaddingType::Right: return padding_right;
    case PaddingType::Up: return padding_up;
    case PaddingType::Down: break;
  }
  return padding_down;
}

platform::Weak<ui::DragScrollView>& CustomGrid::paddingDrag(PaddingType side) {
  switch (side) {
    case PaddingType::Left: return padding_left_drag;
    case PaddingType::Right: return padding_right_drag;
    case PaddingType::Up: return padding_up_drag;
    case PaddingType::Down: break;
  }
  return padding_down_drag;
}

// The name has to contain "____padding", or the new child would be counted as an item by the next
// layout.
ui::Widget* CustomGrid::CreatePadding(const std::string& name) {
  SceneObject* o = engine().createObject(name, &sceneObject());
  auto* w = o->addComponent<ui::Widget>();
  // A starting value: usePadding sets the grid's own depth once CheckPadding has returned.
  w->depth = INT_MAX;
  o->addComponent<ui::BoxCollider>();
  o->addComponent<ui::DragScrollView>();
  // Keeps the collider in step with the sizes that usePadding writes later, so the touch area
  // matches the margin.
  w->autoResizeBoxCollider = true;
  return w;
}

// Looks for the widget in three steps: the cached weak pointer, then a child with the side's name,
// then a new object. Adopting a child by name avoids a second padding when one already exists
// under the object. If the cached widget has been destroyed, the weak pointer is empty and the
// search runs again.
void CustomGrid::CheckPadding(PaddingType side) {
  auto& widget = paddingWidget(side);
  if (!widget) {
    SceneObject* found = sceneObject().findChild(paddingName(side));
    ui::Widget* w = found ? found->getComponent<ui::Widget>() : nullptr;
    if (!w) w = CreatePadding(paddingName(side));
    widget = platform::Weak<ui::Widget>(w);
    // An adopted child may have a widget but no drag component, so one is added when missing. The
    // cached drag is renewed together with the widget and belongs to the same object.
    ui::DragScrollView* drag = w->sceneObject().getComponent<ui::DragScrollView>();
    if (!drag) drag = w->sceneObject().addComponent<ui::DragScrollView>();
    paddingDrag(side) = platform::Weak<ui::DragScrollView>(drag);
  }
  widget->sceneObject().setActive(true);
}

// Returns null in three cases: the layout does not use the side, its padding is 0, or the size
// across it is 0. With a left padding of 10 and a _paddingSize.y of 50, the left widget becomes 10
// wide and 50 high.
ui::Widget* CustomGrid::usePadding(PaddingType side, bool used) {
  const bool horizontalSide = side == PaddingType::Left || side == PaddingType::Right;
  int value = 0;
  switch (side) {
    case PaddingType::Left: value = _padding.left; break;
    case PaddingType::Right: value = _padding.right; break;
    case PaddingType::Up: value = _padding.up; break;
    case PaddingType::Down: value = _padding.down; break;
  }
  // The side paddings take their height from _paddingSize.y, the upper and lower ones their width
  // from _paddingSize.x. The clamp covers a public field that was written without going through
  // its setter.
  const int cross = horizontalSide ? std::max(_paddingSize.y, 0) : std::max(_paddingSize.x, 0);
  const bool sized = used && value != 0 && cross != 0;
  if (!sized) {
    if (ui::Widget* w = paddingWidget(side).get()) w->sceneObject().setActive(false);
    return nullptr;
  }
  CheckPadding(side);
  ui::Widget* w = paddingWidget(side).get();
  if (horizontalSide) {
    // Padding may be negative, which shifts the items the other way, but a widget needs a positive
    // size. A left padding of -10 still gives a widget 10 wide, while the layout goes on
    // calculating with -10.
    w->width = std::abs(value);
    w->height = cross;
  } else {
    w->height = std::abs(value);
    w->width = cross;
  }
  w->depth = _depth;
  // Passed on at each layout, because the scroll view may have changed since the padding was
  // created.
  if (ui::DragScrollView* drag = paddingDrag(side).get()) drag->scrollView = _scrollView;
  return w;
}

// --- own widget ---

ui::Widget* CustomGrid::ownWidget() {
  // Returns null when the option is off. If the object has no widget, the option is switched off
  // too, which saves the lookup in later layouts; setSetSelfWidget(true) makes it try again.
  if (!_setSelfWidget) return nullptr;
  if (!_selfWidget) {
    ui::Widget* w = sceneObject().getComponent<ui::Widget>();
    if (!w) {
      _setSelfWidget = false;
      return nullptr;
    }
    w->depth = _depth;
    _selfWidget = platform::Weak<ui::Widget>(w);
  }
  return _selfWidget.get();
}

// Does nothing when ownWidget gives null, so the layouts call it without checking the option.
void CustomGrid::sizeOwn(int pivot, float width, float height) {
  ui::Widget* w = ownWidget();
  if (!w) return;
  w->pivot = static_cast<ui::Pivot>(pivot);
  w->width = ceilInt(width);
  w->height = ceilInt(height);
  // Must follow the new pivot, width and height, since the collider is fitted to the widget as it
  // stands at that moment.
  if (auto* c = sceneObject().getComponent<ui::BoxCollider>()) c->fitToWidget();
}

// --- layout ---

void CustomGrid::SetPosition() {
  // Recomputes the positions from the current fields and children, with nothing carried over from
  // the previous run, so calling it again is harmless. In this class the setters are its callers;
  // code that adds, removes or hides children has to call it itself.
  switch (_gridType) {
    case GridType::Horizontal: layoutRow(); break;
    case GridType::Vertical: layoutColumn(); break;
    case GridType::Custom: layoutGrid(); break;
  }
}

namespace {

// The order of the children is the order of the layout. Inactive children leave no gap, and the
// padding marker is matched anywhere in the name, not just at its start.
std::vector<SceneObject*> itemsOf(const SceneObject& o) {
  std::vector<SceneObject*> out;
  for (SceneObject* c : o.children())
    if (c->activeSelf() && c->name().find("____padding") == std::string::npos) out.push_back(c);
  return out;
}

}  // namespace

// Works in two modes. With _useItemWidget, items are packed by their real widths and _spacing.x is
// the gap between them. Without it, _spacing.x is the width of a cell and items sit at cell
// centres. Left aligned with paddings of 10, spacing 100 and no offset, two items land at x 60 and
// 160, the right padding at 215, and the own widget is 220 wide. Items keep their y.
void CustomGrid::layoutRow() {
  usePadding(PaddingType::Up, false);
  usePadding(PaddingType::Down, false);
  ui::Widget* left = usePadding(PaddingType::Left, true);
  ui::Widget* right = usePadding(PaddingType::Right, true);
  const float L = static_cast<float>(_padding.left), R = static_cast<float>(_padding.right);
  const float sx = _spacing.x, ox = _offset.x, oy = _offset.y;
  const float PH = static_cast<float>(std::max(_paddingSize.y, 0));
  const bool itemWidth = _useItemWidget;
  const std::vector<SceneObject*> items = itemsOf(sceneObject());
  // Leaves w untouched and returns null when widths are not in use or the item has no widget. Such
  // an item then takes up no width of its own, just the spacing.
  auto widthOf = [&](SceneObject* item, float& w) {
    const ui::Widget* iw = itemWidth ? item->getComponent<ui::Widget>() : nullptr;
    if (iw) w = static_cast<float>(iw->width);
    return iw;
  };

  if (_alignmentHorizontal == AlignmentHorizontal::Center) {
    // The total length has to be known before anything is placed, since the row starts half of it
    // left of the offset. With paddings of 10, a gap of 5 and widths of 20 and 30, the total is 10
    // + 10 + 2 * 5 + 50 - 5 = 75. The left padding is then centred at -32.5 and the items at -17.5
    // and 12.5.
    float T = L + R + static_cast<float>(items.size()) * sx;
    if (itemWidth) {
      for (SceneObject* item : items) {
        float w = 0;
        if (widthOf(item, w)) T += w;
      }
      // There is one gap fewer than there are items, while the sum above counted one for each.
      T -= sx;
    }
    sizeOwn(static_cast<int>(ui::Pivot::Center), T, PH);
    const float leftX = ox - T / 2 + L / 2;
    placeAt(objectOf(left), leftX, oy);
    float cursor = leftX + L / 2 + (itemWidth ? 0 : sx / 2);
    for (SceneObject* item : items) {
      float w = 0;
      const bool has = widthOf(item, w) != nullptr;
      // The cursor moves half a width before and half after placing, so this branch treats items
      // as centred on their position, whatever their pivot.
      if (has) cursor += w / 2;
      placeAt(item, cursor, item->localPosition().y);
      if (has) cursor += w / 2;
      cursor += sx;
    }
    // The loop leaves the cursor one step too far: a whole gap with item widths, half a cell
    // without. That is taken back before the padding is attached.
    placeAt(objectOf(right), itemWidth ? cursor - sx + R / 2 : cursor + R / 2 - sx / 2, oy);
    return;
  }

  // Right alignment runs the same loop with negative steps, so the first child ends up rightmost.
  const bool fromLeft = _alignmentHorizontal == AlignmentHorizontal::Left;
  const float s = fromLeft ? sx : -sx;
  float cursor;
  if (fromLeft) {
    placeAt(objectOf(left), ox + L / 2, oy);
    cursor = ox + L + (itemWidth ? 0 : sx / 2);
  } else {
    placeAt(objectOf(right), ox - R / 2, oy);
    cursor = ox - R - (itemWidth ? 0 : sx / 2);
  }
  for (SceneObject* item : items) {
    float w = 0;
    const ui::Widget* iw = widthOf(item, w);
    // before leads from the item's near edge to its pivot, after from the pivot to its far edge;
    // together they make the full width in the direction of travel. Filling from the right with
    // the cursor at 0, an item 40 wide with a left pivot gets before = -40 and after = 0, so it is
    // placed at -40 and covers -40 to 0.
    float before = 0, after = 0;
    if (iw) {
      if (iw->pivot == ui::Pivot::Center) {
        before = after = fromLeft ? w / 2 : -w / 2;
      } else if (leftPivot(iw->pivot)) {
        before = fromLeft ? 0 : -w;
        after = fromLeft ? w : 0;
      } else {
        before = fromLeft ? w : 0;
        after = fromLeft ? 0 : -w;
      }
    }
    cursor += before;
    placeAt(item, cursor, item->localPosition().y);
    cursor += after;
    cursor += s;
  }
  // Takes back the gap added after the last item. In cell mode the cursor is at the centre of the
  // next free cell, and the half-cell correction below brings it to the edge.
  const float e = itemWidth ? cursor - s : cursor;
  if (fromLeft) {
    const float x = e + R / 2 - (itemWidth ? 0 : sx / 2);
    placeAt(objectOf(right), x, oy);
    // x + R / 2 is the outer edge of the right padding measured from the object's origin, so an
    // offset counts towards the width.
    sizeOwn(static_cast<int>(ui::Pivot::Left), x + R / 2, PH);
  } else {
    const float x = e - L / 2 + (itemWidth ? 0 : sx / 2);
    placeAt(objectOf(left), x, oy);
    // The row extends to negative x here, so the width is the negated position of the left
    // padding's outer edge. With no offset, paddings of 10 and two cells of 100, x is -215 and the
    // width 5 + 215 = 220.
    sizeOwn(static_cast<int>(ui::Pivot::Right), L / 2 - x, PH);
  }
}

// The same scheme as layoutRow turned to the y axis, where up is positive: filling from the top
// uses negative steps. Items keep their x, and _spacing.y is a gap or a cell height depending on
// _useItemWidget.
void CustomGrid::layoutColumn() {
  usePadding(PaddingType::Left, false);
  usePadding(PaddingType::Right, false);
  ui::Widget* up = usePadding(PaddingType::Up, true);
  ui::Widget* down = usePadding(PaddingType::Down, true);
  const float U = static_cast<float>(_padding.up), D = static_cast<float>(_padding.down);
  const float sy = _spacing.y, ox = _offset.x, oy = _offset.y;
  const float PW = static_cast<float>(std::max(_paddingSize.x, 0));
  const bool itemHeight = _useItemWidget;
  const std::vector<SceneObject*> items = itemsOf(sceneObject());
  auto heightOf = [&](SceneObject* item, float& h) {
    const ui::Widget* iw = itemHeight ? item->getComponent<ui::Widget>() : nullptr;
    if (iw) h = static_cast<float>(iw->height);
    return iw;
  };

  if (_alignmentVertical == AlignmentVertical::Center) {
    // With paddings of 10, a spacing of 50, no item heights and three items, the total is 170. The
    // lower padding is centred at -80, the items at -50, 0 and 50, and the upper padding at 80, so
    // the outer edges are at -85 and 85.
    float T = U + D + static_cast<float>(items.size()) * sy;
    if (itemHeight) {
      for (SceneObject* item : items) {
        float h = 0;
        if (heightOf(item, h)) T += h;
      }
      T -= sy;
    }
    sizeOwn(static_cast<int>(ui::Pivot::Center), PW, T);
    const float downY = oy - T / 2 + D / 2;
    placeAt(objectOf(down), ox, downY);
    // A centred column fills from the bottom up.
    float cursor = downY + D / 2 + (itemHeight ? 0 : sy / 2);
    for (SceneObject* item : items) {
      float h = 0;
      const bool has = heightOf(item, h) != nullptr;
      if (has) cursor += h / 2;
      placeAt(item, item->localPosition().x, cursor);
      if (has) cursor += h / 2;
      cursor += sy;
    }
    placeAt(objectOf(up), ox, itemHeight ? cursor - sy + U / 2 : cursor + U / 2 - sy / 2);
    return;
  }

  const bool fromTop = _alignmentVertical == AlignmentVertical::Up;
  const float s = fromTop ? -sy : sy;
  float cursor;
  if (fromTop) {
    placeAt(objectOf(up), ox, oy - U / 2);
    cursor = oy - U - (itemHeight ? 0 : sy / 2);
  } else {
    placeAt(objectOf(down), ox, oy + D / 2);
    cursor = oy + D + (itemHeight ? 0 : sy / 2);
  }
  for (SceneObject* item : items) {
    float h = 0;
    const ui::Widget* iw = heightOf(item, h);
    // As in layoutRow, the two parts add up to the item's height in the direction of travel.
    // Filling from the bottom with the cursor at 10, an item 30 high with a top pivot is placed at
    // 40, and its lower edge stays at 10.
    float before = 0, after = 0;
    if (iw) {
      if (iw->pivot == ui::Pivot::Center) {
        before = after = fromTop ? -h / 2 : h / 2;
      } else if (topPivot(iw->pivot)) {
        before = fromTop ? 0 : h;
        after = fromTop ? -h : 0;
      } else {
        before = fromTop ? -h : 0;
        after = fromTop ? 0 : h;
      }
    }
    cursor += before;
    placeAt(item, item->localPosition().x, cursor);
    cursor += after;
    cursor += s;
  }
  const float e = itemHeight ? cursor - s : cursor;
  if (fromTop) {
    const float y = e - D / 2 + (itemHeight ? 0 : sy / 2);
    placeAt(objectOf(down), ox, y);
    // y lies below the origin when filling from the top, so the height is the negated lower edge
    // of the bottom padding: paddings of 10 and two cells of 100 give y = -215 and a height of
    // 220.
    sizeOwn(static_cast<int>(ui::Pivot::Top), PW, D / 2 - y);
  } else {
    const float y = e + U / 2 - (itemHeight ? 0 : sy / 2);
    placeAt(objectOf(up), ox, y);
    sizeOwn(static_cast<int>(ui::Pivot::Bottom), PW, y + U / 2);
  }
}

// Uses all four sides at once and gives each item a cell of _spacing.x by _spacing.y, whatever the
// size of its own widget. Unlike the row and the column, it overwrites both x and y of an item.
void CustomGrid::layoutGrid() {
  ui::Widget* left = usePadding(PaddingType::Left, true);
  ui::Widget* right = usePadding(PaddingType::Right, true);
  ui::Widget* up = usePadding(PaddingType::Up, true);
  ui::Widget* down = usePadding(PaddingType::Down, true);
  const float L = static_cast<float>(_padding.left), R = static_cast<float>(_padding.right);
  const float U = static_cast<float>(_padding.up), D = static_cast<float>(_padding.down);
  const float sx = _spacing.x, sy = _spacing.y, ox = _offset.x, oy = _offset.y;
  const float PW = static_cast<float>(std::max(_paddingSize.x, 0));
  const float PH = static_cast<float>(std::max(_paddingSize.y, 0));
  const std::vector<SceneObject*> items = itemsOf(sceneObject());
  const int n = static_cast<int>(items.size());

  using AH = AlignmentHorizontal;
  using AV = AlignmentVertical;
  ui::Pivot pivot = ui::Pivot::Center;
  const AH ah = _alignmentHorizontal;
  const AV av = _alignmentVertical;
  // The pivot is put on the side or corner from which the cells are filled, so the own widget
  // grows from its position in the same direction as the items. Centred axes grow both ways.
  if (ah == AH::Left) pivot = av == AV::Up ? ui::Pivot::TopLeft : av == AV::Down ? ui::Pivot::BottomLeft : ui::Pivot::Left;
  else if (ah == AH::Right) pivot = av == AV::Up ? ui::Pivot::TopRight : av == AV::Down ? ui::Pivot::BottomRight : ui::Pivot::Right;
  else pivot = av == AV::Up ? ui::Pivot::Top : av == AV::Down ? ui::Pivot::Bottom : ui::Pivot::Center;

  const bool rowsFirst = _startAxis == StartAxis::Horizontal;
  // k is the number of items placed before wrapping: _rowsAndColumns.x when filling rows first, .y
  // when filling columns first. The other component is not read, and 0 means one endless line.
  const int k = std::max(rowsFirst ? _rowsAndColumns.x : _rowsAndColumns.y, 0);
  int columns, rows;
  if (rowsFirst) {
    // Rounds the number of lines up: 7 items with k = 3 give 3 columns and (7 + 2) / 3 = 3 rows.
    // These counts serve the centred cases below, which must know the full extent before placing
    // the first cell.
    columns = k == 0 ? n : std::min(n, k);
    rows = k == 0 ? 1 : (n + k - 1) / k;
  } else {
    rows = k == 0 ? n : std::min(n, k);
    columns = k == 0 ? 1 : (n + k - 1) / k;
  }

  // x0 and y0 are the centre of the first cell, hence the half spacing. Centred with 3 columns of
  // 100, paddings of 10 and no offset, x0 is -320 / 2 + 10 + 50 = -100, and the columns stand at
  // -100, 0 and 100.
  float x0, stepX, y0, stepY;
  if (ah == AH::Left) {
    x0 = ox + L + sx / 2;
    stepX = sx;
  } else if (ah == AH::Right) {
    x0 = ox - R - sx / 2;
    stepX = -sx;
  } else {
    x0 = ox - (L + R + static_cast<float>(columns) * sx) / 2 + L + sx / 2;
    stepX = sx;
  }
  if (av == AV::Up) {
    y0 = oy - U - sy / 2;
    stepY = -sy;
  } else if (av == AV::Down) {
    y0 = oy + D + sy / 2;
    stepY = sy;
  } else {
    y0 = oy - (U + D + static_cast<float>(rows) * sy) / 2 + D + sy / 2;
    stepY = sy;  // rows fill from the bottom
  }

  // xf and yf remember the cell farthest from the start on each axis. The last item cannot stand
  // in for them: with 7 items in rows of 3 it is back in the first column, while the grid is still
  // three columns wide.
  float x = x0, y = y0, xf = x0, yf = y0;
  // Compares distances along the direction of the step, so the same test works for grids that grow
  // towards negative coordinates.
  auto farther = [](float v, float best, float origin, float step) {
    return (v - origin) * (step < 0 ? -1.0f : 1.0f) > (best - origin) * (step < 0 ? -1.0f : 1.0f) ? v : best;
  };
  // The position is advanced before placing, and the first item is exempt so that it stays at x0,
  // y0. At a multiple of k the inner axis returns to its start and the outer one moves a step.
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (rowsFirst) {
        if (k == 0 || i % k != 0) {
          x += stepX;
        } else {
          x = x0;
          y += stepY;
        }
      } else {
        if (k == 0 || i % k != 0) {
          y += stepY;
        } else {
          y = y0;
          x += stepX;
        }
      }
    }
    placeAt(items[static_cast<std::size_t>(i)], x, y);
    xf = farther(x, xf, x0, stepX);
    yf = farther(y, yf, y0, stepY);
  }

  // The distance between first and last cell centres lacks half a cell at either end, so one
  // spacing is added: 3 columns of 100 with paddings of 10 give 100 + 200 + 20 = 320. _paddingSize
  // acts as the minimum, and with no items the size is that of a single cell plus padding.
  sizeOwn(static_cast<int>(pivot), std::max(std::ceil(std::fabs(sx) + std::fabs(xf - x0) + L + R), PW),
          std::max(std::ceil(std::fabs(sy) + std::fabs(yf - y0) + U + D), PH));

  // Centres the side paddings on the cells actually filled, not on the object's origin.
  const float midY = (y0 + yf) / 2, midX = (x0 + xf) / 2;
  // With right alignment the first column is the rightmost, so x0 and xf swap roles as the outer
  // edges.
  if (ah == AH::Right) {
    placeAt(objectOf(left), xf - sx / 2 - L / 2, midY);
    placeAt(objectOf(right), x0 + sx / 2 + R / 2, midY);
  } else {
    placeAt(objectOf(right), xf + sx / 2 + R / 2, midY);
    placeAt(objectOf(left), x0 - sx / 2 - L / 2, midY);
  }
  // The same swap for the vertical axis: filled from the top, y0 is the highest row; otherwise it
  // is the lowest.
  if (av == AV::Up) {
    placeAt(objectOf(down), midX, yf - sy / 2 - D / 2);
    placeAt(objectOf(up), midX, y0 + sy / 2 + U / 2);
  } else {
    placeAt(objectOf(up), midX, yf + sy / 2 + U / 2);
    placeAt(objectOf(down), midX, y0 - sy / 2 - D / 2);
  }
}

// --- registration ---

namespace {

// Builds a setter that takes the enum as an integer. A non-integer or a number outside 0 to last
// is refused and the field keeps its value, so last must be raised when the enum gains a value.
template <class E>
auto enumSetter(E CustomGrid::*member, int last) {
  return [member, last](platform::Component& c, const platform::Value& v) {
    auto n = v.asInt();
    if (!n || *n < 0 || *n > last) return false;
    static_cast<CustomGrid&>(c).*member = static_cast<E>(*n);
    return true;
  };
}

// Writes the enum as the plain integer that enumSetter accepts, so a saved value can be read back.
template <class E>
auto enumGetter(E CustomGrid::*member) {
  return [member](const platform::Component& c) {
    return platform::Value::integer(static_cast<int>(static_cast<const CustomGrid&>(c).*member));
  };
}

// An integer pair as [x, y] or {x, y}; negative parts become 0.
auto int2Setter(CustomGrid::Int2 CustomGrid::*member) {
  return [member](platform::Component& c, const platform::Value& v) {
    auto p = v.asVector2();
    if (!p) return false;
    // Fractions are cut off towards zero, so 3.9 becomes 3. The clamp repeats the one in the
    // property setters, which are bypassed here.
    static_cast<CustomGrid&>(c).*member = {std::max(static_cast<int>(p->x), 0), std::max(static_cast<int>(p->y), 0)};
    return true;
  };
}

auto int2Getter(CustomGrid::Int2 CustomGrid::*member) {
  return [member](const platform::Component& c) {
    const CustomGrid::Int2 v = static_cast<const CustomGrid&>(c).*member;
    return platform::Value::record({{"x", platform::Value::integer(v.x)}, {"y", platform::Value::integer(v.y)}});
  };
}

}  // namespace

// The field names are the keys by which component data addresses the grid, so they have to stay
// stable even if the members are renamed. The numbers given to enumSetter are the highest values
// of the respective enums.
void CustomGrid::Register(platform::ComponentRegistry& registry) {
  registry.add<CustomGrid>(kTypeName)
      .field("depth", &CustomGrid::_depth)
      .field("setSelfWidget", &CustomGrid::_setSelfWidget)
      .field("scrollView", &CustomGrid::_scrollView)
      .field("useItemWidget", &CustomGrid::_useItemWidget)
      .field("spacing", &CustomGrid::_spacing)
      .field("offset", &CustomGrid::_offset)
      .field("gridType", enumSetter(&CustomGrid::_gridType, 2), enumGetter(&CustomGrid::_gridType))
      .field("startAxis", enumSetter(&CustomGrid::_startAxis, 1), enumGetter(&CustomGrid::_startAxis))
      .field("alignmentHorizontal", enumSetter(&CustomGrid::_alignmentHorizontal, 2),
             enumGetter(&CustomGrid::_alignmentHorizontal))
      .field("alignmentVertical", enumSetter(&CustomGrid::_alignmentVertical, 2),
             enumGetter(&CustomGrid::_alignmentVertical))
      .field("paddingSize", int2Setter(&CustomGrid::_paddingSize), int2Getter(&CustomGrid::_paddingSize))
      .field("rowsAndColumns", int2Setter(&CustomGrid::_rowsAndColumns), int2Getter(&CustomGrid::_rowsAndColumns))
      .field("padding",
             [](platform::Component& c, const platform::Value& v) {
               // {left, right, up, down}
               Padding p = static_cast<CustomGrid&>(c)._padding;
               // Works on a copy and stores it at the end, so a member that is not an integer
               // rejects the whole value and leaves the padding as it was. Absent members keep
               // their present value: {left = 5} changes the left side alone. Negative numbers are
               // accepted, unlike in the pair fields.
               for (auto [name, member] : {std::pair{"left", &Padding::left}, std::pair{"right", &Padding::right},
                                           std::pair{"up", &Padding::up}, std::pair{"down", &Padding::down}}) {
                 const platform::Value* m = v.member(name);
                 if (!m) continue;
                 auto n = m->asInt();
                 if (!n) return false;
                 p.*member = static_cast<int>(*n);
               }
               static_cast<CustomGrid&>(c)._padding = p;
               return true;
             },
             [](const platform::Component& c) {
               const Padding p = static_cast<const CustomGrid&>(c)._padding;
               return platform::Value::record({{"left", platform::Value::integer(p.left)},
                                               {"right", platform::Value::integer(p.right)},
                                               {"up", platform::Value::integer(p.up)},
                                               {"down", platform::Value::integer(p.down)}});
             });
}

}  // namespace lifeshell
