/*
 * Sorts an object's children and moves them into evenly spaced cells around the grid's own origin.
 * childList picks and orders the children, then reposition gives each a column and row, measures
 * the block and shifts it by the pivot. A layout runs on start and in an update that finds
 * repositionNow set. The horizontal and vertical sorts read the children's current positions, so
 * one layout's result feeds the next.
 */
#include "platform/ui/grid.h"

#include <algorithm>

namespace platform::ui {

std::vector<SceneObject*> Grid::childList() const {
  std::vector<SceneObject*> out;
  for (SceneObject* c : sceneObject().children())
    if (!hideInactive || c->activeSelf()) out.push_back(c);
  // The sorts are stable, so children with equal keys keep their child order. Custom without a
  // comparator leaves child order too.
  switch (sorting) {
    case Sorting::None: break;
    case Sorting::Alphabetic:
      std::stable_sort(out.begin(), out.end(), [](const SceneObject* a, const SceneObject* b) { return a->name() < b->name(); });
      break;
    case Sorting::Horizontal:
      std::stable_sort(out.begin(), out.end(), [](const SceneObject* a, const SceneObject* b) {
        return a->localPosition().x < b->localPosition().x;
      });
      break;
    case Sorting::Vertical:  // top first
      std::stable_sort(out.begin(), out.end(), [](const SceneObject* a, const SceneObject* b) {
        return a->localPosition().y > b->localPosition().y;
      });
      break;
    case Sorting::Custom:
      if (onCustomSort)
        std::stable_sort(out.begin(), out.end(), [this](const SceneObject* a, const SceneObject* b) { return onCustomSort(*a, *b); });
      break;
  }
  return out;
}

void Grid::reposition() {
  // Cleared first, so a request made by a callback during this layout survives to a later update.
  repositionNow = false;
  const std::vector<SceneObject*> cells = childList();
  const int perLine = maxPerLine > 0 ? maxPerLine : 0;
  int x = 0, y = 0, maxX = 0, maxY = 0;
  std::vector<std::pair<int, int>> slots;
  slots.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // With maxPerLine 3 and five children in rows, the slots are (0,0), (1,0), (2,0), (0,1),
    // (1,1), giving maxX 2 and maxY 1.
    slots.emplace_back(x, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    if (arrangement == Arrangement::Horizontal) {
      if (perLine > 0 && ++x >= perLine) {
        x = 0;
        ++y;
      }
      if (perLine == 0) ++x;
    } else {
      if (perLine > 0 && ++y >= perLine) {
        y = 0;
        ++x;
      }
      if (perLine == 0) ++y;
    }
  }
  // Shift the block so that its pivot point sits at the origin; cell centres span
  // (0, 0) .. (maxX * cellWidth, -maxY * cellHeight).
  const Vector2 po = pivotOffset(pivot);
  // An offset of (-0.5, -0.5) on three columns and two rows of 200 gives shiftX 200 and shiftY
  // 100: columns at -200, 0, 200 and rows at 100, -100.
  const float shiftX = -po.x * static_cast<float>(maxX) * cellWidth;
  const float shiftY = (1 + po.y) * static_cast<float>(maxY) * cellHeight;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Vector3 at = cells[i]->localPosition();
    cells[i]->setLocalPosition({static_cast<float>(slots[i].first) * cellWidth - shiftX,
                                -static_cast<float>(slots[i].second) * cellHeight + shiftY, at.z});
  }
  // Calls a copy, so the callback may replace or clear onReposition while it runs.
  if (auto done = onReposition) done();
}

void Grid::start() { reposition(); }

void Grid::update() {
  if (repositionNow) reposition();
}

void registerGrid(ComponentRegistry& registry) {
  registry.add<Grid>("Grid")
      .field("maxPerLine", &Grid::maxPerLine)
      .field("cellWidth", &Grid::cellWidth)
      .field("cellHeight", &Grid::cellHeight)
      .field("hideInactive", &Grid::hideInactive)
      .field("repositionNow", &Grid::repositionNow)
      .field("arrangement", [](Component& c, const Value& v) {
        auto n = v.asInt();
        // Refuses numbers outside the enumerators before the cast; a refused value leaves the
        // field as it was.
        if (!n || *n < 0 || *n > 1) return false;
        static_cast<Grid&>(c).arrangement = static_cast<Grid::Arrangement>(*n);
        return true;
      }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const Grid&>(c).arrangement)); })
      .field("sorting", [](Component& c, const Value& v) {
        auto n = v.asInt();
        if (!n || *n < 0 || *n > 4) return false;
        static_cast<Grid&>(c).sorting = static_cast<Grid::Sorting>(*n);
        return true;
      }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const Grid&>(c).sorting)); })
      .field("pivot", [](Component& c, const Value& v) {
        auto n = v.asInt();
        if (!n || *n < 0 || *n > static_cast<int>(Pivot::BottomRight)) return false;
        static_cast<Grid&>(c).pivot = static_cast<Pivot>(*n);
        return true;
      }, [](const Component& c) { return Value::integer(static_cast<int>(static_cast<const Grid&>(c).pivot)); });
}

}  // namespace platform::ui
