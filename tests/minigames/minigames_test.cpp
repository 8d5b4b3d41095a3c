// The fruit harvest and the street slide, driven by touches injected frame by frame on the
// manual clock, over a real collision world seen through a main camera.
#include "support/ui_fixture.h"

#include <cmath>

#include "minigames/joyfulfruit.h"
#include "platform/engine/camera.h"
#include "platform/physics/physics.h"
#include "platform/ui/widgets.h"
#include "sdk/notification_center.h"

namespace lifeshell::testing {
namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;

// The room: RoomUI/RoomView/Tree holds the component, Tree/Joyfulfruit/fruit1..20 the fruits
// (60 px boxes on layer 9, one every 80 px along y = 0), RoomUI/RoomView/RoomTexture/Yuan the
// picture hidden once every fruit is gone. A main camera maps one world unit to a screen pixel
// with the screen's centre at the origin.
class MiniGames : public WindowsFixture {
 protected:
  MiniGames() : world(*engine) {
    world.registerComponents(engine->registry());
    // The mini games reach the collision world through this global pointer, so it must be set
    // before a room or strip runs its frames.
    SetMiniGamePhysics(&world);
    package({}, {{"shouguo", 2.0}});
    addMainCamera();
    eval(R"(
      function CS2LuaUpdateTotalSset(v) table.insert(_G.calls, "sset " .. v) end
      function GetStreetHuaDongList() return _G.streetList end
      return 0
    )");
    // The edges are static and outlive a test; a room on a 1080 x 1200 screen changes them, so
    // each test starts from the same values.
    Joyfulfruit::leftX = -378;
    Joyfulfruit::rightX = -1122;
  }
  // This body runs before the member world is destroyed, so the global pointer is cleared while
  // the world still exists.
  ~MiniGames() override { SetMiniGamePhysics(nullptr); }

  Joyfulfruit* room() {
    SceneObject* ui = engine->createObject("RoomUI");
    SceneObject* view = engine->createObject("RoomView", ui);
    yuan = engine->createObject("Yuan", engine->createObject("RoomTexture", view));
    SceneObject* tree = engine->createObject("Tree", view);
    SceneObject* holder = engine->createObject("Joyfulfruit", tree);
    for (int i = 1; i <= Joyfulfruit::kFruitCount; ++i) {
      SceneObject* fruit = engine->createObject("fruit" + std::to_string(i), holder);
      fruit->setLocalPosition({fruitX(i), 0, 10});
      fruit->setLayer(Joyfulfruit::kFruitLayer);
      fruit->addComponent<platform::ui::Sprite>()->spriteName = "joyful_fruit_" + std::to_string(i % 3);
      fruit->addComponent<platform::physics::BoxCollider>(world)->size = {60, 60, 1};
    }
    // The component is added last, when the fruits, their sprites and their colliders already
    // stand below its object.
    return tree->addComponent<Joyfulfruit>();
  }
  // Fruit 1 lies at -720 and fruit 20 at 800. With boxes 60 wide and 80 apart, a gap of 20 is left
  // between neighbours.
  static float fruitX(int i) { return -800 + 80.0f * static_cast<float>(i); }
  // The screen point over the world point (x, y).
  static Vector2 screen(float x, float y = 0) { return {540 + x, 960 + y}; }

  // One finger down at world x `from`, moved `steps` frames to `to`, then lifted.
  void sweep(float from, float to, int steps, float y = 0) {
    // Every input change gets a frame of its own, so a sweep takes steps + 2 frames. With `from`
    // equal to `to` it is a tap held in place.
    engine->input().touchDown(0, screen(from, y));
    engine->runFrame();
    for (int k = 1; k <= steps; ++k) {
      engine->input().touchMove(0, screen(from + (to - from) * static_cast<float>(k) / static_cast<float>(steps), y));
      engine->runFrame();
    }
    engine->input().touchUp(0, screen(to, y));
    engine->runFrame();
  }
  SceneObject* fruit(Joyfulfruit* j, int i) { return j->sceneObject().find("Joyfulfruit/fruit" + std::to_string(i)); }
  SceneObject* window(const std::string& name, bool active = true) {
    SceneObject* w = engine->createObject(name, windowRoot);
    w->setActive(active);
    return w;
  }
  int shouguoVoices() {
    int n = 0;
    // An entry may hold no voice or no clip, so both are tested before the name is read; a
    // disabled voice is not counted.
    for (auto& v : SoundProcess::m_aAudioPlayList) n += v.get() && v->enabled() && v->clip && v->clip->name == "shouguo";
    return n;
  }
  std::size_t count(const std::string& call) {
    const auto all = calls();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), call));
  }

  platform::physics::World world;
  SceneObject* yuan = nullptr;
};

