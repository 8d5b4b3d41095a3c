// The page back stack, the splash curtain and the dialog pop-in.
#include "support/ui_fixture.h"

namespace lifeshell::testing {
namespace {

using platform::SceneObject;

// Each test opens packaged windows and hands them to the scene loader, whose hisPageList is the
// back stack. The Dlg window has a "content" child for the pop-in, and "tankuang" is a sound of
// 0.3 s.
class Pages : public WindowsFixture {
 protected:
  Pages() {
    package({{"MainUI", "", ""}, {"BagUI", "", ""}, {"ShopUI", "", ""}, {"Dlg", "", R"({"name":"content"})"}},
            {{"tankuang", 0.3}});
    // Forgets the calls recorded during setup, so calls() shows only what a test causes.
    clearCalls();
  }
  SceneObject* page(const char* name) { return WindowsManager::OpenWindow(name); }
};

TEST_F(Pages, BackOnePageSkipsDestroyedEntriesDownToTheFirst) {
  SceneObject* main = page("MainUI");
  // Start puts the page on the back stack, deactivates it and moves it up to y = 5000; going back
  // must undo all three.
  loader->Start(main, {});
  EXPECT_FALSE(main->activeSelf());
  EXPECT_EQ(main->localPosition(), platform::Vector3(0, 5000, 0));
  for (const char* name : {"BagUI", "ShopUI"}) {
    SceneObject* p = page(name);
    loader->Start(p, {});
    // Destroying the page leaves a dead entry on the stack. After the loop the stack is main with
    // two dead entries above it.
    engine->destroyImmediate(p);
  }
  std::vector<std::string> reactivated;
  loader->AddOnSceneReActiveCall([&](const std::string& n) { reactivated.push_back(n); });
  // A single call drops both dead entries, restores main and empties the stack. Only the page
  // really shown is reported to the callback.
  loader->OnBackPage();
  EXPECT_TRUE(loader->hisPageList.empty());
  EXPECT_TRUE(main->activeSelf());
  EXPECT_EQ(main->localPosition(), platform::Vector3::zero());
  EXPECT_EQ(reactivated, std::vector<std::string>{"MainUI"});

  SceneObject* gone = page("BagUI");
  loader->Start(gone, {});
  engine->destroyImmediate(gone);
  loader->OnBackPage();  // [destroyed]: removed, nothing shown
  EXPECT_TRUE(loader->hisPageList.empty());
  EXPECT_EQ(reactivated.size(), 1u);
}

TEST_F(Pages, BackToMainClosesThePagesAboveItLastFirst) {
  SceneObject* main = page("MainUI");
  loader->Start(main, {});
  for (const char* name : {"BagUI", "ShopUI"}) {
    SceneObject* p = page(name);
    p->setActive(false);
    // Pushed by hand, so the stack is main, BagUI, ShopUI with living pages that have to be
    // closed, top one first.
    loader->hisPageList.emplace_back(p);
  }
  clearCalls();
  int reactivations = 0;
  loader->AddOnSceneReActiveCall([&](const std::string&) { ++reactivations; });
  loader->OnBackPage2();
  EXPECT_EQ(calls(), (std::vector<std::string>{"closeWindow ShopUI", "closeWindow BagUI"}));
  EXPECT_TRUE(main->activeSelf());
  EXPECT_EQ(reactivations, 1);

  // A main page that is still active is not re-activated; a named walk that never meets its
  // page empties the stack.
  loader->hisPageList.emplace_back(main);
  loader->OnBackPage2();
  EXPECT_EQ(reactivations, 1);
  loader->hisPageList.emplace_back(page("BagUI"));
  // RoomUI was never pushed, so the walk finds no match and removes each entry down to the bottom.
  loader->OnBack2TopWindNoSplash("RoomUI");
  EXPECT_TRUE(loader->hisPageList.empty());
}

TEST_F(Pages, DialogPopInFadesPlaysItsSoundAndScalesThroughTheDialogList) {
  SceneObject* dlg = page("Dlg");
  dlg->setActive(false);
  dlg->addComponent<platform::ui::Sprite>();
  // Disabled so that the fade does not run before OpenDlg starts it.
  dlg->addComponent<platform::ui::AlphaTween>()->setEnabled(false);
  SceneObject* content = dlg->findChild("content");
  loader->OpenDlg(dlg, 0.5f);
  // The wait of 0.5 s is 30 frames, so after 29 the dialog has to be still hidden.
  engine->runFrames(29);
  EXPECT_FALSE(dlg->activeSelf());  // still sleeping
  std::vector<float> seen;
  // The next frame is the one that shows the dialog, and its scale becomes entry 0 of seen.
  const std::int64_t shownAt = engine->frameCount() + 1;
  for (int i = 0; i < 60; ++i) {
    engine->runFrame();
    seen.push_back(content->localScale().x);
  }
  EXPECT_TRUE(dlg->activeSelf());
  EXPECT_FLOAT_EQ(dlg->getComponent<platform::ui::Sprite>()->alpha(), 1);
  // Shown at 0.6; each 0.2 s step takes 12 frames; the chain is over after four (0.8 s).
  const auto at = [&](std::int64_t frame) { return seen[static_cast<std::size_t>(frame - shownAt)]; };
  EXPECT_FLOAT_EQ(at(shownAt), 0.6f);
  EXPECT_NEAR(at(shownAt + 1), 0.6f + (1.1f - 0.6f) / 12, 1e-4);
  EXPECT_FLOAT_EQ(at(shownAt + 12), 1.1f);
  EXPECT_FLOAT_EQ(at(shownAt + 24), 0.95f);
  EXPECT_FLOAT_EQ(at(shownAt + 36), 1.02f);
  EXPECT_FLOAT_EQ(at(shownAt + 48), 1.0f);
  // One frame before the end: 1.02 - 0.02 * 11 / 12 = 1.0017, so the steps are linear.
  EXPECT_NEAR(at(shownAt + 47), 1.0017f, 1e-4);
  EXPECT_FLOAT_EQ(dlg->localScale().x, 1.0f);  // the chain worked on "content"
  int playing = 0;
  // A voice in the list may be gone, so its pointer is tested before it is asked.
  for (auto& v : SoundProcess::m_aAudioPlayList) playing += v.get() && v->isPlaying();
  EXPECT_EQ(playing, 0);  // "tankuang" (0.3 s) has played and its voice is free again
  // The sound's entry stays in the table after it has played.
  EXPECT_TRUE(SoundProcess::m_hsSoundObjDB.count("tankuang"));
}

TEST_F(Pages, ScaleChainEdgesAndSettings) {
  SceneObject* g = engine->createObject("Pop");
  loader->PlayButtonAnima(g, {0.5f}, 0.2f, 0, {});
  EXPECT_EQ(g->getComponent<platform::ui::ScaleTween>(), nullptr);  // one value: nothing to do
  loader->OpenDlg(g, {0.4f, 1.0f}, 5.0f, 0);
  // One frame to start and twelve for the single 0.2 s step; the 5 s passed in would leave the
  // scale near 0.4.
  engine->runFrames(13);
  EXPECT_FLOAT_EQ(g->localScale().x, 1.0f);  // 0.2 s steps whatever the given time

  for (auto [i, speed, wait] : std::vector<std::tuple<int, float, float>>{{1, 2, 0.2f}, {2, 2, 0.1f}, {3, 2, 0.2f}}) {
    // Set to another value first, so that the 2 can only come from SetValue.
    loader->fadeSpeed = 0.5f;
    loader->SetValue(i);
    EXPECT_FLOAT_EQ(loader->fadeSpeed, speed);
    EXPECT_FLOAT_EQ(loader->waitTime, wait);
  }
  loader->waitTime = 9;
  // 0 and 4 lie just outside the settings 1 to 3 and must leave the wait time alone.
  loader->SetValue(0);
  loader->SetValue(4);
  EXPECT_FLOAT_EQ(loader->waitTime, 9);
}

TEST_F(Pages, CallbacksBoundToDestroyedObjectsAreSkippedWithAWarning) {
  SceneObject* owner = engine->createObject("Owner");
  int ran = 0;
  // The second argument ties the callback to the owner: it runs while the owner lives and is
  // skipped with a warning afterwards. The unbound one runs regardless and the empty one does
  // nothing, which makes two runs in all.
  SceneCallBack bound([&] { ++ran; }, owner);
  SceneLoad::ResultCallBack(bound);
  engine->destroyImmediate(owner);
  SceneLoad::ResultCallBack(bound);
  SceneLoad::ResultCallBack(SceneCallBack([&] { ++ran; }));
  SceneLoad::ResultCallBack({});
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(log.contains(platform::log::Level::Warning, "Object was destroyed， but it always wanna to be handle"));
}

TEST_F(Pages, TwoSplashMovesInOneFrameRunOneCurtainAndTheSecondCallbackOnce) {
  // The curtain: an armature with closing and opening animations of 0.5 s.
  auto data = platform::animation::SkeletonData::parse(
      R"({"armatures":[{"name":"curtain","animations":[{"name":"guanbi","duration":0.5},{"name":"dakai","duration":0.5}]}]})");
  SceneObject* curtain = engine->createObject("Splash");
  curtain->setActive(false);
  curtain->addComponent<platform::animation::Armature>()->build(
      std::make_shared<platform::animation::SkeletonData>(*data), "curtain");
  curtain->addComponent<SplashUtil>();
  curtain->setActive(true);
  // 40 frames are more than the 30 of the 0.5 s opening, so the curtain is idle when the moves
  // begin.
  engine->runFrames(40);  // the opening animation of the start has played
  SceneObject* a = page("BagUI");
  SceneObject* b = page("ShopUI");
  std::vector<std::string> done;
  loader->StartSplash(a, SceneCallBack([&] { done.push_back("first"); }));
  // Comes before any frame has run, so it joins the curtain already started and its callback takes
  // the place of the first.
  loader->StartSplash(b, SceneCallBack([&] { done.push_back("second"); }));
  // Leaves ample time for closing and opening at 0.5 s each, so a second curtain run or a late
  // first callback would show up below.
  engine->runFrames(200);
  EXPECT_EQ(done, std::vector<std::string>{"second"});
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(loader->status, SceneLoad::FadeStatus::GreeneryPause);
  EXPECT_EQ(SplashUtil::instance->CurAnim, SplashUtil::SplashAnim::none);  // opened and hidden again
}

}  // namespace
}  // namespace lifeshell::testing
