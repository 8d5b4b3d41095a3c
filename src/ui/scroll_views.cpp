/*
 * Drives scrolling lists and page switches. ScrollViewController shows a long list with a limited
 * set of cells, which it renames and moves as the view scrolls; SetList() relies on the limits
 * measured in awake(). VerticalScrollView drags its own object by touch or mouse. PageTurn and
 * PageTurnControl hold a page number, switch the arrow buttons to match and report changes through
 * a callback. BannerLoop builds one banner for each activity the PayManager holds.
 */
#include "ui/scroll_views.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/engine/engine.h"
#include "platform/json/mapping.h"
#include "platform/log/log.h"
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "sdk/pay_manager.h"
#include "update/asset.h"
#include "update/asset_manager.h"
#include "ui/custom_grid.h"
#include "ui/loop_grid.h"

namespace lifeshell {

// Lists the members that reflection can see; BannerLoop::start() reads such items from an
// activity's JSON.
BOOST_DESCRIBE_STRUCT(BannerLoop::ItemInfo, (), (key, type, num, gender))

namespace ui = platform::ui;
using platform::SceneObject;

// --- ScrollViewController ---

float ScrollViewController::cellHeight() const {
  const ui::Grid* g = grid.get();
  return g ? g->cellHeight : 0;
}

float ScrollViewController::svY() const {
  const ui::ScrollView* view = sv.get();
  return view ? view->sceneObject().localPosition().y : 0;
}

// A cell's name is its 1-based data index. update() finds cells only this way, so renaming them
// elsewhere breaks the recycling.
SceneObject* ScrollViewController::cellNamed(int index) const {
  const ui::Grid* g = grid.get();
  return g ? g->sceneObject().findChild(std::to_string(index)) : nullptr;
}

void ScrollViewController::awake() {
  const ui::ScrollView* view = sv.get();
  const ui::Panel* svPanel = view ? view->panel() : nullptr;
  startClipOffset = svPanel ? svPanel->clipOffset : platform::Vector2{};
  svStartPos = svLastPos = svY();
  const auto* own = sceneObject().getComponent<ui::Panel>();
  const float viewHeight = own ? own->clipHeight : 0;
  const float cell = cellHeight();
  // A cell height of 0 would divide by zero: then only the eight spare cells are kept.
  const double perView = cell != 0 ? double(viewHeight) / cell : 0;
  // The clamp keeps the value within what an int can hold before the cast.
  limitCount = std::isfinite(perView) ? static_cast<int>(std::clamp(std::trunc(perView + 8), -1e6, 1e6)) : 8;
  maxHeight = cell + svStartPos;
  minHeight = -cell - svStartPos;
}

// Fills the first cells and rewinds the view. With limitCount 14, a list of 30 gets 14 cells and
// recycling is on; a list of 5 gets 5 cells and update() has nothing to do. The create callback
// runs for new cells only, the refresh callback for reused ones too.
void ScrollViewController::SetList(int _dataCount, CellCallback _refreshCb, CellCallback _createCb) {
  refreshCb = std::move(_refreshCb);
  createCb = std::move(_createCb);
  dataCount = _dataCount;
  enabledLimit = limitCount < dataCount;
  const int m = std::min(limitCount, dataCount);
  ui::Grid* g = grid.get();
  if (!g) return;
  SceneObject& gridObject = g->sceneObject();
  // Local copies, because a callback may call SetList() again and replace the members while they
  // run.
  const CellCallback refresh = refreshCb, create = createCb;
  for (int a = 1; a <= m; ++a) {
    SceneObject* cell = nullptr;
    // Cells are counted from child 1; child 0 is never used as one. Reused children can be
    // renumbered by position because update() keeps sibling order equal to data order.
    if (gridObject.childCount() > static_cast<std::size_t>(a)) {
      cell = gridObject.child(static_cast<std::size_t>(a));
      cell->setActive(true);
      cell->setName(std::to_string(a));
    } else {
      const SceneObject* tmpl = cellGo.get();
      cell = tmpl ? engine().instantiate(*tmpl, &gridObject) : nullptr;
      if (!cell) {
        platform::log::Errorf("ScrollViewController {}: no cell template", sceneObject().name());
        break;
      }
      cell->setLocalScale({1, 1, 1});
      cell->setLocalPosition({0, 0, 0});
      cell->setName(std::to_string(a));
      cell->setActive(true);
      if (create) create(cell);
    }
    if (refresh) refresh(cell);
    if (!grid) return;  // a callback destroyed the list
  }
  // Left-over cells are switched off, not destroyed, so a longer list can reuse them. The lower
  // bound of 1 protects child 0 and keeps a negative count from wrapping round in the cast.
  for (std::size_t i = static_cast<std::size_t>(std::max(m + 1, 1)); i < gridObject.childCount(); ++i)
    gridObject.child(i)->setActive(false);
  firstDataIndex = 1;
  if (ui::ScrollView* view = sv.get()) {
    view->stop();
    // Position and clip offset belong together: restoring only one would leave the clip window
    // shifted against the cells.
    view->sceneObject().setLocalPosition({0, svStartPos, 0});
    if (ui::Panel* p = view->panel()) p->clipOffset = startClipOffset;
  }
  g->reposition();
}

// Recycles at most one cell per frame, picked by the direction of movement since the last frame.
// The named cells always form the run from firstDataIndex to firstDataIndex + limitCount - 1.
void ScrollViewController::update() {
  if (!enabledLimit) return;
  const float y = svY();
  const float d = y - svLastPos;
  const float h = cellHeight();
  if (std::fabs(d) > 0.05f) {
    if (d > 0) {
      SceneObject* cell = cellNamed(firstDataIndex);
      // The first cell has left at the top and a further item exists. With limitCount 14 and 30
      // items, cell 1 becomes 15, then 2 becomes 16, until the run is 17 to 30; there 14 + 17
      // exceeds 30 and it stops.
      if (cell && cell->localPosition().y + y > maxHeight && dataCount >= limitCount + firstDataIndex) {
        cell->setAsLastSibling();
        // Renamed before the refresh, so the callback can read the new index from the name.
        cell->setName(std::to_string(firstDataIndex + limitCount));
        if (refreshCb) refreshCb(cell);
        ++firstDataIndex;
        // firstDataIndex has already moved on, so this index is the former last cell, and the
        // recycled one goes one height below it.
        if (const SceneObject* above = cellNamed(firstDataIndex + limitCount - 2))
          cell->setLocalPosition(above->localPosition() - platform::Vector3{0, h, 0});
      }
    } else {
      SceneObject* cell = cellNamed(firstDataIndex + limitCount - 1);
      // The mirror case: the last cell has left at the bottom and items remain before the first.
      if (cell && cell->localPosition().y + y < minHeight && firstDataIndex > 1) {
        cell->setAsFirstSibling();
        // Moving the cell to the front pushes a template in the same grid to child 1, where
        // SetList() would take it for a cell. This puts it back at child 0.
        if (SceneObject* tmpl = cellGo.get(); tmpl && tmpl->parent() == cell->parent()) tmpl->setAsFirstSibling();
        // Looked up before the decrement, while firstDataIndex still names the old first cell.
        if (const SceneObject* below = cellNamed(firstDataIndex))
          cell->setLocalPosition(below->localPosition() + platform::Vector3{0, h, 0});
        --firstDataIndex;
        cell->setName(std::to_string(firstDataIndex));
        if (refreshCb) refreshCb(cell);
      }
    }
  }
  svLastPos = svY();
}

void ScrollViewController::Register(platform::ComponentRegistry& registry) {
  registry.add<ScrollViewController>(kTypeName)
      .field("sv", &ScrollViewController::sv)
      .field("grid", &ScrollViewController::grid)
      .field("cellGo", &ScrollViewController::cellGo);
}

// --- VerticalScrollView ---

void VerticalScrollView::Move(float y, SceneObject*) {
  SceneObject& o = sceneObject();
  const float at = o.localPosition().y;
  // A step that would leave the range is refused whole, not shortened: from 300, a step of -30
  // would reach 270, below 281, so the object stays at 300.
  if (at + y > static_cast<float>(end) || at + y < 281) return;
  o.setLocalPosition({0, at + y, 0});
  // The clip offset moves against the object, so the visible window stays in place on screen while
  // the content slides.
  if (auto* p = o.getComponent<ui::Panel>()) p->clipOffset = {0, p->clipOffset.y - y};
}

void VerticalScrollView::update() {
  const platform::Input& in = engine().input();
  // Touch takes precedence: while there is one, the mouse is not read.
  if (const platform::Touch* t = in.getTouch(0)) {
    if (t->phase == platform::TouchPhase::Began) {
      beginY = t->position.y;
      beginVector = sceneObject().localPosition();
    } else if (t->phase == platform::TouchPhase::Moved) {
      Move(t->position.y - beginY, &sceneObject());
      // Move() takes the distance since the last event, not since the start of the drag.
      beginY = t->position.y;
    }
    return;
  }
  if (in.getMouseButtonDown(0)) {
    beginY = in.mousePosition().y;
  } else if (in.getMouseButton(0)) {
    const float y = in.mousePosition().y;
    Move(y - beginY, &sceneObject());
    beginY = y;  // also when the step was refused
  }
}

void VerticalScrollView::Register(platform::ComponentRegistry& registry) {
  registry.add<VerticalScrollView>(kTypeName)
      .field("start", &VerticalScrollView::start)
      .field("end", &VerticalScrollView::end);
}

// --- ScrollViewManager ---

void ScrollViewManager::SetScroll(SceneObject* trans1, SceneObject* trans2) {
  if (!trans1 || !trans2) return;
  ui::Grid* g = trans2->getComponent<ui::Grid>();
  if (g) g->reposition();
  const ui::ScrollView* view = trans1->getComponent<ui::ScrollView>();
  if (!view || !g) return;
  const float a = view->sceneObject().localPosition().y - g->sceneObject().localPosition().y;
  if (std::fabs(a) <= 0.05f) return;
  SceneObject* second = trans2->child(1);
  // Moves child 1 by the number of children: with five, to 130 - 5 * 130 = -520. It is left alone
  // once its y is below 0.
  if (a > 0 && second && second->localPosition().y >= 0)
    second->setLocalPosition({0, 130 - static_cast<float>(trans2->childCount()) * 130, 0});
}

// --- PageTurn ---

namespace {
void setActive(const platform::Weak<SceneObject>& o, bool on) {
  if (SceneObject* g = o.get()) g->setActive(on);
}
}  // namespace

void PageTurn::StartPageTurn(int zys, std::function<void(int)> _callback, int _startIndex) {
  stratIndex = _startIndex;
  maxPage = zys;
  // Keeps the current page if it fits the new range. The upper limit is applied last, so it wins
  // when maxPage is below the start index. Refresh() then reports the page straight away.
  if (curPage < stratIndex) curPage = stratIndex;
  if (curPage > maxPage) curPage = maxPage;
  callbackOnce = std::move(_callback);
  Refresh();
}

void PageTurn::showButtons() {
  setActive(LeftBtnGo, stratIndex < curPage);
  setActive(RightBtnGo, curPage < maxPage);
  // The exact opposites of the two conditions above, so one object of each pair is shown at a
  // time.
  setActive(LeftBtnHuiGo, stratIndex >= curPage);
  setActive(RightBtnHuiGo, curPage >= maxPage);
}

void PageTurn::Refresh() {
  showButtons();
  // Called through a copy, as the callback may start a new page turn and replace callbackOnce.
  if (auto cb = callbackOnce) cb(curPage);
}

void PageTurn::OnClickLeftBtn() {
  if (stratIndex < curPage) {
    --curPage;
    Refresh();
  }
}

void PageTurn::OnClickRightBtn() {
  if (curPage < maxPage) {
    ++curPage;
    Refresh();
  }
}

void PageTurn::SetCurPage(int _curPage) {
  curPage = _curPage;
  Refresh();
}

// Unlike SetCurPage(), does not run the callback, so a caller can sync the buttons to a page it
// already shows. The number is stored as given, without a range check.
void PageTurn::RefreshPageTurn(int _curPage) {
  curPage = _curPage;
  showButtons();
}

void PageTurn::Register(platform::ComponentRegistry& registry) {
  registry.add<PageTurn>(kTypeName)
      .field("curPage", &PageTurn::curPage)
      .field("stratIndex", &PageTurn::stratIndex)
      .field("maxPage", &PageTurn::maxPage)
      .field("LeftBtnGo", &PageTurn::LeftBtnGo)
      .field("RightBtnGo", &PageTurn::RightBtnGo)
      .field("LeftBtnHuiGo", &PageTurn::LeftBtnHuiGo)
      .field("RightBtnHuiGo", &PageTurn::RightBtnHuiGo);
}

// --- PageTurnControl ---

void PageTurnControl::showButtons() {
  setActive(LeftBtnGo, curPage > 1);
  setActive(RightBtnGo, curPage < maxPage);
}

// Type 1 reports only the page number and keeps curPage from before; type 2 below starts again at
// page 1.
void PageTurnControl::StartPageTurn(int zys, std::function<void(int)> _callback) {
  maxPage = zys;
  controlType = 1;
  callbackType1 = std::move(_callback);
  Refresh();
}

// Splits count items into pages of unit items. 25 items in tens give (25 + 9) / 10 = 3 pages.
void PageTurnControl::StartPageTurn(int _unit, int _count, std::function<void(bool, int, int)> _callback) {
  unit = _unit;
  count = _count;
  callbackType2 = std::move(_callback);
  controlType = 2;
  curPage = 1;
  // Rounded up; a unit of 0 or less would divide by zero: one page then.
  maxPage = unit > 0 ? (count + unit - 1) / unit : 1;
  if (unit > 0 && count <= 0) maxPage = count / unit;
  Refresh();
}

void PageTurnControl::Refresh() {
  showButtons();
  if (ui::Label* l = pageText.get()) l->text = "第" + std::to_string(curPage) + "页";
  if (controlType == 2) {
    // The range is 1-based and includes both ends: page 3 of 25 items in tens covers 21 to 25, as
    // min cuts 30 down. With no items, page 1 gives 1 to 0, an empty range.
    stratIndex = unit * (curPage - 1) + 1;
    endIndex = std::min(count, curPage * unit);
    if (auto cb = callbackType2) cb(true, stratIndex, endIndex);
  } else if (controlType == 1) {
    if (auto cb = callbackType1) cb(curPage);
  }
}

void PageTurnControl::OnClickLeftBtn() {
  if (curPage > 1) {
    --curPage;
    Refresh();
  }
}

void PageTurnControl::OnClickRightBtn() {
  if (curPage < maxPage) {
    ++curPage;
    Refresh();
  }
}

void PageTurnControl::SetMaxPage(int _maxPage) {
  maxPage = _maxPage;
  // The callback runs only if the current page no longer exists: on page 5, a new maximum of 3
  // moves to page 3 and reports it. Otherwise just the buttons change.
  if (curPage > maxPage) {
    curPage = maxPage;
    Refresh();
  }
  showButtons();
}

void PageTurnControl::Register(platform::ComponentRegistry& registry) {
  registry.add<PageTurnControl>(kTypeName)
      .field("controlType", &PageTurnControl::controlType)
      .field("curPage", &PageTurnControl::curPage)
      .field("maxPage", &PageTurnControl::maxPage)
      .field("LeftBtnGo", &PageTurnControl::LeftBtnGo)
      .field("RightBtnGo", &PageTurnControl::RightBtnGo)
      .field("pageText", &PageTurnControl::pageText);
}

// --- BannerLoop ---

namespace {

// True for an empty string as well. The unsigned char matters, since std::isspace is undefined for
// negative values.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// Collects the data first, then builds the objects. Without a PayManager the list stays empty and
// no banner is made.
void BannerLoop::start() {
  mLoopDatas.clear();
  if (PayManager::instance != nullptr) {
    for (const auto& act : PayManager::instance->ProductActs) {
      BannerPiece piece;
      piece.productId = act.productId;
      piece.paType = act.paType;
      if (AssetManager::Instance != nullptr)
        piece.img = AssetManager::Instance->LoadTexture("UISprites/ActivityUI/texture", act.acImg, ".png");
      if (!blank(act.jsonData)) {
        std::string error;
        if (auto items = platform::json::read<std::vector<ItemInfo>>(act.jsonData, &error)) {
          piece.items = std::move(*items);
        } else {
          // Unreadable items are logged, and the banner is still added, only without items.
          platform::log::Errorf("BannerLoop: activity {} items: {}", act.productId, error);
        }
      }
      mLoopDatas.push_back(std::move(piece));
    }
  }
  ui::Grid* g = BannersGrid.get();
  if (!g) return;
  ui::ScrollView* view = sceneObject().getComponent<ui::ScrollView>();
  for (const BannerPiece& piece : mLoopDatas) {
    SceneObject* banner = engine().createObject("banner " + std::to_string(piece.productId), &g->sceneObject());
    auto* texture = banner->addComponent<ui::TextureWidget>();
    texture->mainTexture = WidgetTexture(piece.img);
    texture->makePixelPerfect();
    texture->autoResizeBoxCollider = true;
    banner->addComponent<ui::BoxCollider>();
    // Points each banner at the scroll view on this object, so a drag that begins on a banner can
    // scroll the row.
    banner->addComponent<ui::DragScrollView>()->scrollView = platform::Weak<ui::ScrollView>(view);
  }
  // Once, after the last banner, so the layout covers them all.
  g->reposition();
}

void BannerLoop::Register(platform::ComponentRegistry& registry) {
  registry.add<BannerLoop>(kTypeName).field("BannersGrid", &BannerLoop::BannersGrid);
}

void RegisterScrollLists(platform::ComponentRegistry& registry) {
  LoopGrid::Register(registry);
  CustomGrid::Register(registry);
  ScrollViewController::Register(registry);
  VerticalScrollView::Register(registry);
  PageTurn::Register(registry);
  PageTurnControl::Register(registry);
  BannerLoop::Register(registry);
}

}  // namespace lifeshell
