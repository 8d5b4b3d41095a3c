#pragma once
// The toolkit's grid: lays out the children of its object in cells of a fixed size, row by row
// or column by column, with an optional limit per line and a sort order.
#include "platform/ui/widgets.h"

#include <functional>
#include <vector>

namespace platform::ui {

class Grid : public Component {
 public:
  enum class Arrangement { Horizontal, Vertical };
  enum class Sorting { None, Alphabetic, Horizontal, Vertical, Custom };

  Arrangement arrangement = Arrangement::Horizontal;
  Sorting sorting = Sorting::None;
  // Which point of the laid-out block sits at the object's origin (top left: the first cell).
  Pivot pivot = Pivot::TopLeft;
  int maxPerLine = 0;  // cells per row (horizontal) or column (vertical); 0 or less: one line
  float cellWidth = 200;
  float cellHeight = 200;
  bool hideInactive = true;  // inactive children take no cell
  // Custom sorting: true when a goes before b.
  std::function<bool(const SceneObject&, const SceneObject&)> onCustomSort;
  std::function<void()> onReposition;
  // Set to lay out in the next frame (several changes in one frame cost one layout).
  bool repositionNow = false;

  // Lays the children out at once.
  void reposition();
  // The children that take cells, in layout order.
  std::vector<SceneObject*> childList() const;

 protected:
  void start() override;
  void update() override;
};

void registerGrid(ComponentRegistry& registry);

}  // namespace platform::ui
