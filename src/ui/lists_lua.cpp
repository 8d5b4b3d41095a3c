// The lists, grids and paging components as scripts see them. Fill and report callbacks are
// script functions; an error in one is logged with its chunk and line and the list goes on.
#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "ui/custom_grid.h"
#include "ui/loop_grid.h"
#include "ui/scroll_views.h"

namespace lifeshell {

namespace lua = platform::lua;
using platform::SceneObject;
using platform::Vector3;

namespace {

using FillFunction = lua::Function<void(std::vector<SceneObject*>, int, int)>;

// A missing script function must become an empty std::function. LoopGrid::fill tests for that and
// skips the call; a lambda wrapped round an empty `fn` would pass the test and then be called.
LoopGrid::ScrollGridSetItem fillCallback(FillFunction fn) {
  if (!fn) return nullptr;
  // `fn` is captured by value because LoopGrid keeps the callback and calls it long after this
  // function has returned.
  return [fn](const std::vector<SceneObject*>& trans, int start, int end) { fn(trans, start, end); };
}

// The report is widened from int8 to int, so a script receives -1, 0, 1 or 2 as a plain number. An
// empty function stays empty, and LoopGrid::SetMessage then reports nothing.
LoopGrid::ScrollGridMessage messageCallback(lua::Function<void(int)> fn) {
  if (!fn) return nullptr;
  return [fn](std::int8_t index) { fn(index); };
}

// Used for both the refresh and the create callback of SetList; either may be left out and then
// arrives as an empty function.
ScrollViewController::CellCallback cellCallback(lua::Function<void(SceneObject*)> fn) {
  if (!fn) return nullptr;
  return [fn](SceneObject* cell) { fn(cell); };
}

// Scripts see two-dimensional sizes as a Vector3 with z = 0. The matching setters read x and y and
// drop z.
Vector3 v3(platform::Vector2 v) { return {v.x, v.y, 0}; }

void bindLoopGrid(lua_State* L) {
  // Template settings can be written from a script, while the indexes, movement and panel
  // references are read-only because LoopGrid works them out itself. itemTrans goes through
  // items(), so a script gets plain objects in display order, with an empty slot where an item is
  // gone.
  lua::Class<LoopGrid>(L, "LoopGrid")
      .base<platform::Component>()
      .field("defaultMaxLine", &LoopGrid::defaultMaxLine)
      .field("defaultShowMaxLine", &LoopGrid::defaultShowMaxLine)
      .field("space", &LoopGrid::space)
      .property("size", [](const LoopGrid& g) { return v3(g.size); }, [](LoopGrid& g, Vector3 v) { g.size = {v.x, v.y}; })
      .property("vSize", [](const LoopGrid& g) { return v3(g.vSize); }, [](LoopGrid& g, Vector3 v) { g.vSize = {v.x, v.y}; })
      .field("centerScrollViewOnChild", &LoopGrid::centerScrollViewOnChild)
      .field("autoVelocity", &LoopGrid::autoVelocity)
      .field("moveScrollViewLessMaxLine", &LoopGrid::moveScrollViewLessMaxLine)
      .property("ItemPrefab", [](const LoopGrid& g) { return g.ItemPrefab.get(); },
                [](LoopGrid& g, SceneObject* o) { g.ItemPrefab = platform::Weak<SceneObject>(o); })
      .property("sView", [](const LoopGrid& g) { return g.sView.get(); })
      .property("panel", [](const LoopGrid& g) { return g.panel.get(); })
      .property("panelTransfrom", [](const LoopGrid& g) { return g.panelTransfrom.get(); })
      .property("itemTrans", &LoopGrid::items)
      .property("movement", [](const LoopGrid& g) { return g.movement; })
      .property("indexStar", [](const LoopGrid& g) { return g.indexStar; })
      .property("indexEnd", [](const LoopGrid& g) { return g.indexEnd; })
      .property("indexMax", [](const LoopGrid& g) { return g.indexMax; })
      .property("lastIndex", [](const LoopGrid& g) { return g.lastIndex; })
      .property("stepIndex", [](const LoopGrid& g) { return g.stepIndex; })
      .property("panelPos", [](const LoopGrid& g) { return g.panelPos; })
      .property("showStartIndex", [](const LoopGrid& g) { return g.showStartIndex; })
      .method("SetGrid", [](LoopGrid& g, int imax, FillFunction sc, lua::Function<void(int)> sm) {
        // The choice of overload matters: the three-argument SetGrid stores whatever report
        // callback it is given, even an empty one. After SetGrid(50, fill, report), a later
        // SetGrid(60, fill) takes the other branch and keeps `report` in use.
        if (sm) {
          g.SetGrid(imax, fillCallback(sc), messageCallback(sm));
        } else {
          g.SetGrid(imax, fillCallback(sc));
        }
      })
      .method("GotoIndex", &LoopGrid::GotoIndex)
      .method("NextIndex", &LoopGrid::NextIndex)
      .method("PreIndex", &LoopGrid::PreIndex)
      .method("GetShowStartIndex", &LoopGrid::GetShowStartIndex)
      .method("GetPositionByIndex", &LoopGrid::GetPositionByIndex)
      .method("GetPanelPositionByIndex", &LoopGrid::GetPanelPositionByIndex)
      .method("SwitchItem", &LoopGrid::SwitchItem)
      .method("SetItemPostion", &LoopGrid::SetItemPostion)
      .method("ResetPostion", &LoopGrid::ResetPostion)
      .method("ResetScrollPanelPosition", &LoopGrid::ResetScrollPanelPosition)
      .method("initGrid", &LoopGrid::initGrid)
      .method("ClearChild", &LoopGrid::ClearChild)
      .method("CreatItemTransfrom", &LoopGrid::CreatItemTransfrom)
      .method("SetMessage", &LoopGrid::SetMessage);
}

// Turns an enum getter of CustomGrid into one that returns an int, so that scripts compare it with
// the constants registered in bindCustomGrid.
template <class E>
auto enumProperty(E (CustomGrid::*get)() const) {
  return [get](const CustomGrid& g) { return static_cast<int>((g.*get)()); };
}

// The counterpart for writing. `last` is the highest valid enumerator, inclusive, and must be
// raised at the call when the enum grows.
template <class E>
auto enumSetter(void (CustomGrid::*set)(E), int last) {
  return [set, last](CustomGrid& g, int v) {
    // Checked before the cast, as a cast alone would let a number with no enumerator reach the
    // grid. With last = 1, as for startAxis, 0 and 1 pass and 2 throws.
    if (v < 0 || v > last) throw lua::Error("value out of range");
    (g.*set)(static_cast<E>(v));
  };
}

void bindCustomGrid(lua_State* L) {
  // The empty tag structs exist because lua::Class needs a C++ type and these tables hold only
  // constants. The numbers must equal the values of the C++ enumerators, since the setters cast
  // them straight across.
  struct GridTypeTag {};
  lua::Class<GridTypeTag>(L, "CustomGrid.GridType").constant("Horizontal", 0).constant("Vertical", 1).constant("Custom", 2);
  struct AlignHTag {};
  lua::Class<AlignHTag>(L, "CustomGrid.AlignmentHorizontal").constant("Left", 0).constant("Right", 1).constant("Center", 2);
  struct AlignVTag {};
  lua::Class<AlignVTag>(L, "CustomGrid.AlignmentVertical").constant("Up", 0).constant("Down", 1).constant("Center", 2);
  struct StartAxisTag {};
  lua::Class<StartAxisTag>(L, "CustomGrid.StartAxis").constant("Horizontal", 0).constant("Vertical", 1);
  struct PaddingTypeTag {};
  // CheckPadding below accepts exactly these four values; a new side needs a constant here and a
  // wider range there.
  lua::Class<PaddingTypeTag>(L, "CustomGrid.PaddingType")
      .constant("Left", 0).constant("Right", 1).constant("Up", 2).constant("Down", 3);
  // Properties go through the grid's accessors, not its fields. paddingSize and rowsAndColumns
  // hold whole numbers, so the setters cut fractions toward zero: 2.9 becomes 2 and -2.9 becomes
  // -2.
  lua::Class<CustomGrid>(L, "CustomGrid")
      .base<platform::Component>()
      .property("depth", &CustomGrid::depth, &CustomGrid::setDepth)
      .property("setSelfWidget", &CustomGrid::setSelfWidget, &CustomGrid::setSetSelfWidget)
      .property("gridType", enumProperty(&CustomGrid::gridType), enumSetter(&CustomGrid::setGridType, 2))
      .property("scrollView", &CustomGrid::scrollView, &CustomGrid::setScrollView)
      .property("useItemWidget", &CustomGrid::useItemWidget, &CustomGrid::setUseItemWidget)
      .property("spacing", [](const CustomGrid& g) { return v3(g.spacing()); },
                [](CustomGrid& g, Vector3 v) { g.setSpacing({v.x, v.y}); })
      .property("offset", [](const CustomGrid& g) { return v3(g.offset()); },
                [](CustomGrid& g, Vector3 v) { g.setOffset({v.x, v.y}); })
      .method("GetPadding", [](const CustomGrid& g) {
        // Returned in the order left, right, up, down, the same order SetPadding takes, so the
        // four values can be passed straight back.
        const CustomGrid::Padding p = g.padding();
        return std::tuple<int, int, int, int>(p.left, p.right, p.up, p.down);
      })
      .method("SetPadding", [](CustomGrid& g, int left, int right, int up, int down) { g.setPadding({left, right, up, down}); })
      .property("paddingSize", [](const CustomGrid& g) { return Vector3(float(g.paddingSize().x), float(g.paddingSize().y), 0); },
                [](CustomGrid& g, Vector3 v) { g.setPaddingSize({static_cast<int>(v.x), static_cast<int>(v.y)}); })
      .property("rowsAndColumns",
                [](const CustomGrid& g) { return Vector3(float(g.rowsAndColumns().x), float(g.rowsAndColumns().y), 0); },
                [](CustomGrid& g, Vector3 v) { g.setRowsAndColumns({static_cast<int>(v.x), static_cast<int>(v.y)}); })
      .property("startAxis", enumProperty(&CustomGrid::startAxis), enumSetter(&CustomGrid::setStartAxis, 1))
      .property("alignmentHorizontal", enumProperty(&CustomGrid::alignmentHorizontal),
                enumSetter(&CustomGrid::setAlignmentHorizontal, 2))
      .property("alignmentVertical", enumProperty(&CustomGrid::alignmentVertical),
                enumSetter(&CustomGrid::setAlignmentVertical, 2))
      .method("SetPosition", &CustomGrid::SetPosition)
      .method("CheckPadding", [](CustomGrid& g, int side) {
        // The same guard as in enumSetter, written out because this is a method argument and not a
        // property.
        if (side < 0 || side > 3) throw lua::Error("padding type out of range");
        g.CheckPadding(static_cast<CustomGrid::PaddingType>(side));
      })
      .method("CreatePadding", &CustomGrid::CreatePadding);
}

// Paging state such as curPage, maxPage and dataCount is read-only for scripts; they change it
// through the methods.
void bindPaging(lua_State* L) {
  lua::Class<ScrollViewController>(L, "ScrollViewController")
      .base<platform::Component>()
      .property("limitCount", [](const ScrollViewController& c) { return c.limitCount; })
      .property("firstDataIndex", [](const ScrollViewController& c) { return c.firstDataIndex; })
      .property("dataCount", [](const ScrollViewController& c) { return c.dataCount; })
      .property("enabledLimit", [](const ScrollViewController& c) { return c.enabledLimit; })
      .method("SetList", [](ScrollViewController& c, int n, lua::Function<void(SceneObject*)> refresh,
                            lua::Function<void(SceneObject*)> create) {
        // Each of the two functions is converted on its own, so a script can pass a refresh
        // function without a create function.
        c.SetList(n, cellCallback(refresh), cellCallback(create));
      });
  lua::Class<VerticalScrollView>(L, "VerticalScrollView")
      .base<platform::Component>()
      .field("start", &VerticalScrollView::start)
      .field("end", &VerticalScrollView::end)
      .method("Move", [](VerticalScrollView& v, float y, SceneObject* origin) { v.Move(y, origin); })
      .method("MoveEnd", [](VerticalScrollView& v, float y, SceneObject* origin) { v.MoveEnd(y, origin); });
  // Only the static SetScroll is exposed, so an empty tag stands in for the class and scripts get
  // no instance to work with.
  struct ScrollViewManagerTag {};
  lua::Class<ScrollViewManagerTag>(L, "ScrollViewManager").function("SetScroll", &ScrollViewManager::SetScroll);
  lua::Class<PageTurn>(L, "PageTurn")
      .base<platform::Component>()
      .property("curPage", [](const PageTurn& p) { return p.curPage; })
      .property("maxPage", [](const PageTurn& p) { return p.maxPage; })
      .method("SetMaxPage", &PageTurn::SetMaxPage)
      .method("StartPageTurn", [](PageTurn& p, int zys, lua::Function<void(int)> cb, int start) {
        // `cb` is tested here so that a missing function arrives as a null std::function and not
        // as a wrapper round nothing. The explicit std::function type is needed because a lambda
        // and nullptr have no common type for the conditional.
        p.StartPageTurn(zys, cb ? std::function<void(int)>([cb](int page) { cb(page); }) : nullptr, start);
      })
      .method("OnClickLeftBtn", &PageTurn::OnClickLeftBtn)
      .method("OnClickRightBtn", &PageTurn::OnClickRightBtn)
      .method("SetCurPage", &PageTurn::SetCurPage)
      .method("RefreshPageTurn", &PageTurn::RefreshPageTurn)
      .method("Refresh", &PageTurn::Refresh);
  lua::Class<PageTurnControl>(L, "PageTurnControl")
      .base<platform::Component>()
      .property("maxPage", [](const PageTurnControl& p) { return p.maxPage; })
      .method("SetMaxPage", &PageTurnControl::SetMaxPage)
      // StartPageTurn(pages, fn(page)) or StartPageTurn(unit, count, fn(ok, first, last)).
      .method("StartPageTurn", [](PageTurnControl& p, int a, lua::Ref second, lua::Function<void(bool, int, int)> cb) {
        lua_State* S = second.state();
        if (cb) {
          // Starts as false so that an absent second argument, which has no Lua state to push to,
          // ends in the error below.
          bool isCount = false;
          lua_Integer count = 0;
          if (S) {
            second.push(S);
            // lua_isinteger accepts only a number stored as an integer. The float 3.0 and the
            // string "3" are refused, although lua_tointeger would convert both.
            isCount = lua_isinteger(S, -1) != 0;
            count = lua_tointeger(S, -1);
            lua_pop(S, 1);
          }
          // Thrown only after the pop, so the Lua stack is back at its earlier height when the
          // error leaves.
          if (!isCount) throw lua::Error("StartPageTurn(unit, count, callback): an integer count expected");
          p.StartPageTurn(a, static_cast<int>(count), [cb](bool ok, int first, int last) { cb(ok, first, last); });
          return;
        }
        // Stays empty when the second argument is missing or not a function; paging still starts,
        // just without a page callback.
        std::function<void(int)> onPage;
        if (S && second.isFunction()) {
          second.push(S);
          // The function has to be read while the pushed value is on the stack, hence before the
          // pop.
          auto fn = lua::Stack<lua::Function<void(int)>>::get(S, -1);
          lua_pop(S, 1);
          onPage = [fn](int page) { fn(page); };
        }
        p.StartPageTurn(a, std::move(onPage));
      })
      .method("OnClickLeftBtn", &PageTurnControl::OnClickLeftBtn)
      .method("OnClickRightBtn", &PageTurnControl::OnClickRightBtn)
      .method("Refresh", &PageTurnControl::Refresh)
      .method("GetCurPage", &PageTurnControl::GetCurPage);
  // Scripts get only the number of entries, worked out afresh at each read.
  lua::Class<BannerLoop>(L, "BannerLoop")
      .base<platform::Component>()
      .property("count", [](const BannerLoop& b) { return static_cast<int>(b.mLoopDatas.size()); });
}

}  // namespace

// The one function here visible to other files; the three binders are local to this one.
void bindScrollLists(lua_State* L) {
  bindLoopGrid(L);
  bindCustomGrid(L);
  bindPaging(L);
}

}  // namespace lifeshell
