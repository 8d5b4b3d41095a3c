// CustomGrid: rows, columns and grids with padding widgets, alignment and the own widget.
#include "ui/custom_grid.h"

#include "platform/engine/engine.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using lifeshell::CustomGrid;

namespace {

// The engine is declared first because the initialisers after it create objects in it. Table tests
// build one of these per case, so that padding widgets made in one case cannot show up in the
// next.
struct GridObjects {
  Engine engine;
  SceneObject* object = engine.createObject("Grid");
  ui::Widget* own = object->addComponent<ui::Widget>();
  CustomGrid* grid = object->addComponent<CustomGrid>();

  // Items start at y 7 and z 3 to tell a coordinate the layout wrote from one it left alone. With
  // width 0 an item gets no widget; otherwise its widget is a square.
  std::vector<SceneObject*> addItems(int n, int width = 0, ui::Pivot pivot = ui::Pivot::Center) {
    std::vector<SceneObject*> out;
    for (int i = 0; i < n; ++i) {
      SceneObject* item = engine.createObject("item" + std::to_string(i), object);
      item->setLocalPosition({0, 7, 3});
      if (width > 0) {
        auto* w = item->addComponent<ui::Widget>();
        w->width = w->height = width;
        w->pivot = pivot;
      }
      out.push_back(item);
    }
    return out;
  }
  SceneObject* pad(const char* name) const { return object->findChild(name); }
};

struct GridFixture : ::testing::Test, GridObjects {};

}  // namespace

// Each cell is as wide as the spacing, 100, and an item sits in its middle: from the left, 10 of
// padding plus 50 gives 60, then 160 and 260. The own widget spans 10 + 300 + 10 = 320, so when
// centred it runs from -160 to 160 and the padding middles lie at -155 and 155.
TEST_F(GridFixture, ARowLaysOutFromEitherSideWithPaddingAndOwnWidth) {
  struct Case {
    CustomGrid::AlignmentHorizontal align;
    std::vector<float> xs;
    float leftX, rightX;
    int ownWidth;
    ui::Pivot ownPivot;
  };
  using AH = CustomGrid::AlignmentHorizontal;
  const Case cases[] = {
      {AH::Left, {60, 160, 260}, 5, 315, 320, ui::Pivot::Left},
      {AH::Right, {-60, -160, -260}, -315, -5, 320, ui::Pivot::Right},
      {AH::Center, {-100, 0, 100}, -155, 155, 320, ui::Pivot::Center},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    GridObjects f;
    auto items = f.addItems(3);
    // The fields are written directly and SetPosition then applies them together, whereas the
    // setters run the layout on each change.
    f.grid->_setSelfWidget = true;
    f.grid->_spacing = {100, 100};
    f.grid->_alignmentHorizontal = c.align;
    f.grid->SetPosition();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(items[i]->localPosition().x, c.xs[i]) << i;
      EXPECT_FLOAT_EQ(items[i]->localPosition().y, 7) << i;  // items keep their y, z goes to 0
      EXPECT_FLOAT_EQ(items[i]->localPosition().z, 0) << i;
    }
    ASSERT_NE(f.pad("____paddingLeft"), nullptr);
    EXPECT_FLOAT_EQ(f.pad("____paddingLeft")->localPosition().x, c.leftX);
    EXPECT_FLOAT_EQ(f.pad("____paddingRight")->localPosition().x, c.rightX);
    EXPECT_EQ(f.pad("____paddingUp"), nullptr);  // a row does not use them
    EXPECT_EQ(f.own->width, c.ownWidth);
    // The items have no widgets here, and the height is the 10 of the padding widgets, not the
    // vertical spacing of 100.
    EXPECT_EQ(f.own->height, 10);
    EXPECT_EQ(f.own->pivot, c.ownPivot);
    // The padding widgets are invisible draggable margins that follow their size.
    auto* w = f.pad("____paddingLeft")->getComponent<ui::Widget>();
    EXPECT_EQ(w->width, 10);
    EXPECT_EQ(w->height, 10);
    EXPECT_TRUE(w->autoResizeBoxCollider);
    EXPECT_NE(f.pad("____paddingLeft")->getComponent<ui::DragScrollView>(), nullptr);
  }
}

