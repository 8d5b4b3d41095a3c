#pragma once
// Smaller list and paging components of the window templates: a second recycling list for
// vertical grids whose cells carry their 1-based data index as their name, a hand-driven
// vertical drag area, a one-off fix-up of a grid's second child, two page-turn bars and the
// banner strip of the payment activities.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class Grid;
class Label;
class ScrollView;
struct Texture;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

class Texture2D;

// Keeps about a view's worth of cells (plus 8) under a toolkit grid and renames, refills and
// moves one cell a frame from one end to the other as the scroll view moves.
class ScrollViewController : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ScrollViewController";
  using CellCallback = std::function<void(platform::SceneObject* cell)>;

  platform::Weak<platform::ui::ScrollView> sv;
  platform::Weak<platform::ui::Grid> grid;
  platform::Weak<platform::SceneObject> cellGo;  // the cell template, also the grid's first child

  float svStartPos = 0;
  float svLastPos = 0;
  platform::Vector2 startClipOffset;
  int limitCount = 0;
  float maxHeight = 0;
  float minHeight = 0;
  bool enabledLimit = false;
  int firstDataIndex = 1;
  int dataCount = 0;
  CellCallback refreshCb;
  CellCallback createCb;

  void SetList(int _dataCount, CellCallback _refreshCb, CellCallback _createCb);

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void awake() override;
  void update() override;

 private:
  float cellHeight() const;
  float svY() const;
  platform::SceneObject* cellNamed(int index) const;
};

// A vertical drag area moved by hand: each frame's pointer (or first touch) movement moves the
// object and its panel's clip offset, within 281 .. `end`.
class VerticalScrollView : public platform::Component {
 public:
  static constexpr const char* kTypeName = "VerticalScrollView";
  int start = 281;  // kept for the templates; the lower limit is the number 281
  int end = 2881;
  float beginY = 0;
  platform::Vector3 beginVector;

  void Move(float y, platform::SceneObject* origin = nullptr);
  void MoveEnd(float y, platform::SceneObject* origin = nullptr) {}

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void update() override;
};

struct ScrollViewManager {
  // Repositions the grid on trans2 now and, when the scroll view on trans1 stands above the
  // grid, moves the grid's second child up to 130 - childCount * 130.
  static void SetScroll(platform::SceneObject* trans1, platform::SceneObject* trans2);
};

// Left and right buttons over pages stratIndex .. maxPage, with grey variants for the ends.
class PageTurn : public platform::Component {
 public:
  static constexpr const char* kTypeName = "PageTurn";
  int curPage = 1;
  int stratIndex = 1;
  int maxPage = 1;
  std::function<void(int)> callbackOnce;
  platform::Weak<platform::SceneObject> LeftBtnGo, RightBtnGo, LeftBtnHuiGo, RightBtnHuiGo;

  void SetMaxPage(int maxpage) { maxPage = maxpage; }
  void StartPageTurn(int zys, std::function<void(int)> _callback, int _startIndex);
  void OnClickLeftBtn();
  void OnClickRightBtn();
  void SetCurPage(int _curPage);
  void RefreshPageTurn(int _curPage);
  void Refresh();

  static void Register(platform::ComponentRegistry& registry);

 private:
  void showButtons();
};

// Page buttons and a "第 n 页" label; type 1 reports the page, type 2 the range of items on it.
class PageTurnControl : public platform::Component {
 public:
  static constexpr const char* kTypeName = "PageTurnControl";
  int controlType = 1;
  int curPage = 1;
  int stratIndex = 1;
  int endIndex = 1;
  int maxPage = 1;
  int unit = 1;
  int count = 1;
  std::function<void(int)> callbackType1;
  std::function<void(bool, int, int)> callbackType2;
  platform::Weak<platform::SceneObject> LeftBtnGo, RightBtnGo;
  platform::Weak<platform::ui::Label> pageText;

  void SetMaxPage(int _maxPage);
  void StartPageTurn(int zys, std::function<void(int)> _callback);
  void StartPageTurn(int _unit, int _count, std::function<void(bool, int, int)> _callback);
  void OnClickLeftBtn();
  void OnClickRightBtn();
  void Refresh();
  int GetCurPage() const { return curPage; }

  static void Register(platform::ComponentRegistry& registry);

 private:
  void showButtons();
};

// The shop's activity banners: one texture widget per product activity of the payment service
// under `BannersGrid`, each dragging the scroll view on this object.
class BannerLoop : public platform::Component {
 public:
  static constexpr const char* kTypeName = "BannerLoop";
  struct ItemInfo {
    int key = 0;
    int type = 0;
    int num = 0;
    int gender = 0;
  };
  struct BannerPiece {
    int productId = 0;
    int paType = 0;
    std::shared_ptr<Texture2D> img;
    std::vector<ItemInfo> items;
  };

  platform::Weak<platform::ui::Grid> BannersGrid;
  std::vector<BannerPiece> mLoopDatas;

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void start() override;
};

// Registers LoopGrid, CustomGrid and the components above by name.
void RegisterScrollLists(platform::ComponentRegistry& registry);

}  // namespace lifeshell
