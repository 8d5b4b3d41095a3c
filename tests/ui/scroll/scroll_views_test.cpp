// The smaller list and paging components: ScrollViewController, VerticalScrollView,
// ScrollViewManager, PageTurn, PageTurnControl and BannerLoop.
#include "ui/scroll_views.h"

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tweens.h"
#include "sdk/pay_manager.h"
#include "support/update_fixture.h"
#include "update/asset.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace platform;
using namespace lifeshell;

namespace {

// A scroll view over a grid of cells 100 high; the controller's own panel shows 600.
struct Controller {
  Engine engine;
  SceneObject* holder = engine.createObject("Holder");
  SceneObject* viewObject = engine.createObject("View", holder);
  ui::ScrollView* view = nullptr;
  ui::Grid* grid = nullptr;
  ScrollViewController* controller = nullptr;
  std::vector<std::string> refreshed;
  int created = 0;

  // The holder stays inactive while its panel, grid and template are wired up, because the
  // controller reads them when it wakes on the last line. The clip height of 600 and the cell
  // height of 100 are the figures behind the limit of 14 checked below.
  Controller() {
    ui::registerToolkit(engine.registry());
    holder->setActive(false);  // fields first, then awake
    holder->addComponent<ui::Panel>()->clipHeight = 600;
    viewObject->addComponent<ui::Panel>()->clipOffset = {0, 3};
    view = viewObject->addComponent<ui::ScrollView>();
    view->movement = ui::Movement::Vertical;
    viewObject->setLocalPosition({0, 20, 0});
    SceneObject* gridObject = engine.createObject("Grid", viewObject);
    grid = gridObject->addComponent<ui::Grid>();
    grid->arrangement = ui::Grid::Arrangement::Vertical;
    grid->cellHeight = 100;
    SceneObject* cell = engine.createObject("Cell", gridObject);
    // The template is the grid's first child and stays inactive, so it takes sibling index 0 and
    // activeCells leaves it out.
    cell->setActive(false);
    controller = holder->addComponent<ScrollViewController>();
    controller->sv = Weak<ui::ScrollView>(view);
    controller->grid = Weak<ui::Grid>(grid);
    controller->cellGo = Weak<SceneObject>(cell);
    holder->setActive(true);
  }
  // The first callback notes a cell's name at the moment it is refreshed, so the tests also see
  // that the name was set before the call. The second counts the cells that had to be built.
  void setList(int n) {
    controller->SetList(n, [this](SceneObject* c) { refreshed.push_back(c->name()); },
                        [this](SceneObject*) { ++created; });
  }
  // Returns the names in sibling order, not sorted, so a cell moved to the wrong end of the grid
  // shows up in the comparison.
  std::vector<std::string> activeCells() const {
    std::vector<std::string> out;
    for (SceneObject* c : grid->sceneObject().children())
      if (c->activeSelf()) out.push_back(c->name());
    return out;
  }
};

}  // namespace

TEST(ScrollViewController, KeepsAViewOfCellsPlusEightNamedByDataIndex) {
  struct Case {
    int data;
    int cells;
    bool recycling;
  };
  // 100 entries are more than the limit, so 14 cells are built and recycled. 5 entries get a cell
  // each and need no recycling, and an empty list builds nothing.
  for (const Case& c : {Case{100, 14, true}, Case{5, 5, false}, Case{0, 0, false}}) {
    SCOPED_TRACE(c.data);
    Controller f;
    // 600 / 100 gives 6 visible cells, plus 8 spare ones makes 14.
    EXPECT_EQ(f.controller->limitCount, 14);
    EXPECT_FLOAT_EQ(f.controller->svStartPos, 20);
    EXPECT_FLOAT_EQ(f.controller->maxHeight, 120);
    EXPECT_FLOAT_EQ(f.controller->minHeight, -120);
    f.setList(c.data);
    std::vector<std::string> names;
    for (int i = 1; i <= c.cells; ++i) names.push_back(std::to_string(i));
    EXPECT_EQ(f.activeCells(), names);
    EXPECT_EQ(f.created, c.cells);
    // This has to be checked before the second SetList, which adds its own names to the same
    // vector.
    EXPECT_EQ(f.refreshed, names);
    EXPECT_EQ(f.controller->enabledLimit, c.recycling);
    // A second, shorter list reuses the cells and hides the rest.
    f.created = 0;
    f.setList(3);
    // With 14 or 5 cells already there, nothing new is built for 3 entries. After the empty list
    // all 3 must be created.
    EXPECT_EQ(f.created, std::max(0, 3 - c.cells));
    EXPECT_EQ(f.activeCells(), (std::vector<std::string>{"1", "2", "3"}));
    // The view keeps the position and the clip offset that it had when the controller woke, so a
    // new list begins at the top.
    EXPECT_EQ(f.viewObject->localPosition().y, 20);
    EXPECT_EQ(f.viewObject->getComponent<ui::Panel>()->clipOffset, (Vector2{0, 3}));
  }
}

