#pragma once
// LoopGrid: a long vertical or horizontal list shown with a small fixed pool of item objects.
// As the view scrolls, the item leaving one end moves to the other and the script's fill
// callback fills the pool again for the new start index. The component sits on the scroll
// view's content object; the scroll view, its clipping panel and the spring belong to the
// toolkit.
//
// Coordinates are the content object's local space: a vertical list grows downwards (negative
// y), a horizontal one rightwards; the pitch along the axis is size + space.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class Panel;
class ScrollView;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

class LoopGrid : public platform::Component {
 public:
  static constexpr const char* kTypeName = "LoopGrid";
  // Fill callback: the pool in display order (an empty slot is null), the start index and
  // indexEnd.
  using ScrollGridSetItem = std::function<void(const std::vector<platform::SceneObject*>& trans, int start, int end)>;
  // Position report: -1 at the start with more to come, 0 everything fits, 1 at the end, 2 between.
  using ScrollGridMessage = std::function<void(std::int8_t index)>;

  // --- set in the template ---
  platform::Weak<platform::SceneObject> ItemPrefab;
  int defaultMaxLine = 0;
  int defaultShowMaxLine = 0;
  int space = 0;
  platform::Vector2 size;
  platform::Vector2 vSize;
  bool centerScrollViewOnChild = false;
  float autoVelocity = 8;
  bool moveScrollViewLessMaxLine = true;

  // --- found when created ---
  platform::Weak<platform::ui::ScrollView> sView;
  platform::Weak<platform::ui::Panel> panel;
  platform::Weak<platform::SceneObject> panelTransfrom;

  // --- run-time state ---
  std::vector<platform::Weak<platform::SceneObject>> itemTrans;
  int movement = 1;  // 0 horizontal, 1 vertical, anything else: free or custom
  int indexStar = 0;
  int indexEnd = 0;
  int indexMax = 0;
  int lastIndex = 0;
  int stepIndex = 0;
  platform::Vector3 panelPos;
  int showStartIndex = 0;
  ScrollGridSetItem scrollGridSetItem;
  ScrollGridMessage scrollGridMessage;

  void SetGrid(int imax, ScrollGridSetItem sc);
  void SetGrid(int imax, ScrollGridSetItem sc, ScrollGridMessage sm);
  void GotoIndex(int index);
  void NextIndex() { GotoIndex(GetShowStartIndex() + 1); }
  void PreIndex() { GotoIndex(GetShowStartIndex() - 1); }
  int GetShowStartIndex() const;
  float GetPositionByIndex(int index) const;
  float GetPanelPositionByIndex(int index) const;
  void SwitchItem(int id);
  void SetItemPostion();
  void ResetPostion();
  void ResetScrollPanelPosition();
  void initGrid();
  void ClearChild();
  platform::SceneObject* CreatItemTransfrom(int index);
  void SetMessage();
  void onDragFinished();

  // The pool as the fill callback sees it.
  std::vector<platform::SceneObject*> items() const;

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void awake() override;
  // The per-frame step, after every component's update.
  void lateUpdate() override;

 private:
  void fill(int start);
  bool vertical() const { return movement == 1; }
  bool horizontal() const { return movement == 0; }
  float pitch() const;
  float axisSize() const;
  float axisView() const;
  float softness(int axis) const;
  void place(platform::SceneObject* item, float value);

  int filling_ = 0;  // depth of fill callbacks running
  bool draining_ = false;  // running the SetGrid calls they made
  struct Pending {
    int imax;
    ScrollGridSetItem sc;
  };
  std::vector<Pending> pending_;  // SetGrid calls made from inside a fill callback
};

}  // namespace lifeshell
