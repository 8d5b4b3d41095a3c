#pragma once
// CustomGrid: lays out the children of its object in one row, one column or a grid, with an
// offset, spacing, per-side padding and alignment, and can size the widget on its own object to
// cover the layout so that it drags and clips as one block. The padding is made of invisible
// draggable widgets ("____paddingLeft" ...), so touches on the margins still drag the scroll
// view. Every property setter re-runs the layout when the value changes.
#include <string>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class DragScrollView;
class ScrollView;
class Widget;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

class CustomGrid : public platform::Component {
 public:
  static constexpr const char* kTypeName = "CustomGrid";
  enum class GridType : int { Horizontal = 0, Vertical = 1, Custom = 2 };
  enum class AlignmentHorizontal : int { Left = 0, Right = 1, Center = 2 };
  enum class AlignmentVertical : int { Up = 0, Down = 1, Center = 2 };
  enum class StartAxis : int { Horizontal = 0, Vertical = 1 };
  enum class PaddingType : int { Left = 0, Right = 1, Up = 2, Down = 3 };
  struct Padding {
    int left = 10, right = 10, up = 10, down = 10;
    bool operator==(const Padding&) const = default;
  };
  struct Int2 {
    int x = 0, y = 0;
    bool operator==(const Int2&) const = default;
  };

  // Backing fields, as the template sets them.
  int _depth = 0;
  bool _setSelfWidget = false;
  GridType _gridType = GridType::Horizontal;
  platform::Weak<platform::ui::ScrollView> _scrollView;
  bool _useItemWidget = false;
  platform::Vector2 _spacing;
  platform::Vector2 _offset;
  Padding _padding;
  Int2 _paddingSize{10, 10};
  Int2 _rowsAndColumns;
  StartAxis _startAxis = StartAxis::Horizontal;
  AlignmentHorizontal _alignmentHorizontal = AlignmentHorizontal::Left;
  AlignmentVertical _alignmentVertical = AlignmentVertical::Up;

  platform::Weak<platform::ui::Widget> _selfWidget;
  platform::Weak<platform::ui::Widget> padding_left, padding_right, padding_up, padding_down;
  platform::Weak<platform::ui::DragScrollView> padding_left_drag, padding_right_drag, padding_up_drag,
      padding_down_drag;

  // --- properties: a changed value is stored and the layout runs ---
  int depth() const { return _depth; }
  void setDepth(int v);
  bool setSelfWidget() const { return _setSelfWidget; }
  void setSetSelfWidget(bool v);
  GridType gridType() const { return _gridType; }
  void setGridType(GridType v);
  platform::ui::ScrollView* scrollView() const;
  void setScrollView(platform::ui::ScrollView* v);
  bool useItemWidget() const { return _useItemWidget; }
  void setUseItemWidget(bool v);
  platform::Vector2 spacing() const { return _spacing; }
  void setSpacing(platform::Vector2 v);
  platform::Vector2 offset() const { return _offset; }
  void setOffset(platform::Vector2 v);
  Padding padding() const { return _padding; }
  void setPadding(Padding v);
  Int2 paddingSize() const { return _paddingSize; }
  void setPaddingSize(Int2 v);  // negative components become 0
  Int2 rowsAndColumns() const { return _rowsAndColumns; }
  void setRowsAndColumns(Int2 v);  // negative components become 0
  StartAxis startAxis() const { return _startAxis; }
  void setStartAxis(StartAxis v);
  AlignmentHorizontal alignmentHorizontal() const { return _alignmentHorizontal; }
  void setAlignmentHorizontal(AlignmentHorizontal v);
  AlignmentVertical alignmentVertical() const { return _alignmentVertical; }
  void setAlignmentVertical(AlignmentVertical v);

  void SetPosition();
  // Finds or creates the padding widget of a side and activates it.
  void CheckPadding(PaddingType paddingType);
  platform::ui::Widget* CreatePadding(const std::string& name);

  static void Register(platform::ComponentRegistry& registry);

 private:
  platform::Weak<platform::ui::Widget>& paddingWidget(PaddingType side);
  platform::Weak<platform::ui::DragScrollView>& paddingDrag(PaddingType side);
  // Makes the side's widget ready when the mode uses it; the widget, or null when hidden.
  platform::ui::Widget* usePadding(PaddingType side, bool used);
  platform::ui::Widget* ownWidget();
  void sizeOwn(int pivot, float width, float height);
  void layoutRow();
  void layoutColumn();
  void layoutGrid();
};

}  // namespace lifeshell