TEST(ScrollViewController, MovesOneCellAFrameBetweenTheEnds) {
  Controller f;
  f.setList(100);
  f.engine.runFrame();
  // Filling the list refreshed 14 cells. Dropping those names leaves only what the next move
  // refreshes.
  f.refreshed.clear();
  // Pushed up by a cell and a half: cell 1 (at y 0) stands at 150 > 120, goes below cell 14.
  f.viewObject->setLocalPosition({0, 150, 0});
  f.engine.runFrame();
  // Data indexes count from 1. The window of 14 cells slides from 1 to 14 on to 2 to 15, so a
  // single cell is refreshed, under its new name.
  EXPECT_EQ(f.controller->firstDataIndex, 2);
  EXPECT_EQ(f.refreshed, (std::vector<std::string>{"15"}));
  SceneObject* moved = f.grid->sceneObject().findChild("15");
  ASSERT_NE(moved, nullptr);
  // The template holds index 0 and the 14 cells hold 1 to 14, so 14 is the end of the list.
  EXPECT_EQ(moved->siblingIndex(), 14);  // the last child
  EXPECT_FLOAT_EQ(moved->localPosition().y, -1400);  // one cell below cell 14 (at -1300)
  // Nothing more until it moves again, and a tiny movement is ignored.
  f.viewObject->setLocalPosition({0, 150.03f, 0});
  f.engine.runFrame();
  EXPECT_EQ(f.controller->firstDataIndex, 2);
  // Pulled back down far enough: cell 15 goes back to the top as cell 1, after the template.
  f.viewObject->setLocalPosition({0, -1400 + 1380.0f - 2000, 0});
  f.engine.runFrame();
  EXPECT_EQ(f.controller->firstDataIndex, 1);
  EXPECT_EQ(f.grid->sceneObject().child(0)->name(), "Cell");
  // The same object comes back under a new name, which shows that cells are recycled and not
  // rebuilt. It must follow the template, which keeps index 0.
  EXPECT_EQ(f.grid->sceneObject().child(1), moved);
  EXPECT_EQ(moved->name(), "1");
  EXPECT_FLOAT_EQ(moved->localPosition().y, 0);
}

TEST(ScrollViewController, ACellHeightOfZeroKeepsEightCells) {
  Engine engine;
  auto* holder = engine.createObject("Holder");
  holder->setActive(false);
  holder->addComponent<ui::Panel>()->clipHeight = 600;
  auto* grid = engine.createObject("Grid")->addComponent<ui::Grid>();
  grid->cellHeight = 0;
  auto* controller = holder->addComponent<ScrollViewController>();
  controller->grid = Weak<ui::Grid>(grid);
  holder->setActive(true);
  // The visible part of the count would be 600 / 0. It counts as none here, which leaves the 8
  // spare cells.
  EXPECT_EQ(controller->limitCount, 8);
  controller->SetList(20, nullptr, nullptr);  // no template, no scroll view: no crash
  // The frames run the controller's own update with its scroll view and template still unset.
  engine.runFrames(2);
}