// With _useItemWidget the spacing is a gap and not a cell size, so the step is 40 + 5 = 45. The
// pivot decides where in its 40 units an item's position lies: after 10 of padding that is -10 for
// Top, -30 for Center and -50 for Bottom. The own height is 10 + 3 * 40 + 2 * 5 + 10 = 150, and
// centring starts at -75 + 10 + 20 = -45.
TEST_F(GridFixture, AColumnUsesItemHeightsByPivot) {
  struct Case {
    CustomGrid::AlignmentVertical align;
    ui::Pivot itemPivot;
    std::vector<float> ys;
    int ownHeight;
  };
  using AV = CustomGrid::AlignmentVertical;
  // Items 40 high, gap 5, up/down padding 10.
  const Case cases[] = {
      {AV::Up, ui::Pivot::Center, {-30, -75, -120}, 150},
      {AV::Up, ui::Pivot::Top, {-10, -55, -100}, 150},
      {AV::Up, ui::Pivot::Bottom, {-50, -95, -140}, 150},
      {AV::Down, ui::Pivot::Center, {30, 75, 120}, 150},
      {AV::Center, ui::Pivot::Center, {-45, 0, 45}, 150},  // from the bottom up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align) * 10 + static_cast<int>(c.itemPivot));
    GridObjects f;
    auto items = f.addItems(3, 40, c.itemPivot);
    f.grid->_setSelfWidget = true;
    f.grid->_gridType = CustomGrid::GridType::Vertical;
    f.grid->_useItemWidget = true;
    f.grid->_spacing = {0, 5};
    f.grid->_alignmentVertical = c.align;
    f.grid->SetPosition();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(items[i]->localPosition().y, c.ys[i]) << i;
    EXPECT_EQ(f.own->height, c.ownHeight);
    EXPECT_EQ(f.own->width, 10);
    EXPECT_EQ(f.pad("____paddingLeft"), nullptr);
  }
}

TEST_F(GridFixture, AGridFillsRowsOrColumnsFirst) {
  auto items = addItems(7);
  grid->_setSelfWidget = true;
  grid->_gridType = CustomGrid::GridType::Custom;
  grid->_spacing = {100, 100};
  // Three items per row; the 0 leaves the number of rows to the item count, so 7 items make rows
  // of 3, 3 and 1.
  grid->_rowsAndColumns = {3, 0};
  grid->SetPosition();
  EXPECT_EQ(items[0]->localPosition(), Vector3(60, -60, 0));
  EXPECT_EQ(items[2]->localPosition(), Vector3(260, -60, 0));
  EXPECT_EQ(items[3]->localPosition(), Vector3(60, -160, 0));
  EXPECT_EQ(items[6]->localPosition(), Vector3(60, -260, 0));
  EXPECT_EQ(own->width, 320);
  EXPECT_EQ(own->height, 320);
  EXPECT_EQ(own->pivot, ui::Pivot::TopLeft);
  EXPECT_FLOAT_EQ(pad("____paddingRight")->localPosition().x, 315);
  EXPECT_FLOAT_EQ(pad("____paddingDown")->localPosition().y, -315);
  EXPECT_FLOAT_EQ(pad("____paddingDown")->localPosition().x, 160);
  // Columns first, two per column, centred both ways: columns of 2, 2, 2, 1, rows from the bottom.
  grid->_startAxis = CustomGrid::StartAxis::Vertical;
  // Seven items make four columns, 400 wide in all, with middles at -150, -50, 50 and 150. Two
  // rows put the middles at -50 and 50, and the equal padding on opposite sides cancels out.
  grid->_rowsAndColumns = {0, 2};
  grid->_alignmentHorizontal = CustomGrid::AlignmentHorizontal::Center;
  grid->_alignmentVertical = CustomGrid::AlignmentVertical::Center;
  grid->SetPosition();
  EXPECT_EQ(items[0]->localPosition(), Vector3(-150, -50, 0));
  EXPECT_EQ(items[1]->localPosition(), Vector3(-150, 50, 0));
  EXPECT_EQ(items[2]->localPosition(), Vector3(-50, -50, 0));
  // The last item is alone in its column and still takes the bottom place instead of the middle.
  EXPECT_EQ(items[6]->localPosition(), Vector3(150, -50, 0));
  EXPECT_EQ(own->pivot, ui::Pivot::Center);
}

