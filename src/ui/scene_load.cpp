/*
 * Moves the player between full-screen pages and pops up dialogs. Pages that are left go onto a
 * stack of weak references, and the back moves pop it, skipping pages destroyed meanwhile. Splash
 * moves only store the page, the callback and a status; the next update() shows the curtain, and
 * OnSplashClosed() then hides the old page and runs the callback. There is one slot for that
 * pending move, so a second request made before the curtain completes replaces the first. The
 * other moves act at once. Animated dialogs run through the OpenDlgTime coroutine, which starts a
 * chain of scale tweens.
 */
#include "ui/scene_load.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/tweens.h"
#include "sdk/sdk_manager.h"
#include "sdk/splash_util.h"
#include "sound/sound_process.h"
#include "ui/windows_manager.h"
#include "update/asset_manager.h"

namespace lifeshell {

namespace lg = platform::log;
using platform::SceneObject;
using platform::Vector3;

SceneLoad* SceneLoad::instance = nullptr;
// Each neighbouring pair of values is one tween, so five scales give four steps. The last value
// must stay 1.0, or the dialog would come to rest at the wrong size.
const std::vector<float> SceneLoad::kDialogList{0.6f, 1.1f, 0.95f, 1.02f, 1.0f};
const std::vector<float> SceneLoad::kWindowList{0.4f, 1.05f, 0.96f, 1.02f, 1.0f};

namespace {
// hidePage() parks pages here; OnBackPage() and ShowWindow() set the position back to zero when a
// page returns.
constexpr Vector3 kOffScreen{0, 5000, 0};
constexpr float kStepSeconds = 0.2f;
}  // namespace

// Exact, case-sensitive match. These names are where walkBack() stops on a return to the main
// page, so a new main page has to be listed here.
bool SceneLoad::IsMainPage(std::string_view name) {
  return name == "MainUI" || name == "RoomUI" || name == "HouyuanUI" || name == "StreetUI";
}

void SceneLoad::Register(platform::ComponentRegistry& registry) {
  registry.add<SceneLoad>(kTypeName)
      .field("waitForInput", &SceneLoad::waitForInput)
      .field("splashType",
             [](platform::Component& c, const platform::Value& v) {
               // Only 0 and 1 name a SplashType; anything else is refused and the field keeps its
               // value.
               auto n = v.asInt();
               if (!n || *n < 0 || *n > 1) return false;
               static_cast<SceneLoad&>(c).splashType = static_cast<SplashType>(*n);
               return true;
             },
             [](const platform::Component& c) {
               return platform::Value::integer(static_cast<int>(static_cast<const SceneLoad&>(c).splashType));
             });
}

void SceneLoad::start() {
  instance = this;
  if (splashType == SplashType::LoadNextLevelThenFadeOut) sceneObject().root()->setPersistent(true);
}

void SceneLoad::onDestroy() {
  // A later SceneLoad may already have taken over the pointer in its start(), so only the current
  // holder clears it.
  if (instance == this) instance = nullptr;
}

void SceneLoad::hidePage(SceneObject* page, bool offScreen) {
  if (!page) return;
  page->setActive(false);
  if (offScreen) page->setLocalPosition(kOffScreen);
}

// `bound` is kept apart from `owner` because an empty weak reference cannot tell "never had an
// owner" from "owner destroyed". An unbound callback runs without a check; a bound one needs a
// live owner.
void SceneLoad::ResultCallBack(const SceneCallBack& callBack) {
  if (!callBack) return;
  if (callBack.bound && !callBack.owner.get()) {
    lg::Warning("Object was destroyed， but it always wanna to be handle");
    return;
  }
  callBack.fn();
}

// --- forward moves ---

void SceneLoad::Start(SceneObject* scene, SceneCallBack scb) {
  // A null scene leaves the history alone, but the callback still runs.
  if (scene) {
    hisPageList.emplace_back(scene);
    hidePage(scene, true);
  }
  ResultCallBack(scb);
}

void SceneLoad::Start(WindowBase* scene, SceneCallBack scb) {
  // A destroyed window is passed on as null: nothing is pushed, yet the callback runs.
  Start(scene && !scene->destroyed() ? &scene->sceneObject() : nullptr, std::move(scb));
}

// The page enters the history now but stays visible until OnSplashClosed() hides it behind the
// curtain. Setting the status to Greenery is what makes the next update() show that curtain.
void SceneLoad::StartSplash(SceneObject* scene, SceneCallBack scb) {
  scene1 = scene;
  sceneCall = std::move(scb);
  status = FadeStatus::Greenery;
  fadeSpeed = 2;
  waitTime = 0.2f;
  if (scene) hisPageList.emplace_back(scene);
}

void SceneLoad::StartSplash2(SceneObject* scene, SceneCallBack scb) {
  gameObj1 = scene;
  sceneCall = std::move(scb);
  status = FadeStatus::FadeIn;
  fadeSpeed = 2;
  waitTime = 0.2f;
}

// --- back moves ---

void SceneLoad::OnBack(SceneObject* scene) {
  // The page being left is not pushed, so a later back move cannot return to it. OnBackPage()
  // waits in sceneCall until the curtain reports back.
  scene1 = scene;
  status = FadeStatus::Greenery;
  sceneCall = SceneCallBack([this] { OnBackPage(); });
}

void SceneLoad::OnBackMain(SceneObject* scene) {
  scene1 = scene;
  status = FadeStatus::Greenery;
  sceneCall = SceneCallBack([this] { OnBackPage2(); });
}

void SceneLoad::OnBackNoSplash(SceneObject* scene) {
  // OnBackPage() runs re-activation handlers, which may destroy the page being left, so it is held
  // weakly and looked up again. It is hidden only after the earlier page has been opened.
  platform::Weak<SceneObject> leaving(scene);
  scene1 = scene;
  sceneCall = SceneCallBack([this] { OnBackPage(); });
  OnBackPage();
  if (SceneObject* s = leaving.get()) {
    hidePage(s, true);
    CloseUIElas(s->name());
  }
}

void SceneLoad::OnBackMainNoSplash(SceneObject* scene) {
  scene1 = scene;
  sceneCall = SceneCallBack([this] { OnBackPage2(); });
  if (scene) scene->setActive(false);
  OnBackPage2();
}

void SceneLoad::OnBack2TopWindNoSplash(std::string_view windName) { OnBackPage2(windName); }

void SceneLoad::OnBackPage() {
  if (hisPageList.empty()) return;
  platform::Weak<SceneObject> last = hisPageList.back();
  hisPageList.pop_back();
  // Destroyed pages are skipped, down to the first entry of the stack.
  while (!last.get() && !hisPageList.empty()) {
    last = hisPageList.back();
    hisPageList.pop_back();
  }
  SceneObject* page = last.get();
  if (!page) return;
  page->setLocalPosition(Vector3::zero());
  // Copied, so that reActivated() does not depend on the page surviving OpenWindow().
  const std::string name = page->name();
  WindowBase::OpenWindow(name);
  reActivated(name);
}

// Pops pages until one matches, closing each live page passed on the way. The match is popped too:
// with RoomUI, A, B on the stack, a walk to the main page closes B and A, shows RoomUI and leaves
// the stack empty. Without a match every live page is closed and nothing is shown.
void SceneLoad::walkBack(std::string_view stopAt, bool toMain) {
  while (!hisPageList.empty()) {
    platform::Weak<SceneObject> entry = hisPageList.back();
    // Popped before ShowWindow(), so re-activation handlers see the history without this entry.
    hisPageList.pop_back();
    SceneObject* page = entry.get();
    if (!page) continue;
    const std::string name = page->name();
    if (toMain ? IsMainPage(name) : name == stopAt) {
      ShowWindow(page);
      return;
    }
    WindowBase::CloseWindow(name);
  }
}

void SceneLoad::OnBackPage2() { walkBack({}, true); }

void SceneLoad::OnBackPage2(std::string_view windowName) { walkBack(windowName, false); }

void SceneLoad::ShowWindow(SceneObject* gobj) {
  // A page that is already active is not moved, and its handlers are not told again.
  if (!gobj || gobj->activeSelf()) return;
  gobj->setLocalPosition(Vector3::zero());
  gobj->setActive(true);
  reActivated(gobj->name());
}

// Because a copy is walked, a handler removed during the pass may still be called once more, and
// one added during it waits for the next pass.
void SceneLoad::reActivated(const std::string& name) {
  const auto handlers = onSceneReActiveCall;  // a handler may remove itself
  for (const auto& [id, fn] : handlers)
    if (fn) fn(name);
}

// --- dialogs ---

SceneObject* SceneLoad::OpenUIElas(std::string_view ui, SceneCallBack scb, bool hasAnim) {
  // Without a WindowsManager the result is null, the overload below returns at once and scb never
  // runs.
  SceneObject* go = WindowsManager::Instance ? WindowsManager::Instance->OpenWnd(ui, WindowType::MainType) : nullptr;
  OpenUIElas(go, std::move(scb), hasAnim);
  return go;
}

void SceneLoad::OpenUIElas(SceneObject* contentObj, SceneCallBack scb, bool hasAnim) {
  if (!contentObj) return;
  SdkManager::Send("openWind", contentObj->name());
  contentObj->setActive(true);
  if (hasAnim) {
    // OpenDlgTime() fades only objects that already carry an AlphaTween, so it is added first. The
    // content then stays hidden until the coroutine activates it.
    if (!contentObj->getComponent<platform::ui::AlphaTween>()) contentObj->addComponent<platform::ui::AlphaTween>();
    contentObj->setActive(false);
    startRoutine(OpenDlgTime(contentObj, kWindowList, kStepSeconds, 0, std::move(scb)));
    return;
  }
  // The animated path gets this sound from OpenDlgTime(), which is not run here.
  SoundProcess::PlaySound("tankuang", 1, "", false);
  ResultCallBack(scb);
}

void SceneLoad::CloseUIElas(std::string_view ui, SceneCallBack) { WindowsManager::CloseWindow(ui); }

void SceneLoad::OpenDlg(SceneObject* gameobj, float sleep) {
  if (!gameobj) return;
  if (!gameobj->getComponent<platform::ui::ScaleTween>()) gameobj->addComponent<platform::ui::ScaleTween>();
  startRoutine(OpenDlgTime(gameobj, kDialogList, kStepSeconds, sleep, {}));
}

void SceneLoad::OpenDlg(SceneObject* gameobj, std::vector<float> locationList, float, float sleep) {
  if (!gameobj) return;
  // The given step time is not used: every step lasts 0.2 s.
  startRoutine(OpenDlgTime(gameobj, std::move(locationList), kStepSeconds, sleep, {}));
}

// Waits, then starts fade, sound and scaling together. scb runs as soon as they have started, not
// when they end: with kWindowList and 0.2 s steps the scaling goes on for about 0.8 s. If the
// object dies during the wait, the routine ends without calling scb.
platform::Routine SceneLoad::OpenDlgTime(SceneObject* gameobj, std::vector<float> locationList, float dura,
                                         float sleep, SceneCallBack scb) {
  platform::Weak<SceneObject> target(gameobj);
  co_await platform::WaitForSeconds{sleep};
  SceneObject* go = target.get();
  if (!go) co_return;
  go->setActive(true);
  if (auto* fade = go->getComponent<platform::ui::AlphaTween>()) {
    fade->from = 0;
    fade->to = 1;
    fade->duration = dura;
    fade->resetToBeginning();
    fade->setEnabled(true);
    fade->playForward();
  }
  SoundProcess::PlaySound("tankuang", 1, "", false);
  // Scaling just the "content" child leaves the rest of the dialog, such as siblings of that
  // child, at full size.
  SceneObject* scaled = go->findChild("content");
  PlayButtonAnima(scaled ? scaled : go, std::move(locationList), dura, 0, scb);
  ResultCallBack(scb);
}

// Tweens from value k to k + 1, then calls itself with k + 1 when the tween finishes. With five
// values, k = 0 to 3 animate and k = 4 stops, as 4 + 1 reaches the list size. A negative index
// counts as 0, and a list of fewer than two values does nothing.
void SceneLoad::PlayButtonAnima(SceneObject* gameobj, std::vector<float> locationList, float dura, int buttonIndex,
                                SceneCallBack scb) {
  const std::size_t k = static_cast<std::size_t>(std::max(buttonIndex, 0));
  if (!gameobj || k + 1 >= locationList.size()) return;
  auto* tween = gameobj->getComponent<platform::ui::ScaleTween>();
  if (!tween) tween = gameobj->addComponent<platform::ui::ScaleTween>();
  tween->from = Vector3::one() * locationList[k];
  tween->to = Vector3::one() * locationList[k + 1];
  tween->duration = dura;
  // The previous step's handler must go, or it would fire again and fork the chain. This also
  // drops handlers others put on the same tween.
  tween->onFinished.clear();
  platform::Weak<SceneObject> target(gameobj);
  tween->onFinished.add([this, target, list = std::move(locationList), dura, k, scb] {
    if (SceneObject* g = target.get()) PlayButtonAnima(g, list, dura, static_cast<int>(k + 1), scb);
  });
  tween->resetToBeginning();
  tween->setEnabled(true);
  tween->playForward();
}

void SceneLoad::TweenAlpha(SceneObject* gameobj, float duration) {
  if (!gameobj) return;
  auto* fade = gameobj->getComponent<platform::ui::AlphaTween>();
  if (!fade) fade = gameobj->addComponent<platform::ui::AlphaTween>();
  // Transparent at once, without waiting for the tween's first step.
  if (auto* sprite = gameobj->getComponent<platform::ui::Sprite>()) sprite->setAlpha(0);
  fade->from = 0;
  fade->to = 1;
  fade->duration = duration;
  fade->resetToBeginning();
  fade->setEnabled(true);
  fade->playForward();
}

// --- callbacks and settings ---

std::uint64_t SceneLoad::AddOnSceneReActiveCall(std::function<void(const std::string&)> call) {
  // One counter serves all three handler lists, so an id is unique across them, and passing it to
  // another list's remove method removes nothing.
  onSceneReActiveCall.emplace_back(nextHandlerId_, std::move(call));
  return nextHandlerId_++;
}

void SceneLoad::RemoveOnSceneReActiveCall(std::uint64_t id) {
  std::erase_if(onSceneReActiveCall, [id](const auto& e) { return e.first == id; });
}

std::uint64_t SceneLoad::AddTrigger(std::function<void()> handler) {
  trigger.emplace_back(nextHandlerId_, std::move(handler));
  return nextHandlerId_++;
}

void SceneLoad::RemoveTrigger(std::uint64_t id) {
  std::erase_if(trigger, [id](const auto& e) { return e.first == id; });
}

std::uint64_t SceneLoad::AddTriggerAtLoading(std::function<void()> handler) {
  triggerAtLoading.emplace_back(nextHandlerId_, std::move(handler));
  return nextHandlerId_++;
}

void SceneLoad::RemoveTriggerAtLoading(std::uint64_t id) {
  std::erase_if(triggerAtLoading, [id](const auto& e) { return e.first == id; });
}

void SceneLoad::SetValue(int i) {
  // Other values leave the settings as they are; 1 and 3 have the same effect.
  if (i < 1 || i > 3) return;
  fadeSpeed = 2;
  waitTime = i == 2 ? 0.1f : 0.2f;
}

// --- per frame ---

void SceneLoad::OnSplashClosed() {
  if (AssetManager::Instance) AssetManager::Instance->UpdateCache();
  // The old page is hidden before the callback, so a page opened there does not share the screen
  // with it.
  hidePage(scene1.get(), true);
  if (SceneObject* extra = gameObj1.get()) extra->setActive(false);
  ResultCallBack(sceneCall);
}

void SceneLoad::update() {
  const float dt = static_cast<float>(engine().deltaTime());
  switch (status) {
    case FadeStatus::Paused:
    case FadeStatus::GreeneryPause:
      break;
    case FadeStatus::FadeIn:
      alpha += fadeSpeed * dt;
      break;
    case FadeStatus::FadeWaiting: {
      const bool anyKey = engine().input().anyKeyDown();
      // With waitForInput set, the clock is ignored and only a key press starts the fade-out.
      if (waitForInput ? anyKey : engine().time() >= timeFadingInFinished + waitTime) status = FadeStatus::FadeOut;
      break;
    }
    case FadeStatus::FadeOut:
      // Fades out twice as fast as in: at fadeSpeed 2, alpha falls by 4 per second, so 1 reaches 0
      // in 0.25 s.
      alpha -= 2 * fadeSpeed * dt;
      if (alpha <= 0) {
        // A copy, since a handler may remove itself. The move to Paused afterwards keeps the
        // handlers to one run per fade-out.
        const auto handlers = trigger;
        for (const auto& [id, fn] : handlers)
          if (fn) fn();
        status = FadeStatus::Paused;
      }
      break;
    case FadeStatus::Greenery:
      // Changed before the panel is requested, so later frames do not ask for a second one.
      status = FadeStatus::GreeneryPause;
      SplashUtil::ShowSplashPanel(0.37f, [this] { OnSplashClosed(); });
      break;
  }
}

}  // namespace lifeshell
