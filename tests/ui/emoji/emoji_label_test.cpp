// The emoji label and EmoMgr on the demo's font (real glyph geometry).
#include "ui/emoji_label.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/text/font.h"

using namespace platform;
using namespace lifeshell;

namespace {

// The expected positions below come from this font's own glyph widths, and the first test asserts
// that it loaded.
const char* kFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// gtest builds a new fixture for each test, so the engine, its objects and the font start fresh,
// while the static state of EmoMgr does not.
struct EmojiFixture : ::testing::Test {
  Engine engine;
  std::shared_ptr<text::Font> font = text::loadFontFile(kFont);
  ui::Atlas* atlas(std::vector<std::string> names) {
    auto* a = engine.createObject("EmojiAtlas")->addComponent<ui::Atlas>();
    a->setSpriteNames(names);
    return a;
  }
  UIEmojiLabel* emojiLabel(ui::Atlas* a, const std::string& text) {
    SceneObject* g = engine.createObject("Chat");
    g->setActive(false);  // fields first, then awake (which reads the atlas)
    auto* l = g->addComponent<UIEmojiLabel>();
    l->emojAtlas = Weak<ui::Atlas>(a);
    l->fontFace = font;
    l->fontSize = 20;
    l->overflow = ui::Overflow::ResizeFreely;
    l->pivot = ui::Pivot::TopLeft;
    l->text = text;
    g->setActive(true);
    return l;
  }
  // Without the reset, the AtlasDic, mSpace and position lists one test leaves in EmoMgr would
  // still be there for the next.
  void TearDown() override { EmoMgr::Reset(); }
};

}  // namespace

// Each code that names an atlas sprite shrinks to one ‱, and its entry holds the position in the
// printed text, counted in characters. In "hi‱ you‱" the second mark is at 7; counted in UTF-8
// bytes it would be at 9, since ‱ takes three. The first two cases differ only in atlas order and
// must give the same result.
TEST_F(EmojiFixture, CodesBecomePlaceholdersAtTheSamePositionsInEitherOrder) {
  ASSERT_TRUE(font);
  struct Case {
    std::vector<std::string> atlasOrder;
    std::string text;
    std::string printed;
    std::vector<std::pair<int, std::string>> entries;
  };
  const Case cases[] = {
      {{"smile", "cry"}, "hi[#smile] you[#cry]", "hi‱ you‱", {{2, "[#smile]"}, {7, "[#cry]"}}},
      {{"cry", "smile"}, "hi[#smile] you[#cry]", "hi‱ you‱", {{2, "[#smile]"}, {7, "[#cry]"}}},
      {{"smile"}, "[#smile][#smile]x", "‱‱x", {{0, "[#smile]"}, {1, "[#smile]"}}},
      {{"smile"}, "a[#nope]b", "a[#nope]b", {}},  // not an atlas sprite: plain text
      {{}, "hi[#smile]", "hi[#smile]", {}},
  };
  for (const Case& c : cases) {
    UIEmojiLabel* l = emojiLabel(atlas(c.atlasOrder), c.text);
    EXPECT_EQ(l->printedText(), c.printed) << c.text;
    std::vector<std::pair<int, std::string>> got;
    for (const auto& d : l->pEmojShowData) got.emplace_back(d.index, d.key);
    // Sorting by index keeps the comparison independent of the order in which the label happens to
    // list its entries.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.entries) << c.text;
  }
}