TEST_F(MiniGames, ASweepHarvestsEachFruitItCrossesOnceAndTheScriptsHearOfEachAtItsEnd) {
  Joyfulfruit* j = room();
  // 320 px in 16 steps is 20 px a frame, well under the 60 px box, so the finger cannot jump over
  // a fruit.
  sweep(fruitX(1), fruitX(5), 16);  // over fruits 1..5
  sweep(fruitX(5), fruitX(1), 16);  // and back: nothing new
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(j->dictFruitDic.contains("fruit" + std::to_string(i)));
    EXPECT_EQ(fruit(j, i)->getComponent<platform::ui::Sprite>()->spriteName, "joyful_fruit_" + std::to_string(i % 3) + "b");
    // A second harvest on the way back would have added a second tween.
    EXPECT_EQ(fruit(j, i)->getComponents<platform::ui::PositionTween>().size(), 1u);
    EXPECT_FLOAT_EQ(fruit(j, i)->localScale().x, 0.9f);
  }
  EXPECT_EQ(j->dictFruitDic.size(), 5u);
  EXPECT_EQ(shouguoVoices(), 5);
  // The two sweeps took 36 frames, and the fruits are still floating: the scripts hear nothing
  // until the float ends.
  EXPECT_EQ(count("sset 5"), 0u);
  EXPECT_GT(fruit(j, 1)->localPosition().y, 5.0f);  // floating up
  engine->runFrames(70);
  // One call for each fruit, all with the value 5; a running count would give 1 to 5 and match
  // here once.
  EXPECT_EQ(count("sset 5"), 5u);
  EXPECT_FALSE(fruit(j, 1)->activeSelf());
  EXPECT_TRUE(fruit(j, 6)->activeSelf());
  EXPECT_EQ(j->ShowingFruits(), 15);
  // A sweep that leaves the screen, or over nothing, harvests nothing.
  sweep(fruitX(20) + 100, 3000, 8);
  EXPECT_EQ(j->dictFruitDic.size(), 5u);
}

TEST_F(MiniGames, AWindowOverTheRoomStopsTheHarvestUnlessItIsOneOfTheRoomsOwn) {
  Joyfulfruit* j = room();
  window("MainUI");
  window("TipsUI");
  window("ShopUI", false);  // hidden: does not cover
  sweep(fruitX(1), fruitX(2), 4);
  // Both fruits are taken although MainUI and TipsUI are showing; the active FriendUI below is
  // what keeps the count at 2.
  EXPECT_EQ(j->dictFruitDic.size(), 2u);
  window("FriendUI");
  sweep(fruitX(3), fruitX(4), 4);
  EXPECT_EQ(j->dictFruitDic.size(), 2u);
}

TEST_F(MiniGames, TheFirstHarvestWithEveryFruitShowingLogsOnceAndTheFlagClearsTenSecondsLater) {
  Joyfulfruit* j = room();
  sweep(fruitX(1), fruitX(1), 2);
  EXPECT_TRUE(j->enableCountdown);
  // The second tap comes while the flag from the first is still set, so it must not log the line
  // again.
  sweep(fruitX(2), fruitX(2), 2);
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& l) { return l.text == "enableCountdown"; }),
            1);
  // 600 frames are ten seconds at 60 frames a second.
  engine->runFrames(600);
  EXPECT_FALSE(j->enableCountdown);
}

TEST_F(MiniGames, TheLastFruitHidesYuanOnlyWhileTheMainScreenShows) {
  for (const bool mainShowing : {true, false}) {
    SCOPED_TRACE(mainShowing);
    SceneObject* main = windowRoot->findChild("MainUI");
    if (!main) main = window("MainUI");
    manager->AddWnd("MainUI", main, WindowType::MainType);
    Joyfulfruit* j = room();
    // With 19 fruits switched off by hand, fruit 20 is the last one showing and its harvest
    // empties the tree.
    for (int i = 1; i <= 19; ++i) fruit(j, i)->setActive(false);
    sweep(fruitX(20), fruitX(20), 2);
    // MainUI is showing during the harvest in both passes and changes only now, so the outcome
    // depends on its state when the float ends, not when the fruit was touched.
    main->setActive(mainShowing);
    engine->runFrames(70);
    EXPECT_FALSE(fruit(j, 20)->activeSelf());
    EXPECT_EQ(yuan->activeSelf(), !mainShowing);
    // Two levels above Tree is RoomUI: the whole room goes, so the next pass does not sweep over
    // this one's colliders as well.
    engine->destroyImmediate(j->sceneObject().parent()->parent());
    main->setActive(true);
  }
}

