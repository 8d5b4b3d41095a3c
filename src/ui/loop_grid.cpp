/*
 * Shows a long list through a small pool of items that are moved from one end to the other.
 * SetGrid builds the pool through initGrid, stores the count and the callbacks, and fills the
 * first lines. From then on lateUpdate turns the panel's position into a start index, SwitchItem
 * shifts the pool and calls the fill callback when that index changes, and SetMessage reports
 * where the view stands. Positions depend on `movement`, which initGrid reads from the scroll
 * view, so it must be known before anything is laid out. A SetGrid made inside a fill callback
 * waits until the callback returns.
 */
#include "ui/loop_grid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/scroll_view.h"

namespace lifeshell {

namespace ui = platform::ui;
using platform::SceneObject;
using platform::Vector3;

namespace {

// truncate(value / pitch) toward zero; 0 for a zero pitch or a value that is not a number.
int truncIndex(double value, double pitch) {
  if (pitch == 0 || !std::isfinite(value)) return 0;
  // Rounds toward zero on both sides: with a pitch of 120, 250 gives 2 and -250 gives -2.
  const double q = std::trunc(value / pitch);
  // A tiny pitch can push the quotient to infinity, hence the second test.
  if (!std::isfinite(q)) return 0;
  // Casting a double outside int's range is undefined, so it is clamped first.
  return static_cast<int>(std::clamp(q, -1e9, 1e9));
}

// How many SetGrid calls made from inside fill callbacks run one after another before the list
// gives up (a callback that resizes the list on every fill would never end).
constexpr int kMaxNestedResizes = 8;

}  // namespace

// Without a scroll view or panel the references stay null, and lateUpdate then does nothing.
void LoopGrid::awake() {
  sView = platform::Weak<ui::ScrollView>(ui::findScrollView(sceneObject()));
  if (ui::ScrollView* sv = sView.get()) {
    ui::Panel* p = sv->panel();
    panel = platform::Weak<ui::Panel>(p);
    panelTransfrom = platform::Weak<SceneObject>(p ? &p->sceneObject() : nullptr);
  }
}


float LoopGrid::pitch() const { return vertical() ? size.y + static_cast<float>(space) : size.x + static_cast<float>(space); }
float LoopGrid::axisSize() const { return vertical() ? size.y : size.x; }
float LoopGrid::axisView() const { return vertical() ? vSize.y : vSize.x; }

float LoopGrid::softness(int axis) const {
  const ui::Panel* p = panel.get();
  if (!p) return 0;
  return axis == 0 ? p->clipSoftness.x : p->clipSoftness.y;
}

// Positions from GetPositionByIndex fall as the index grows. That suits a vertical list; a
// horizontal one grows to the right, so the sign is turned.
void LoopGrid::place(SceneObject* item, float value) {
  if (!item) return;
  if (vertical()) item->setLocalPosition({0, value, 0});
  else if (horizontal()) item->setLocalPosition({-value, 0, 0});
  else item->setLocalPosition({0, 0, 0});
}

// Dead items stay as null, so slot i still stands for line start + i.
std::vector<SceneObject*> LoopGrid::items() const {
  std::vector<SceneObject*> out;
  out.reserve(itemTrans.size());
  for (const auto& w : itemTrans) out.push_back(w.get());
  return out;
}

void LoopGrid::fill(int start) {
  if (!scrollGridSetItem) return;
  const ScrollGridSetItem callback = scrollGridSetItem;  // the callback may replace itself
  // While this is above 0, SetGrid queues its call and does not destroy the items the callback is
  // working on.
  ++filling_;
  callback(items(), start, indexEnd);
  --filling_;
  // Only the outermost fill empties the queue. The SetGrid calls below fill again, and `draining_`
  // keeps those fills from starting a second loop.
  if (filling_ > 0 || draining_ || pending_.empty()) return;
  // SetGrid calls made by the callback run now, after it has returned; the last one wins.
  draining_ = true;
  for (int round = 0; !pending_.empty(); ++round) {
    if (round == kMaxNestedResizes) {
      platform::log::Errorf("LoopGrid {}: the fill callback resized the list {} times in a row; stopped",
                            sceneObject().name(), kMaxNestedResizes);
      pending_.clear();
      break;
    }
    // Taken out before the clear; the SetGrid below may add new entries, which the next round
    // picks up.
    Pending next = std::move(pending_.back());
    pending_.clear();
    SetGrid(next.imax, std::move(next.sc));
  }
  draining_ = false;
}

// The report callback is stored at once even when the resize itself is queued, so a queued entry
// needs only the count and the fill callback.
void LoopGrid::SetGrid(int imax, ScrollGridSetItem sc, ScrollGridMessage sm) {
  scrollGridMessage = std::move(sm);
  SetGrid(imax, std::move(sc));
}

void LoopGrid::SetGrid(int imax, ScrollGridSetItem sc) {
  if (filling_ > 0) {
    pending_.push_back({imax, std::move(sc)});
    return;
  }
  // A negative count is an empty list (it would otherwise leave a negative pool for good).
  imax = std::max(imax, 0);
  if (!moveScrollViewLessMaxLine && imax < defaultShowMaxLine)
    if (ui::ScrollView* sv = sView.get()) sv->setEnabled(false);
  // Keeps the pool no larger than the list, so indexMax - defaultMaxLine in SwitchItem does not go
  // negative.
  if (imax < defaultMaxLine) defaultMaxLine = imax;
  initGrid();
  // Must follow initGrid, which sets indexMax to 0.
  indexMax = imax;
  scrollGridSetItem = std::move(sc);
  fill(indexStar);
  SetMessage();
}

// Removes every child, not just pool items. Detaching first makes childCount drop at once, so the
// loop ends whenever the destruction takes effect.
void LoopGrid::ClearChild() {
  while (sceneObject().childCount() > 0) {
    SceneObject* first = sceneObject().child(0);
    first->setParent(nullptr);
    first->destroy();
  }
}

// Returns null without a usable prefab; initGrid still stores that empty slot.
SceneObject* LoopGrid::CreatItemTransfrom(int index) {
  const SceneObject* prefab = ItemPrefab.get();
  SceneObject* item = prefab ? engine().instantiate(*prefab, nullptr) : nullptr;
  if (!item) {
    platform::log::Error("scrollGrid creat item prefab ");
    return nullptr;
  }
  item->setLocalPosition({0, 0, 0});
  item->setLocalRotation({});
  item->setParent(&sceneObject(), false);
  item->setLocalScale({1, 1, 1});
  // Repeated after setParent, so the item starts at the content's origin whatever parenting did to
  // its position.
  item->setLocalPosition({0, 0, 0});
  item->setLocalRotation({});
  item->setName("ScrollGrid Item " + std::to_string(index));
  return item;
}

void LoopGrid::initGrid() {
  ClearChild();
  itemTrans.clear();
  for (int i = 0; i < defaultMaxLine; ++i) itemTrans.emplace_back(CreatItemTransfrom(i));
  ui::ScrollView* sv = sView.get();
  // 2 means neither axis, and items then all sit at the origin.
  movement = sv ? static_cast<int>(sv->movement) : 2;
  if (sv) {
    // The view keeps these handlers, so they hold the grid weakly in case it is destroyed first.
    platform::Weak<LoopGrid> self(this);
    sv->onDragStarted = [] {};
    sv->onDragFinished = [self] {
      if (LoopGrid* grid = self.get()) grid->onDragFinished();
    };
    sv->onMomentumMove = [] {};
    sv->onStoppedMoving = [] {};
  }
  ResetPostion();
  indexStar = 0;
  // The last slot of the pool, not of the data: 7 for a pool of 8. It does not change while
  // scrolling.
  indexEnd = defaultMaxLine - 1;
  indexMax = 0;
  panelPos = {0, 0, 0};
  lastIndex = 0;
  showStartIndex = 0;
  fill(0);
  SetMessage();
  ResetScrollPanelPosition();
}

float LoopGrid::GetPositionByIndex(int index) const {
  if (!vertical() && !horizontal()) return 0;
  const float view = axisView(), item = axisSize();
  const float first = std::min(view / 2, view / 2 - item / 2);
  return first - pitch() * static_cast<float>(index);
}

float LoopGrid::GetPanelPositionByIndex(int index) const {
  if (!vertical() && !horizontal()) return 0;
  return pitch() * static_cast<float>(index);
}

void LoopGrid::ResetPostion() {
  for (std::size_t i = 0; i < itemTrans.size(); ++i) {
    SceneObject* item = itemTrans[i].get();
    if (!item) continue;
    if (vertical() || horizontal()) place(item, GetPositionByIndex(static_cast<int>(i)));
    else item->setLocalPosition({0, 0, 0});
  }
}

void LoopGrid::SetItemPostion() {
  const float p = GetPositionByIndex(indexStar);
  for (std::size_t i = 0; i < itemTrans.size(); ++i) place(itemTrans[i].get(), p - pitch() * static_cast<float>(i));
}

void LoopGrid::ResetScrollPanelPosition() {
  if (indexStar != 0) return;
  ResetPostion();
  SceneObject* po = panelTransfrom.get();
  ui::Panel* p = panel.get();
  if (!po || !p) return;
  if (vertical()) {
    // Position and clip offset are equal and opposite, so the visible region stays where it was.
    po->setLocalPosition({0, -softness(1), 0});
    p->clipOffset = {0, softness(1)};
  } else if (horizontal()) {
    po->setLocalPosition({softness(0), 0, 0});
    p->clipOffset = {-softness(0), 0};
  }
}

void LoopGrid::lateUpdate() {
  const SceneObject* po = panelTransfrom.get();
  if (!po) return;
  panelPos = po->localPosition();
  int id = stepIndex;
  // Runs forward as y grows; a horizontal list scrolls toward negative x, so its id is 0 or below.
  if (vertical()) id = truncIndex(panelPos.y, pitch());
  else if (horizontal()) id = truncIndex(panelPos.x, pitch());
  stepIndex = id;
  SwitchItem(id);
  SetMessage();
}

void LoopGrid::SwitchItem(int id) {
  indexStar = id;
  // The last start index the pool can take: 50 lines and a pool of 8 give 42. Beyond either end
  // only indexStar is clamped.
  const int d = indexMax - defaultMaxLine;
  if (vertical()) {
    if (id < 0) {
      indexStar = 0;
      return;
    }
    if (id > d) {
      indexStar = d;
      return;
    }
  } else if (horizontal()) {
    if (id > 0) {
      indexStar = 0;
      return;
    }
    if (id < -d) {
      indexStar = d;
      return;
    }
    id = std::abs(id);
    indexStar = id;
  }
  // Called each frame, so the pool is filled only when the index has changed.
  if (id == lastIndex) return;
  const std::size_t n = itemTrans.size();
  if (n > 0) {
    if (lastIndex < id) {
      // Forward: the first item goes one pitch beyond the last.
      platform::Weak<SceneObject> moved = itemTrans.front();
      // Read before the rotation, after which back() is the moved item itself.
      const SceneObject* previousLast = itemTrans.back().get();
      std::rotate(itemTrans.begin(), itemTrans.begin() + 1, itemTrans.end());
      if (SceneObject* item = moved.get(); item && previousLast) {
        Vector3 at = item->localPosition();
        const Vector3 last = previousLast->localPosition();
        if (vertical()) at.y = last.y - size.y - static_cast<float>(space);
        else at.x = last.x + size.x + static_cast<float>(space);
        item->setLocalPosition(at);
      }
    } else {
      // Back: the last item goes one pitch before the first.
      platform::Weak<SceneObject> moved = itemTrans.back();
      const SceneObject* previousFirst = itemTrans.front().get();
      // Reverse iterators turn A B C into C A B.
      std::rotate(itemTrans.rbegin(), itemTrans.rbegin() + 1, itemTrans.rend());
      if (SceneObject* item = moved.get(); item && previousFirst) {
        Vector3 at = item->localPosition();
        const Vector3 first = previousFirst->localPosition();
        if (vertical()) at.y = first.y + size.y + static_cast<float>(space);
        else at.x = first.x - size.x - static_cast<float>(space);
        item->setLocalPosition(at);
      }
    }
  }
  // Set before the fill, so a callback that asks for the same index again finds nothing to do.
  lastIndex = indexStar;
  fill(indexStar);
  if (ui::ScrollView* sv = sView.get()) sv->updateScrollbars(true);
}

void LoopGrid::onDragFinished() {
  SetItemPostion();
  if (centerScrollViewOnChild) GotoIndex(GetShowStartIndex());
}

int LoopGrid::GetShowStartIndex() const {
  if (indexStar <= 0) return indexStar;
  const SceneObject* po = panelTransfrom.get();
  if (!po) return indexStar;
  const Vector3 at = po->localPosition();
  if (vertical()) return truncIndex(double(at.y) + softness(1), pitch());
  if (horizontal()) return std::abs(truncIndex(double(at.x) - softness(0), pitch()));
  return indexStar;
}

void LoopGrid::GotoIndex(int index) {
  // Also stops NextIndex and PreIndex at the ends: with 50 lines and 5 shown, 45 is the last valid
  // index.
  if (index < 0 || index > indexMax - defaultShowMaxLine) return;
  SceneObject* po = panelTransfrom.get();
  if (!po) return;
  const float a = (vertical() || horizontal()) ? std::fabs(pitch() * static_cast<float>(index)) : 0;
  Vector3 target{0, 0, 0};
  const Vector3 at = po->localPosition();
  if (vertical()) {
    if (at.y == a) return;
    target = {0, a - softness(1), 0};
  } else if (horizontal()) {
    if (at.x == a) return;
    target = {softness(0) - a, 0, 0};
  }
  ui::SpringPanel::begin(*po, target, autoVelocity);
}

void LoopGrid::SetMessage() {
  if (!scrollGridMessage) return;
  const int s = GetShowStartIndex();
  const int d = indexMax - defaultShowMaxLine;
  std::int8_t value = 0;
  // Tested before the end, because a list that fits has d <= 0 and would otherwise report 1.
  if (s == 0) {
    value = indexMax > defaultShowMaxLine ? -1 : 0;
  } else if (s >= d) {
    value = 1;
  } else if (vertical() || horizontal()) {
    if (s + 1 == d) {
      const SceneObject* last = itemTrans.empty() ? nullptr : itemTrans.back().get();
      const float coordinate = last ? (vertical() ? last->localPosition().y : last->localPosition().x) : 0;
      // One line before the end still counts as the end if the last slot already sits at the final
      // line's position. fabs covers the turned sign of horizontal lists.
      value = std::fabs(coordinate) == std::fabs(GetPositionByIndex(indexMax - 1)) ? 1 : 2;
    } else if (s > 0 && s < d - 1) {
      value = 2;
    } else {
      return;
    }
  } else {
    return;  // free movement between the ends: nothing to say
  }
  // A copy, so a callback that calls SetGrid with a new report does not destroy the function being
  // run.
  const ScrollGridMessage report = scrollGridMessage;
  report(value);
}

// Only template settings are registered; the run-time indexes are not.
void LoopGrid::Register(platform::ComponentRegistry& registry) {
  registry.add<LoopGrid>(kTypeName)
      .field("ItemPrefab", &LoopGrid::ItemPrefab)
      .field("defaultMaxLine", &LoopGrid::defaultMaxLine)
      .field("defaultShowMaxLine", &LoopGrid::defaultShowMaxLine)
      .field("space", &LoopGrid::space)
      .field("size", &LoopGrid::size)
      .field("vSize", &LoopGrid::vSize)
      .field("centerScrollViewOnChild", &LoopGrid::centerScrollViewOnChild)
      .field("autoVelocity", &LoopGrid::autoVelocity)
      .field("moveScrollViewLessMaxLine", &LoopGrid::moveScrollViewLessMaxLine);
}

}  // namespace lifeshell