TEST_F(EmojiFixture, SpritesSitOverThePlaceholderGlyphsOneFrameLater) {
  UIEmojiLabel* l = emojiLabel(atlas({"smile", "cry"}), "hi[#smile] you[#cry]");
  // The vertices are copied, so the expected positions stay those of the first text even after the
  // label is laid out again.
  const std::vector<Vector3> verts = l->vertices();  // lays out, starts the placement
  ASSERT_EQ(verts.size(), 4u * 7);                    // h i ‱ y o u ‱; the blank has none
  EXPECT_TRUE(l->emojSprs.empty());
  engine.runFrame();
  ASSERT_EQ(l->emojSprs.size(), 2u);
  // A sprite belongs at the mean of its glyph's four corners, raised by 10 and then moved by the
  // label's emojOffset.
  auto expected = [&](std::size_t glyph) {
    Vector3 sum;
    for (std::size_t v = 4 * glyph; v < 4 * glyph + 4; ++v) sum = sum + verts[v];
    return Vector3{sum.x / 4, sum.y / 4 + 10, 0} + l->emojOffset;
  };
  // Placeholders are glyphs 2 and 6 (the blank before "you" is not counted).
  const std::size_t glyphs[] = {2, 6};
  for (std::size_t k = 0; k < 2; ++k) {
    ui::Sprite* s = l->emojSprs[k].get();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->sceneObject().activeSelf());
    EXPECT_EQ(s->width, 30);
    // One depth above the label, the sprite is drawn over the placeholder glyph.
    EXPECT_EQ(s->depth, l->depth + 1);
    const Vector3 at = s->sceneObject().localPosition();
    EXPECT_NEAR(at.x, expected(glyphs[k]).x, 1e-3);
    EXPECT_NEAR(at.y, expected(glyphs[k]).y, 1e-3);
  }
  EXPECT_EQ(l->emojSprs[1].get()->spriteName, "cry");
  // A new text reuses the first sprite and leaves the second off.
  l->text = "[#cry]!";
  // Asking for the vertices lays out the new text and starts its placement; the sprites change in
  // the frame after.
  l->vertices();
  engine.runFrame();
  ASSERT_EQ(l->emojSprs.size(), 2u);
  EXPECT_EQ(l->emojSprs[0].get()->spriteName, "cry");
  EXPECT_TRUE(l->emojSprs[0].get()->sceneObject().activeSelf());
  EXPECT_FALSE(l->emojSprs[1].get()->sceneObject().activeSelf());
  // Destroying the label stops a pending placement.
  l->text = "[#smile]";
  l->vertices();
  // The layout just above has queued a placement for the next frame. Nothing is asserted
  // afterwards: the test passes if that frame runs without touching the destroyed label.
  engine.destroyImmediate(l);
  engine.runFrame();
}

TEST_F(EmojiFixture, EmoMgrReportsCodesAsIndexPairsThenAsCharacterPositions) {
  EmoMgr::AtlasDic = {"#01", "#02"};
  // The parser alone: index pairs in the replaced text.
  EmoMgr::mSpace = "  ";
  // With a two-blank mSpace the text becomes "a  b  ", so the first code covers characters 1 up to
  // 3 and the second 4 up to 6, the end not included.
  EmoMgr::SetEmo(std::string("a#01b#02"));
  ASSERT_EQ(EmoMgr::posList.size(), 2u);
  EXPECT_EQ(EmoMgr::posList[0], (Vector3{1, 3, 0}));
  EXPECT_EQ(EmoMgr::posList[1], (Vector3{4, 6, 0}));

  auto* l = engine.createObject("L")->addComponent<ui::Label>();
  l->fontFace = font;
  l->fontSize = 20;
  l->width = 300;
  l->height = 30;
  l->overflow = ui::Overflow::ClampContent;
  l->pivot = ui::Pivot::Center;
  EmoMgr::SetEmo(l, "a#01b#02", "  ");
  EXPECT_EQ(l->text, "a  b  ");
  EXPECT_EQ(EmoMgr::EmoList(), (std::vector<std::string>{"#01", "#02"}));
  ASSERT_EQ(EmoMgr::indices.size(), 6u);
  // The first blank after "a": one advance of "a" from the left edge, relative to the centre.
  const float a = font->glyph('a', 20).advance, blank = font->glyph(' ', 20).advance;
  // The pivot is the centre of a label 300 wide, so its left edge lies at -150 and the advances
  // are added from there.
  EXPECT_FLOAT_EQ(EmoMgr::PosList()[0].x, a - 150);
  EXPECT_FLOAT_EQ(EmoMgr::PosList()[1].x, a + 2 * blank + font->glyph('b', 20).advance - 150);
  EXPECT_EQ(l->alignment, ui::TextAlignment::Left);
}

// Parsing gives up at "#zz", so the known "#01" after it stays as plain text too and both lists
// remain empty.
TEST_F(EmojiFixture, EmoMgrStopsAtTheFirstUnknownCodeAndRightAlignsShortRightBubbles) {
  EmoMgr::AtlasDic = {"#01"};
  // The label's grandparent is named rightGo. At height 30 this label is aligned right, whereas
  // the parentless label of the test above, also 30 high, is aligned left. At height 40 this one
  // goes left as well.
  SceneObject* right = engine.createObject("rightGo");
  SceneObject* bubble = engine.createObject("bubble", right);
  auto* l = engine.createObject("L", bubble)->addComponent<ui::Label>();
  l->fontFace = font;
  l->width = 200;
  l->height = 30;
  EmoMgr::SetEmo(l, "#zz#01", "  ");
  EXPECT_TRUE(EmoMgr::EmoList().empty());
  EXPECT_TRUE(EmoMgr::PosList().empty());
  EXPECT_EQ(l->text, "#zz#01");
  EXPECT_EQ(l->alignment, ui::TextAlignment::Right);
  l->height = 40;
  EmoMgr::SetEmo(l, "x", "  ");
  EXPECT_EQ(l->alignment, ui::TextAlignment::Left);
  EXPECT_EQ(&UIEmojiWrapper::Instance(), &UIEmojiWrapper::Instance());
}