TEST_F(MiniGames, ATouchOverSomethingThatIsNoFruitIsRecordedAndLeftAlone) {
  Joyfulfruit* j = room();
  fruit(j, 1)->getComponent<platform::ui::Sprite>()->spriteName = "rock";
  fruit(j, 2)->getComponent<platform::ui::Sprite>()->destroy();
  // The frame lets the sprite's destruction take effect before the finger comes down.
  engine->runFrame();
  sweep(fruitX(1), fruitX(2), 4);
  // The dictionary records what was touched, even an object with no sprite, so its size alone does
  // not prove a harvest; the missing sound and tween show there was none.
  EXPECT_EQ(j->dictFruitDic.size(), 2u);
  EXPECT_EQ(shouguoVoices(), 0);
  EXPECT_TRUE(fruit(j, 1)->getComponents<platform::ui::PositionTween>().empty());
}

TEST_F(MiniGames, NarrowScreensMoveTheRoomsEdges) {
  struct Case {
    int width, height, left, right;
  };
  for (const Case c : {Case{1080, 2340, -378, -1122}, Case{1080, 1920, -378, -1122}, Case{1080, 1200, -498, -1000}}) {
    SCOPED_TRACE(c.height);
    // Set back for each case, because the edges are static and would otherwise carry over from the
    // case before.
    Joyfulfruit::leftX = -378;
    Joyfulfruit::rightX = -1122;
    engine->application().setScreenSize(c.width, c.height);
    room();
    // The edges are read after one frame, which gives the new room the chance to start and fit
    // them to the screen size set above.
    engine->runFrame();
    EXPECT_EQ(Joyfulfruit::leftX, c.left);
    EXPECT_EQ(Joyfulfruit::rightX, c.right);
  }
}

TEST_F(MiniGames, HarvestRepliesThatAreNoEnvelopeOrAFailureAreLogged) {
  struct Case {
    const char* reply;
    const char* logged;  // nullptr: nothing
  };
  for (const Case c : {Case{R"({"resultcode":1,"message":"","result":null})", nullptr}, Case{"", nullptr},
                       Case{"<html>busy</html>", "HarvestGuo: the reply is not an envelope"},
                       Case{R"({"resultcode":-5,"message":"no such order"})", "HarvestGuo: the server answered -5: no such order"}}) {
    SCOPED_TRACE(c.reply);
    log.clear();
    Joyfulfruit::OnHarvestGuo(c.reply);
    const auto lines = log.lines();
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
      // The null test must come first: starts_with on a null pointer is undefined. The level
      // counts too, so the same text logged as a warning would not match.
      return c.logged && l.level == platform::log::Level::Error && l.text.starts_with(c.logged);
    });
    EXPECT_EQ(found, c.logged != nullptr);
    // For the silent replies a missing match is not enough: no line of any kind may be logged. The
    // empty reply is as silent as the successful one.
    if (!c.logged) EXPECT_TRUE(lines.empty());
  }
}

// --- the street slide ---

class Street : public MiniGames {
 protected:
  HuaDongTest* street(const char* list) {
    // A null list becomes Lua's nil and "" an empty string, two cases the tests tell apart. The
    // list is placed between single quotes, so it must not contain one. It has to be set before
    // the frame below, in which the strip reads it.
    eval((list ? std::string("_G.streetList = '") + list + "'" : std::string("_G.streetList = nil")) + " return 0");
    SceneObject* ui = engine->createObject("StreetRoot");
    SceneObject* view = engine->createObject("StreetView", ui);
    des = engine->createObject("des", engine->createObject("BottomPanel", ui));
    des->setActive(false);
    auto* s = engine->createObject("strip", view)->addComponent<HuaDongTest>();
    engine->runFrame();  // start: the list and the handler
    return s;
  }
  // Presses at x, moves by dx a frame for `frames` frames, and lets go (without moving).
  void drag(float x, float dx, int frames) {
    // Press, each move and release get one frame each, frames + 2 in all. The release repeats the
    // last position, so it adds no movement of its own.
    engine->input().pointerDown(Vector3{540 + x, 960, 0});
    engine->runFrame();
    for (int k = 1; k <= frames; ++k) {
      engine->input().pointerMove(Vector3{540 + x + dx * static_cast<float>(k), 960, 0});
      engine->runFrame();
    }
    engine->input().pointerUp(Vector3{540 + x + dx * static_cast<float>(frames), 960, 0});
    engine->runFrame();
  }
  SceneObject* des = nullptr;
};