TEST_F(GridFixture, SettersClampAndRunTheLayoutOnlyOnChange) {
  auto items = addItems(2);
  grid->setSpacing({100, 100});
  EXPECT_FLOAT_EQ(items[1]->localPosition().x, 160);
  // A position the layout would not choose here, so it survives only if no layout ran.
  items[1]->setLocalPosition({999, 0, 0});
  grid->setSpacing({100, 100});  // unchanged: no layout
  EXPECT_FLOAT_EQ(items[1]->localPosition().x, 999);
  // Both items still share one row in the grid, so the second returns to 10 + 100 + 50 = 160.
  grid->setGridType(CustomGrid::GridType::Custom);
  EXPECT_FLOAT_EQ(items[1]->localPosition().x, 160);

  grid->setPaddingSize({-5, 20});
  EXPECT_EQ(grid->paddingSize(), (CustomGrid::Int2{0, 20}));
  // A cross size of 0 hides the up and down widgets (their width would be 0).
  EXPECT_FALSE(pad("____paddingUp") && pad("____paddingUp")->activeSelf());
  EXPECT_FALSE(pad("____paddingDown") && pad("____paddingDown")->activeSelf());
  EXPECT_TRUE(pad("____paddingLeft")->activeSelf());
  EXPECT_EQ(pad("____paddingLeft")->getComponent<ui::Widget>()->height, 20);
  grid->setRowsAndColumns({-1, -1});
  EXPECT_EQ(grid->rowsAndColumns(), (CustomGrid::Int2{0, 0}));
  // A side with padding 0 is hidden.
  grid->setPadding({0, 10, 10, 10});
  // The hidden widget stays among the children and is only switched off, so pad() still finds it.
  EXPECT_FALSE(pad("____paddingLeft")->activeSelf());
  // The drag widgets drag the scroll view set on the grid, with the grid's depth.
  auto* view = engine.createObject("View")->addComponent<ui::ScrollView>();
  grid->setDepth(4);
  grid->setScrollView(view);
  EXPECT_EQ(pad("____paddingRight")->getComponent<ui::DragScrollView>()->scrollView.get(), view);
  EXPECT_EQ(pad("____paddingRight")->getComponent<ui::Widget>()->depth, 4);
}

TEST_F(GridFixture, PaddingChildrenAndInactiveChildrenAreNotLaidOut) {
  auto items = addItems(3);
  // The marker counts anywhere in the name, not just at its start, so an ordinary item carrying it
  // is skipped as well.
  items[0]->setName("my____paddingThing");
  items[1]->setActive(false);
  grid->_spacing = {100, 100};
  grid->SetPosition();
  EXPECT_FLOAT_EQ(items[0]->localPosition().x, 0);  // untouched
  EXPECT_FLOAT_EQ(items[1]->localPosition().x, 0);
  EXPECT_FLOAT_EQ(items[2]->localPosition().x, 60);  // first place, no gap
  // The own widget stays alone when the object has none: the flag is cleared.
  Engine other;
  // This object has no ui::Widget, unlike the fixture's own one.
  auto* bare = other.createObject("Bare")->addComponent<CustomGrid>();
  bare->setSetSelfWidget(true);
  EXPECT_FALSE(bare->setSelfWidget());
}