TEST(VerticalScrollView, MovesWithThePointerWithinItsLimits) {
  Engine engine;
  auto* o = engine.createObject("Drag");
  auto* panel = o->addComponent<ui::Panel>();
  auto* v = o->addComponent<VerticalScrollView>();
  o->setLocalPosition({0, 300, 0});
  // A step that would pass the limit is refused whole, not shortened: the object stays at 300 and
  // does not stop at 281. The next step lands exactly on 281 and is accepted.
  v->Move(-30);  // to 270: below 281
  EXPECT_FLOAT_EQ(o->localPosition().y, 300);
  v->Move(-19);  // to 281
  EXPECT_FLOAT_EQ(o->localPosition().y, 281);
  // The clip offset moves against the object: 300 - 281 = 19 down in position is 19 up in the
  // offset. Their sum stays the same, so the visible window stands still while the content slides.
  EXPECT_FLOAT_EQ(panel->clipOffset.y, 19);
  // By the pointer: a press, then each held frame moves by the pointer's step.
  engine.input().pointerDown({0, 10, 0});
  engine.runFrame();
  engine.input().pointerMove({0, 60, 0});
  engine.runFrame();
  // The pointer went from 10 to 60, so 281 + 50 = 331.
  EXPECT_FLOAT_EQ(o->localPosition().y, 331);
  engine.input().pointerMove({0, 9000, 0});  // past `end`: refused, the start point still moves on
  engine.runFrame();
  engine.input().pointerMove({0, 8990, 0});
  engine.runFrame();
  // The refused step left 9000 as the new start point, so moving to 8990 counts as -10 and gives
  // 321. Measured from the old start at 60 it would be a step of 8930 and be refused again.
  EXPECT_FLOAT_EQ(o->localPosition().y, 321);
  engine.input().pointerUp({0, 8990, 0});
  engine.runFrame();
  // A finger moves it the same way (its own touch phases, not the mouse it also works).
  engine.input().touchDown(0, {0, 0});
  engine.runFrame();
  engine.input().touchMove(0, {0, -25});
  engine.runFrame();
  // 321 - 25 = 296. If the finger were counted a second time as the mouse, the result would be
  // 271.
  EXPECT_FLOAT_EQ(o->localPosition().y, 296);
  engine.input().touchUp(0, {0, -25});
  engine.runFrame();
}

TEST(ScrollViewManager, MovesTheSecondChildOnlyWhenTheViewStandsAbove) {
  struct Case {
    float viewY, secondY;
    float expected;
  };
  // Only the first case moves the child: the view is clearly above 0 and the child is at exactly
  // 0. The others each break one condition: the child is already placed at -5, the view is below,
  // or its 0.04 is too small to count.
  for (const Case& c : {Case{100, 0, 130 - 3 * 130}, Case{100, -5, -5}, Case{-100, 0, 0}, Case{0.04f, 0, 0}}) {
    SCOPED_TRACE(c.viewY);
    Engine engine;
    auto* view = engine.createObject("View");
    view->addComponent<ui::ScrollView>();
    view->setLocalPosition({0, c.viewY, 0});
    auto* gridObject = engine.createObject("Grid");
    auto* grid = gridObject->addComponent<ui::Grid>();
    grid->hideInactive = true;
    // The middle child is inactive, yet the expected 130 - 3 * 130 = -260 counts all three. With
    // the two active ones alone it would be -130.
    for (int i = 0; i < 3; ++i) engine.createObject("c", gridObject)->setActive(i != 1);
    gridObject->child(1)->setLocalPosition({0, c.secondY, 0});
    ScrollViewManager::SetScroll(view, gridObject);
    EXPECT_FLOAT_EQ(gridObject->child(1)->localPosition().y, c.expected);
  }
  // Null arguments must simply return.
  ScrollViewManager::SetScroll(nullptr, nullptr);
}

TEST(PageTurnControl, PagesByCountAndUnit) {
  struct Case {
    int unit, count, page;
    int pages;
    std::tuple<bool, int, int> reported;
    const char* text;
  };
  // 25 entries in units of 10 round up to 3 pages. Page 3 starts at (3 - 1) * 10 + 1 = 21, and its
  // end is cut from 30 to 25. With a unit of 0 the range is 1 to 0, which is empty.
  const Case cases[] = {
      {10, 25, 3, 3, {true, 21, 25}, "第3页"},
      {10, 25, 2, 3, {true, 11, 20}, "第2页"},
      {10, 5, 1, 1, {true, 1, 5}, "第1页"},
      {0, 5, 1, 1, {true, 1, 0}, "第1页"},  // a unit of 0: one page, no division by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + "/" + std::to_string(c.count));
    Engine engine;
    auto* o = engine.createObject("Pager");
    auto* left = engine.createObject("Left", o);
    auto* right = engine.createObject("Right", o);
    auto* label = engine.createObject("Text", o)->addComponent<ui::Label>();
    auto* p = o->addComponent<PageTurnControl>();
    p->LeftBtnGo = Weak<SceneObject>(left);
    p->RightBtnGo = Weak<SceneObject>(right);
    p->pageText = Weak<ui::Label>(label);
    std::tuple<bool, int, int> last;
    // The tuple starts as false, 0, 0, so a true in it proves that the callback ran. The
    // single-page cases show that StartPageTurn itself reports the first page, without a click.
    p->StartPageTurn(c.unit, c.count, [&](bool b, int s, int e) { last = {b, s, e}; });
    EXPECT_EQ(p->maxPage, c.pages);
    // Paging starts at page 1, so reaching page n takes n - 1 clicks.
    for (int i = 1; i < c.page; ++i) p->OnClickRightBtn();
    if (c.page == c.pages) p->OnClickRightBtn();  // past the last page: nothing
    EXPECT_EQ(p->GetCurPage(), c.page);
    EXPECT_EQ(last, c.reported);
    EXPECT_EQ(label->text, c.text);
    // An arrow is hidden at the end where it has nowhere to go, so with a single page both are
    // hidden.
    EXPECT_EQ(left->activeSelf(), c.page > 1);
    EXPECT_EQ(right->activeSelf(), c.page < c.pages);
  }
}

