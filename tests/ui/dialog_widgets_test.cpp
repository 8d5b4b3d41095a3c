// Message box, keypad, double-click button, script-bound button and the toggle switch.
#include "ui/dialog_widgets.h"
#include "ui/shader_render_queue.h"
#include "platform/engine/renderers.h"

#include "support/ui_fixture.h"

#include "core/lua_bindings.h"
#include "platform/engine/camera.h"
#include "platform/physics/physics.h"
#include "ui/ingredients_ui.h"

namespace lifeshell::testing {
namespace {

using platform::SceneObject;
namespace ui = platform::ui;

// g++ 12 warns (falsely) about literal + std::to_string in these inlined bodies.
std::string numbered(std::string prefix, int i) { return prefix.append(std::to_string(i)); }

// Adds the dialog widgets to the window fixture. The tests build most widgets by hand from scene
// objects, without packaged templates.
class Widgets : public WindowsFixture {
 protected:
  Widgets() { RegisterDialogWidgets(engine->registry()); }
  // The number of digit images matters, because it limits how many characters the keypad takes.
  // They are created as children of the keypad, so destroying it removes them too.
  InputNumberUI* keypad(int images) {
    SceneObject* g = engine->createObject("Keypad");
    auto* pad = g->addComponent<InputNumberUI>();
    for (int i = 0; i < images; ++i)
      pad->ValueImage.emplace_back(engine->createObject(numbered("d", i), g)->addComponent<ui::TextureWidget>());
    return pad;
  }
};

// ShowTips takes one action for each side and an index into that side's name objects. A side
// without an action is hidden whole, names included, and a click runs its action once and closes
// the box.
TEST_F(Widgets, MessageBoxShowsOnlyTheButtonsItHasActionsForAndRunsEachOnce) {
  SceneObject* box = engine->createObject("TipsBox");
  // The box is wired while inactive and switched on only when its buttons, names and title are in
  // place.
  box->setActive(false);
  auto* tips = box->addComponent<TipsBoxUI>();
  SceneObject* leftParent = engine->createObject("Left", box);
  SceneObject* rightParent = engine->createObject("Right", box);
  tips->leftBtn = engine->createObject("Btn", leftParent)->addComponent<ui::Button>();
  tips->rightBtn = engine->createObject("Btn", rightParent)->addComponent<ui::Button>();
  for (int i = 0; i < 2; ++i) {
    tips->leftBtnNames.emplace_back(engine->createObject(numbered("l", i), box));
    tips->rightBtnNames.emplace_back(engine->createObject(numbered("r", i), box));
  }
  tips->titleText = engine->createObject("Title", box)->addComponent<ui::Label>();
  box->setActive(true);
  int right = 0;
  // There is no left action, so the left index 0 shows nothing. The right index 1 selects the
  // second name object and leaves the first hidden.
  tips->ShowTips("标题", "内容", nullptr, [&] { ++right; }, 0, 1);
  EXPECT_EQ(tips->titleText->text, "标题");
  EXPECT_TRUE(box->activeSelf());
  EXPECT_FALSE(leftParent->activeSelf());  // no left action: the left button's parent is hidden
  EXPECT_FALSE(tips->leftBtnNames[0]->activeSelf());
  EXPECT_FALSE(tips->leftBtnNames[1]->activeSelf());
  EXPECT_FALSE(tips->rightBtnNames[0]->activeSelf());
  EXPECT_TRUE(tips->rightBtnNames[1]->activeSelf());
  EXPECT_TRUE(rightParent->activeSelf());
  tips->OnClickRightBtn();
  tips->OnClickRightBtn();  // the action was forgotten after the first click
  EXPECT_EQ(right, 1);
  EXPECT_FALSE(box->activeSelf());
}

// Each row feeds keys to a new keypad and checks the text, the reported numbers and the digit
// images. In the first row four images hold "1234" and the fifth key is dropped. Key 13 enters the
// minus sign, and a digit straight after it uses the "5_" form of its picture.
TEST_F(Widgets, KeypadCases) {
  struct Case {
    int images;
    int count;
    std::vector<int> keys;
    std::string value;
    int lastClickOnce;
    std::vector<int> finished;
    std::vector<std::string> sprites;
  };
  const Case cases[] = {
      {4, 0, {1, 2, 3, 4, 5}, "1234", 1234, {}, {"1", "2", "3", "4"}},
      {4, 4, {1, 2, 3, 4}, "1234", 1234, {1234}, {"1", "2", "3", "4"}},
      {4, 0, {13, 5}, "-5", -5, {}, {"jian", "5_", "", ""}},
      {4, 0, {13}, "-", 0, {}, {"jian", "", "", ""}},
      {4, 0, {10, 7, 11}, "0", 0, {}, {"0", "", "", ""}},
      {4, 0, {3, 12}, "", 0, {}, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    InputNumberUI* pad = keypad(c.images);
    // 99 is no expected result, so a final 0 proves that the callback ran. A lone "-" is reported
    // as 0.
    int clickOnce = 99;
    std::vector<int> finished;
    // The count decides when the finish callback runs: with 4 it gets 1234 once, on the fourth
    // digit. With 0 it never runs, even when every image is filled.
    pad->ShowPanel("t", "tips", [&](int v) { clickOnce = v; }, [&](int v) { finished.push_back(v); }, c.count, true,
                   false);
    for (int k : c.keys) pad->OnClickKeyBtn(k);
    EXPECT_EQ(pad->value, c.value);
    EXPECT_EQ(clickOnce, c.lastClickOnce) << c.value;
    EXPECT_EQ(finished, c.finished) << c.value;
    for (std::size_t k = 0; k < c.sprites.size(); ++k) {
      ui::TextureWidget* image = pad->ValueImage[k].get();
      // Images beyond the end of the text are switched off, so their texture is not looked at.
      EXPECT_EQ(image->enabled(), !c.sprites[k].empty()) << c.value << " " << k;
      if (!c.sprites[k].empty()) {
        EXPECT_EQ(image->mainTexture->name, c.sprites[k]);
      }
    }
    // Every case names its keypad "Keypad", so the old one goes before the next is made.
    engine->destroyImmediate(&pad->sceneObject());
  }
}

// A single click is held back for the length of the window, because a second click may still turn
// it into a double click. Once that happens the single click must not fire at all.
TEST_F(Widgets, DoubleClickWinsOverTheSingleClickAndALoneClickWaitsForTheWindow) {
  auto* b = engine->createObject("B")->addComponent<PUIButton>();
  b->doubeClickDelay = 0.3f;
  int single = 0, dbl = 0;
  b->onClick.add([&] { ++single; });
  b->onDoubleClick.add([&] { ++dbl; });
  b->OnClick();
  // Six frames are well inside the 0.3 s window, so the next click counts as the second of a pair.
  engine->runFrames(6);
  b->OnClick();
  // Runs past the window, to catch a single click that was held back but not cancelled.
  engine->runFrames(30);
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(single, 0);
  b->OnClick();
  // The click is still pending after 17 frames and has fired by the 20th, so the 0.3 s end between
  // the two.
  engine->runFrames(17);
  EXPECT_EQ(single, 0);
  engine->runFrames(3);
  EXPECT_EQ(single, 1);
}

// A press and a release over the button's collider strike when they are more than sqrt(20)
// pixels apart; a release elsewhere or a tap does not.
TEST_F(Widgets, ASwipeEndingOverTheButtonStrikes) {
  platform::physics::World world(*engine);
  world.registerComponents(engine->registry());
  addMainCamera();
  SceneObject* go = engine->createObject("Swipe");
  go->setLocalPosition({0, 0, 10});
  go->addComponent<platform::physics::BoxCollider>(world)->size = {100, 100, 1};
  auto* b = go->addComponent<PUIButton>();
  int strikes = 0;
  b->onStrike.add([&] { ++strikes; });
  struct Case {
    platform::Vector3 from, to;
    int strikes;
  };
  // The limit, sqrt(20), is about 4.47 pixels. The first case moves 60 and strikes. The second
  // moves (3, 2), about 3.6, and counts as a tap. The third moves 360 but ends off the collider.
  for (const Case c : {Case{{500, 960, 0}, {560, 960, 0}, 1}, Case{{540, 960, 0}, {543, 962, 0}, 0},
                       Case{{540, 960, 0}, {900, 960, 0}, 0}}) {
    strikes = 0;
    engine->input().touchDown(0, {c.from.x, c.from.y});
    engine->runFrame();
    // The press position is stored in the frame that handles the touch, so a frame has to run
    // between press and release.
    EXPECT_EQ(b->beginVector, c.from);
    engine->input().touchUp(0, {c.to.x, c.to.y});
    engine->runFrame();
    EXPECT_EQ(strikes, c.strikes) << c.to.x;
  }
  engine->input().pointerDown({500, 960, 0});
  engine->runFrame();
  engine->input().pointerUp({580, 960, 0});
  engine->runFrame();
  EXPECT_EQ(strikes, 1) << "the mouse strikes too";
}

// Scripts reach the message box, the keypad, the bound buttons and the ingredients window.
TEST_F(Widgets, ScriptsDriveTheDialogWidgets) {
  // The dialog bindings are added together with the toolkit and the window bindings, since the
  // script uses all three.
  scripts->addBindings([](lua_State* L) {
    platform::ui::bindToolkit(L);
    bindWindows(L);
    bindDialogWidgets(L);
  });
  engine->createObject("Tips")->addComponent<TipsBoxUI>();
  SceneObject* pad = engine->createObject("Pad");
  pad->addComponent<InputNumberUI>();
  SceneObject* btn = engine->createObject("Btn");
  package({{"IngredientsUI", "", "", R"([{"type":"IngredientsUI"}])"}});
  // The second right click adds nothing to the list. Both keys report 0: the sign alone has no
  // value yet, and the 5 is refused but still calls back. The finish callback may be nil.
  EXPECT_EQ(eval(R"(
    got = {}
    local tips = SceneObject.Find("Tips"):GetComponent("TipsBoxUI")
    tips:ShowTips("t", "c", nil, function() table.insert(got, "right") end, 0, 0)
    tips:OnClickRightBtn()
    tips:OnClickRightBtn()
    local keys = SceneObject.Find("Pad"):GetComponent("InputNumberUI")
    keys:ShowPanel("", "", function(v) table.insert(got, "once " .. v) end, nil, -1, false, false)
    keys:OnClickKeyBtn(13) keys:OnClickKeyBtn(5)  -- no digit images: only the sign fits
    ZtButtonTool.BindButtonEvent(SceneObject.Find("Btn"), function(go) table.insert(got, "clicked " .. go.name) end, "")
    local w = IngredientsUI.OpenWindow()
    table.insert(got, w.name .. " " .. tostring(w:GetComponent("IngredientsUI") ~= nil))
    return table.concat(got, ", ") .. " / " .. keys.value .. " / " .. tostring(tips.sceneObject.activeSelf))"),
            "right, once 0, once 0, IngredientsUI true / - / false");
  btn->getComponent<ButtonMessage>()->onPointerClick();
  // The list is a script global, which is why a later eval can read what the native click added.
  EXPECT_EQ(eval("return got[#got]"), "clicked Btn");
  EXPECT_TRUE(manager->GetWindowObj("IngredientsUI"));
}

// A SorelButton passes its click to the OnClick function of the script object it points to, with
// the button's own object as the argument. ZtButtonTool binds a callback directly to an object
// instead.
TEST_F(Widgets, ScriptBoundButtonsAndSoundButtons) {
  LuaBehaviour* script = addScript("ShopUI", "function OnClick(go) table.insert(_G.calls, 'OnClick ' .. go.name) end");
  clearCalls();
  SceneObject* btn = engine->createObject("BuyBtn");
  // The script object is assigned before the button becomes active.
  btn->setActive(false);
  btn->addComponent<SorelButton>()->LuaOnClickScript = &script->sceneObject();
  btn->setActive(true);
  btn->getComponent<SorelButton>()->onClick.run();
  EXPECT_EQ(calls(), std::vector<std::string>{"OnClick BuyBtn"});

  SceneObject* plain = engine->createObject("Plain");
  // A null callback is reported as a warning and does no lasting harm: the same object takes a
  // working callback right after.
  ZtButtonTool::BindButtonEvent(plain, nullptr, "click");
  EXPECT_TRUE(log.contains(platform::log::Level::Warning, "Callback function is null"));
  SceneObject* seen = nullptr;
  ZtButtonTool::BindButtonEvent(plain, [&](SceneObject* g) { seen = g; }, "");
  plain->getComponent<ButtonMessage>()->onPointerClick();
  EXPECT_EQ(seen, plain);
}

// A click flips the sign of both the target and the speed, then the thumb moves a little every
// frame until it has passed the target.
TEST_F(Widgets, SwitcherMovesItsThumbToTheOtherEnd) {
  SceneObject* g = engine->createObject("Switch");
  g->setActive(false);
  auto* sw = g->addComponent<ZtUISwitcher>();
  SceneObject* thumb = engine->createObject("Thumb", g);
  sw->thumb = thumb;
  sw->FixWidth = -30;
  sw->transVal = -120;
  g->setActive(true);
  engine->runFrame();
  sw->OnClick();  // now FixWidth 30, moving right at 120 units/s
  engine->runFrames(20);
  EXPECT_TRUE(sw->isFinished);
  // The thumb stops on the first step beyond 30 and is not put back, so the test accepts a small
  // overshoot. Longer frames would make larger steps at 120 units/s.
  EXPECT_GT(thumb->localPosition().x, 30);
  EXPECT_LT(thumb->localPosition().x, 34);
}

// Effects go just above the widget they name: its queue in the draw order, plus its depth, plus
// one; without a widget they take the queue as set, on this object only when told so.
TEST_F(Widgets, ShaderRenderQueuePutsTheRenderersJustAboveTheirWidget) {
  SceneObject* window = engine->createObject("Window");
  // Drawn first, so the widget in front of it gets queue 3001 and not 3000.
  engine->createObject("Back", window)->addComponent<ui::Sprite>()->depth = 0;
  auto* front = engine->createObject("Front", window)->addComponent<ui::Sprite>();
  front->depth = 4;  // the second widget drawn: queue 3001
  SceneObject* effect = engine->createObject("Effect", window);
  auto* own = effect->addComponent<platform::MeshRenderer>();
  auto* child = engine->createObject("Spark", effect)->addComponent<platform::SpriteRenderer>();
  auto* queue = effect->addComponent<ShaderRenderQueue>();
  queue->Parent = platform::Weak<SceneObject>(&front->sceneObject());

  SceneObject* loose = engine->createObject("Loose");
  auto* looseRenderer = loose->addComponent<platform::MeshRenderer>();
  auto* looseChild = engine->createObject("Child", loose)->addComponent<platform::MeshRenderer>();
  auto* fixed = loose->addComponent<ShaderRenderQueue>();
  // Only this object's renderer may change. It gets 4500, the component's own value, since the
  // test sets neither a queue nor a parent; the child keeps 3000.
  fixed->includeChild = false;
  engine->runFrame();

  // Queue 3001, depth 4 and one more make 3006, which the renderers on the effect and on its child
  // both receive.
  EXPECT_EQ(queue->RenderQueue, 3001 + 4 + 1);
  EXPECT_EQ(own->renderQueue, 3006);
  EXPECT_EQ(child->renderQueue, 3006);
  EXPECT_EQ(looseRenderer->renderQueue, 4500);
  EXPECT_EQ(looseChild->renderQueue, 3000) << "children only with includeChild";
}

}  // namespace
}  // namespace lifeshell::testing