TEST_F(Street, ReleasedAt500TheSpeedIs50ASecondLaterAndTheStripComesToRest) {
  HuaDongTest* s = street("MainUI,StreetUI");
  s->Speed = 500;
  engine->runFrames(60);
  // The speed falls to a tenth each second: 500 becomes 50 after 60 frames.
  EXPECT_NEAR(s->Speed, 50, 0.5);
  engine->runFrames(600);
  // Ten more seconds of that decay would leave about 0.000000005, so an exact 0 means that small
  // speeds are cut off.
  EXPECT_EQ(s->Speed, 0);
  const float rest = s->sceneObject().localPosition().x;
  engine->runFrames(10);
  EXPECT_EQ(s->sceneObject().localPosition().x, rest);
  EXPECT_LE(rest, s->xLeftBoundary);  // 500 to the right from 0: held at the left boundary
}

TEST_F(Street, ADragMovesTheStripWithTheFingerAndItStopsAtTheRightBoundary) {
  HuaDongTest* s = street("MainUI,StreetUI");
  drag(0, -10, 10);
  // Ten moves of -10 give -100; the tolerance of 12 leaves room for the coasting in the release
  // frame.
  EXPECT_NEAR(s->sceneObject().localPosition().x, -100, 12);  // moved with the finger (and coasts on)
  EXPECT_FALSE(s->isDown);
  // Only 123 px are left to the boundary at -14023, and the drag asks for 2000. The odd y and z
  // show what moving the strip does to them: y is kept, z becomes 0.
  s->sceneObject().setLocalPosition({-13900, 5, 3});
  drag(0, -200, 10);
  engine->runFrames(300);
  EXPECT_EQ(s->sceneObject().localPosition().x, -14023);
  EXPECT_EQ(s->sceneObject().localPosition().y, 5);
  EXPECT_EQ(s->sceneObject().localPosition().z, 0);
}

TEST_F(Street, OnlyTheListedWindowsAndNoDescriptionLetAPressStartADrag) {
  struct Case {
    const char* list;
    std::vector<std::string> windows;
    bool descriptionShowing;
    bool drags;
  };
  // Every showing window must be on the list, so ShopUI blocks the press even beside MainUI. In
  // the last case no window shows, and the nil list does no harm.
  for (const Case& c : {Case{"MainUI,StreetUI", {"MainUI", "StreetUI"}, false, true},
                        Case{"MainUI,StreetUI", {"MainUI", "ShopUI"}, false, false},
                        Case{"MainUI,StreetUI", {"MainUI"}, true, false},
                        Case{"", {"MainUI"}, false, false},       // an empty list lets no window through
                        Case{nullptr, {"MainUI"}, false, false},  // nor does a nil one
                        Case{nullptr, {}, false, true}}) {
    SCOPED_TRACE(c.list ? c.list : "nil");
    // The loop runs over a copy, since destroying a window changes the root's own list of
    // children.
    for (SceneObject* w : std::vector<SceneObject*>(windowRoot->children())) engine->destroyImmediate(w);
    for (const auto& name : c.windows) window(name);
    HuaDongTest* s = street(c.list);
    // This has to follow street(), which creates the description hidden.
    des->setActive(c.descriptionShowing);
    engine->input().pointerDown(Vector3{540, 960, 0});
    engine->runFrame();
    EXPECT_EQ(s->isDown, c.drags);
    engine->input().pointerUp(Vector3{540, 960, 0});
    engine->runFrame();
    engine->destroyImmediate(s->sceneObject().root());
  }
}

TEST_F(Street, TwoFingersStopTheDragAndEventMinusOneTurnsDraggingBackOn) {
  HuaDongTest* s = street("MainUI");
  engine->input().touchDown(0, screen(0));
  engine->runFrame();
  EXPECT_TRUE(s->isDown);
  engine->input().touchDown(1, screen(100));
  // The second finger lands in the same frame as the first one's 300 px move; the strip must stay
  // at 0, so the touch count wins over the movement.
  engine->input().touchMove(0, screen(-300));
  engine->runFrame();
  EXPECT_FALSE(s->isDown);
  EXPECT_EQ(s->sceneObject().localPosition().x, 0);
  s->enabledDrag = false;
  EventManager::Instance().PostNotification(HuaDongTest::kEnableEvent);
  EXPECT_TRUE(s->enabledDrag);
  engine->destroyImmediate(&s->sceneObject());
  // Posting after the strip is destroyed must not reach it; the check below wants the event's
  // whole table entry gone, not just an empty one.
  EventManager::Instance().PostNotification(HuaDongTest::kEnableEvent);  // the handler went with it
  EXPECT_TRUE(EventManager::Instance().eventTable().find(HuaDongTest::kEnableEvent) ==
              EventManager::Instance().eventTable().end());
}

}  // namespace
}  // namespace lifeshell::testing