TEST(PageTurnControl, TypeOneReportsThePageAndAShrunkMaximumMovesBack) {
  Engine engine;
  auto* p = engine.createObject("Pager")->addComponent<PageTurnControl>();
  std::vector<int> pages;
  p->StartPageTurn(4, [&](int page) { pages.push_back(page); });
  p->OnClickRightBtn();
  p->OnClickRightBtn();
  p->SetMaxPage(2);
  // The start reports 1 and the clicks report 2 and 3. Lowering the maximum to 2 while on page 3
  // moves back to 2 and reports that as well.
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 2}));
  p->OnClickLeftBtn();
  p->OnClickLeftBtn();  // at page 1: nothing
  EXPECT_EQ(pages.back(), 1);
  EXPECT_EQ(pages.size(), 5u);
}

TEST(PageTurn, StartsWithinRangeAndShowsGreyButtonsAtTheEnds) {
  Engine engine;
  auto* o = engine.createObject("Pager");
  SceneObject* buttons[4];
  const char* names[4] = {"L", "R", "LGrey", "RGrey"};
  for (int i = 0; i < 4; ++i) buttons[i] = engine.createObject(names[i], o);
  auto* p = o->addComponent<PageTurn>();
  p->LeftBtnGo = Weak<SceneObject>(buttons[0]);
  p->RightBtnGo = Weak<SceneObject>(buttons[1]);
  p->LeftBtnHuiGo = Weak<SceneObject>(buttons[2]);
  p->RightBtnHuiGo = Weak<SceneObject>(buttons[3]);
  std::vector<int> pages;
  // The last argument is the lowest page, so page 2 takes the part of the first page: the left
  // button gives way to its grey twin there.
  p->StartPageTurn(5, [&](int page) { pages.push_back(page); }, 2);
  EXPECT_EQ(p->curPage, 2);
  EXPECT_FALSE(buttons[0]->activeSelf());
  EXPECT_TRUE(buttons[2]->activeSelf());
  EXPECT_TRUE(buttons[1]->activeSelf());
  EXPECT_FALSE(buttons[3]->activeSelf());
  EXPECT_EQ(pages, (std::vector<int>{2}));
  p->OnClickLeftBtn();  // the start page: nothing
  // Three of the five clicks lead from 2 to 5. The other two are past the end and report nothing.
  for (int i = 0; i < 5; ++i) p->OnClickRightBtn();
  EXPECT_EQ(pages, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_TRUE(buttons[3]->activeSelf());
  p->RefreshPageTurn(3);  // no callback
  EXPECT_EQ(pages.size(), 4u);
  EXPECT_TRUE(buttons[0]->activeSelf());
  p->SetCurPage(4);
  // The last entry was 5 until now, so this 4 comes from SetCurPage, which does report, unlike
  // RefreshPageTurn.
  EXPECT_EQ(pages.back(), 4);
  // Above the maximum at the start: lowered to it. Without grey buttons: no crash.
  auto* q = engine.createObject("Other")->addComponent<PageTurn>();
  q->curPage = 9;
  q->StartPageTurn(3, nullptr, 1);
  // The page set beforehand is brought into the range 1 to 3, not reset to the start page. The
  // null callback is accepted too.
  EXPECT_EQ(q->curPage, 3);
}

TEST(BannerLoop, MakesOneDraggableBannerPerProductActivity) {
  Engine engine;
  ui::registerToolkit(engine.registry());
  auto* pay = engine.createObject("GameManager")->addComponent<PayManager>();
  // The three activities differ in their item text: a valid array, only spaces, and an array that
  // is cut off.
  ChargeProductResult::Activity a{7, 1, "act_7", R"([{"key": 3, "type": 1, "num": 20, "gender": 0}])"};
  ChargeProductResult::Activity b{8, 2, "act_8", "   "};
  ChargeProductResult::Activity bad{9, 2, "act_9", "[1, 2"};
  pay->ProductActs = {a, b, bad};
  auto* viewObject = engine.createObject("Banners");
  viewObject->addComponent<ui::Panel>();
  auto* view = viewObject->addComponent<ui::ScrollView>();
  auto* grid = engine.createObject("Grid", viewObject)->addComponent<ui::Grid>();
  auto* loop = viewObject->addComponent<BannerLoop>();
  loop->BannersGrid = Weak<ui::Grid>(grid);
  log::Capture capture;
  // The products and the grid must be in place before this frame, in which the banners are built.
  // The log capture has to exist by then as well.
  engine.runFrame();
  // The activity with unreadable items still gets its entry, so one bad text does not cost the
  // player a banner.
  ASSERT_EQ(loop->mLoopDatas.size(), 3u);
  EXPECT_EQ(loop->mLoopDatas[0].productId, 7);
  ASSERT_EQ(loop->mLoopDatas[0].items.size(), 1u);
  EXPECT_EQ(loop->mLoopDatas[0].items[0].num, 20);
  EXPECT_TRUE(loop->mLoopDatas[1].items.empty());
  EXPECT_TRUE(loop->mLoopDatas[2].items.empty());  // not JSON: logged, no items
  bool logged = false;
  for (const auto& line : capture.lines()) logged |= line.text.find("BannerLoop: activity 9") != std::string::npos;
  EXPECT_TRUE(logged);
  ASSERT_EQ(grid->sceneObject().childCount(), 3u);
  SceneObject* banner = grid->sceneObject().child(1);
  EXPECT_NE(banner->getComponent<ui::TextureWidget>(), nullptr);
  EXPECT_TRUE(banner->getComponent<ui::TextureWidget>()->autoResizeBoxCollider);
  EXPECT_NE(banner->getComponent<ui::BoxCollider>(), nullptr);
  // Dragging a banner has to scroll the view it lies in, which takes both the collider and this
  // link.
  EXPECT_EQ(banner->getComponent<ui::DragScrollView>()->scrollView.get(), view);
  EXPECT_FLOAT_EQ(banner->localPosition().x, grid->cellWidth);  // laid out by the grid
}

TEST(BannerLoop, ShowsEachActivityPictureAtItsPixelSize) {
  // The shipped packages with the activity pictures' package; the asset manager loads from them.
  updatetest::Shell shell;
  updatetest::TempDir content;
  updatetest::writeStandardContent(content.path());
  updatetest::writeFile(content.path() / "UISprites/ActivityUI/texture/package.txt", "");
  // Width and height differ, so a mix-up of the two would show in the checks below.
  updatetest::writeFile(content.path() / "UISprites/ActivityUI/texture/act_7.png", updatetest::png(12, 6, 90));
  updatetest::bundle(content.path(), shell.packaged);
  shell.restart();
  // The engine is fetched after the restart, which brings the shell up with the bundled content.
  Engine& engine = *shell.engine;
  ui::registerToolkit(engine.registry());
  auto* pay = engine.createObject("GameManager")->addComponent<PayManager>();
  pay->ProductActs = {{7, 1, "act_7", ""}, {8, 1, "missing", ""}};
  auto* viewObject = engine.createObject("Banners");
  viewObject->addComponent<ui::Panel>();
  viewObject->addComponent<ui::ScrollView>();
  auto* grid = engine.createObject("Grid", viewObject)->addComponent<ui::Grid>();
  auto* loop = viewObject->addComponent<BannerLoop>();
  loop->BannersGrid = Weak<ui::Grid>(grid);
  engine.runFrame();
  ASSERT_EQ(loop->mLoopDatas.size(), 2u);
  ASSERT_TRUE(loop->mLoopDatas[0].img);
  EXPECT_EQ(loop->mLoopDatas[0].img->width(), 12);
  EXPECT_FALSE(loop->mLoopDatas[1].img);  // no such picture: an empty banner, no crash
  const auto* banner = grid->sceneObject().child(0)->getComponent<ui::TextureWidget>();
  ASSERT_TRUE(banner->mainTexture);
  // The banner takes the picture's own size, not the size of the grid's cell.
  EXPECT_EQ(banner->width, 12);
  EXPECT_EQ(banner->height, 6);
}
