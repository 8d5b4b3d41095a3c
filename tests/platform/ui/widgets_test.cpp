/*
 * Checks what widgets derive from their surroundings: alpha from the enclosing panels, a rectangle
 * from pivot and position, visibility from alpha and clipping, and a sprite's validity from its
 * atlas. The tests set fields directly on components and read the derived values at once, without
 * running a frame. The last test builds such components from a JSON template instead, where
 * strings name the types.
 */
#include "platform/engine/object_template.h"
#include "platform/ui/tweens.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::ui;

TEST(Widgets, AlphaMultipliesThroughNestedPanels) {
  Engine engine;
  auto* root = engine.createObject("Root");
  root->addComponent<Panel>()->alpha = 0.5f;
  auto* inner = engine.createObject("Inner", root);
  inner->addComponent<Panel>()->alpha = 0.5f;
  auto* label = engine.createObject("Label", inner)->addComponent<Label>();
  label->setAlpha(0.8f);
  // Both panels count, not just the nearest: 0.5 * 0.5 * 0.8 = 0.2.
  EXPECT_FLOAT_EQ(label->finalAlpha(), 0.2f);
  EXPECT_TRUE(label->isVisible());
  label->setAlpha(0);
  EXPECT_FALSE(label->isVisible());
}

TEST(Widgets, PivotPlacesTheRectangleAndClippingHidesWidgetsOutsideThePanel) {
  Engine engine;
  auto* root = engine.createObject("Root");
  auto* panel = root->addComponent<Panel>();
  panel->clipping = Clipping::SoftClip;
  panel->clipWidth = 200;
  panel->clipHeight = 200;
  auto* item = engine.createObject("Item", root);
  auto* sprite = item->addComponent<Sprite>();
  sprite->width = 40;
  sprite->height = 20;
  // The position is now the top left corner and y grows upwards, so a 40 x 20 sprite at (10, 10)
  // spans x 10 to 50 and y from 10 down to -10.
  sprite->pivot = Pivot::TopLeft;
  item->setLocalPosition({10, 10, 0});
  const Rect r = sprite->worldRect();
  EXPECT_FLOAT_EQ(r.xMin, 10);
  EXPECT_FLOAT_EQ(r.xMax, 50);
  EXPECT_FLOAT_EQ(r.yMin, -10);
  EXPECT_FLOAT_EQ(r.yMax, 10);
  EXPECT_TRUE(sprite->isVisible());
  // The sprite now spans x 300 to 340, beyond the 200 wide view, until the clip offset moves the
  // view by the same 300.
  item->setLocalPosition({300, 0, 0});
  EXPECT_FALSE(sprite->isVisible());
  panel->clipOffset = {300, 0};  // the view scrolled over to it
  EXPECT_TRUE(sprite->isVisible());
}

TEST(Widgets, SpriteKnowsItsAtlasAndTakesItsSize) {
  Engine engine;
  auto* atlasObject = engine.createObject("CommonAtlas");
  auto* atlas = atlasObject->addComponent<Atlas>();
  atlas->sprites = {{"btn_ok", 120, 48}, {"icon", 32, 32}};
  auto* sprite = engine.createObject("S")->addComponent<Sprite>();
  sprite->atlas = atlas;
  sprite->spriteName = "btn_ok";
  EXPECT_TRUE(sprite->isValid());
  // Takes the size from the atlas entry that spriteName selects, so atlas and name must be set
  // first.
  sprite->makePixelPerfect();
  EXPECT_EQ(sprite->width, 120);
  EXPECT_EQ(sprite->height, 48);
  sprite->spriteName = "missing";
  EXPECT_FALSE(sprite->isValid());
  engine.destroyImmediate(atlasObject);
  sprite->spriteName = "icon";
  EXPECT_FALSE(sprite->isValid());  // the atlas is gone, not dangling
}

TEST(Widgets, TemplatesCreateToolkitComponentsByName) {
  Engine engine;
  registerToolkit(engine.registry());
  std::string error;
  // Bg refers to its atlas by the name of a sibling object, and its pivot is given as a number, 6
  // for BottomLeft. An atlas entry may be an object with a size or, like "dot", a bare name.
  auto t = ObjectTemplate::parse(R"({"name":"Dlg","components":[{"type":"Panel","fields":{"alpha":0.5,"depth":3}}],
    "children":[
      {"name":"Atlas","components":[{"type":"UIAtlas","fields":{"atlasName":"common","sprites":[{"name":"bg","width":64,"height":32},"dot"]}}]},
      {"name":"Bg","components":[{"type":"Sprite","fields":{"atlas":{"ref":"Atlas"},"spriteName":"bg","width":10,"pivot":6,"color":{"r":1,"g":0,"b":0,"a":0.5}}}]},
      {"name":"Title","components":[{"type":"Label","fields":{"text":"你好 ok","fontSize":20}}]}]})", &error);
  ASSERT_TRUE(t) << error;
  SceneObject* dlg = engine.instantiate(*t);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->getComponent<Panel>()->depth, 3);
  auto* bg = dlg->find("Bg")->getComponent<Sprite>();
  EXPECT_TRUE(bg->isValid());
  EXPECT_EQ(bg->pivot, Pivot::BottomLeft);
  // The colour's alpha of 0.5 times the panel's 0.5.
  EXPECT_FLOAT_EQ(bg->finalAlpha(), 0.25f);
  auto* title = dlg->find("Title")->getComponent<Label>();
  // Two wide glyphs of a full em, a space and two letters of half an em.
  EXPECT_FLOAT_EQ(title->printedSize().x, 2 * 20 + 3 * 10);
}
